/*
 * Exercises FilePanel while a load is under way: cancelling, progress display, replacement by a
 * new path, destruction, and directories that cannot be listed. The stepping source holds each
 * directory listing until the test releases it, which lets a test act at a known point of the
 * load. Results reach the panel through the event loop, so tests wait for a status rather than
 * read it straight after a release. Waiting for a listing to start must come before acting on it,
 * or the loader may not have got that far.
 */
#include "support/FakePlatform.h"
#include "support/LoadTree.h"
#include "support/LogCapture.h"
#include "support/SteppingSource.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/Background.h"
#include "ui/look/Appearance.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PanelHeader.h"
#include "ui/panels/PanelStatusBar.h"

#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

using testing::TempTree;

// A root with three sub-directories: four listings in all.
class FilePanelLoadTest : public ::testing::Test {
protected:
    FilePanelLoadTest() {
        for (const char* name : {"one", "two", "three"})
            fixture.directory(name);
        panel = std::make_unique<FilePanel>(u"Right"_s, channel, platform, appearance);
        QObject::connect(panel.get(), &FilePanel::loaded, panel.get(),
                         [this](std::shared_ptr<const trees::DirectoryTree> tree) {
                             reportedTrees.push_back(std::move(tree));
                         });
    }

    QString root() const { return QString::fromStdString(fixture.root()); }
    bool isLoading() const { return std::holds_alternative<LoadingStatus>(panel->status()); }
    // Empty unless the status is an error, so comparing with a non-empty message also proves the
    // kind of status.
    QString errorMessage() const {
        const auto* error = std::get_if<ErrorStatus>(&panel->status());
        return error ? error->errorMessage : QString();
    }
    QString statusText() const { return panel->statusBar()->textLabel()->text(); }

    TempTree fixture;
    testing::LogCapture log;
    Appearance appearance;
    testing::SteppingSource channel;
    testing::FakePlatform platform;
    // Declared after the channel, platform and appearance it is built with, so it is destroyed
    // before them.
    std::unique_ptr<FilePanel> panel;
    std::vector<std::shared_ptr<const trees::DirectoryTree>> reportedTrees;
};

TEST_F(FilePanelLoadTest, CancelStopsTheLoadAndEndsInAnError) {
    panel->setPath(root().toUtf8());
    ASSERT_TRUE(channel.waitForListings(1));
    log.clear();

    RoleButton& cancel = *panel->header()->cancelButton();
    // The loader is still held in its first listing, so the click can only ask it to stop. The
    // status stays at loading until that listing is released and the loader sees the request.
    cancel.click();
    EXPECT_TRUE(isLoading());
    EXPECT_EQ(cancel.text(), u"Cancelled"_s);
    EXPECT_FALSE(cancel.isEnabled());
    EXPECT_TRUE(log.lines().isEmpty()); // setting the flag is no change of status

    channel.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
    EXPECT_EQ(errorMessage(), u"Loading was cancelled"_s);
    EXPECT_EQ(statusText(), u"Error: Loading was cancelled"_s);
    EXPECT_EQ(channel.listedPaths().size(), 1u); // nothing listed after the cancel
    EXPECT_TRUE(reportedTrees.empty());
}

TEST_F(FilePanelLoadTest, CancelDuringTheLastListingStillCancels) {
    panel->setPath(root().toUtf8());
    // Starts and releases listings one to three; the fourth, the last directory, has then started
    // and is held.
    for (std::size_t listing = 1; listing < 4; ++listing) {
        ASSERT_TRUE(channel.waitForListings(listing));
        channel.releaseOne();
    }
    ASSERT_TRUE(channel.waitForListings(4));
    // The loader has asked its last question; the flag is read again when the load completes.
    panel->cancelLoad();
    channel.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
    EXPECT_EQ(errorMessage(), u"Loading was cancelled"_s);
}

