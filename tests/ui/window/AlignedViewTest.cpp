// The aligned view, offscreen, on real trees: paired rows with gaps, both panels in one place,
// shared scrolling and selection, and a place kept by path across switches, comparisons and loads.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/TwoSides.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/look/Tag.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PanelHeader.h"
#include "ui/panels/PanelStatusBar.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PanelAligner.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;
using testing::writeFile;

// Left and right share a, b and 120 equal files; each has entries the other lacks, and "kind" is
// a folder on the left and a file on the right.
struct Trees : testing::TwoSides {
    // The totals matter to the tests below. The left gets 4 folders and 124 files, the right 3
    // folders and 125 files, so a new entry here changes the tag texts, the row counts and the
    // expected lists.
    Trees() {
        for (const QString& side : {left, right}) {
            QDir().mkpath(side + u"/a/inner"_s);
            QDir().mkpath(side + u"/b"_s);
            writeFile(side + u"/apple.txt"_s, 3);
            writeFile(side + u"/bc.txt"_s, 4);
            // Zero padding makes name order equal number order, f000.txt to f119.txt. The tests
            // use f090.txt as the top row and f100.txt as the selection, and the run is long
            // enough that the tables have to scroll.
            for (int i = 0; i < 120; ++i)
                writeFile(side + u"/f%1.txt"_s.arg(i, 3, 10, QChar(u'0')), 5);
        }
        QDir().mkpath(left + u"/kind"_s);
        writeFile(right + u"/kind"_s, 1);
        QDir().mkpath(left + u"/onlyleft/deep"_s);
        QDir().mkpath(right + u"/onlyright"_s);
        writeFile(left + u"/bats.txt"_s, 1);
        // The two sides get different second arguments, so the pair is neither unchanged nor
        // extra. It is the one row left when both of those kinds are hidden.
        writeFile(left + u"/grown.txt"_s, 1);
        writeFile(right + u"/grown.txt"_s, 2);
        writeFile(right + u"/zed.txt"_s, 1);
    }
};

host::CommandLineResult paths(const QString& left, const QString& right) {
    return testing::givenPaths(left.toStdString(), right.toStdString());
}

// Other alternatives of the status variant count as not loaded. message() calls std::get on the
// same variant and would throw for them, so it needs a panel for which this is true.
bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

class AlignedViewTest : public ::testing::Test {
protected:
    // The command line has to be filled in before the window is built, as the window starts
    // loading from it. The waits then go from start-up to both listings to the finished
    // comparison, so a test body begins with aligned rows in place. A failed wait returns early
    // with left and right still null, and GoogleTest then skips the test body.
    void SetUp() override {
        platform.commandLine = paths(trees.left, trees.right);
        window = std::make_unique<MainWindow>(channel, platform, u"https://duoscope.example"_s);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }));
        ASSERT_TRUE(testing::waitUntil([&] { return bothLoaded(); }, 10000));
        ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));
        left = window->leftPanel();
        right = window->rightPanel();
    }

    // Asks the window for its panels instead of using left and right, because SetUp calls this
    // before those two are set.
    bool bothLoaded() const {
        return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel());
    }

    DirectoryTableView& view(FilePanel* panel) const { return *panel->tableView(); }
    DirectoryTableModel& model(FilePanel* panel) const { return *panel->tableModel(); }
    QString cell(FilePanel* panel, int row, int column = DirectoryTableModel::NameColumn) const {
        return model(panel).index(row, column).data().toString();
    }
    // The row named `name` on either side.
    int rowOf(const QString& name) const {
        // Relies on alignment: one row number is used for both models, and only the left's row
        // count bounds the search. "bats.txt" is found through the left cell and "zed.txt" through
        // the right one. With Align off the panels number their rows separately, so that test
        // brings its own search.
        for (int row = 0; row < model(left).rowCount(); ++row) {
            if (cell(left, row) == name || cell(right, row) == name)
                return row;
        }
        return -1;
    }
    QString place() const { return QString::fromStdString(window->aligner().place()); }
    // A missing message and an empty one both come back as an empty string. Where the difference
    // matters, the status has to be read directly.
    QString message(FilePanel* panel) const {
        return std::get<LoadedStatus>(panel->status()).message.value_or(QString());
    }
    // Gives an empty string unless exactly one whole row is selected, so a check for emptiness
    // also passes when several rows are selected.
    QString selectedName(FilePanel* panel) const {
        const QModelIndexList rows = view(panel).selectionModel()->selectedRows();
        return rows.size() == 1 ? cell(panel, rows.front().row()) : QString();
    }
    int scrollValue(FilePanel* panel) const { return view(panel).verticalScrollBar()->value(); }
    // Position 0 is the top edge of the viewport, so a row that is partly scrolled off still
    // counts as the top one.
    int topRow(FilePanel* panel) const { return view(panel).rowAt(0); }
    // Sets the current row and the selection in one step through the selection model, without a
    // mouse or key event. A failed ASSERT in a helper leaves only the helper; the test that called
    // it goes on.
    void select(FilePanel* panel, const QString& name) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        view(panel).selectionModel()->setCurrentIndex(model(panel).index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }
    void scrollTo(FilePanel* panel, const QString& name) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        // Treats the scroll value as pixels and all rows as equally high, so row 98 starts at 98
        // row heights. The bar limits the value to its maximum, so a row close to the end would
        // not reach the top.
        view(panel).verticalScrollBar()->setValue(row * view(panel).rowHeight(row));
    }

    Trees trees;
    FakePlatform platform;
    host::HostListingSource channel;
    // Declared after trees, platform and channel so that it is destroyed before them; the window
    // is built on the channel and the platform.
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, which has to outlive any use of them.
    FilePanel* left = nullptr;
    FilePanel* right = nullptr;
};

