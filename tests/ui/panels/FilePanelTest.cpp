/*
 * Drives a whole FilePanel through its states (clear, loading, loaded, error) and checks what the
 * header, table, status bar, log and signals show in each. Most tests load a small directory tree
 * from disk, act through the panel's methods or through clicks and keys, then read the status and
 * the widgets. Loads finish asynchronously, so a test waits for the loaded or error status before
 * looking at the result; navigation inside a loaded tree takes effect at once. The fixture
 * collects the reported trees and directory changes, which shows both what the panel announces and
 * what it keeps quiet about.
 */
#include "ui/panels/FilePanel.h"

#include "host/JsonText.h"
#include "support/FakePlatform.h"
#include "support/LoadTree.h"
#include "support/LogCapture.h"
#include "support/SteppingSource.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "trees/TreeDiff.h"
#include "ui/look/Appearance.h"
#include "ui/look/Icons.h"
#include "ui/look/Palette.h"
#include "ui/look/RoleButton.h"
#include "ui/look/Tag.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/PanelHeader.h"
#include "ui/panels/PanelStatusBar.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

using testing::TempTree;

// root/ holds sub/ (inner/, deep.txt), other/ and file.txt.
struct PanelTree {
    TempTree fixture;
    PanelTree() {
        fixture.directory("sub");
        fixture.directory("sub/inner");
        fixture.file("sub/deep.txt", 3);
        fixture.directory("other");
        fixture.file("file.txt", 5);
    }
    // Text for comparing with labels; rootBytes() is the form to hand to setPath(), which takes
    // the path as bytes.
    QString root() const { return QString::fromStdString(fixture.root()); }
    QByteArray rootBytes() const { return QByteArray::fromStdString(fixture.root()); }
    // The piece after the last slash: "/tmp/abc" gives "abc". A root ending in a slash would give
    // an empty name.
    QString baseName() const { return root().section(u'/', -1); }
};

class FilePanelTest : public ::testing::Test {
protected:
    // Also called by tests that need another listing source. The new panel then replaces the one
    // from SetUp(), whose connections end with it, but the log and the collected lists keep what
    // the old panel left there.
    void makePanel(host::ListingSource& channel) {
        panel = std::make_unique<FilePanel>(u"Left"_s, channel, platform, appearance);
        QObject::connect(panel.get(), &FilePanel::loaded, panel.get(),
                         [this](std::shared_ptr<const trees::DirectoryTree> tree) {
                             reportedTrees.push_back(std::move(tree));
                         });
        // Decoded as UTF-8 for easy comparison, which loses bytes that are not valid UTF-8; a test
        // about such names needs its own collector.
        QObject::connect(
            panel.get(), &FilePanel::currentDirectoryChanged, panel.get(),
            [this](const QByteArray& path) { navigations.append(QString::fromUtf8(path)); });
        panel->resize(600, 400);
    }

    void SetUp() override { makePanel(channel); }

    void loadRoot() {
        panel->setPath(tree.rootBytes());
        ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(); }));
    }

    bool isLoaded() const { return std::holds_alternative<LoadedStatus>(panel->status()); }
    bool isError() const { return std::holds_alternative<ErrorStatus>(panel->status()); }
    // Throws if the status is not loaded, so check isLoaded() first. The reference points into the
    // panel's own status; fetch it again after anything that may change the status.
    const LoadedStatus& loaded() const { return std::get<LoadedStatus>(panel->status()); }
    // Empty when the current directory is the root.
    QString currentRelativePath() const {
        return QString::fromStdString(
            loaded().tree->relativePath(loaded().currentDirectory->fullPath()));
    }
    // Looks a row up by its shown name, so tests need not know the sort order. The number holds
    // only for the directory now in the table: look it up again after each move. Gives -1 when no
    // row has the name.
    int rowOf(const QString& name) const {
        const DirectoryTableModel& model = *panel->tableModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    QString statusText() const { return panel->statusBar()->textLabel()->text(); }
    QColor danger() const { return roleTextColor(ColorRole::Danger, appearance.darkMode()); }
    // Asks whether the widget would be visible if its window were, so most tests can check
    // visibility without showing the panel.
    static bool shown(QWidget* widget) { return widget->isVisibleTo(widget->window()); }

    // In place before SetUp() builds the panel, so the log also holds the 'clear' status that the
    // panel reports while being constructed.
    testing::LogCapture log;
    Appearance appearance;
    PanelTree tree;
    host::HostListingSource channel;
    testing::FakePlatform platform;
    std::unique_ptr<FilePanel> panel;
    std::vector<std::shared_ptr<const trees::DirectoryTree>> reportedTrees;
    QStringList navigations;
};

