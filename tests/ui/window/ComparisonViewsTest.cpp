// The views over the whole comparison, offscreen, on real trees: the Differences view lists what
// `duoscope-compare --differences` prints, sorts by a header click and shows a row in the folders
// on Enter; the view choice is remembered.
#include "ui/window/ComparisonViews.h"

#include "host/CommandLine.h"
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/TwoSides.h"
#include "support/Wait.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/settings/Settings.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/DifferencesModel.h"
#include "ui/views/DifferencesView.h"
#include "ui/views/QuickFilter.h"
#include "ui/views/TreeSideModel.h"
#include "ui/views/TreeViewPair.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/TotalsLine.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;
using testing::writeFile;

// Differences at several depths: a grown file deep down, a folder only the left has (with files
// below it), a file only the right has, a file against a folder, and much that is equal.
struct Trees : testing::TwoSides {
    // The counts the tests expect come from here: five top-level rows, four listed differences,
    // and eleven tree rows once the differing folders are open. One more file changes several of
    // those numbers at once.
    Trees() {
        for (const QString& side : {left, right}) {
            QDir().mkpath(side + u"/src/core/util"_s);
            QDir().mkpath(side + u"/docs"_s);
            writeFile(side + u"/README"_s, 10);
            writeFile(side + u"/docs/guide.md"_s, 20);
            writeFile(side + u"/src/core/a.c"_s, 30);
        }
        // Only the sizes, 1 against 2, are meant to tell this pair apart. Tests below expect the
        // size cells to be marked and the time cells to stay plain.
        writeFile(left + u"/src/core/util/grown.c"_s, 1);
        writeFile(right + u"/src/core/util/grown.c"_s, 2);
        // No mkpath is made for old, old/deeper or the right side's kind, so these calls rely on
        // writeFile creating the parent folders a path needs.
        writeFile(left + u"/old/one.txt"_s, 1);
        writeFile(left + u"/old/deeper/two.txt"_s, 1);
        writeFile(right + u"/docs/new.md"_s, 5);
        // One name is a file on the left and a folder on the right. It is listed as extra on both
        // sides with the kind file/dir, and it sorts among the folders although the left has a
        // size for it.
        writeFile(left + u"/kind"_s, 1);
        writeFile(right + u"/kind/inside"_s, 1);
    }
};

// Waits until the views show the rows their workers lay out.
void settle(const MainWindow& window) {
    // Call this after the action that asks for new rows and before reading a model, which may
    // still hold the old rows until the worker is done. A timeout is recorded as a failure, but
    // the test carries on with whatever rows are there.
    const ComparisonViews& views = window.views();
    EXPECT_TRUE(testing::waitUntil(
        [&] { return !views.treeViews().isBusy() && !views.differencesView()->isListing(); }));
}

// Each test gets fresh trees and a configuration folder of its own, so a remembered view cannot
// leak from one test into another. The windows are locals of the test bodies, so they are gone
// before TearDown restores the environment and before the listing source and platform they refer
// to are destroyed.
class ComparisonViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to point at the temporary folder before a test body builds its
        // Settings. The old value is kept because the environment belongs to the whole process and
        // later tests see it too.
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // The window is built later, in startWindow, so a test can still replace this command line
        // first, as the test of the remembered view does.
        platform.commandLine =
            testing::givenPaths(trees.left.toStdString(), trees.right.toStdString());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldHome); }

    // Gives back a window that has finished starting and has a first comparison, so callers can
    // use rows at once after a settle. Without settings nothing is handed to the window. When they
    // are given, the caller must declare them before the window, so that they outlive it.
    std::unique_ptr<MainWindow> startWindow(Settings* settings = nullptr) {
        auto window =
            std::make_unique<MainWindow>(channel, platform, u"https://duoscope.example"_s);
        // The settings go in before show, so that the remembered view is known by the time the
        // window starts up.
        if (settings)
            window->setSettings(settings);
        window->resize(800, 600);
        window->show();
        // The start and the comparison are waited for separately, since a window that is up may
        // have no diff yet. These are EXPECT checks because the ASSERT macros return without a
        // value and cannot be used in a function that returns the window.
        EXPECT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }));
        EXPECT_TRUE(
            testing::waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
        return window;
    }

    // The rows of the Differences view as duoscope-compare prints them.
    static QStringList shownRows(const MainWindow& window) {
        // The listing is made on a worker, so without this wait the loop could read the rows from
        // before the last change.
        settle(window);
        const DifferencesModel& model = window.views().differencesView()->differencesModel();
        QStringList lines;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Reads the display text, the same words a user sees, so the comparison with the tool
            // covers the wording as well as the choice of rows.
            const auto cell = [&](int column) {
                return model.index(row, column).data().toString();
            };
            // Four columns joined by tabs, for example extra, R, file and docs/new.md. The size
            // and time columns are left out because the tool's lines have no such fields.
            lines << cell(DifferencesModel::StateColumn) + u'\t' +
                         cell(DifferencesModel::SidesColumn) + u'\t' +
                         cell(DifferencesModel::KindColumn) + u'\t' +
                         cell(DifferencesModel::PathColumn);
        }
        return lines;
    }

    // Presses `key` in the focused widget and waits for what it laid out to show.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes wherever the focus is, as with a real keyboard, so a test must set the
        // focus first. If nothing has it, the assertion leaves this helper but not the test that
        // called it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        // The helper is static and is given no window, so it looks through the top-level widgets
        // and settles each main window it finds.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (const auto* window = qobject_cast<MainWindow*>(top))
                settle(*window);
        }
    }

    QTemporaryDir home;
    QByteArray m_oldHome;
    Trees trees;
    host::HostListingSource channel;
    FakePlatform platform;
};