TEST_F(AlignedViewTest, OneSidedEntriesMakeGapRowsAndTheRowsAfterThemStayPaired) {
    ASSERT_TRUE(window->headerBar()->alignAction()->isChecked()) << "on by default";
    // The merged list has 130 rows: the left's 128 entries plus "onlyright" and "zed.txt", which
    // only the right has. "kind" adds no second row, since the folder and the file of that name
    // share one.
    const int rows = model(left).rowCount();
    ASSERT_EQ(model(right).rowCount(), rows);
    // Folders first, "kind" (a folder and a file) on one row among them, then the files.
    const QStringList expectedLeft = {u"a"_s,    u"b"_s,         u"kind"_s,     u"onlyleft"_s,
                                      QString(), u"apple.txt"_s, u"bats.txt"_s, u"bc.txt"_s};
    const QStringList expectedRight = {u"a"_s,         u"b"_s,         u"kind"_s, QString(),
                                       u"onlyright"_s, u"apple.txt"_s, QString(), u"bc.txt"_s};
    for (int row = 0; row < expectedLeft.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(left, row), expectedLeft[row]);
        EXPECT_EQ(cell(right, row), expectedRight[row]);
    }
    EXPECT_TRUE(model(right).index(2, 0).data(DirectoryTableModel::IsDirectoryRole).toBool() ==
                false)
        << "the right's file sits in the folder group";
    // From row 8 on come f000.txt to f119.txt, then "grown.txt" at 128 and "zed.txt" at 129. Rows
    // with a gap are skipped because their two names differ by design.
    for (int row = expectedLeft.size(); row < rows; ++row) {
        if (cell(left, row).isEmpty() || cell(right, row).isEmpty())
            continue;
        EXPECT_EQ(cell(left, row), cell(right, row)) << row;
    }
    EXPECT_EQ(cell(left, rows - 1), QString());
    EXPECT_EQ(cell(right, rows - 1), u"zed.txt"_s);

    // A gap shows nothing, has no state tag and no selection of its own.
    const QModelIndex gap = model(right).index(rowOf(u"bats.txt"_s), 0);
    EXPECT_TRUE(gap.data(DirectoryTableModel::GapRole).toBool());
    EXPECT_TRUE(gap.siblingAtColumn(DirectoryTableModel::StatusColumn).data().toString().isEmpty());
    // Without the selectable flag a gap can still become the current row but never a selected one,
    // which the selection test below depends on.
    EXPECT_FALSE(model(right).flags(gap) & Qt::ItemIsSelectable);
    // Dirs and Files count the panel's own directory, never the gaps.
    EXPECT_EQ(left->statusBar()->directoriesTag()->text(), u"Dirs: 4"_s);
    EXPECT_EQ(left->statusBar()->filesTag()->text(), u"Files: 124"_s);
    EXPECT_EQ(right->statusBar()->directoriesTag()->text(), u"Dirs: 3"_s);
    EXPECT_EQ(right->statusBar()->filesTag()->text(), u"Files: 125"_s);

    // A pair goes only when every side present in it is hidden; "kind" is extra on both sides.
    window->headerBar()->unchangedButton()->click();
    // The equal pairs must be gone while the one-sided rows and "grown.txt" stay, which leaves six
    // rows before the next click.
    for (int row = 0; row < model(left).rowCount(); ++row) {
        EXPECT_NE(cell(left, row), u"apple.txt"_s);
        EXPECT_NE(cell(left, row), u"f000.txt"_s);
    }
    EXPECT_GE(rowOf(u"kind"_s), 0);
    EXPECT_GE(rowOf(u"grown.txt"_s), 0);
    // The filters add up: with unchanged pairs already hidden, hiding the extra ones removes
    // everything except the pair that differs.
    window->headerBar()->extraButton()->click();
    EXPECT_EQ(rowOf(u"kind"_s), -1);
    EXPECT_EQ(rowOf(u"zed.txt"_s), -1);
    EXPECT_EQ(model(left).rowCount(), 1) << "grown.txt alone";
}