TEST_F(FilePanelTest, StartsClearWithTheHintAndThePickerButton) {
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(panel->status()));
    EXPECT_EQ(log.linesContaining(u"FilePanel 'Left'"_s),
              QStringList({u"FilePanel 'Left': status changed to 'clear'"_s}));

    PanelHeader& header = *panel->header();
    EXPECT_TRUE(shown(header.hintLabel()));
    // The no-break space keeps the end of the link and "to" on the same line when the hint wraps.
    EXPECT_EQ(header.hintLabel()->text(),
              u"<a href=\"open\">Open a directory</a>"_s + QChar(0x00A0) + u"to get started"_s);
    RoleButton& open = *header.openButton();
    EXPECT_TRUE(shown(&open));
    EXPECT_EQ(open.role(), ColorRole::Primary);
    EXPECT_FALSE(open.pale());
    EXPECT_EQ(open.faIconName(), u"folder-open"_s);
    EXPECT_EQ(open.faIconStyle(), IconStyle::Regular);
    EXPECT_TRUE(open.toolTip().isEmpty());
    EXPECT_TRUE(open.text().isEmpty());
    EXPECT_FALSE(open.accessibleName().isEmpty());
    for (RoleButton* hidden : {header.cancelButton(), header.topButton(), header.closeButton()})
        EXPECT_FALSE(shown(hidden));

    EXPECT_EQ(statusText(), u"No directory selected"_s);
    EXPECT_FALSE(shown(panel->statusBar()->directoriesTag()));
    // The table area is a stack of pages: page 0 belongs to the clear state, and page 2 shows the
    // error box after a failed load.
    EXPECT_EQ(panel->tableArea()->currentIndex(), 0);
}

