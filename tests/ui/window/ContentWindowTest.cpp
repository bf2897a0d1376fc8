// Comparing by content in the window, as a person does it: the Options entries, the states and
// tooltips in the tables, the figures with their Cancel, and the dimmed Size and Time buttons.
#include "host/ListingSource.h"
#include "support/ContentPair.h"
#include "support/FakePlatform.h"
#include "support/SshServer.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/ContentSession.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;

// The Status cell's text and tooltip of the row named `name` in the panel's table.
struct Cell {
    QString text;
    QString toolTip;
};

// Reads the model behind the view and takes the first row whose name matches. The result is empty
// while no such row exists, so wait for a value before using it on a table that may still be
// filling.
std::optional<Cell> statusOf(const FilePanel* panel, const QString& name) {
    const QAbstractItemModel* model = panel->tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, DirectoryTableModel::NameColumn).data().toString() == name) {
            const QModelIndex status = model->index(row, DirectoryTableModel::StatusColumn);
            return Cell{status.data().toString(), status.data(Qt::ToolTipRole).toString()};
        }
    }
    return std::nullopt;
}

// Each test writes its files into temp first and then calls start(), which opens the window on the
// l and r folders. A test that needs other sides or settings builds the window itself.
class ContentWindowTest : public ::testing::Test {
protected:
    void start() {
        // Set before the window is built, so that the window finds both folders given when it
        // starts.
        platform.commandLine = testing::givenPaths(temp / "l", temp / "r");
        window =
            std::make_unique<MainWindow>(channel, platform, QStringLiteral("https://x.example"));
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
    }

    TempTree temp;
    testing::FakePlatform platform;
    host::HostListingSource channel;
    // Declared last and so destroyed first, while the channel and platform passed to its
    // constructor still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(ContentWindowTest, ContentDecidesInPlaceAndDimsSizeAndTime) {
    temp.directory("l");
    temp.directory("r");
    // Equal length and equal time, with one letter different: only reading the contents can tell
    // these two apart.
    temp.write("l/bytes", "abc", 100);
    temp.write("r/bytes", "abd", 100);
    temp.write("l/times", "same", 100);
    // The opposite case: equal contents with times 3600 seconds apart, which is exactly one hour,
    // the right side being newer.
    temp.write("r/times", "same", 100 + 3600);
    start();
    FilePanel* left = window->leftPanel();
    // The comparison can be ready before the table shows its rows, so the row is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return statusOf(left, QStringLiteral("bytes")).has_value(); }));
    EXPECT_EQ(statusOf(left, QStringLiteral("bytes"))->text, QStringLiteral("unchanged"));