// The place belongs to both panels together, even when only one tree contains it. The other side
// then shows as many gap rows as its partner has entries, and its Up and Top buttons still work
// because they move the shared place.
TEST_F(AlignedViewTest, ASideLackingThePlaceShowsItsMessageOverGapsAndUpWorksThere) {
    left->openRow(rowOf(u"onlyleft"_s));
    EXPECT_EQ(place(), u"onlyleft"_s);
    EXPECT_EQ(message(right), u"'onlyleft' is not part of this tree"_s);
    EXPECT_EQ(right->statusBar()->textLabel()->text(), u"'onlyleft' is not part of this tree"_s);
    // "onlyleft" holds a single folder, "deep", so the right gets a single gap row.
    ASSERT_EQ(model(right).rowCount(), 1);
    EXPECT_TRUE(model(right).isGap(0));
    EXPECT_EQ(cell(left, 0), u"deep"_s);
    EXPECT_TRUE(right->header()->upButton()->isEnabled());
    EXPECT_TRUE(right->header()->topButton()->isEnabled());

    // Deeper, then Up from the lacking side: both move, and the folder left is selected.
    left->openRow(0);
    EXPECT_EQ(place(), u"onlyleft/deep"_s);
    right->header()->upButton()->click();
    EXPECT_EQ(place(), u"onlyleft"_s);
    EXPECT_EQ(selectedName(left), u"deep"_s);
    right->header()->upButton()->click();
    // The root is the empty path, where Up has nowhere to go and is disabled.
    EXPECT_EQ(place(), QString());
    EXPECT_EQ(message(right), QString());
    EXPECT_EQ(selectedName(left), u"onlyleft"_s) << "Up selects the folder it came from";
    EXPECT_FALSE(right->header()->upButton()->isEnabled());

    // A file on one side: the specified message, over gaps.
    left->openRow(rowOf(u"kind"_s));
    EXPECT_EQ(place(), u"kind"_s);
    EXPECT_EQ(message(right), u"FilePanel ''kind' is a file in this tree"_s);
    right->header()->topButton()->click();
    EXPECT_EQ(place(), QString());
    // Top, like Up, selects the entry the place came from. The right selects it too, although
    // "kind" is a file there.
    EXPECT_EQ(selectedName(right), u"kind"_s);
}