TEST_F(FilePanelTest, ShowsTheLoadWhileItRunsAndTheTreeWhenItCompletes) {
    // Holding the root's listing keeps the panel in the loading state for as long as the checks
    // below need it.
    testing::SteppingSource held;
    makePanel(held);
    log.clear();
    panel->setPath(tree.rootBytes());
    ASSERT_TRUE(held.waitForListings(1));

    // A reference into the panel's status: it must not be used after the release below, when the
    // status is replaced.
    const auto& loading = std::get<LoadingStatus>(panel->status());
    EXPECT_EQ(loading.requestedPath, tree.rootBytes());
    EXPECT_EQ(panel->lastPath(), tree.rootBytes());
    PanelHeader& header = *panel->header();
    EXPECT_EQ(header.textLabel()->text(), u"Loading. Press Cancel to interrupt."_s);
    EXPECT_TRUE(header.textLabel()->font().italic());
    EXPECT_TRUE(shown(header.cancelButton()));
    EXPECT_EQ(header.cancelButton()->text(), u"Cancel"_s);
    EXPECT_EQ(header.cancelButton()->role(), ColorRole::Warning);
    EXPECT_TRUE(header.cancelButton()->isEnabled());
    EXPECT_FALSE(shown(header.openButton()));
    EXPECT_EQ(statusText(), u"Loading "_s + tree.root() + u"..."_s);
    EXPECT_TRUE(panel->statusBar()->textLabel()->font().italic());

    held.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(); }));
    ASSERT_EQ(reportedTrees.size(), 1u);
    // Compares pointers: listeners receive the same tree object that the panel shows, not an equal
    // copy. The current directory likewise starts as the tree's own root entry.
    EXPECT_EQ(reportedTrees[0], loaded().tree);
    EXPECT_EQ(loaded().currentDirectory, loaded().tree.get());
    EXPECT_EQ(loaded().path, tree.rootBytes());
    EXPECT_EQ(log.linesContaining(u"FilePanel 'Left'"_s),
              QStringList({u"FilePanel 'Left': status changed to 'loading'"_s,
                           u"FilePanel 'Left': status changed to 'loaded'"_s}));

    // The title shows just the last part of the path; the tooltip gives the whole of it.
    EXPECT_EQ(header.textLabel()->text(), tree.baseName());
    EXPECT_EQ(header.textLabel()->toolTip(), QString::fromStdString(loaded().tree->rootPath()));
    EXPECT_EQ(header.textLabel()->font().weight(), QFont::ExtraBold);
    EXPECT_FALSE(shown(header.cancelButton()));

    struct Expected {
        RoleButton* button;
        ColorRole role;
        QString icon;
        QString toolTip;
        bool enabled;
    };
    // Top and Up are shown but disabled, because a fresh load stands at the root and there is
    // nowhere higher to go.
    const Expected buttons[] = {
        {header.topButton(), ColorRole::Info, u"house"_s, u"Go to the top of the directory tree"_s,
         false},
        {header.upButton(), ColorRole::Info, u"arrow-up"_s, u"Go one level up in directory tree"_s,
         false},
        {header.refreshButton(), ColorRole::Primary, u"arrows-rotate"_s,
         u"Refresh the current directory tree"_s, true},
        {header.closeButton(), ColorRole::Danger, u"xmark"_s, u"Close the current directory tree"_s,
         true},
    };
    for (const Expected& expected : buttons) {
        SCOPED_TRACE(expected.icon.toStdString());
        EXPECT_TRUE(shown(expected.button));
        EXPECT_EQ(expected.button->role(), expected.role);
        EXPECT_FALSE(expected.button->pale());
        EXPECT_EQ(expected.button->faIconName(), expected.icon);
        EXPECT_EQ(expected.button->faIconStyle(), IconStyle::Solid);
        EXPECT_EQ(expected.button->toolTip(), expected.toolTip);
        EXPECT_FALSE(expected.button->accessibleName().isEmpty());
        EXPECT_EQ(expected.button->isEnabled(), expected.enabled);
    }
    // Left to right: Top, Up, Refresh, Close.
    EXPECT_LT(header.topButton()->x(), header.upButton()->x());
    EXPECT_LT(header.upButton()->x(), header.refreshButton()->x());
    EXPECT_LT(header.refreshButton()->x(), header.closeButton()->x());

    // The tags count direct children only: sub and other are two directories, file.txt one file.
    // What lies inside sub (inner and deep.txt) does not count. The row count is the same 2 + 1 =
    // 3, so the table has no extra row for the parent.
    EXPECT_EQ(panel->statusBar()->directoriesTag()->text(), u"Dirs: 2"_s);
    EXPECT_EQ(panel->statusBar()->directoriesTag()->role(), ColorRole::Warning);
    EXPECT_EQ(panel->statusBar()->filesTag()->text(), u"Files: 1"_s);
    EXPECT_EQ(panel->statusBar()->filesTag()->role(), ColorRole::Info);
    EXPECT_EQ(statusText(), u".../"_s);
    EXPECT_EQ(panel->tableModel()->rowCount(), 3);
}