    // Time on: the hour's shift is a change, with the newer side in the tooltip, until the
    // switch lets exact hour shifts pass.
    window->headerBar()->timeButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return statusOf(left, QStringLiteral("times"))->text == QStringLiteral("changed");
    }));
    // The right time is 3700 and the left 100; the difference of 3600 seconds is shown as 1 h.
    EXPECT_EQ(statusOf(left, QStringLiteral("times"))->toolTip,
              QStringLiteral("changed\nright is newer by 1 h"));
    window->headerBar()->hourShiftsAction()->trigger();
    EXPECT_TRUE(waitUntil([&] {
        return statusOf(left, QStringLiteral("times"))->text == QStringLiteral("unchanged");
    }));
    // Switched back so that "times" counts as changed again. Otherwise its unchanged state under
    // Content, checked below, would prove nothing.
    window->headerBar()->hourShiftsAction()->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return statusOf(left, QStringLiteral("times"))->text == QStringLiteral("changed");
    }));

    // Kept to show later that Content works on this same comparison object.
    const auto before = window->comparison().diff();
    window->headerBar()->contentAction()->trigger();
    // The dimming is a graphics effect on the button, present only while Content is on.
    EXPECT_TRUE(window->headerBar()->sizeButton()->graphicsEffect() != nullptr);
    EXPECT_EQ(window->headerBar()->timeButton()->toolTip(),
              QStringLiteral("Contents decide while Content is on"));
    ASSERT_TRUE(waitUntil([&] { return window->comparison().content().isComplete(); }));
    EXPECT_TRUE(waitUntil([&] {
        return statusOf(left, QStringLiteral("bytes"))->text == QStringLiteral("changed");
    }));
    // Time is still on and hour shifts count again, yet equal contents make the file unchanged.
    // Contents overrule the time here, just as they overrule the equal size and time of "bytes".
    EXPECT_EQ(statusOf(left, QStringLiteral("times"))->text, QStringLiteral("unchanged"));
    EXPECT_EQ(statusOf(window->rightPanel(), QStringLiteral("bytes"))->text,
              QStringLiteral("changed"));
    // The comparison itself was neither rebuilt nor replaced.
    EXPECT_EQ(window->comparison().diff(), before);

    window->headerBar()->contentAction()->trigger();
    EXPECT_TRUE(window->headerBar()->sizeButton()->graphicsEffect() == nullptr);
    EXPECT_EQ(window->headerBar()->sizeButton()->toolTip(),
              QStringLiteral("Compare files by size"));
    // With Content off, the size decides again, and both files are 3 bytes long.
    EXPECT_TRUE(waitUntil([&] {
        return statusOf(left, QStringLiteral("bytes"))->text == QStringLiteral("unchanged");
    }));
}

TEST_F(ContentWindowTest, ARemoteSideIsComparedByHashesComputedOnEachMachine) {
    testing::SshServer server;
    // Without a working server the test is skipped and not failed, with the server's own message
    // as the reason.
    if (!server.error().empty()) {
        GTEST_SKIP() << server.error();
    }
    // Set before the window is built, because loading the right side already needs it. The
    // variable belongs to the whole process, so it is removed once the check is complete and later
    // tests do not inherit it.
    qputenv("DUOSCOPE_RSH", QByteArray::fromStdString(server.rsh()));
    temp.directory("l");
    temp.directory("r");
    temp.write("l/bytes", "abc", 100);
    temp.write("r/bytes", "abd", 100);
    temp.write("l/same", "abc", 100);
    temp.write("r/same", "abc", 100);
    // Only the right side is remote. start() would give two local folders, so its steps are
    // repeated here.
    platform.commandLine = testing::givenPaths(temp / "l", server.side(temp / "r"));
    window = std::make_unique<MainWindow>(channel, platform, QStringLiteral("https://x.example"));
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
    window->headerBar()->contentAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return window->comparison().content().isComplete(); }, 10000));
    qunsetenv("DUOSCOPE_RSH");

    const QString note =
        QStringLiteral("contents compared by SHA-256 hashes computed on each machine");
    // Both panels must carry the note, the local one too, and for equal as well as differing
    // files. It stands on the second line of the tooltip, under the state.
    for (FilePanel* panel : {window->leftPanel(), window->rightPanel()}) {
        EXPECT_TRUE(waitUntil([&] {
            return statusOf(panel, QStringLiteral("bytes"))->text == QStringLiteral("changed");
        }));
        EXPECT_EQ(statusOf(panel, QStringLiteral("bytes"))->toolTip,
                  QStringLiteral("changed\n") + note);
        EXPECT_EQ(statusOf(panel, QStringLiteral("same"))->toolTip,
                  QStringLiteral("unchanged\n") + note);
    }
}

