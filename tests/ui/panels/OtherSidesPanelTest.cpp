// A panel showing a side that is not a local folder: a folder walked over a real sshd, and a
// snapshot saved from the panel and loaded back.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/LoadTree.h"
#include "support/SshServer.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/look/Appearance.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PanelHeader.h"
#include "ui/panels/PathStrip.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

using testing::TempTree;

// Every relative path of `tree`, with its size for files, in the tree's order.
std::vector<std::string> entriesOf(const trees::DirectoryTree& tree) {
    std::vector<std::string> found;
    std::function<void(const trees::DirectoryEntry&)> walk = [&](const trees::DirectoryEntry& at) {
        for (const trees::DirectoryEntry& directory : at.directories()) {
            found.push_back(tree.relativePathOf(directory) + "/");
            walk(directory);
        }
        for (const trees::FileEntry& file : at.files())
            found.push_back(tree.relativePathOf(file) + " " + std::to_string(file.size()));
    };
    walk(tree);
    return found;
}

class OtherSidesPanelTest : public ::testing::Test {
protected:
    OtherSidesPanelTest() {
        fixture.directory("tree");
        fixture.directory("tree/sub");
        fixture.file("tree/sub/deep", 7, 1000);
        fixture.file("tree/<b>bold<!--tail", 3, 2000);
        panel = std::make_unique<FilePanel>(u"Left"_s, source, platform, appearance);
    }

    const LoadedStatus* loaded() const { return std::get_if<LoadedStatus>(&panel->status()); }
    bool waitForLoad(int timeoutMs = 20000) const {
        return testing::waitUntil(
            [this] { return !std::holds_alternative<LoadingStatus>(panel->status()); }, timeoutMs);
    }
    QString errorMessage() const {
        const auto* error = std::get_if<ErrorStatus>(&panel->status());
        return error ? error->errorMessage : QString();
    }

    TempTree fixture;
    Appearance appearance;
    host::HostListingSource source;
    testing::FakePlatform platform;
    std::unique_ptr<FilePanel> panel;
};

TEST_F(OtherSidesPanelTest, ASnapshotSavedFromThePanelLoadsBackAsTheSameTree) {
    const std::string root = fixture / "tree";
    panel->loadPath(QByteArray::fromStdString(root));
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(loaded());
    const std::vector<std::string> listed = entriesOf(*loaded()->tree);

    // A place that cannot be written says so, and nothing is loaded from it.
    QTest::mouseClick(panel->header()->saveButton(), Qt::LeftButton);
    ASSERT_EQ(platform.saveFileCalls.size(), 1u);
    EXPECT_TRUE(platform.saveFileCalls[0].startPath.endsWith(u"/tree.snapshot"_s));
    platform.finishSaveFile(QString::fromStdString(fixture / "missing/tree.snapshot"));
    ASSERT_TRUE(testing::waitUntil([&] { return !platform.messages.isEmpty(); }));
    EXPECT_TRUE(platform.messages.last().startsWith(u"The snapshot could not be saved: "_s))
        << platform.messages.last().toStdString();

    const std::string file = fixture / "tree.snapshot";
    QTest::mouseClick(panel->header()->saveButton(), Qt::LeftButton);
    platform.finishSaveFile(QString::fromStdString(file));
    ASSERT_TRUE(testing::waitUntil([&] { return platform.messages.size() == 2; }));
    EXPECT_EQ(platform.messages.last(),
              u"Saved a snapshot of tree to %1."_s.arg(QString::fromStdString(file)));

    // Loaded as a side, the file gives the tree it holds; the tree on disk may change meanwhile.
    fixture.file("tree/new", 1, 3000);
    panel->loadPath(QByteArray::fromStdString(file));
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(loaded()) << errorMessage().toStdString();
    EXPECT_EQ(loaded()->walk, trees::SideWalk::Snapshot);
    EXPECT_EQ(entriesOf(*loaded()->tree), listed);
    EXPECT_EQ(loaded()->tree->rootPath(), root);
    const QString toolTip = panel->header()->textLabel()->toolTip();
    EXPECT_TRUE(toolTip.contains(u"Read from the snapshot "_s)) << toolTip.toStdString();
    EXPECT_EQ(panel->pathStrip()->field()->text(), QString::fromStdString(file));

    // Refresh reads the snapshot again, not the folder it was taken of.
    QTest::mouseClick(panel->header()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(loaded()->walk, trees::SideWalk::Snapshot);
    EXPECT_EQ(entriesOf(*loaded()->tree), listed);
}

TEST_F(OtherSidesPanelTest, ARemoteFolderLoadsAsTheLocalWalkOfItAndCancelEndsItsSsh) {
    testing::SshServer server;
    if (!server.error().empty())
        GTEST_SKIP() << server.error();
    const std::string root = fixture / "tree";
    qputenv("DUOSCOPE_RSH", QByteArray::fromStdString(server.rsh()));
    panel->loadPath(QByteArray::fromStdString(server.side(root)));
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(loaded()) << errorMessage().toStdString();
    EXPECT_EQ(loaded()->walk, trees::SideWalk::Find);
    EXPECT_EQ(entriesOf(*loaded()->tree), entriesOf(*testing::loadTree(root)));
    // The header names the side with its host, as it was named.
    EXPECT_EQ(panel->header()->textLabel()->text(), QString::fromStdString(server.side(root)));
    EXPECT_TRUE(panel->header()->textLabel()->toolTip().contains(u"over SSH"_s));

    // A server that never answers: Cancel ends the walk at once.
    testing::SshServer silent({"/bin/sh -c 'exec sleep 60'"});
    ASSERT_EQ(silent.error(), "");
    qputenv("DUOSCOPE_RSH", QByteArray::fromStdString(silent.rsh()));
    panel->loadPath(QByteArray::fromStdString(silent.side(root)));
    QTest::qWait(1000);
    ASSERT_TRUE(std::holds_alternative<LoadingStatus>(panel->status()));
    QTest::mouseClick(panel->header()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForLoad(5000));
    EXPECT_EQ(errorMessage(), u"Loading was cancelled"_s);
    qunsetenv("DUOSCOPE_RSH");
}

} // namespace
} // namespace duoscope::ui