TEST_F(FilePanelLoadTest, ShowsProgressAtMostOncePerHalfSecond) {
    // Atomic because the test changes the time while the loader may be reading it from another
    // thread. The load starts at 1000, the value the first interval is measured from.
    std::atomic<std::int64_t> now{1000};
    panel->setProgressClock([&now] { return now.load(); });
    panel->setPath(root().toUtf8());
    // Releases the given listing and returns once the next has started. The time is set before the
    // release, since the loader moves on at once. The fixed wait gives a display time to arrive,
    // which matters where none is expected and there is no condition to wait for.
    const auto progressAfter = [&](std::size_t listing, std::int64_t time) {
        // The next directory's question is asked at `time`, before its listing starts.
        now = time;
        channel.releaseOne();
        EXPECT_TRUE(channel.waitForListings(listing + 1));
        QTest::qWait(50);
        QCoreApplication::processEvents();
    };

    ASSERT_TRUE(channel.waitForListings(1));
    EXPECT_EQ(panel->loadingPath(), std::nullopt);
    EXPECT_EQ(statusText(), u"Loading "_s + root() + u"..."_s);

    progressAfter(1, 1500); // exactly 500 ms: not yet
    EXPECT_EQ(panel->loadingPath(), std::nullopt);

    // 1501 - 1000 = 501 ms, more than the 500 ms limit, so this path is displayed and the interval
    // now counts from 1501.
    progressAfter(2, 1501);
    const std::vector<std::string> listed = channel.listedPaths();
    ASSERT_TRUE(panel->loadingPath().has_value());
    // The third listing, index 2, is the one that started at 1501. Looking it up avoids assuming
    // the order in which the sub-directories are visited.
    EXPECT_NE(listed[2].find(panel->loadingPath()->toStdString()), std::string::npos);
    EXPECT_EQ(statusText(), u"Loading "_s + *panel->loadingPath() + u"..."_s);
    const QString shown = *panel->loadingPath();

    // 2001 - 1501 = 500 ms, which again is not more than the limit.
    progressAfter(3, 2001); // 500 ms after the last display
    EXPECT_EQ(panel->loadingPath(), shown);

    channel.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
    EXPECT_TRUE(std::holds_alternative<LoadedStatus>(panel->status()));

    // A new load forgets the old progress.
    panel->setPath((root() + u"/one"_s).toUtf8());
    EXPECT_EQ(panel->loadingPath(), std::nullopt);
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
}

TEST_F(FilePanelLoadTest, ANewPathReplacesARunningLoad) {
    panel->setPath(root().toUtf8());
    ASSERT_TRUE(channel.waitForListings(1));
    const QString second = root() + u"/two"_s;
    panel->setPath(second.toUtf8());
    channel.releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
    // The replaced load's result, whenever it comes, is dropped.
    ASSERT_TRUE(testing::waitUntil([] { return runningBackgroundWork() == 0; }));
    // Once no background work is left, a result of the first load could only be waiting in the
    // event queue. Delivering it before counting makes the single reported tree a real proof.
    QCoreApplication::processEvents();
    ASSERT_EQ(reportedTrees.size(), 1u);
    EXPECT_EQ(std::get<LoadedStatus>(panel->status()).path, second.toUtf8());
    EXPECT_EQ(reportedTrees[0]->rootPath(), second.toStdString());
}

TEST_F(FilePanelLoadTest, APanelDestroyedDuringALoadDropsItsResult) {
    panel->setPath(root().toUtf8());
    ASSERT_TRUE(channel.waitForListings(1));
    panel.reset();
    channel.releaseAll();
    // The worker finishes on its own, without listing more; nothing reaches the destroyed panel.
    EXPECT_TRUE(testing::waitUntil([] { return runningBackgroundWork() == 0; }));
    QCoreApplication::processEvents();
    // Still the one listing that was held when the panel went away, so destroying the panel stops
    // the loader as a cancel does.
    EXPECT_EQ(channel.listedPaths().size(), 1u);
}

TEST_F(FilePanelLoadTest, SkippedDirectoriesGoToTheDiagnosticLog) {
    // Released in advance, so this load runs through without being held.
    channel.releaseAll();
    fixture.directory("locked");
    channel.failListingsOf(fixture.path("locked"));
    panel->setPath(root().toUtf8());
    ASSERT_TRUE(testing::waitUntil([&] { return !isLoading(); }));
    EXPECT_EQ(log.linesContaining(u"Skipping directory locked because"_s).size(), 1);
    // A sub-directory that cannot be listed is left out and logged; the load as a whole still
    // succeeds.
    EXPECT_TRUE(std::holds_alternative<LoadedStatus>(panel->status()));
}

} // namespace
} // namespace duoscope::ui
