// The one view of an entry's state: the comparison with contents laid over it, on real trees
// holding the corners where the two could disagree (repeats and special files), both ways round.
#include "trees/StateView.h"

#include "support/LoadTree.h"
#include "support/TempTree.h"
#include "trees/ContentCheck.h"
#include "trees/SharedFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace duoscope::trees::testing {
namespace {

using duoscope::testing::loadTree;
using duoscope::testing::TempTree;

class StateViewTest : public ::testing::Test {
protected:
    // "l" and "r": a pair with other bytes of one size, a FIFO against an empty file (and an
    // empty file against a FIFO), and a repeat (a link to ".") against a real folder holding a
    // file that differs from its counterpart elsewhere, each way round.
    void SetUp() override {
        for (const char* side : {"l", "r"}) {
            temp.directory(side);
        }
        temp.write("l/bytes", "abc", 100);
        temp.write("r/bytes", "abd", 100);
        temp.write("l/same", "same", 100);
        temp.write("r/same", "same", 100);
        for (const char* fifo : {"l/fifo", "r/fifo2"}) {
            ASSERT_EQ(::mkfifo((temp / fifo).c_str(), 0644), 0);
            temp.touch(fifo, 100);
        }
        temp.write("r/fifo", "", 100);
        temp.write("l/fifo2", "", 100);
        temp.symlink(".", "l/loop");
        temp.directory("r/loop");
        temp.write("r/loop/bytes", "abcd", 100);
        temp.directory("l/loop2");
        temp.write("l/loop2/same", "same", 100);
        temp.symlink(".", "r/loop2");
        compare();
    }

    void compare() {
        diff = std::make_shared<const TreeDiff>(loadTree(temp / "l"), loadTree(temp / "r"), true,
                                                false);
        results = ContentResults::create(*diff);
        overlay = std::make_shared<ContentOverlay>(diff, results);
    }

    std::optional<EntryState> stateOf(const StateView& view, bool left, std::string_view key) {
        const DirectoryTree& tree = left ? *diff->left() : *diff->right();
        const FileSystemEntry* entry = tree.entryMap().find(key);
        EXPECT_NE(entry, nullptr) << key;
        return entry ? view.stateOf(*entry) : std::nullopt;
    }

    void readAll() {
        ContentCheck check(results, {2, nullptr, {}, {}});
        check.wait();
        overlay->updateAll();
    }

    TempTree temp;
    std::shared_ptr<const TreeDiff> diff;
    std::shared_ptr<ContentResults> results;
    std::shared_ptr<ContentOverlay> overlay;
};

TEST_F(StateViewTest, EveryCornerBySizeAndByContent) {
    readAll();
    const StateView bySize(diff);
    const StateView byContent(diff, overlay, false);
    struct Case {
        const char* key;
        bool left;
        DiffState size;
        DiffState content;
        StateNote note;
    };
    const Case cases[] = {
        {"bytes", true, DiffState::Unchanged, DiffState::Changed, StateNote::None},
        {"same", true, DiffState::Unchanged, DiffState::Unchanged, StateNote::None},
        // A FIFO is another kind than a regular file, whatever the sizes say.
        {"fifo", true, DiffState::Changed, DiffState::Changed, StateNote::None},
        {"fifo", false, DiffState::Changed, DiffState::Changed, StateNote::None},
        {"fifo2", true, DiffState::Changed, DiffState::Changed, StateNote::None},
        // A repeat facing a real folder is not compared: never "unchanged".
        {"loop", true, DiffState::Changed, DiffState::Changed, StateNote::None},
        {"loop", false, DiffState::Changed, DiffState::Changed, StateNote::None},
        {"loop/bytes", false, DiffState::Changed, DiffState::Changed, StateNote::NotCompared},
        {"loop2", true, DiffState::Changed, DiffState::Changed, StateNote::None},
        {"loop2/same", true, DiffState::Changed, DiffState::Changed, StateNote::NotCompared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.left ? " (left)" : " (right)"));
        EXPECT_EQ(stateOf(bySize, c.left, c.key), (EntryState{c.size, c.note}));
        EXPECT_EQ(stateOf(byContent, c.left, c.key), (EntryState{c.content, c.note}));
    }
    EXPECT_TRUE(bySize.hasDifferences());
    EXPECT_TRUE(byContent.hasDifferences());
    EXPECT_EQ(byContent.noteText(*diff->right()->entryMap().find("loop/bytes")),
              "not compared: the other side repeats .");

    // Nothing differs by content but the repeats: still a difference, not "unchanged".
    temp.write("r/bytes", "abc", 100);
    ::unlink((temp / "l/fifo").c_str());
    ::unlink((temp / "r/fifo").c_str());
    ::unlink((temp / "l/fifo2").c_str());
    ::unlink((temp / "r/fifo2").c_str());
    compare();
    readAll();
    EXPECT_TRUE(StateView(diff, overlay, false).hasDifferences());
}

TEST_F(StateViewTest, PairsNotReadSayWhyAndKeepTheirSizeState) {
    const StateView reading(diff, overlay, true);
    const StateView cancelled(diff, overlay, false);
    EXPECT_EQ(stateOf(reading, true, "bytes"),
              (EntryState{DiffState::Unchanged, StateNote::ContentChecking}));
    EXPECT_EQ(stateOf(cancelled, false, "bytes"),
              (EntryState{DiffState::Unchanged, StateNote::ContentNotChecked}));
    EXPECT_EQ(cancelled.noteText(*diff->left()->entryMap().find("bytes")), "contents not checked");
    EXPECT_EQ(reading.noteText(*diff->left()->entryMap().find("bytes")), "checking contents");
    // Special files are never read: their state stands without a note.
    EXPECT_EQ(stateOf(cancelled, true, "fifo"), (EntryState{DiffState::Changed}));
    // An overlay of another comparison is not taken.
    const auto other = std::make_shared<const TreeDiff>(diff->left(), diff->right(), true, true);
    EXPECT_EQ(StateView(other, overlay, true).content(), nullptr);
    EXPECT_FALSE(StateView().stateOf(*diff->left()->entryMap().find("bytes")));
}

TEST(SharedFolders, PairsListedFoldersDepthFirstAndLeavesOutUnlistedSides) {
    TempTree temp;
    for (const char* side : {"l", "r"}) {
        temp.directory(side);
        for (const char* folder : {"a", "a/x", "b", "c"}) {
            temp.directory(std::string(side) + "/" + folder);
        }
    }
    temp.directory("l/only");
    temp.symlink(".", "l/loop");
    temp.directory("r/loop");
    const auto left = loadTree(temp / "l");
    const auto right = loadTree(temp / "r");
    std::vector<std::string> keys;
    const TreeDiff diff(left, right, true, false);
    for (const SharedFolder& folder : sharedFolders(diff)) {
        keys.push_back(left->relativePathOf(*folder.left));
        EXPECT_EQ(right->relativePathOf(*folder.right), keys.back());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "a/x", "b", "c"}));
}

} // namespace
} // namespace duoscope::trees::testing