TEST_F(FilePanelTest, NavigatesByRowsLinksEnterTopAndUpAndReportsEachMove) {
    loadRoot();
    log.clear();
    panel->openRow(rowOf(u"sub"_s));
    EXPECT_EQ(currentRelativePath(), u"sub"_s);
    EXPECT_EQ(statusText(), u".../sub"_s);
    EXPECT_EQ(panel->statusBar()->directoriesTag()->text(), u"Dirs: 1"_s);
    EXPECT_TRUE(panel->header()->topButton()->isEnabled());
    EXPECT_TRUE(panel->header()->upButton()->isEnabled());
    // One move writes one status line, although the status was already 'loaded' before it.
    EXPECT_EQ(log.linesContaining(u"FilePanel"_s),
              QStringList({u"FilePanel 'Left': status changed to 'loaded'"_s}));

    // Enter on a directory row opens it; on a file row it does nothing.
    DirectoryTableView& view = *panel->tableView();
    // Column 1 rather than the name column: Enter acts on the row, whichever of its cells is
    // current.
    view.setCurrentIndex(panel->tableModel()->index(rowOf(u"deep.txt"_s), 1));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(currentRelativePath(), u"sub"_s);
    view.setCurrentIndex(panel->tableModel()->index(rowOf(u"inner"_s), 1));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(currentRelativePath(), u"sub/inner"_s);

    panel->goUp();
    EXPECT_EQ(currentRelativePath(), u"sub"_s);
    panel->goUp();
    EXPECT_EQ(currentRelativePath(), u""_s);
    EXPECT_EQ(statusText(), u".../"_s);
    EXPECT_FALSE(panel->header()->topButton()->isEnabled());
    EXPECT_FALSE(panel->header()->upButton()->isEnabled());

    // One click on a directory's name opens it; a click beside the name does not.
    panel->show();
    // The clicks below need real cell and link positions, so the window has to be up and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const int other = rowOf(u"other"_s);
    const QRect link = view.linkRectAt(other);
    ASSERT_FALSE(link.isEmpty());
    const QRect cell = view.visualRect(panel->tableModel()->index(other, 0));
    // Two pixels inside the cell's right edge: still in the name column, but past the end of the
    // short name "other", so it must not count as a click on the link.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(currentRelativePath(), u""_s);
    // File rows have no link area, so there is nothing on them to click open.
    EXPECT_TRUE(view.linkRectAt(rowOf(u"file.txt"_s)).isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_EQ(currentRelativePath(), u"other"_s);

    panel->goToTop();
    // One entry for each move that took place, in order. Enter on deep.txt and the click beside
    // the name left none, and reaching the root is reported as an empty path.
    EXPECT_EQ(navigations,
              QStringList({u"sub"_s, u"sub/inner"_s, u"sub"_s, u""_s, u"other"_s, u""_s}));
}

TEST_F(FilePanelTest, FollowsARequestedDirectoryOrSaysWhyItCannot) {
    loadRoot();
    struct Case {
        QString requested;
        QString current;
        QString status;
    };
    // The cases build on each other: each starts in the directory the one before it left. That is
    // why the two requests that fail expect "sub", the directory of the first case, to stay
    // current.
    const Case cases[] = {
        {u"sub"_s, u"sub"_s, u".../sub"_s},
        {u"nope"_s, u"sub"_s, u"'nope' is not part of this tree"_s},
        {u"sub/deep.txt"_s, u"sub"_s, u"FilePanel ''sub/deep.txt' is a file in this tree"_s},
        {u"sub/inner"_s, u"sub/inner"_s, u".../sub/inner"_s},
        {u""_s, u""_s, u".../"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        panel->setRequestedCurrentDirectory(c.requested.toUtf8());
        EXPECT_EQ(currentRelativePath(), c.current);
        EXPECT_EQ(statusText(), c.status);
        // The status of a directory starts with "...", as in ".../sub"; any other text here is a
        // message, which must also be stored in the status and drawn in the danger colour.
        const bool message = !c.status.startsWith(u"..."_s);
        EXPECT_EQ(loaded().message.has_value(), message);
        EXPECT_EQ(panel->statusBar()->textLabel()->color(), message ? danger() : QColor());
        EXPECT_TRUE(shown(panel->statusBar()->directoriesTag()));
    }
    // Following a request is not reported as a directory change; only moves made in the panel
    // itself are. A listener that passes reported paths on to another panel therefore gets no echo
    // back.
    EXPECT_TRUE(navigations.isEmpty());

    // The same text again changes nothing; a navigation keeps the message until a follow finds
    // a directory.
    panel->setRequestedCurrentDirectory("nope"_ba);
    // The last case left the panel at the root, so this really moves into sub while the message
    // about "nope" stays.
    panel->openRow(rowOf(u"sub"_s));
    EXPECT_EQ(statusText(), u"'nope' is not part of this tree"_s);
    log.clear();
    panel->setRequestedCurrentDirectory("nope"_ba);
    EXPECT_TRUE(log.lines().isEmpty());
    // The panel already stands in sub, so this only removes the message: one status line in the
    // log and no new navigation.
    panel->setRequestedCurrentDirectory("sub"_ba);
    EXPECT_EQ(statusText(), u".../sub"_s);
    EXPECT_EQ(log.linesContaining(u"FilePanel"_s),
              QStringList({u"FilePanel 'Left': status changed to 'loaded'"_s}));
    EXPECT_EQ(navigations, QStringList({u"sub"_s}));
}

TEST_F(FilePanelTest, IgnoresARequestedDirectoryWhileLoading) {
    testing::SteppingSource held;
    makePanel(held);
    panel->setPath(tree.rootBytes());
    ASSERT_TRUE(held.waitForListings(1));
    // Sent while there is no tree to search. The request is dropped, not kept for later, so the
    // finished load stands at the root.
    panel->setRequestedCurrentDirectory("sub"_ba);
    held.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(); }));
    EXPECT_EQ(currentRelativePath(), u""_s);
    EXPECT_EQ(statusText(), u".../"_s);
}