TEST_F(AlignedViewTest, ScrollingSelectionAndTheCurrentRowFollowAcross) {
    view(left).verticalScrollBar()->setValue(300);
    EXPECT_EQ(scrollValue(right), 300);
    // A different value from the first one, sent the other way: a scroll bar reports no change
    // when it is set to the value it already has.
    view(right).verticalScrollBar()->setValue(120);
    EXPECT_EQ(scrollValue(left), 120);

    // A click: the view makes the row current, then selects it.
    const QModelIndex apple = model(left).index(rowOf(u"apple.txt"_s), 1);
    // Has to come before visualRect, whose result is relative to the viewport and would lie
    // outside it for a row scrolled out of view. The event goes to the viewport because that is
    // the widget which receives mouse input in an item view.
    view(left).scrollTo(apple);
    QTest::mouseClick(view(left).viewport(), Qt::LeftButton, {},
                      view(left).visualRect(apple).center());
    EXPECT_EQ(selectedName(right), u"apple.txt"_s);
    view(right).selectRow(rowOf(u"grown.txt"_s));
    EXPECT_EQ(selectedName(left), u"grown.txt"_s);

    select(left, u"bc.txt"_s);
    EXPECT_EQ(selectedName(right), u"bc.txt"_s);
    EXPECT_EQ(view(right).currentIndex().row(), rowOf(u"bc.txt"_s));
    // Opposite a gap the partner row is current, with nothing to select.
    select(left, u"bats.txt"_s);
    // The current row follows by number even onto a gap, so that keyboard movement on the right
    // would continue from the same place.
    EXPECT_EQ(view(right).currentIndex().row(), rowOf(u"bats.txt"_s));
    EXPECT_TRUE(selectedName(right).isEmpty());
    // Clicks on a gap do nothing.
    const QRect gap = view(right).visualRect(model(right).index(rowOf(u"bats.txt"_s), 1));
    view(right).scrollTo(model(right).index(rowOf(u"bats.txt"_s), 1));
    QTest::mouseClick(view(right).viewport(), Qt::LeftButton, {},
                      view(right).visualRect(model(right).index(rowOf(u"bats.txt"_s), 1)).center());
    EXPECT_TRUE(selectedName(right).isEmpty());
    EXPECT_EQ(place(), QString());
    (void)gap;

    // Keyboard on the right moves both.
    select(right, u"apple.txt"_s);
    view(right).setFocus();
    // Down goes from "apple.txt" at row 5 to row 6, a gap on the right. The left has "bats.txt"
    // there and selects it, so gaps do not stop the keyboard.
    QTest::keyClick(&view(right), Qt::Key_Down);
    EXPECT_EQ(view(left).currentIndex().row(), rowOf(u"bats.txt"_s));
    EXPECT_EQ(selectedName(left), u"bats.txt"_s);

    // Column widths match, though only the left has the larger... sizes differ.
    for (int column = 0; column < DirectoryTableModel::ColumnCount; ++column)
        EXPECT_EQ(view(left).columnWidth(column), view(right).columnWidth(column)) << column;
}

TEST_F(AlignedViewTest, SwitchesComparisonsAndRefreshKeepThePlaceSelectionAndScroll) {
    select(left, u"f100.txt"_s);
    scrollTo(left, u"f090.txt"_s);
    // Checks the top row by name and not by scroll value, because the value has to change when
    // rows above it disappear. Both panels are checked, although only the left was set up.
    const auto expectKept = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(place(), QString());
        for (FilePanel* panel : {left, right}) {
            EXPECT_EQ(selectedName(panel), u"f100.txt"_s);
            EXPECT_EQ(cell(panel, topRow(panel)), u"f090.txt"_s);
        }
    };
    const int before = scrollValue(left);
    // Hiding the one-sided entries above moves the rows up: the place is kept by path.
    window->headerBar()->extraButton()->click();
    expectKept("extra hidden");
    EXPECT_LT(scrollValue(left), before);
    window->headerBar()->extraButton()->click();
    expectKept("extra shown");
    // No wait follows, so the place has to be right as soon as the click returns.
    window->headerBar()->timeButton()->click(); // a new comparison
    expectKept("comparison rebuilt");
    right->refresh();
    ASSERT_TRUE(
        testing::waitUntil([&] { return bothLoaded() && window->comparison().diff(); }, 10000));
    // A finished comparison is not enough: the model must also have taken over the aligner's
    // current rows, or the checks could read the earlier ones.
    ASSERT_TRUE(
        testing::waitUntil([&] { return model(right).alignedRows() == window->aligner().rows(); }));
    expectKept("right refreshed");

    // A hidden selected path gives way to its nearest shown neighbour.
    select(left, u"bats.txt"_s);
    // "apple.txt" and "bc.txt" are equally near to the hidden row; the one after it is expected.
    window->headerBar()->extraButton()->click();
    EXPECT_EQ(selectedName(left), u"bc.txt"_s);
    EXPECT_EQ(selectedName(right), u"bc.txt"_s);
}

