// The window's comparison by content on real trees: states laid over the comparison in place,
// figures, Cancel, and results kept while the trees stay the same.
#include "ui/window/ContentSession.h"

#include "support/ContentPair.h"
#include "support/LoadTree.h"
#include "support/TempTree.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;

// Answers "none" in three cases: the left tree has no such key, the session has no overlay, or the
// overlay holds no state for the entry. The key is looked up in the left tree of the given
// comparison, so pass the one the session currently works on.
std::string stateOf(const ContentSession& session, const trees::TreeDiff& diff,
                    std::string_view key) {
    const trees::FileSystemEntry* entry = diff.left()->entryMap().find(key);
    if (entry == nullptr || session.overlay() == nullptr) {
        return "none";
    }
    const std::optional<trees::DiffState> state = session.overlay()->stateOf(*entry);
    return state ? std::string(text(*state)) : "none";
}

struct Pair {
    Pair() { duoscope::testing::writeContentPair(temp); }

    // Loads both folders from disk on each call, so two calls give different tree objects over the
    // same files. Size is always compared; only the time switch varies.
    std::shared_ptr<const trees::TreeDiff> compare(bool compareTime) const {
        return std::make_shared<const trees::TreeDiff>(duoscope::testing::loadTree(temp / "l"),
                                                       duoscope::testing::loadTree(temp / "r"),
                                                       true, compareTime);
    }

    TempTree temp;
};

TEST(ContentSession, StatesChangeInPlaceAndResultsOutliveTheComparison) {
    Pair pair;
    const auto diff = pair.compare(true);
    ContentSession session;
    session.setDiff(diff);
    EXPECT_EQ(session.overlay(), nullptr);
    // Attached before the session is switched on, so that an early signal is not missed.
    QSignalSpy states(&session, &ContentSession::statesChanged);
    session.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return session.isComplete(); }));
    EXPECT_GE(states.count(), 1);
    EXPECT_EQ(stateOf(session, *diff, "d/bytes"), "changed");
    EXPECT_EQ(stateOf(session, *diff, "d"), "changed");
    EXPECT_EQ(stateOf(session, *diff, "times"), "unchanged");
    EXPECT_EQ(session.progress().filesDone, 2u);
    EXPECT_EQ(session.progress().bytesDone, session.progress().bytesTotal);

    // A new comparison of the same trees (another switch) reads nothing again.
    const auto sizeOnly =
        std::make_shared<const trees::TreeDiff>(diff->left(), diff->right(), true, false);
    // This comparison shares both tree objects with the first and differs only in the time switch.
    // Its overlay still arrives later, hence the wait before checking that nothing runs.
    session.setDiff(sizeOnly);
    ASSERT_TRUE(waitUntil([&] { return session.overlay() != nullptr; }));
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(session.isComplete());
    EXPECT_EQ(stateOf(session, *sizeOnly, "d/bytes"), "changed");

    // Off shows the comparison alone; on again reads nothing.
    session.setEnabled(false);
    // The overlay is gone as soon as the switch is off, but has to be waited for once it is on
    // again.
    EXPECT_EQ(session.overlay(), nullptr);
    session.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return session.overlay() != nullptr; }));
    EXPECT_FALSE(session.isRunning());

    // A reloaded tree drops the results.
    const auto reloaded = pair.compare(true);
    // The files are the same but the tree objects are new, so both pairs are counted again and the
    // total is 2.
    session.setDiff(reloaded);
    EXPECT_TRUE(waitUntil([&] { return session.isComplete(); }));
    EXPECT_EQ(session.progress().filesTotal, 2u);
}

// Sixty equal pairs of 400 kB, compared by size only.
std::shared_ptr<const trees::TreeDiff> sixtyEqualPairs(TempTree& temp) {
    temp.directory("l");
    temp.directory("r");
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Both sides get the same bytes and the same time, so each pair is unchanged before
        // anything is read. Sixty files of 400,000 bytes make 24 million bytes a side, which gives
        // a test time to cancel.
        temp.write("l/" + name, std::string(400000, 'a'), 100);
        temp.write("r/" + name, std::string(400000, 'a'), 100);
    }
    return std::make_shared<const trees::TreeDiff>(duoscope::testing::loadTree(temp / "l"),
                                                   duoscope::testing::loadTree(temp / "r"), true,
                                                   false);
}

TEST(ContentSession, CancelLeavesTheAttributeStatesMarkedNotChecked) {
    TempTree temp;
    const auto diff = sixtyEqualPairs(temp);
    ContentSession session;
    session.setThreads(1);
    session.setDiff(diff);
    session.setEnabled(true);
    // Switching on lists the pairs first. Waiting for the reading itself makes this cancel land in
    // the middle of it, unlike the test below.
    ASSERT_TRUE(waitUntil([&] { return session.isRunning(); }));
    session.cancel();
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(session.wasCancelled());
    EXPECT_FALSE(session.isComplete());
    std::size_t notChecked = 0;
    for (const trees::FileEntry& file : diff->left()->files()) {
        const QString note = session.noteText(file);
        // An empty note means this pair was read before the cancel took hold.
        if (note.isEmpty()) {
            continue;
        }
        EXPECT_EQ(note, QStringLiteral("contents not checked"));
        EXPECT_EQ(session.noteOf(file), ContentNote::NotChecked);
        // The size/time state stays; nothing claims equal contents.
        EXPECT_EQ(session.overlay()->stateOf(file), trees::DiffState::Unchanged);
        ++notChecked;
    }
    EXPECT_GT(notChecked, 0u);
    EXPECT_LT(session.progress().filesDone, 60u);
    EXPECT_EQ(session.pairsToRead(), 60u);
    // If 45 files carry the mark, 45 pairs are still unread, while the number of pairs to read
    // stays 60.
    EXPECT_EQ(session.pairsNotRead(), notChecked);

    // The rest is read on asking, and only the rest.
    session.readRest();
    EXPECT_TRUE(session.isRunning());
    EXPECT_FALSE(session.wasCancelled());
    ASSERT_TRUE(waitUntil([&] { return session.isComplete(); }));
    // The figures start over for the second run: with 45 pairs left, the total is 45 and not 60.
    EXPECT_EQ(session.progress().filesTotal, notChecked);
    EXPECT_EQ(session.pairsNotRead(), 0u);
    for (const trees::FileEntry& file : diff->left()->files()) {
        EXPECT_EQ(session.noteOf(file), ContentNote::None);
    }
}

TEST(ContentSession, CancelWhilePairsAreListedKeepsTheCheckFromStarting) {
    TempTree temp;
    const auto diff = sixtyEqualPairs(temp);
    ContentSession session;
    session.setDiff(diff);
    session.setEnabled(true);
    // Checked with no wait after switching on, so the cancel below comes while the pairs are still
    // being listed.
    ASSERT_TRUE(session.isPreparing());
    session.cancel();
    // The listing still ends in an overlay after the cancel, and that is what lets all 60 files
    // carry their mark.
    ASSERT_TRUE(waitUntil([&] { return session.overlay() != nullptr; }));
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(session.wasCancelled());
    EXPECT_EQ(session.pairsNotRead(), 60u);
    for (const trees::FileEntry& file : diff->left()->files()) {
        EXPECT_EQ(session.noteOf(file), ContentNote::NotChecked);
    }
    session.readRest();
    ASSERT_TRUE(waitUntil([&] { return session.isComplete(); }));
}

} // namespace
} // namespace duoscope::ui