// What a tooltip shows a person: Qt renders a text that looks like rich text as rich text.
QString shownToolTip(const QString& tip) {
    // Qt decides with the same function whether to render a tooltip as rich text. Going through it
    // accepts either way of producing the tip, as long as the reader sees the right characters.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(FilePanelTest, TooltipsShowNamesAndPathsAsPlainText) {
    // Read as HTML, this name would lose its <b>, and the comment that is opened but not closed
    // would swallow the tail. It has no closing tag because a file name cannot contain a slash.
    const std::string rich = "<b>bold<!--HIDDEN-tail";
    tree.fixture.directory(rich);
    tree.fixture.file(rich + "/" + rich, 1);
    // An entity and two spaces in a row: HTML would turn the first into "&" and squeeze the second
    // into one space, so both show whether the name was escaped in full.
    tree.fixture.file(rich + "/<i>a &amp;  b", 1);
    const QByteArray root = tree.rootBytes() + "/" + QByteArray::fromStdString(rich);
    panel->setPath(root);
    // Waiting for either outcome ends the wait as soon as a load fails; the next line then reports
    // the failure.
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded() || isError(); }));
    ASSERT_TRUE(isLoaded());
    EXPECT_EQ(shownToolTip(panel->header()->textLabel()->toolTip()), QString::fromUtf8(root));
    QStringList tips;
    for (int row = 0; row < panel->tableModel()->rowCount(); ++row)
        tips << shownToolTip(panel->tableModel()->index(row, 0).data(Qt::ToolTipRole).toString());
    tips.sort();
    EXPECT_EQ(tips, QStringList({QString::fromStdString(rich), u"<i>a &amp;  b"_s}));
}