// Covers both ways a tree can arrive while a place is set: loaded again by Refresh, or picked anew
// after its panel was closed. In both cases the panel joins the place instead of moving its
// partner back to the root.
TEST_F(AlignedViewTest, RefreshAndANewLoadJoinThePlace) {
    left->openRow(rowOf(u"a"_s));
    ASSERT_EQ(place(), u"a"_s);
    left->refresh();
    ASSERT_TRUE(
        testing::waitUntil([&] { return bothLoaded() && window->comparison().diff(); }, 10000));
    EXPECT_EQ(place(), u"a"_s) << "Refresh keeps the place";
    EXPECT_EQ(cell(left, 0), u"inner"_s);
    EXPECT_EQ(message(left), QString());

    // Deep where only the left has it; the right, loaded anew, joins with its message.
    left->header()->upButton()->click();
    left->openRow(rowOf(u"onlyleft"_s));
    left->openRow(0);
    // With the right closed, the place rests on the left alone and must survive that.
    right->closeTree();
    EXPECT_EQ(place(), u"onlyleft/deep"_s);
    right->openDirectoryPicker();
    // The fake platform answers the picker in a separate step, so this has to follow
    // openDirectoryPicker.
    platform.finishOpenDirectory(trees.right);
    ASSERT_TRUE(
        testing::waitUntil([&] { return bothLoaded() && window->comparison().diff(); }, 10000));
    EXPECT_EQ(place(), u"onlyleft/deep"_s);
    EXPECT_EQ(message(right), u"'onlyleft/deep' is not part of this tree"_s);
    EXPECT_EQ(cell(left, 0), QString()) << "deep is empty";
}

// Uses the time and size columns on purpose, since entering a folder must not depend on hitting
// its name. One folder is entered with the mouse on the right and the other with the keyboard on
// the left.
TEST_F(AlignedViewTest, DoubleClickOrEnterOnAnyCellOfAFolderRowEntersIt) {
    const int row = rowOf(u"b"_s);
    const QModelIndex time = model(right).index(row, DirectoryTableModel::TimeColumn);
    const QPoint at = view(right).visualRect(time).center();
    QTest::mouseDClick(view(right).viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(place(), u"b"_s);
    left->header()->upButton()->click();
    ASSERT_EQ(place(), QString());
    view(left).setFocus();
    view(left).setCurrentIndex(model(left).index(rowOf(u"a"_s), DirectoryTableModel::SizeColumn));
    QTest::keyClick(&view(left), Qt::Key_Return);
    EXPECT_EQ(place(), u"a"_s);
    // A file row does not open.
    left->header()->upButton()->click();
    const QModelIndex file = model(left).index(rowOf(u"apple.txt"_s), 1);
    view(left).scrollTo(file);
    QTest::mouseDClick(view(left).viewport(), Qt::LeftButton, {},
                       view(left).visualRect(file).center());
    EXPECT_EQ(place(), QString());
}

TEST_F(AlignedViewTest, CellsKeepTheirTextAsAccessibleNamesAndGapsHaveNone) {
    // Qt's accessibility cache owns the returned interface, so the test must not delete it.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view(right));
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    const int apple = rowOf(u"apple.txt"_s);
    const int bats = rowOf(u"bats.txt"_s);
    QAccessibleInterface* name = cells->cellAt(apple, DirectoryTableModel::NameColumn);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), u"apple.txt"_s);
    EXPECT_EQ(cells->cellAt(apple, DirectoryTableModel::StatusColumn)->text(QAccessible::Name),
              u"unchanged"_s);
    // "bats.txt" exists only on the left, so on the right each cell of this row is a gap and must
    // offer an empty name.
    for (int column = 0; column < DirectoryTableModel::ColumnCount; ++column)
        EXPECT_EQ(cells->cellAt(bats, column)->text(QAccessible::Name), QString()) << column;
}