TEST_F(ContentWindowTest, CancelLeavesContentsNotCheckedMarks) {
    // Long enough to cancel while it is read: 2 GiB without data blocks.
    testing::writeLongContentCheck(temp, std::uint64_t(2) << 30);
    start();
    // The session belongs to the window, so this has to come after start(), and before Content is
    // switched on to apply from the first read.
    window->comparison().content().setThreads(1);
    window->headerBar()->contentAction()->trigger();
    // Cancel is offered while the pairs are listed; this one cancels while they are read.
    ASSERT_TRUE(waitUntil([&] {
        return window->comparison().content().isRunning() &&
               window->totalsLine()->cancelButton()->isVisible();
    }));
    // Only the start of the text is compared, since the figures after it depend on how far the
    // reading has got.
    EXPECT_TRUE(window->totalsLine()->progressLabel()->text().startsWith(
        QStringLiteral("Checking contents: ")));
    // The click is handled before it returns, so the stopped check, the hidden button and the new
    // text are tested without waiting.
    window->totalsLine()->cancelButton()->click();
    EXPECT_FALSE(window->comparison().content().isRunning());
    EXPECT_FALSE(window->totalsLine()->cancelButton()->isVisible());
    EXPECT_TRUE(window->totalsLine()->progressLabel()->text().startsWith(
        QStringLiteral("Contents not checked for ")));
    // Small pairs go first, so the big one is the pair surely left unread.
    ASSERT_TRUE(waitUntil(
        [&] { return statusOf(window->leftPanel(), QStringLiteral("a-big")).has_value(); }));
    const Cell big = *statusOf(window->leftPanel(), QStringLiteral("a-big"));
    // The state that the size gave stays in place; the second tooltip line is what says the
    // contents were not read.
    EXPECT_EQ(big.text, QStringLiteral("unchanged"));
    EXPECT_EQ(big.toolTip, QStringLiteral("unchanged\ncontents not checked"));
    // Painted as not checked: its own outlined tag, not the settled one.
    const DirectoryTableModel& model = *window->leftPanel()->tableModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, DirectoryTableModel::NameColumn).data().toString() !=
            QStringLiteral("a-big"))
            continue;
        // The role holds the enum inside a QVariant, so value() unpacks it before the comparison.
        EXPECT_EQ(model.index(row, DirectoryTableModel::StatusColumn)
                      .data(DirectoryTableModel::NoteRole)
                      .value<trees::StateNote>(),
                  trees::StateNote::ContentNotChecked);
    }
}

TEST_F(ContentWindowTest, NextDifferenceFindsFilesWhoseContentsDiffer) {
    testing::writeContentPair(temp);
    start();
    // The key presses below go to the application's focus widget, which is null unless one of its
    // windows is active. The window must therefore be active before the table takes the focus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FilePanel* left = window->leftPanel();
    ASSERT_TRUE(waitUntil([&] { return statusOf(left, QStringLiteral("d")).has_value(); }));
    left->tableView()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    // With Content off no pair counts as different, so F8 has nowhere to go and the totals line
    // says so.
    EXPECT_TRUE(window->totalsLine()->text().contains(QStringLiteral("No differences to visit")));

    window->headerBar()->contentAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return window->comparison().content().isComplete(); }));
    // The folder's row turns changed because of the file inside it. Waiting for that makes sure
    // the table has the new states before F8 is pressed again.
    ASSERT_TRUE(waitUntil(
        [&] { return statusOf(left, QStringLiteral("d"))->text == QStringLiteral("changed"); }));
    left->tableView()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    // The status is a variant, and get_if gives null unless the panel holds a loaded tree. That
    // tree is needed to turn the entry into a path.
    const auto* loaded = std::get_if<LoadedStatus>(&left->status());
    ASSERT_NE(loaded, nullptr);
    const QModelIndex current = left->tableView()->currentIndex();
    ASSERT_TRUE(current.isValid());
    const trees::FileSystemEntry* entry = left->tableModel()->entryAt(current.row());
    ASSERT_NE(entry, nullptr);
    // The whole path is compared, not just the name: F8 must pass the changed folder "d" and land
    // on the file within it.
    EXPECT_EQ(loaded->tree->relativePathOf(*entry), "d/bytes");
}

} // namespace
} // namespace duoscope::ui