TEST_F(FilePanelTest, NamesWithInvalidUtf8ShowOneReplacementPerInvalidPartAsTheHostWrites) {
    // name bytes, the Name cell as the host's repair writes it
    const std::pair<std::string, QString> cases[] = {
        {"cut\xE2\x82", u"cut\uFFFD"_s},         // a three-byte sequence cut short
        {"emoji\xF0\x9F\x98", u"emoji\uFFFD"_s}, // a four-byte one
        {"two\x80\x80", u"two\uFFFD\uFFFD"_s},   // two stray continuation bytes
        {"mid\xE2\x82x", u"mid\uFFFDx"_s},
    };
    tree.fixture.directory("names");
    for (const auto& [name, shown] : cases) {
        tree.fixture.file("names/" + name, 1);
        // Holds the host's own repair to the same table, so the panel and the host cannot drift
        // apart unnoticed.
        EXPECT_EQ(QString::fromStdString(host::toValidUtf8(name)), shown);
    }
    panel->setPath(tree.rootBytes() + "/names");
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded() || isError(); }));
    ASSERT_TRUE(isLoaded());
    QStringList names;
    for (int row = 0; row < panel->tableModel()->rowCount(); ++row)
        names << panel->tableModel()->index(row, DirectoryTableModel::NameColumn).data().toString();
    names.sort();
    QStringList expected;
    for (const auto& [name, shown] : cases)
        expected << shown;
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST_F(FilePanelTest, AFolderWhosePathIsNotUtf8IsOpenedEnteredFollowedAndRefreshed) {
    // The root's own name and a folder below it are not UTF-8: only their bytes name them.
    tree.fixture.directory("lat\xE9");
    // This byte cannot occur in UTF-8, so the test needs a file system that accepts any bytes in
    // names. The other folder, further down, is named with the valid encoding of U+FFFD itself; on
    // screen the two names look the same.
    tree.fixture.directory("lat\xE9/sub\xFF");
    tree.fixture.file("lat\xE9/sub\xFF/x.txt", 1);
    tree.fixture.directory("lat\xE9/sub\xEF\xBF\xBD");
    const QByteArray root = tree.rootBytes() + "/lat\xE9";
    QList<QByteArray> reported;
    // The fixture's own list decodes paths as UTF-8, which would turn \xFF into U+FFFD and hide
    // the difference tested here.
    QObject::connect(panel.get(), &FilePanel::currentDirectoryChanged, panel.get(),
                     [&](const QByteArray& path) { reported.append(path); });
    panel->setPath(root);
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded() || isError(); }));
    ASSERT_TRUE(isLoaded()) << std::get<ErrorStatus>(panel->status()).errorMessage.toStdString();
    EXPECT_EQ(loaded().tree->rootPath(), root.toStdString());
    EXPECT_EQ(loaded().path, root);
    EXPECT_EQ(panel->lastPath(), root);

    // People read U+FFFD; the tooltips tell the exact bytes.
    PanelHeader& header = *panel->header();
    EXPECT_EQ(header.textLabel()->text(), u"lat\uFFFD"_s);
    EXPECT_EQ(header.textLabel()->toolTip(), tree.root() + u"/lat\\xE9"_s);
    ASSERT_EQ(panel->tableModel()->rowCount(), 2) << "two byte-different names, two rows";
    // The two rows read alike and their order is not assumed, so the right one is found by the
    // bytes of its name.
    const int sub = panel->tableModel()->directoryAt(0)->name() == "sub\xFF" ? 0 : 1;
    ASSERT_EQ(panel->tableModel()->directoryAt(sub)->name(), "sub\xFF");
    QStringList tips;
    for (int row = 0; row < 2; ++row)
        tips << panel->tableModel()->index(row, 0).data(Qt::ToolTipRole).toString();
    tips.sort();
    // An invalid byte is spelled out as \xFF, while a real U+FFFD in a name stays as it is; this
    // tells the two folders apart.
    EXPECT_EQ(tips, QStringList({u"sub\\xFF"_s, u"sub\uFFFD"_s}));

    // Entering reports the bytes, Up goes back, and a follow finds the folder by its bytes.
    const trees::DirectoryEntry* expected = panel->tableModel()->directoryAt(sub);
    panel->openRow(sub);
    EXPECT_EQ(loaded().currentDirectory, expected);
    EXPECT_EQ(statusText(), u".../sub\uFFFD"_s);
    panel->goUp();
    EXPECT_EQ(loaded().currentDirectory, loaded().tree.get());
    // Entering the folder and going up again, with the name passed on byte for byte.
    EXPECT_EQ(reported, QList<QByteArray>({"sub\xFF", ""}));
    panel->setRequestedCurrentDirectory("sub\xFF"_ba);
    EXPECT_EQ(loaded().currentDirectory, expected);
    EXPECT_FALSE(loaded().message.has_value());
    panel->setRequestedCurrentDirectory("sub\xFF/x.txt"_ba);
    EXPECT_EQ(statusText(), u"FilePanel ''sub\uFFFD/x.txt' is a file in this tree"_s);

    // Refresh loads the same bytes again.
    const auto before = loaded().tree;
    panel->refresh();
    EXPECT_EQ(std::get<LoadingStatus>(panel->status()).requestedPath, root);
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded() || isError(); }));
    ASSERT_TRUE(isLoaded());
    // `before` keeps the old tree alive, so the new one cannot have been given the same address;
    // different pointers do mean a new load.
    EXPECT_NE(loaded().tree, before);
    EXPECT_EQ(loaded().tree->rootPath(), root.toStdString());
}

TEST_F(FilePanelTest, RefreshReloadsAtTheRootAndCloseReportsNoTree) {
    loadRoot();
    panel->openRow(rowOf(u"sub"_s));
    // Forgets the move into sub, so that anything reported by the refresh or the close would stand
    // out.
    navigations.clear();
    // Added on disk after the first load, so it can only appear if the refresh reads the directory
    // again.
    tree.fixture.file("added.txt", 1);

    panel->refresh();
    EXPECT_TRUE(std::holds_alternative<LoadingStatus>(panel->status()));
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(); }));
    ASSERT_EQ(reportedTrees.size(), 2u);
    EXPECT_NE(reportedTrees[1], reportedTrees[0]);
    // The panel stood in sub before the refresh, but the reloaded tree starts at its root.
    EXPECT_EQ(currentRelativePath(), u""_s);
    // file.txt and the new added.txt.
    EXPECT_EQ(panel->statusBar()->filesTag()->text(), u"Files: 2"_s);
    EXPECT_EQ(panel->lastPath(), QByteArray::fromStdString(reportedTrees[0]->rootPath()));

    panel->closeTree();
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(panel->status()));
    ASSERT_EQ(reportedTrees.size(), 3u);
    // Closing is announced through the same signal as a load, with a null tree; listeners must be
    // ready for it.
    EXPECT_EQ(reportedTrees[2], nullptr);
    // The return to the root on refresh and the disappearance of the tree on close are not
    // reported as directory changes.
    EXPECT_TRUE(navigations.isEmpty());
    EXPECT_EQ(statusText(), u"No directory selected"_s);
    EXPECT_EQ(panel->tableModel()->rowCount(), 0);
}