TEST_F(AlignedViewTest, WithAlignOffSwitchesKeepEachPanelsSelectionAndScroll) {
    window->headerBar()->alignAction()->setChecked(false);
    // No aligned rows means that each model lists its own directory, so row numbers no longer
    // match across panels.
    ASSERT_EQ(model(left).alignedRows(), nullptr);
    // Searches one panel only. With folders first, f090.txt is at row 97 on the left, after 4
    // folders and 3 files, but at row 95 on the right, after 3 folders and 2 files.
    const auto rowIn = [&](FilePanel* panel, const QString& name) {
        for (int row = 0; row < model(panel).rowCount(); ++row) {
            if (cell(panel, row) == name)
                return row;
        }
        return -1;
    };
    // Each panel is set up by itself, because nothing carries a selection or a scroll position
    // across while Align is off.
    for (FilePanel* panel : {left, right}) {
        const int selected = rowIn(panel, u"f100.txt"_s);
        ASSERT_GE(selected, 0);
        view(panel).selectionModel()->setCurrentIndex(model(panel).index(selected, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        const int top = rowIn(panel, u"f090.txt"_s);
        view(panel).verticalScrollBar()->setValue(top * view(panel).rowHeight(top));
        // Confirms the starting position, so that a later failure points to the switch and not to
        // the setup.
        ASSERT_EQ(cell(panel, topRow(panel)), u"f090.txt"_s);
    }
    const auto expectKept = [&](const char* what) {
        SCOPED_TRACE(what);
        for (FilePanel* panel : {left, right}) {
            EXPECT_EQ(selectedName(panel), u"f100.txt"_s);
            EXPECT_EQ(cell(panel, view(panel).currentIndex().row()), u"f100.txt"_s);
            EXPECT_EQ(cell(panel, topRow(panel)), u"f090.txt"_s);
        }
    };
    // Hiding the one-sided entries above moves the rows up: the place is kept by entry.
    window->headerBar()->extraButton()->click();
    expectKept("extra hidden");
    window->headerBar()->extraButton()->click();
    expectKept("extra shown");
    window->headerBar()->timeButton()->click(); // a new comparison
    expectKept("comparison rebuilt");
}

TEST_F(AlignedViewTest, AlignOffGivesIndependentPanelsAndOnAlignsThemAgain) {
    left->openRow(rowOf(u"onlyleft"_s));
    // The right has no "onlyleft" to list by itself, so it falls back to its own root but keeps
    // the message. The window still reports "onlyleft" as the requested directory.
    window->headerBar()->alignAction()->setChecked(false);
    EXPECT_EQ(model(left).alignedRows(), nullptr);
    EXPECT_EQ(model(right).rowCount(), 128) << "the right's own root: 3 folders, 125 files";
    EXPECT_EQ(message(right), u"'onlyleft' is not part of this tree"_s);
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray("onlyleft"));
    left->goUp();
    // Compares with nullopt directly, because message() would let an empty text pass as well.
    EXPECT_EQ(std::get<LoadedStatus>(right->status()).message, std::nullopt);
    // Both panels are at their roots by now, so aligning again starts from the empty place and
    // gives equal row counts.
    window->headerBar()->alignAction()->setChecked(true);
    EXPECT_EQ(place(), QString());
    EXPECT_EQ(model(left).rowCount(), model(right).rowCount());
}

TEST_F(AlignedViewTest, EveryColumnFitsWholeAt800x600AndLongNamesTellThemselves) {
    for (FilePanel* panel : {left, right}) {
        DirectoryTableView& table = view(panel);
        // Before layout the viewport may have no width, and the sum of the columns would be
        // measured against nothing.
        ASSERT_TRUE(testing::waitUntil([&] { return table.viewport()->width() > 0; }));
        int total = 0;
        for (int column = 0; column < DirectoryTableModel::ColumnCount; ++column)
            total += table.columnWidth(column);
        EXPECT_LE(total, table.viewport()->width()) << "no column cut at the right edge";
        EXPECT_FALSE(table.horizontalScrollBar()->isVisible());
        const QString time = model(panel)
                                 .index(rowOf(u"apple.txt"_s), DirectoryTableModel::TimeColumn)
                                 .data()
                                 .toString();
        // Fitting the columns must not come at the cost of the time text, so its column has to be
        // at least as wide as the text drawn in the table's font.
        EXPECT_GE(table.columnWidth(DirectoryTableModel::TimeColumn),
                  table.fontMetrics().horizontalAdvance(time));
        // The name column may be narrower than its text, so the tooltip has to carry the whole
        // name.
        EXPECT_EQ(model(panel)
                      .index(rowOf(u"apple.txt"_s), DirectoryTableModel::NameColumn)
                      .data(Qt::ToolTipRole)
                      .toString(),
                  u"apple.txt"_s);
    }
}

} // namespace
} // namespace duoscope::ui