// The view is checked against the tool's real output, and that output against literal lines, so an
// error shared by the view and the tool would still show.
TEST_F(ComparisonViewsTest, DifferencesViewListsWhatTheCompareToolPrints) {
    auto window = startWindow();
    // The tester is attached before the view is opened, so it also watches the model while its
    // rows are replaced. In Fatal mode a broken model rule ends the run at the point where it
    // happens.
    QAbstractItemModelTester tester(&window->views().differencesView()->differencesModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Triggering the action takes the route of a user's menu choice; other tests call setView
    // directly.
    window->views().viewAction(ViewChoice::Differences)->trigger();
    EXPECT_EQ(window->views().view(), ViewChoice::Differences);
    ASSERT_TRUE(window->views().differencesView()->isVisible());

    QProcess tool;
    // The tool's path comes from a macro set by the build. It gets the same two folders as the
    // window, in the same left and right order.
    tool.start(QStringLiteral(DUOSCOPE_COMPARE), {u"--differences"_s, trees.left, trees.right});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // The last line ends in a newline, so the split leaves an empty piece at the end, which has to
    // go before the lists can be compared.
    QStringList printed = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n');
    printed.removeAll(QString());
    EXPECT_EQ(shownRows(*window), printed);
    // A folder that one side lacks is one row standing for all below it: old is listed, but
    // old/one.txt and old/deeper are not. In the same way kind is listed without kind/inside.
    EXPECT_EQ(printed, (QStringList{u"extra\tR\tfile\tdocs/new.md"_s,
                                    u"extra\tLR\tfile/dir\tkind"_s, u"extra\tL\tdir\told"_s,
                                    u"changed\tLR\tfile\tsrc/core/util/grown.c"_s}));

    // The changed size is marked on both sides.
    const DifferencesModel& model = window->views().differencesView()->differencesModel();
    // The row is found by its path, so these checks do not depend on where the order puts it.
    const int grown = model.rowOf("src/core/util/grown.c");
    // The mark belongs to a column, not to the row: both size cells carry it, while the time cell
    // of the same row, checked below, does not.
    EXPECT_TRUE(model.index(grown, DifferencesModel::LeftSizeColumn)
                    .data(DifferencesModel::DiffersRole)
                    .toBool());
    EXPECT_TRUE(model.index(grown, DifferencesModel::RightSizeColumn)
                    .data(Qt::FontRole)
                    .value<QFont>()
                    .bold());
    // Its Status cell carries the state the folders' tag is drawn from.
    EXPECT_EQ(model.index(grown, DifferencesModel::StateColumn)
                  .data(DirectoryTableModel::StateRole)
                  .value<trees::DiffState>(),
              trees::DiffState::Changed);
    EXPECT_FALSE(model.index(grown, DifferencesModel::LeftTimeColumn)
                     .data(DifferencesModel::DiffersRole)
                     .toBool());

    // Hiding "extra" hides its rows here too.
    DisplayOptions options = window->options();
    // The options are copied, changed and set back as a whole, so the other switches keep their
    // values.
    options.showExtra = false;
    window->setOptions(options);
    // Three of the four rows are extra and go. The changed one, last in the tool's output, is what
    // remains.
    EXPECT_EQ(shownRows(*window), QStringList{printed.back()});
}

// Three clicks on one header go through ascending, descending and the original order. Enter then
// has to lead from a row to the same entry in the folders, and switching back has to return to
// that row.
TEST_F(ComparisonViewsTest, HeaderClicksSortThenRestoreAndEnterRevealsTheRowInTheFolders) {
    auto window = startWindow();
    window->views().setView(ViewChoice::Differences);
    DifferencesView& view = *window->views().differencesView();
    // The unsorted order is taken before the first click, as the third click is compared with it.
    const QStringList treeOrder = shownRows(*window);
    const auto clickHeader = [&](int section) {
        QHeaderView* header = view.horizontalHeader();
        // The position is worked out from the section's place in the viewport, so it stays right
        // if the header is scrolled. The click goes to the viewport because that is the widget
        // which receives a header's mouse events.
        const QPoint at(header->sectionViewportPosition(section) + 4, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader(DifferencesModel::StateColumn);
    // Ascending puts changed before extra. The second click turns this round, and checking the
    // first row is enough to tell the two directions apart.
    EXPECT_TRUE(shownRows(*window).front().startsWith(u"changed"_s));
    clickHeader(DifferencesModel::StateColumn);
    EXPECT_TRUE(shownRows(*window).front().startsWith(u"extra"_s));
    clickHeader(DifferencesModel::StateColumn);
    EXPECT_EQ(shownRows(*window), treeOrder);

    // Looked up after the last click, since sorting moves rows and an earlier row number could
    // point at another entry.
    const int grown = view.differencesModel().rowOf("src/core/util/grown.c");
    view.setFocus();
    view.setCurrentIndex(view.differencesModel().index(grown, 0));
    press(Qt::Key_Return);
    // Enter goes back to the view shown before the differences. Here that was the folders; in the
    // tree test below, the same key leads to the tree.
    EXPECT_EQ(window->views().view(), ViewChoice::Folders);
    EXPECT_TRUE(window->views().viewAction(ViewChoice::Folders)->isChecked());
    // The place is the folder that holds the entry, and the entry itself is selected in it. Both
    // sides have grown.c, so both panels must show exactly one selected entry.
    EXPECT_EQ(window->aligner().place(), "src/core/util");
    for (FilePanel* panel : {window->leftPanel(), window->rightPanel()}) {
        const std::vector<const trees::FileSystemEntry*> selected = panel->selectedEntries();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front()->name(), "grown.c");
    }

    // Back to the differences: the same entry is the current row.
    window->views().setView(ViewChoice::Differences);
    // The current row can be read reliably once the view's listing is done, hence the wait before
    // asking for it.
    settle(*window);
    ASSERT_NE(view.currentDifference(), nullptr);
    EXPECT_EQ(view.currentDifference()->path, "src/core/util/grown.c");
}

// Four windows run one after another over the same configuration folder, each with its own
// Settings, as separate starts of the program would. Within each scope the window is declared last
// and so is destroyed before its settings.
TEST_F(ComparisonViewsTest, TheViewIsRememberedFoldersIsTheStartAndTheCommandLineChooses) {
    {
        Settings settings;
        auto window = startWindow(&settings);
        EXPECT_EQ(window->views().view(), ViewChoice::Folders);
        window->views().viewAction(ViewChoice::Differences)->trigger();
        // Written out here so that the Settings built in the next block finds the new choice in
        // the configuration folder. The second block has no such call because it only reads.
        settings.sync();
    }
    {
        Settings settings;
        auto window = startWindow(&settings);
        EXPECT_EQ(window->views().view(), ViewChoice::Differences);
        EXPECT_TRUE(window->views().viewAction(ViewChoice::Differences)->isChecked());
    }
    // `--view` wins over the remembered view, and is remembered in its turn.
    platform.commandLine = host::parseCommandLine(
        {"duoscope", "--view=tree", trees.left.toStdString(), trees.right.toStdString()});
    {
        // The stored view is still Differences at this point, so Tree can only have come from the
        // command line.
        Settings settings;
        auto window = startWindow(&settings);
        EXPECT_EQ(window->views().view(), ViewChoice::Tree);
        EXPECT_TRUE(window->views().viewAction(ViewChoice::Tree)->isChecked());
        EXPECT_TRUE(window->views().treeViews().view(true)->isVisible());
        settle(*window);
        // A visible view could still be empty. Having rows shows that a tree chosen at the start
        // is laid out too, not just one opened later through the menu.
        EXPECT_GT(window->views().treeViews().view(true)->model()->rowCount(), 0);
        settings.sync();
    }
    // The view option is dropped again, so the last window can learn of Tree only from what the
    // previous one stored.
    platform.commandLine = testing::givenPaths(trees.left.toStdString(), trees.right.toStdString());
    Settings settings;
    auto window = startWindow(&settings);
    EXPECT_EQ(window->views().view(), ViewChoice::Tree);
}

// Each row of the tree as "left|right" names, indented by depth, "~" for a gap.
QStringList treeRows(const MainWindow& window) {
    // Both models must be settled before they are compared, or the two sides could be read from
    // different layouts.
    settle(window);
    const QAbstractItemModel& left = *window.views().treeViews().view(true)->model();
    const QAbstractItemModel& right = *window.views().treeViews().view(false)->model();
    // The sides share one layout, so row n on the left and row n on the right are the same path.
    // The loop counts the left's rows and relies on this.
    EXPECT_EQ(left.rowCount(), right.rowCount());
    QStringList rows;
    for (int row = 0; row < left.rowCount(); ++row) {
        const auto name = [row](const QAbstractItemModel& model) {
            const QString text = model.index(row, 0).data().toString();
            return text.isEmpty() ? u"~"_s : text;
        };
        // Depth is asked of the left model even where the left has a gap, because gap rows carry
        // their depth too. It starts at 0, so new.md in docs gets two spaces and grown.c, three
        // levels down, gets six.
        const int depth = left.index(row, 0).data(TreeSideModel::DepthRole).toInt();
        rows << QString(depth * 2, u' ') + name(left) + u'|' + name(right);
    }
    return rows;
}

// Drives the tree through single folders, whole branches, the differing folders and a sorted
// column. After each step it compares both sides at once, since the two views must keep the same
// rows.
TEST_F(ComparisonViewsTest,
       TreeViewOpensInStepAndExpandDifferencesOpensExactlyTheDifferingFolders) {
    auto window = startWindow();
    TreeViewPair& pair = window->views().treeViews();
    // Each side has its own model, so each needs a tester.
    QAbstractItemModelTester leftTester(pair.view(true)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester rightTester(pair.view(false)->model(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    window->views().viewAction(ViewChoice::Tree)->trigger();
    AlignedTreeView& left = *pair.view(true);
    ASSERT_TRUE(left.isVisible());
    ASSERT_TRUE(pair.view(false)->isVisible());
    // No folder is open at first. The folders come before README, and kind counts as a folder
    // because it is one on the right.
    EXPECT_EQ(treeRows(*window), (QStringList{u"docs|docs"_s, u"kind|kind"_s, u"old|~"_s,
                                              u"src|src"_s, u"README|README"_s}));

    left.setFocus();
    // Row 3 is src in the list just checked. Opening it adds core alone, as the folders below stay
    // closed.
    left.setCurrentIndex(left.model()->index(3, 0));
    press(Qt::Key_Right);
    EXPECT_EQ(treeRows(*window).mid(3, 3),
              (QStringList{u"src|src"_s, u"  core|core"_s, u"README|README"_s}));
    // The current row moves together on both sides, though the keys went to the left view.
    EXPECT_EQ(pair.view(false)->currentIndex().row(), 3);
    press(Qt::Key_Left);
    EXPECT_EQ(treeRows(*window).size(), 5);

    // `*` opens everything below a folder, on the side that has it.
    left.setCurrentIndex(left.model()->index(2, 0));
    // Row 2 is old, which the left alone has. Its folder deeper comes before the file one.txt, and
    // the right shows a gap for each of the four rows.
    press(Qt::Key_Asterisk);
    EXPECT_EQ(treeRows(*window).mid(2, 4),
              (QStringList{u"old|~"_s, u"  deeper|~"_s, u"    two.txt|~"_s, u"  one.txt|~"_s}));

    // The open folders are replaced, not added to: old was open a moment ago and is closed now.
    // Folders on both sides with a difference somewhere below are opened, while old and kind,
    // being differences themselves, stay closed.
    press(Qt::Key_E, Qt::ControlModifier);
    const auto& open = pair.tree()->expandedPaths();
    // Compared as sets, since the order in which open paths are kept is of no interest here.
    EXPECT_EQ(std::set<std::string>(open.begin(), open.end()),
              (std::set<std::string>{"docs", "src", "src/core", "src/core/util"}));
    // Eleven rows: five at the top, two in docs, then core, util, grown.c and a.c below src.
    EXPECT_EQ(
        treeRows(*window),
        (QStringList{u"docs|docs"_s, u"  guide.md|guide.md"_s, u"  ~|new.md"_s, u"kind|kind"_s,
                     u"old|~"_s, u"src|src"_s, u"  core|core"_s, u"    util|util"_s,
                     u"      grown.c|grown.c"_s, u"    a.c|a.c"_s, u"README|README"_s}));

    // A click on Size sorts both sides alike; a third click restores the name order.
    const QStringList byName = treeRows(*window);
    // Only the left header is clicked, yet both sides are checked, as a sort on one side has to
    // move the rows of both.
    QHeaderView* header = left.header();
    const auto clickSize = [&] {
        const QPoint at(header->sectionViewportPosition(DirectoryTableModel::SizeColumn) + 4,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // Folders stay first, keyed by a side's size where one is a file ("kind" on the left).
    clickSize();
    // Siblings are sorted within their folder: new.md with 5 goes before guide.md with 20, and
    // grown.c stays below util. Among the folders kind comes last because its left side has a
    // size, and README stays behind them all.
    EXPECT_EQ(
        treeRows(*window),
        (QStringList{u"docs|docs"_s, u"  ~|new.md"_s, u"  guide.md|guide.md"_s, u"old|~"_s,
                     u"src|src"_s, u"  core|core"_s, u"    util|util"_s, u"      grown.c|grown.c"_s,
                     u"    a.c|a.c"_s, u"kind|kind"_s, u"README|README"_s}));
    clickSize();
    // Descending brings kind to the front and puts guide.md before new.md. The first four rows
    // already show both effects.
    EXPECT_EQ(
        treeRows(*window).mid(0, 4),
        (QStringList{u"kind|kind"_s, u"docs|docs"_s, u"  guide.md|guide.md"_s, u"  ~|new.md"_s}));
    clickSize();
    EXPECT_EQ(treeRows(*window), byName);

    // A difference revealed from the Differences view lands in the tree.
    window->views().setView(ViewChoice::Differences);
    settle(*window);
    DifferencesView& differences = *window->views().differencesView();
    differences.setCurrentIndex(differences.differencesModel().index(
        differences.differencesModel().rowOf("src/core/util/grown.c"), 0));
    differences.setFocus();
    press(Qt::Key_Return);
    // The tree was the view shown before the differences, so Enter returns there and not to the
    // folders.
    EXPECT_EQ(window->views().view(), ViewChoice::Tree);
    EXPECT_EQ(pair.currentPath(), "src/core/util/grown.c");
}

// Walks the four differences by key in the tree and then in the Differences view, checking that
// the current entry is carried from view to view and that each view marks the differing size.
TEST_F(ComparisonViewsTest, F8WalksTheViewShownAndEveryViewMarksTheSizeThatDiffers) {
    auto window = startWindow();
    window->views().viewAction(ViewChoice::Tree)->trigger();
    settle(*window);
    TreeViewPair& pair = window->views().treeViews();
    pair.view(true)->setFocus();
    // Folders before files, each in name order; a path only the right has is shown on the right.
    press(Qt::Key_F8);
    // All folders were closed, so the key has to open docs to reach the file. The focus moves over
    // to the right view because the left has a gap there.
    EXPECT_EQ(pair.currentPath(), "docs/new.md");
    EXPECT_EQ(QApplication::focusWidget(), pair.view(false));
    // The last step goes from grown.c, the final difference, round to docs/new.md again, which is
    // why the totals line then speaks of wrapping.
    const std::string walk[] = {"kind", "old", "src/core/util/grown.c", "docs/new.md"};
    for (const std::string& next : walk) {
        press(Qt::Key_F8);
        EXPECT_EQ(pair.currentPath(), next);
    }
    EXPECT_TRUE(
        window->totalsLine()->label()->text().contains(u"Wrapped to the first difference"_s));
    // Going back from the first difference wraps the other way, to the last one.
    press(Qt::Key_F7);
    EXPECT_EQ(pair.currentPath(), "src/core/util/grown.c");
    // The tables' keys act on the tree's rows.
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // What is copied is the path relative to the compared folders, not the full path on disk.
    EXPECT_EQ(QApplication::clipboard()->text(), u"src/core/util/grown.c"_s);
    // The size that differs is bold on both sides, and says so; the equal time is not marked.
    const int grownRow = static_cast<int>(*pair.tree()->rowOf("src/core/util/grown.c"));
    for (const bool left : {true, false}) {
        const QAbstractItemModel& model = *pair.view(left)->model();
        EXPECT_TRUE(model.index(grownRow, DirectoryTableModel::SizeColumn)
                        .data(Qt::FontRole)
                        .value<QFont>()
                        .bold());
        EXPECT_EQ(model.index(grownRow, DirectoryTableModel::SizeColumn).data(Qt::ToolTipRole),
                  u"The sizes differ"_s);
        // An unmarked cell gives no font at all, so it is the absence of a value that is checked,
        // not a font that is not bold.
        EXPECT_FALSE(
            model.index(grownRow, DirectoryTableModel::TimeColumn).data(Qt::FontRole).isValid());
    }

    // The Differences view walks its rows, from the one the tree had.
    window->views().setView(ViewChoice::Differences);
    settle(*window);
    DifferencesView& differences = *window->views().differencesView();
    ASSERT_NE(differences.currentDifference(), nullptr);
    EXPECT_EQ(differences.currentDifference()->path, "src/core/util/grown.c");
    // The row taken over from the tree is the last of the four, so one step forward wraps to
    // docs/new.md here as well.
    press(Qt::Key_F8);
    EXPECT_EQ(differences.currentDifference()->path, "docs/new.md");
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"docs/new.md"_s);

    // The folders mark it too, on both sides.
    press(Qt::Key_F7);
    // The step back has wrapped to grown.c again. Enter shows it in the tree, the view used
    // before, and from there the folders take over the place.
    press(Qt::Key_Return);
    ASSERT_EQ(window->views().view(), ViewChoice::Tree);
    window->views().setView(ViewChoice::Folders);
    EXPECT_EQ(window->aligner().place(), "src/core/util");
    for (FilePanel* panel : {window->leftPanel(), window->rightPanel()}) {
        // Row 0 is enough because src/core/util holds nothing but grown.c on either side.
        const QModelIndex size = panel->tableModel()->index(0, DirectoryTableModel::SizeColumn);
        EXPECT_TRUE(size.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(size.data(Qt::ToolTipRole), u"The sizes differ"_s);
    }
}

// One filter text is followed through all three views. Each counts the hidden rows by its own
// measure, so the same text gives 5, 8 and 3.
TEST_F(ComparisonViewsTest, QuickFilterKeepsMatchesAndTheirFoldersInEveryViewAndSaysWhatItHides) {
    auto window = startWindow();
    window->leftPanel()->tableView()->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    QuickFilter& filter = *window->views().quickFilter();
    ASSERT_TRUE(filter.isVisible());
    ASSERT_EQ(QApplication::focusWidget(), filter.field());
    // The pattern is typed in capitals on purpose: it must still match guide.md and new.md, so
    // case does not count in the filter.
    QTest::keyClicks(QApplication::focusWidget(), u"*.MD"_s);

    // The folders: only the names that match, on both sides alike.
    EXPECT_EQ(window->leftPanel()->tableModel()->rowCount(), 0);
    EXPECT_TRUE(window->totalsLine()->text().contains(u"5 rows hidden by the filter"_s));

    // The tree keeps the folders above a match.
    window->leftPanel()->tableView()->setFocus();
    // From the folders this key both switches to the tree and opens the differing folders, so the
    // matches deep down are laid out.
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(window->views().view(), ViewChoice::Tree);
    EXPECT_EQ(treeRows(*window),
              (QStringList{u"docs|docs"_s, u"  guide.md|guide.md"_s, u"  ~|new.md"_s}));
    // With these folders open the tree has eleven rows without a filter, and three are kept: docs
    // and its two files.
    EXPECT_TRUE(window->totalsLine()->text().contains(u"8 rows hidden by the filter"_s));

    window->views().setView(ViewChoice::Differences);
    EXPECT_EQ(shownRows(*window), QStringList{u"extra\tR\tfile\tdocs/new.md"_s});
    // Of the four differences only docs/new.md matches. The file guide.md matches too but is equal
    // on both sides, so it is not listed here at all.
    EXPECT_TRUE(window->totalsLine()->text().contains(u"3 rows hidden by the filter"_s));

    // Escape clears it everywhere.
    filter.field()->setFocus();
    // Escape must reach the filter field, so the focus is put there first.
    press(Qt::Key_Escape);
    EXPECT_FALSE(filter.isVisible());
    EXPECT_EQ(shownRows(*window).size(), 4);
    // Back in the folders, the entry selected in the differences is, among all the rows.
    window->views().setView(ViewChoice::Folders);
    EXPECT_EQ(window->aligner().place(), "docs");
    // The left has just guide.md in docs, but the aligned table also counts the gap beside new.md,
    // which makes two rows.
    EXPECT_EQ(window->leftPanel()->tableModel()->rowCount(), 2);
    const std::vector<const trees::FileSystemEntry*> selected =
        window->rightPanel()->selectedEntries();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->name(), "new.md");
    EXPECT_FALSE(window->totalsLine()->text().contains(u"hidden by the filter"_s));
}

// In the aligned folders one header sorts the pairs, so a name and its partner or gap must stay
// side by side through all three clicks.
TEST_F(ComparisonViewsTest, FolderHeadersSortBothSidesAlikeAndTheThirdClickRestoresNames) {
    auto window = startWindow();
    DirectoryTableModel& left = *window->leftPanel()->tableModel();
    DirectoryTableModel& right = *window->rightPanel()->tableModel();
    const auto rows = [&] {
        QStringList out;
        // Pairing by row number works because the aligned panels have the same number of rows. A
        // row the side lacks has an empty name and is written as a tilde.
        for (int row = 0; row < left.rowCount(); ++row) {
            const auto name = [row](const DirectoryTableModel& model) {
                const QString text = model.index(row, 0).data().toString();
                return text.isEmpty() ? u"~"_s : text;
            };
            out << name(left) + u'|' + name(right);
        }
        return out;
    };
    const QStringList byName = rows();
    EXPECT_EQ(byName, (QStringList{u"docs|docs"_s, u"kind|kind"_s, u"old|~"_s, u"src|src"_s,
                                   u"README|README"_s}));
    QHeaderView* header = window->leftPanel()->tableView()->horizontalHeader();
    const auto clickStatus = [&] {
        const QPoint at(header->sectionViewportPosition(DirectoryTableModel::StatusColumn) + 4,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickStatus(); // unchanged, changed, extra
    // The entries that are extra, kind and old, move behind docs and src. README is the one file
    // and stays below the folders in either direction.
    EXPECT_EQ(rows(), (QStringList{u"docs|docs"_s, u"src|src"_s, u"kind|kind"_s, u"old|~"_s,
                                   u"README|README"_s}));
    clickStatus();
    // The states are turned round, but entries of equal state keep their names ascending: kind
    // before old, docs before src.
    EXPECT_EQ(rows(), (QStringList{u"kind|kind"_s, u"old|~"_s, u"docs|docs"_s, u"src|src"_s,
                                   u"README|README"_s}));
    clickStatus();
    EXPECT_EQ(rows(), byName);
}

// Without alignment each table has its own rows and no gaps, so the sides may differ in length and
// order. Sorting, the current row and the hidden count have to work on that footing.
TEST_F(ComparisonViewsTest, WithAlignOffHeadersSortEachPanelAndTheFilterSaysWhatItHidesOnBoth) {
    auto window = startWindow();
    window->headerBar()->alignAction()->setChecked(false);
    FilePanel& leftPanel = *window->leftPanel();
    DirectoryTableModel& left = *leftPanel.tableModel();
    DirectoryTableModel& right = *window->rightPanel()->tableModel();
    // No shared rows means the switch has taken effect; otherwise the lists below would contain
    // gaps.
    ASSERT_EQ(left.alignedRows(), nullptr);
    const auto names = [](const DirectoryTableModel& model) {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 0).data().toString();
        return out;
    };
    // On the left kind is a file, so it stands behind the folders here. It comes before README
    // although capitals have lower character codes, so names are not ordered by plain bytes.
    const QStringList byName{u"docs"_s, u"old"_s, u"src"_s, u"kind"_s, u"README"_s};
    ASSERT_EQ(names(left), byName);
    leftPanel.tableView()->setCurrentIndex(left.index(2, 0)); // src
    QHeaderView* header = leftPanel.tableView()->horizontalHeader();
    const auto clickStatus = [&] {
        const QPoint at(header->sectionViewportPosition(DirectoryTableModel::StatusColumn) + 4,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // Unchanged, changed, extra; folders stay first, and each panel sorts its own rows.
    clickStatus();
    EXPECT_EQ(names(left), (QStringList{u"docs"_s, u"src"_s, u"old"_s, u"README"_s, u"kind"_s}));
    // The click was on the left header, but the right is sorted as well: by name it would be docs,
    // kind, src. There kind is a folder and extra, so it moves behind src.
    EXPECT_EQ(names(right), (QStringList{u"docs"_s, u"src"_s, u"kind"_s, u"README"_s}));
    clickStatus();
    EXPECT_EQ(names(left), (QStringList{u"old"_s, u"docs"_s, u"src"_s, u"kind"_s, u"README"_s}));
    // The entry src went from row 2 to row 1 and back to row 2 over the two clicks, and the
    // current index must have followed it.
    EXPECT_EQ(leftPanel.tableView()->currentIndex().data().toString(), u"src"_s);
    clickStatus();
    EXPECT_EQ(names(left), byName);

    // The filter keeps the matching rows of each panel and counts what it hides on both.
    leftPanel.tableView()->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"o"_s);
    // The letter may stand anywhere in a name, so a text without wildcards matches as a part: docs
    // and old are kept on the left.
    EXPECT_EQ(names(left), (QStringList{u"docs"_s, u"old"_s}));
    EXPECT_EQ(names(right), QStringList{u"docs"_s});
    // The left hides src, kind and README, the right hides src, kind and README too, which makes 3
    // and 3.
    EXPECT_TRUE(window->totalsLine()->text().contains(u"6 rows hidden by the filter"_s))
        << window->totalsLine()->text().toStdString();
    // In another folder, the count is that folder's.
    leftPanel.tableView()->setCurrentIndex(left.index(0, 0));
    leftPanel.tableView()->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(names(left), QStringList());
    // The right panel followed into docs even with alignment off; had it stayed, docs would still
    // be listed. The filter is still in force, hiding guide.md on the left and both files on the
    // right, 1 and 2.
    EXPECT_EQ(names(right), QStringList());
    EXPECT_TRUE(window->totalsLine()->text().contains(u"3 rows hidden by the filter"_s))
        << window->totalsLine()->text().toStdString();
}

// Screen readers get a tree: folders' first cells are expandable and expanded or collapsed,
// each row says its level, cells keep their text as names and gaps have none.
TEST_F(ComparisonViewsTest, ScreenReadersReadEachSideAsATreeOfFoldersOpenOrClosed) {
    // Everything is read through Qt's accessibility interfaces, which is what a screen reader
    // gets, and compared with the rows the models show.
    auto window = startWindow();
    window->views().expandDifferencesAction()->trigger();
    // The list serves as the reference for row numbers and counts below. A row that is missing
    // gives -1, which the ASSERT_GE lines catch before it is used as an index.
    const QStringList rows = treeRows(*window);
    const int docs = static_cast<int>(rows.indexOf(u"docs|docs"_s));
    const int newMd = static_cast<int>(rows.indexOf(u"  ~|new.md"_s));
    const int old = static_cast<int>(rows.indexOf(u"old|~"_s));
    ASSERT_GE(docs, 0);
    ASSERT_GE(newMd, 0);
    ASSERT_GE(old, 0);
    AlignedTreeView& leftView = *window->views().treeViews().view(true);
    // The role is checked behind a null test because a failed EXPECT does not stop the lambda. The
    // callers then assert on the returned pointer.
    const auto treeOf = [&](bool leftSide) {
        QAccessibleInterface* tree =
            QAccessible::queryAccessibleInterface(window->views().treeViews().view(leftSide));
        EXPECT_NE(tree, nullptr);
        EXPECT_EQ(tree ? tree->role() : QAccessible::NoRole, QAccessible::Tree);
        return tree;
    };
    QAccessibleInterface* leftTree = treeOf(true);
    QAccessibleInterface* rightTree = treeOf(false);
    ASSERT_NE(leftTree, nullptr);
    ASSERT_NE(rightTree, nullptr);
    QAccessibleTableInterface* left = leftTree->tableInterface();
    QAccessibleTableInterface* right = rightTree->tableInterface();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The table interface counts the rows of entries without the header, while the child numbers
    // further down include it.
    EXPECT_EQ(left->rowCount(), rows.size());
    EXPECT_EQ(left->columnCount(), DirectoryTableModel::ColumnCount);

    // The cell is asked for anew on each call, so the checks after the folder is closed see the
    // rows as they are then.
    const auto nameCell = [&](int row) {
        return left->cellAt(row, DirectoryTableModel::NameColumn);
    };
    ASSERT_NE(nameCell(docs), nullptr);
    EXPECT_EQ(nameCell(docs)->role(), QAccessible::TreeItem);
    EXPECT_EQ(nameCell(docs)->text(QAccessible::Name), u"docs"_s);
    // Levels are spoken from 1 while the model's depth starts at 0, so docs at depth 0 is level 1
    // and new.md at depth 1 is level 2.
    EXPECT_EQ(nameCell(docs)->text(QAccessible::Description), u"level 1"_s);
    EXPECT_TRUE(nameCell(docs)->state().expandable);
    EXPECT_TRUE(nameCell(docs)->state().expanded);
    EXPECT_FALSE(nameCell(docs)->state().collapsed);
    // The folder old is on the left alone and was left closed by the expand action, so it serves
    // as the collapsed example.
    EXPECT_TRUE(nameCell(old)->state().collapsed);
    EXPECT_FALSE(nameCell(old)->state().expanded);
    // A file cannot be opened; the rows below a folder are a level deeper.
    QAccessibleInterface* newMdCell = right->cellAt(newMd, DirectoryTableModel::NameColumn);
    EXPECT_FALSE(newMdCell->state().expandable);
    EXPECT_EQ(newMdCell->text(QAccessible::Name), u"new.md"_s);
    EXPECT_EQ(newMdCell->text(QAccessible::Description), u"level 2"_s);
    EXPECT_EQ(right->cellAt(newMd, DirectoryTableModel::StatusColumn)->text(QAccessible::Name),
              u"extra"_s);
    for (int column = 0; column < DirectoryTableModel::ColumnCount; ++column)
        EXPECT_EQ(left->cellAt(newMd, column)->text(QAccessible::Name), QString()) << column;
    // Children are numbered as Qt numbers a tree's: the header row, then each row's cells.
    const int docsChild = (docs + 1) * DirectoryTableModel::ColumnCount;
    // With docs in row 0 its number is one full row of columns, the first cell after the header.
    // Both directions are checked, number to cell and cell to number.
    EXPECT_EQ(leftTree->child(docsChild), nameCell(docs));
    EXPECT_EQ(leftTree->indexOfChild(nameCell(docs)), docsChild);
    // A number below the column count is a header cell, here the title of the size column.
    EXPECT_EQ(leftTree->child(DirectoryTableModel::SizeColumn)->text(QAccessible::Name), u"Size"_s);

    // Closed by a key, the folder says so and its rows are gone for the reader too.
    leftView.setFocus();
    leftView.setCurrentIndex(leftView.model()->index(docs, 0));
    press(Qt::Key_Left);
    EXPECT_TRUE(nameCell(docs)->state().collapsed);
    EXPECT_TRUE(nameCell(docs)->state().focused);
    // Closing docs removes guide.md and new.md, so the row after docs is now kind.
    EXPECT_EQ(left->rowCount(), rows.size() - 2);
    EXPECT_EQ(nameCell(docs + 1)->text(QAccessible::Name), u"kind"_s);
}

// Rows are laid out on a worker and shown in one swap: of layouts asked for back to back only the
// newest is ever shown, and the current row stays the same entry.
TEST_F(ComparisonViewsTest, OnlyTheNewestLayoutIsShownAndTheCurrentEntryStays) {
    // Requests are made twice in a row without returning to the event loop, first in the tree and
    // then in the Differences view, and the times new rows appear are recorded.
    auto window = startWindow();
    window->views().viewAction(ViewChoice::Tree)->trigger();
    TreeViewPair& pair = window->views().treeViews();
    // Gives the tree a current entry deep down, whose survival through the filter changes can be
    // checked.
    pair.reveal("src/core/util/grown.c");
    settle(*window);
    ASSERT_EQ(pair.currentPath(), "src/core/util/grown.c");
    const QAbstractItemModel& left = *pair.view(true)->model();
    QStringList shown; // the rows each time they were replaced
    QObject::connect(&left, &QAbstractItemModel::modelReset, window.get(), [&] {
        QStringList names;
        for (int row = 0; row < left.rowCount(); ++row)
            names << left.index(row, 0).data().toString();
        shown << names.join(u',');
    });
    // This pattern would hide the current entry. If its rows were shown even briefly, the record
    // would hold a second item and the current row could be lost.
    pair.setNameFilter(trees::NameFilter("*.md"));
    pair.setNameFilter(trees::NameFilter("grown*"));
    settle(*window);
    // A single item means a single replacement. It holds the match grown.c and the three folders
    // above it.
    EXPECT_EQ(shown, QStringList{u"src,core,util,grown.c"_s});
    EXPECT_EQ(pair.currentPath(), "src/core/util/grown.c");
    // The row is 3 on the right as well: src, core and util stand above the entry.
    EXPECT_EQ(pair.view(false)->currentIndex().row(), 3);

    window->views().setView(ViewChoice::Differences);
    settle(*window);
    DifferencesView& differences = *window->views().differencesView();
    // The states on show are passed back in, so that the two requests below differ from each other
    // in the filter alone.
    const trees::StateView states = differences.differencesModel().states();
    ASSERT_NE(states.diff(), nullptr);
    int listings = 0;
    QObject::connect(&differences, &DifferencesView::listed, window.get(), [&] { ++listings; });
    differences.list(states, {}, trees::NameFilter("*.md"));
    differences.list(states, {}, trees::NameFilter("grown*"));
    settle(*window);
    // Two requests but one signal: the first listing is dropped without being announced.
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(shownRows(*window), QStringList{u"changed\tLR\tfile\tsrc/core/util/grown.c"_s});
    // The count belongs to the newer filter as well, which keeps one of the four differences.
    EXPECT_EQ(differences.hiddenByFilter(), 3u);
}

} // namespace
} // namespace duoscope::ui