TEST_F(FilePanelTest, AFailedLoadShowsItsPathAndMessageAndOffersThePickerAgain) {
    const QString missing = tree.root() + u"/missing"_s;
    panel->setPath(missing.toUtf8());
    ASSERT_TRUE(testing::waitUntil([&] { return isError(); }));
    const auto& error = std::get<ErrorStatus>(panel->status());
    // The text includes the system's error number; 2 is the "no such file or directory" error.
    const QString message = u"Failed to read directory: No such file or directory (os error 2)"_s;
    EXPECT_EQ(error.errorPath, missing.toUtf8());
    EXPECT_EQ(error.errorMessage, message);
    EXPECT_TRUE(reportedTrees.empty());

    PanelHeader& header = *panel->header();
    // After a failure the title shows the whole path asked for, not just its last part as for a
    // loaded tree.
    EXPECT_EQ(header.textLabel()->text(), missing);
    EXPECT_EQ(header.textLabel()->color(), danger());
    EXPECT_TRUE(shown(header.openButton()));
    EXPECT_EQ(panel->tableArea()->currentIndex(), 2);
    EXPECT_EQ(panel->errorBox()->text(), message);
    EXPECT_EQ(statusText(), u"Error: "_s + message);
    EXPECT_EQ(panel->statusBar()->textLabel()->color(), danger());

    panel->openDirectoryPicker();
    ASSERT_EQ(platform.openDirectoryCalls.size(), 1u);
    // The picker starts at the path that failed, since it was the last one asked for.
    EXPECT_EQ(platform.openDirectoryCalls[0].startPath, missing);

    // The danger colour follows the scheme.
    appearance.setDarkMode(true);
    EXPECT_EQ(header.textLabel()->color(), roleTextColor(ColorRole::Danger, true));
    EXPECT_EQ(panel->statusBar()->textLabel()->color(), roleTextColor(ColorRole::Danger, true));
}

TEST_F(FilePanelTest, KeepsHeaderAndStatusBarInOneRowAtANarrowWidth) {
    loadRoot();
    // Not part of the tree, so the status bar shows a message containing this long path, far wider
    // than the 140 pixels set next.
    panel->setRequestedCurrentDirectory("a/requested/path/that/is/much/longer/than/the/panel"_ba);
    panel->resize(140, 300);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QCoreApplication::processEvents();

    PanelHeader& header = *panel->header();
    const QRect title = header.textLabel()->geometry();
    // The button's position is mapped into the header's coordinates, since it may sit inside a
    // nested widget, where its own x and y would mean something else.
    const QRect close(header.closeButton()->mapTo(&header, QPoint(0, 0)),
                      header.closeButton()->size());
    EXPECT_LE(close.right(), header.width());
    EXPECT_LE(title.right(), header.topButton()->mapTo(&header, QPoint(0, 0)).x());
    // Two vertical spans share a row when each starts above the other's end: 4 to 20 and 0 to 24
    // do, 0 to 20 and 24 to 44 do not. Wrapped buttons would fail this.
    EXPECT_TRUE(title.top() < close.bottom() && close.top() < title.bottom());

    PanelStatusBar& bar = *panel->statusBar();
    const QRect tags(bar.filesTag()->mapTo(&bar, QPoint(0, 0)), bar.filesTag()->size());
    const QRect text = bar.textLabel()->geometry();
    EXPECT_TRUE(text.top() < tags.bottom() && tags.top() < text.bottom());
    // The label shortens only what it paints; text() still returns the full message.
    EXPECT_NE(bar.textLabel()->shownText(), bar.textLabel()->text());
}

TEST_F(FilePanelTest, ThePickerStartsAtTheLastPathAndLoadsWhatIsChosen) {
    panel->header()->openButton()->click();
    ASSERT_EQ(platform.openDirectoryCalls.size(), 1u);
    EXPECT_EQ(platform.openDirectoryCalls[0].title, u"Open directory"_s);
    EXPECT_EQ(platform.openDirectoryCalls[0].startPath, u""_s);
    // No choice stands for a dismissed picker: the panel stays clear and starts no load.
    platform.finishOpenDirectory(std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(panel->status()));

    // Emits the signal that a click on the hint's link would send, so link and button are shown to
    // open the same picker.
    emit panel->header()->hintLabel()->linkActivated(u"open"_s);
    ASSERT_EQ(platform.openDirectoryCalls.size(), 2u);
    platform.finishOpenDirectory(tree.root());
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(); }));
    EXPECT_EQ(loaded().path, tree.rootBytes());

    // Not offered while a tree is shown.
    panel->openDirectoryPicker();
    // Still the two earlier calls: the request made while a tree is loaded did not reach the
    // platform.
    EXPECT_EQ(platform.openDirectoryCalls.size(), 2u);
    panel->closeTree();
    panel->openDirectoryPicker();
    ASSERT_EQ(platform.openDirectoryCalls.size(), 3u);
    // Closing the tree does not forget its path, so the next picker starts there.
    EXPECT_EQ(platform.openDirectoryCalls[2].startPath, tree.root());
}

TEST_F(FilePanelTest, ShowsTheComparisonsStatesAsTagsAndHidesRowsAsTheOptionsSay) {
    TempTree right;
    right.directory("sub");
    // Six bytes against five on the left makes file.txt "changed". The right side's sub is empty
    // while the left one holds entries, so it is "changed" too, and other exists only on the left,
    // which makes it "extra".
    right.file("file.txt", 6);
    loadRoot();
    auto rightTree = testing::loadTree(right.root());
    // The left side has to be the very tree the panel shows, since the states are looked up for
    // its entries.
    auto diff = std::make_shared<trees::TreeDiff>(loaded().tree, rightTree, true, false);
    panel->setStates(trees::StateView(diff));

    const DirectoryTableModel& model = *panel->tableModel();
    EXPECT_EQ(model.index(rowOf(u"sub"_s), 1).data().toString(), u"changed"_s);
    EXPECT_EQ(model.index(rowOf(u"other"_s), 1).data().toString(), u"extra"_s);
    EXPECT_EQ(model.index(rowOf(u"file.txt"_s), 1).data().toString(), u"changed"_s);

    // Each Status cell is painted as a tag in the colour role of its state's style token.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    DirectoryTableView& view = *panel->tableView();
    const QImage image = view.viewport()->grab().toImage();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, DirectoryTableModel::StatusColumn);
        // The expected colour is derived from the state the cell holds, through the style token,
        // so the check follows the palette instead of fixed colour values. Each state shown here
        // must have a role, as the result is dereferenced unchecked.
        const ColorRole role = *roleForStyleToken(trees::styleToken(
            index.data(DirectoryTableModel::StateRole).value<trees::DiffState>()));
        const QColor fill = roleColors(role, false, false).background;
        const QRect cell = view.visualRect(index);
        // Cell positions are in logical pixels while the image is in device pixels: at a ratio of
        // 2, x = 10 in the table is column 20 in the image.
        const double ratio = image.devicePixelRatio();
        int matching = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x)
                matching += image.pixelColor(int(x * ratio), int(y * ratio)) == fill;
        }
        // The tag's text and smoothed edges do not match the fill exactly, so a share is enough:
        // in a cell of 80 by 24 pixels, more than 1920 / 8 = 240.
        EXPECT_GT(matching, cell.width() * cell.height() / 8) << "row " << row;
    }

    DisplayOptions options;
    options.showChanged = false;
    panel->setOptions(options);
    // sub and file.txt are "changed" and disappear; only other, which is "extra", is left.
    EXPECT_EQ(model.rowCount(), 1);
    options.showExtra = false;
    panel->setOptions(options);
    EXPECT_EQ(model.rowCount(), 0);
    // With every row hidden the table stays in place with its column headings, and the tags below
    // go on counting what the directory holds, not what is shown.
    EXPECT_TRUE(view.horizontalHeader()->isVisible());
    EXPECT_EQ(panel->statusBar()->directoriesTag()->text(), u"Dirs: 2"_s);
    EXPECT_EQ(panel->statusBar()->filesTag()->text(), u"Files: 1"_s);

    // Without a comparison nothing is hidden and every state reads u"-"_s.
    panel->setStates({});
    // Both options are still switched off here, so getting all three rows back shows that the
    // options hide rows only when there are states to judge by.
    EXPECT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model.index(row, 1).data().toString(), u"-"_s);
}

} // namespace
} // namespace duoscope::ui
