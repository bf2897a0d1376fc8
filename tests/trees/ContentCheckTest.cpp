// Comparing real trees by content: pairs read on worker threads, results laid over the
// comparison, checked against a plain model of the rules on random trees.
#include "trees/ContentCheck.h"

#include "host/ListingSource.h"
#include "support/ContentPair.h"
#include "support/PlainRules.h"
#include "support/TempTree.h"
#include "trees/ContentOverlay.h"
#include "trees/DirectoryTree.h"
#include "trees/Snapshot.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace duoscope::trees::testing {
namespace {

using duoscope::testing::TempTree;

// Lists a folder of this machine into a tree. A failed listing is recorded as a test failure with
// its message, and the null tree is still returned.
std::shared_ptr<const DirectoryTree> load(const std::string& path) {
    host::HostListingSource channel;
    LoadResult result = DirectoryTree::load(channel, path, {}, {});
    EXPECT_TRUE(result.tree) << result.error;
    return result.tree;
}

// A comparison and the content results made from it. They belong together: a pair's index means
// the same in the results, in the check that fills them and in the overlay that shows them.
struct Compared {
    std::shared_ptr<const TreeDiff> diff;
    std::shared_ptr<ContentResults> results;
};

// The two flags choose which attributes the comparison goes by, and so the states shown while a
// pair is unread. The results start out pending and are shared by every check and overlay later
// made from the returned value.
Compared compare(const std::string& left, const std::string& right, bool compareSize = true,
                 bool compareTime = false) {
    Compared compared;
    compared.diff =
        std::make_shared<const TreeDiff>(load(left), load(right), compareSize, compareTime);
    compared.results = ContentResults::create(*compared.diff);
    return compared;
}

// Reads all pending pairs with two workers and returns when they are through. Progress must reach
// its totals even when some pairs are unreadable or need no reading. `counts`, if given, collects
// how often files were opened and read.
void runCheck(const Compared& compared, host::ContentIoCounts* counts = nullptr) {
    ContentCheck check(compared.results, {2, counts, {}, {}});
    check.wait();
    const ContentProgress progress = check.progress();
    EXPECT_EQ(progress.filesDone, progress.filesTotal);
    EXPECT_EQ(progress.bytesDone, progress.bytesTotal);
}

// Gives the overlay's state for the entry at `key` in one of the two trees. A path the tree lacks
// and an entry without a state get texts of their own, so neither can pass for an expected state.
std::string stateText(const ContentOverlay& overlay, const DirectoryTree& tree,
                      std::string_view key) {
    const FileSystemEntry* entry = tree.entryMap().find(key);
    if (entry == nullptr) {
        return "missing";
    }
    const std::optional<DiffState> state = overlay.stateOf(*entry);
    return state ? std::string(text(*state)) : "none";
}

TEST(ContentCheck, BytesDecideForFilesBothTreesHave) {
    TempTree temp;
    // Same size and time, other bytes; equal bytes, other times; other sizes.
    duoscope::testing::writeContentPair(temp);
    temp.write("l/sizes", "short", 100);
    temp.write("r/sizes", "longer", 100);
    temp.write("l/d/same", "x", 100);
    temp.write("r/d/same", "x", 100);

    for (const bool compareTime : {false, true}) {
        SCOPED_TRACE(compareTime ? "size and time" : "size");
        const Compared compared = compare(temp / "l", temp / "r", true, compareTime);
        const TreeDiff& diff = *compared.diff;
        // The pairs are d/bytes, d/same, sizes and times. The folder d is no pair; its state
        // follows from what it holds.
        EXPECT_EQ(compared.results->size(), 4u);
        ContentOverlay overlay(compared.diff, compared.results);
        // Nothing read yet: the comparison's states, except that other sizes are other bytes.
        const DirectoryTree& left = *diff.left();
        EXPECT_EQ(stateText(overlay, left, "d/bytes"), "unchanged");
        EXPECT_EQ(stateText(overlay, left, "d"), "unchanged");
        // Until the bytes are read, the other times count only if the comparison looks at times.
        // Afterwards the equal bytes overrule them in both rounds.
        EXPECT_EQ(stateText(overlay, left, "times"), compareTime ? "changed" : "unchanged");
        EXPECT_EQ(stateText(overlay, left, "sizes"), "changed");

        host::ContentIoCounts counts;
        runCheck(compared, &counts);
        // Three of the four pairs have equal sizes, and both files of each are opened: 3 * 2 = 6.
        EXPECT_EQ(counts.opened, 6u) << "sizes that differ are not opened";
        // An overlay does not follow the results by itself; it takes in the pairs whose indexes it
        // is handed, here all four.
        overlay.update(std::vector<std::uint32_t>{0, 1, 2, 3});
        for (const DirectoryTree* tree : {&left, diff.right().get()}) {
            EXPECT_EQ(stateText(overlay, *tree, "d/bytes"), "changed");
            EXPECT_EQ(stateText(overlay, *tree, "d"), "changed");
            EXPECT_EQ(stateText(overlay, *tree, "d/same"), "unchanged");
            EXPECT_EQ(stateText(overlay, *tree, "times"), "unchanged");
            EXPECT_EQ(stateText(overlay, *tree, "sizes"), "changed");
        }
        EXPECT_TRUE(overlay.hasDifferences());
    }
}

TEST(ContentCheck, HardLinkedPairsAreNotReadAndSpecialFilesNeverOpened) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    temp.write("l/linked", std::string(100000, 'z'), 100);
    // Both names lead to one file, so the contents are equal without a single read.
    ASSERT_EQ(::link((temp / "l/linked").c_str(), (temp / "r/linked").c_str()), 0);
    for (const char* side : {"l/fifo", "r/fifo"}) {
        ASSERT_EQ(::mkfifo((temp / side).c_str(), 0644), 0);
        temp.touch(side, 100);
    }
    // Non-blocking, so that the read further down returns -1 at once when no event has come in,
    // where it would otherwise wait for one.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const char* side : {"l/fifo", "r/fifo"}) {
        // The watches are in place before the trees are listed, so an open by the listing would be
        // caught as well as one by the check.
        ASSERT_GE(::inotify_add_watch(watch, (temp / side).c_str(), IN_OPEN), 0);
    }

    // Size is left out and time compared, so the FIFOs count as unchanged because both were given
    // time 100. Having no content result, they keep that state.
    const Compared compared = compare(temp / "l", temp / "r", false, true);
    host::ContentIoCounts counts;
    runCheck(compared, &counts);
    EXPECT_EQ(counts.reads, 0u);
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "a FIFO was opened";
    ::close(watch);

    ContentOverlay overlay(compared.diff, compared.results);
    overlay.updateAll();
    const DirectoryTree& left = *compared.diff->left();
    const std::size_t fifo = *compared.results->indexOf(*left.entryMap().find("fifo"));
    EXPECT_EQ(compared.results->state(fifo), ContentState::NotRegular);
    EXPECT_EQ(stateText(overlay, left, "fifo"), "unchanged");
    EXPECT_EQ(stateText(overlay, left, "linked"), "unchanged");
    EXPECT_FALSE(overlay.hasDifferences());
}

TEST(ContentCheck, LinksPutInPlaceSinceTheListingAreNotFollowed) {
    TempTree temp;
    // Each left file differs from its right counterpart; the places the links lead to hold the
    // right side's bytes, so reading through them would call the pairs equal.
    for (const char* folder :
         {"l", "l/d", "r", "r/d", "r/via", "outside", "outside/d", "outside/e"})
        temp.directory(folder);
    // Paths under l/ get "aaaa" and all others "bbbb". Sizes and times are equal throughout, so
    // only reading could tell a pair apart.
    for (const char* name : {"l/f", "l/d/g", "outside/d/g", "r/f", "r/d/g", "r/via/h", "r/link"})
        temp.write(name, std::string(name).starts_with("l/") ? "aaaa" : "bbbb", 100);
    temp.write("outside/f", "bbbb", 100);
    temp.write("outside/e/h", "bbbb", 100);
    temp.write("outside/linked", "bbbb", 100);
    // Links the listing itself follows are followed again.
    temp.symlink(temp / "outside/e", "l/via");
    temp.symlink(temp / "outside/linked", "l/link");

    const Compared compared = compare(temp / "l", temp / "r");
    // The pairs are f, d/g, via/h and link.
    ASSERT_EQ(compared.results->size(), 4u);
    // Two ways in for a link after the listing: the file itself becomes one, and so does the
    // folder above a file. For d/g the last part of the path is still a plain file, so a look at
    // that part alone would miss it.
    ASSERT_EQ(::unlink((temp / "l/f").c_str()), 0);
    temp.symlink(temp / "outside/f", "l/f");
    ASSERT_EQ(::rename((temp / "l/d").c_str(), (temp / "l/old").c_str()), 0);
    temp.symlink(temp / "outside/d", "l/d");
    runCheck(compared);

    const DirectoryTree& left = *compared.diff->left();
    for (const char* key : {"f", "d/g"}) {
        SCOPED_TRACE(key);
        const std::size_t pair = *compared.results->indexOf(*left.entryMap().find(key));
        EXPECT_EQ(compared.results->state(pair), ContentState::Unreadable);
        ASSERT_TRUE(compared.results->failure(pair));
        // Side 0 is the left one, where the links were put; the right files are untouched.
        EXPECT_EQ(compared.results->failure(pair)->side, 0);
        EXPECT_EQ(compared.results->failure(pair)->error,
                  "it was replaced by a symbolic link since it was listed");
    }
    for (const char* key : {"via/h", "link"}) {
        SCOPED_TRACE(key);
        const std::size_t pair = *compared.results->indexOf(*left.entryMap().find(key));
        // On the left these two lead outside through links that were there when the tree was
        // listed, to "bbbb" as on the right. Refusing every link would make them unreadable.
        EXPECT_EQ(compared.results->state(pair), ContentState::Equal);
    }
}

TEST(ContentCheck, FilesPutInPlaceSinceTheListingAreNotRead) {
    TempTree temp;
    // Each left file differs from its right counterpart; the files put in their places hold the
    // right side's bytes, so reading them would call the pairs equal.
    for (const char* folder : {"l", "r", "outside"})
        temp.directory(folder);
    for (const char* name : {"moved", "linked", "retargeted", "rewritten"}) {
        temp.write(std::string("l/") + name, "aaaa", 100);
        temp.write(std::string("r/") + name, "bbbb", 100);
    }
    for (const char* name : {"a", "b", "c"})
        temp.write(std::string("outside/") + name, "bbbb", 100);
    // The link "retargeted" leads here when the tree is listed. The target itself exists on the
    // left only and makes no pair.
    temp.write("l/target", "aaaa", 100);
    ASSERT_EQ(::unlink((temp / "l/retargeted").c_str()), 0);
    temp.symlink(temp / "l/target", "l/retargeted");

    const Compared compared = compare(temp / "l", temp / "r");
    // Three ways to put another file under a listed name: a rename over it, a hard link and a link
    // with a new target. The new files have the size and time of the old ones, 4 bytes and 100, so
    // neither attribute gives the exchange away.
    ASSERT_EQ(::rename((temp / "outside/a").c_str(), (temp / "l/moved").c_str()), 0);
    ASSERT_EQ(::unlink((temp / "l/linked").c_str()), 0);
    ASSERT_EQ(::link((temp / "outside/b").c_str(), (temp / "l/linked").c_str()), 0);
    ASSERT_EQ(::unlink((temp / "l/retargeted").c_str()), 0);
    temp.symlink(temp / "outside/c", "l/retargeted");
    // The same file with other bytes is still the file listed: it is read.
    temp.write("l/rewritten", "bbbb", 100);
    runCheck(compared);

    const DirectoryTree& left = *compared.diff->left();
    for (const char* key : {"moved", "linked", "retargeted"}) {
        SCOPED_TRACE(key);
        const std::size_t pair = *compared.results->indexOf(*left.entryMap().find(key));
        EXPECT_EQ(compared.results->state(pair), ContentState::Unreadable);
        ASSERT_TRUE(compared.results->failure(pair));
        EXPECT_EQ(compared.results->failure(pair)->side, 0);
        EXPECT_EQ(compared.results->failure(pair)->error,
                  "it was replaced by another file since it was listed");
    }
    // Only the bytes were rewritten after the listing, from "aaaa" to "bbbb". The pair is equal
    // because the check reads what is there now.
    const std::size_t rewritten = *compared.results->indexOf(*left.entryMap().find("rewritten"));
    EXPECT_EQ(compared.results->state(rewritten), ContentState::Equal);
}

TEST(ContentCheck, ASideNotOnThisSystemIsNeverRead) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    temp.write("l/same-size", "aaaa", 100);
    temp.write("r/same-size", "bbbb", 100);
    temp.write("l/other-size", "a", 100);
    temp.write("r/other-size", "bb", 100);
    // The snapshot's root still names a folder here, whose files are not the ones saved.
    ASSERT_EQ(saveSnapshot(*load(temp / "r"), temp / "r.snapshot", "local"), "");
    LoadResult saved = loadSnapshot(temp / "r.snapshot", {}, {}, IgnorePatterns());
    ASSERT_TRUE(saved.tree) << saved.error;
    EXPECT_FALSE(saved.tree->isLocal());

    Compared compared;
    // Put together by hand because compare() lists both sides from disk, while the right side here
    // has to be the loaded snapshot.
    compared.diff = std::make_shared<const TreeDiff>(load(temp / "l"), saved.tree, true, false);
    compared.results = ContentResults::create(*compared.diff);
    host::ContentIoCounts counts;
    runCheck(compared, &counts);
    EXPECT_EQ(counts.opened, 0u);

    const DirectoryTree& left = *compared.diff->left();
    const std::size_t unread = *compared.results->indexOf(*left.entryMap().find("same-size"));
    // With equal sizes only the bytes could decide, and the right side's are out of reach. The
    // failure names side 1 and is marked as not checked.
    EXPECT_EQ(compared.results->state(unread), ContentState::Unreadable);
    ASSERT_TRUE(compared.results->failure(unread));
    EXPECT_EQ(compared.results->failure(unread)->side, 1);
    EXPECT_EQ(compared.results->failure(unread)->error, snapshotText);
    EXPECT_TRUE(compared.results->failure(unread)->notChecked);
    const std::size_t sized = *compared.results->indexOf(*left.entryMap().find("other-size"));
    // Sizes 1 and 2 settle this pair without opening a file, so a side that cannot be read does
    // not matter.
    EXPECT_EQ(compared.results->state(sized), ContentState::Different);
}

TEST(ContentCheck, APairReadToItsEndAsCancelLandsIsHandedOverOrStaysPending) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    temp.write("l/f", std::string(256 * 1024, 'a'), 100);
    // Only the last byte differs, so the worker cannot know the result before it has read the
    // whole pair.
    temp.write("r/f", std::string(256 * 1024 - 1, 'a') + "b", 100);
    const Compared compared = compare(temp / "l", temp / "r");
    ContentOverlay overlay(compared.diff, compared.results);

    // The worker has read the pair's last block when Cancel lands, as the window does it: cancel,
    // take what was handed over, then drop the check; only then does the worker go on.
    std::mutex mutex;
    std::condition_variable changed;
    bool read = false;
    bool goOn = false;
    bool ended = false;
    ContentCheck::Options options;
    options.threads = 1;
    // Runs on the worker after a pair is read and before its result is handed over. Waiting here
    // holds the worker at exactly that point until the test sets goOn.
    options.beforeHandOff = [&](std::uint32_t) {
        std::unique_lock lock(mutex);
        read = true;
        changed.notify_all();
        changed.wait(lock, [&] { return goOn; });
    };
    // Tells the test that the worker is through. The test waits for it because the callbacks refer
    // to local variables, which have to outlive the worker's last use of them.
    options.finished = [&] {
        const std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    };
    // Held by pointer so that the test can destroy the check while its worker is still waiting.
    auto check = std::make_unique<ContentCheck>(compared.results, std::move(options));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return read; }));
    }
    // The result has not been handed over yet, so takeDone has nothing for this pair. The check's
    // destructor must not wait for the worker: goOn is set only afterwards, and the two would wait
    // for each other forever.
    check->cancel();
    overlay.update(check->takeDone());
    check.reset();
    {
        std::unique_lock lock(mutex);
        goOn = true;
        changed.notify_all();
        // The worker ends on its own; the pair must then be either shown or still pending.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ended; }));
    }
    // The late result was dropped. Had it been stored, the pair would count as read while the
    // overlay still showed the old state, and a later check would pass over it.
    EXPECT_EQ(compared.results->state(0), ContentState::Pending);
    EXPECT_EQ(stateText(overlay, *compared.diff->left(), "f"), "unchanged");

    // Read the rest finds it, and the difference shows.
    ContentCheck again(compared.results, {1, nullptr, {}, {}});
    again.wait();
    overlay.update(again.takeDone());
    EXPECT_EQ(compared.results->state(0), ContentState::Different);
    EXPECT_EQ(stateText(overlay, *compared.diff->left(), "f"), "changed");
}

// Puts `byte` at `offset` of the file at `path`, which keeps its size otherwise.
void putByte(const std::string& path, std::uint64_t offset, char byte) {
    // Opened without O_TRUNC, so the other bytes stay. A failed assertion leaves only this helper;
    // the calling test goes on with the failure recorded.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    ::close(fd);
}

// Just over the size from which a pair is read in pieces by several workers: three pieces.
constexpr std::uint64_t largePair = 65 * 1024 * 1024;

TEST(ContentCheck, LargePairsAreSharedOutSoThatEveryWorkerReads) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    for (const char* name : {"one", "two"}) {
        temp.file(std::string("l/") + name, largePair, 100);
        temp.file(std::string("r/") + name, largePair, 100);
    }
    // The very last byte, so the difference lies in the final piece of the second pair.
    putByte(temp / "r/two", largePair - 1, 'x');
    const Compared compared = compare(temp / "l", temp / "r");

    // Each read piece waits until three workers have read one: only sharing gets there.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> readers;
    ContentCheck::Options options;
    options.threads = 3;
    options.beforeHandOff = [&](std::uint32_t) {
        std::unique_lock lock(mutex);
        readers.insert(std::this_thread::get_id());
        changed.notify_all();
        // The limit turns missing sharing into a failed count below; without it the workers would
        // wait forever for a third that never comes.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return readers.size() >= 3; });
    };
    ContentCheck check(compared.results, std::move(options));
    check.wait();
    EXPECT_EQ(readers.size(), 3u);
    EXPECT_EQ(compared.results->state(0), ContentState::Equal);
    EXPECT_EQ(compared.results->state(1), ContentState::Different);
    // A pair counts once however many pieces it was read in, and its bytes are those of one side:
    // 2 * 65 MiB, not four times that.
    EXPECT_EQ(check.progress().filesDone, 2u);
    EXPECT_EQ(check.progress().bytesDone, 2 * largePair);
}

TEST(ContentCheck, ASmallPairIsNotHeldBehindALargeOne) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    temp.file("l/a-large", largePair, 100);
    temp.file("r/a-large", largePair, 100);
    temp.write("l/z-small", "small", 100);
    temp.write("r/z-small", "smalL", 100);
    const Compared compared = compare(temp / "l", temp / "r");
    ASSERT_EQ(compared.results->size(), 2u);
    // Makes sure that index 0 is the large pair, since the callback below tells the pairs apart by
    // index.
    ASSERT_EQ(compared.results->pair(0).left->name(), "a-large");
    // One worker: the small pair, after the large one in tree order, is still read first.
    std::vector<ContentState> smallWhenLargeRead;
    ContentCheck::Options options;
    options.threads = 1;
    // Called once for every piece of the large pair. Each time it notes the state the small pair
    // has by then; with a single worker the vector needs no lock.
    options.beforeHandOff = [&](std::uint32_t pair) {
        if (pair == 0) {
            smallWhenLargeRead.push_back(compared.results->state(1));
        }
    };
    ContentCheck check(compared.results, std::move(options));
    check.wait();
    EXPECT_THAT(smallWhenLargeRead, ::testing::Each(ContentState::Different));
    // One entry per piece. This count is needed because Each also holds for an empty vector, so
    // the check above would pass if the callback had never run.
    EXPECT_EQ(smallWhenLargeRead.size(), 3u);
    EXPECT_EQ(compared.results->state(0), ContentState::Equal);
}

TEST(ContentCheck, PiecesOfALargePairFindADifferenceAnywhereAndGrowthPastTheListing) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    // The first byte of the file, the last byte of the first piece, the first byte of the second
    // and the last byte of the file. A piece that began or ended one byte off would miss one of
    // them.
    const std::uint64_t offsets[] = {0, 32 * 1024 * 1024 - 1, 32 * 1024 * 1024, largePair - 1};
    for (const std::uint64_t offset : offsets) {
        const std::string name = "at" + std::to_string(offset);
        temp.file("l/" + name, largePair, 100);
        temp.file("r/" + name, largePair, 100);
        putByte(temp / ("r/" + name), offset, 'x');
    }
    temp.file("l/grown", largePair, 100);
    temp.file("r/grown", largePair, 100);
    const Compared compared = compare(temp / "l", temp / "r");
    // Both files of "grown" get longer after the listing, with another last byte on the right.
    ASSERT_EQ(::truncate((temp / "l/grown").c_str(), largePair + 1000), 0);
    ASSERT_EQ(::truncate((temp / "r/grown").c_str(), largePair + 1000), 0);
    putByte(temp / "r/grown", largePair + 999, 'x');
    runCheck(compared);
    for (std::size_t i = 0; i < compared.results->size(); ++i) {
        EXPECT_EQ(compared.results->state(i), ContentState::Different)
            << compared.results->pair(i).left->name();
    }
}

TEST(ContentCheck, CancelLeavesPairsPendingWithTheirAttributeStates) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    // All 40 pairs have equal sizes and times and differ in their last byte. Unread they show as
    // unchanged and read as changed, so the state tells which pairs were reached.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        temp.write("l/" + name, std::string(300000, 'a'), 100);
        temp.write("r/" + name, std::string(299999, 'a') + "b", 100);
    }
    const Compared compared = compare(temp / "l", temp / "r");
    ContentOverlay overlay(compared.diff, compared.results);
    {
        // Cancel lands once two pairs are handed over, the third waiting for it: however slow
        // this thread is, the worker has not read them all.
        std::mutex mutex;
        std::condition_variable changed;
        int handOffs = 0;
        bool cancelled = false;
        const auto beforeHandOff = [&](std::uint32_t) {
            std::unique_lock lock(mutex);
            // With one worker the hand-offs come one after another, so two pairs are already
            // stored when the third stops here.
            if (++handOffs == 3) {
                changed.notify_all();
                changed.wait(lock, [&] { return cancelled; });
            }
        };
        ContentCheck check(compared.results, {1, nullptr, {}, beforeHandOff});
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return handOffs == 3; });
        }
        // Cancel comes before the worker is released. In the other order it could hand over the
        // third pair, and perhaps more, before it saw the cancel.
        check.cancel();
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
        }
        changed.notify_all();
        check.wait();
        EXPECT_EQ(check.progress().filesDone, 2u);
        overlay.update(check.takeDone());
    }
    const DirectoryTree& left = *compared.diff->left();
    std::size_t pending = 0;
    for (std::size_t i = 0; i < compared.results->size(); ++i) {
        const ContentState state = compared.results->state(i);
        const std::string key = left.relativePathOf(*compared.results->pair(i).left);
        if (state == ContentState::Pending) {
            ++pending;
            EXPECT_EQ(stateText(overlay, left, key), "unchanged") << key;
        } else {
            EXPECT_EQ(state, ContentState::Different) << key;
            EXPECT_EQ(stateText(overlay, left, key), "changed") << key;
        }
    }
    // 40 pairs less the two handed over. The third was read as well but counts as pending, since
    // its result was not stored.
    EXPECT_EQ(pending, 38u);

    // Results stay with the trees: a new check reads only what is still pending.
    host::ContentIoCounts counts;
    ContentCheck again(compared.results, {2, &counts, {}, {}});
    again.wait();
    EXPECT_EQ(again.progress().filesTotal, pending);
    // Both files of each of the 38 pending pairs are opened, 76 in all; the two finished pairs are
    // not touched again.
    EXPECT_EQ(counts.opened, 2 * pending);
    overlay.update(again.takeDone());
    EXPECT_EQ(stateText(overlay, left, "f0"), "changed");
}

// Random trees on disk, compared by content, against a plain model of the rules.
struct Node {
    std::string name;
    bool isDirectory = false;
    std::string bytes;
    std::int64_t time = 100;
    std::vector<Node> children;
};

Node named(std::string name, bool isDirectory = false) {
    Node node;
    node.name = std::move(name);
    node.isDirectory = isDirectory;
    return node;
}

// Each of four names is left out on a roll of 0 to 2, becomes a file on 3 to 6 and a folder on 7
// to 9. At depth 0 the folders become files too, which ends the recursion.
std::vector<Node> randomNodes(std::mt19937& random, int depth) {
    std::vector<Node> nodes;
    for (const char* name : {"a", "b", "c", "d"}) {
        const unsigned roll = random() % 10;
        if (roll < 3) {
            continue;
        }
        Node node = named(name);
        if (roll < 7 || depth == 0) {
            // At most two bytes, all 'x', and one of two times, so that equal sizes, contents and
            // times come up often, in every mixture.
            node.bytes = std::string(random() % 3, 'x');
            node.time = 100 + random() % 2;
        } else {
            node.isDirectory = true;
            node.children = randomNodes(random, depth - 1);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Makes the right tree out of a copy of the left. A roll of 0 drops an entry, 1 to 3 change a
// file's last byte, 4 lengthens it, 5 changes its time and 6 changes its kind; other rolls leave
// the entry itself alone. An empty file has no last byte, so it stays as it is on 1 to 3.
std::vector<Node> alteredNodes(std::mt19937& random, std::vector<Node> nodes, int depth) {
    std::vector<Node> out;
    for (Node& node : nodes) {
        const unsigned roll = random() % 12;
        if (roll == 0) {
            continue;
        }
        if (!node.isDirectory && roll <= 3 && !node.bytes.empty()) {
            node.bytes.back() = 'y'; // other bytes, same size
        } else if (!node.isDirectory && roll == 4) {
            node.bytes += 'x';
        } else if (!node.isDirectory && roll == 5) {
            // Flips between the two times in use: 100 becomes 101 and 101 becomes 100.
            node.time ^= 1;
        } else if (roll == 6) {
            // A file becomes an empty folder, or a folder an empty file. Only the name is kept, so
            // nothing of the old kind is left behind.
            node = named(node.name, !node.isDirectory);
        }
        if (node.isDirectory) {
            node.children = alteredNodes(random, std::move(node.children), depth - 1);
        }
        out.push_back(std::move(node));
    }
    if (random() % 6 == 0) {
        // A folder only the right side has. Its name is not among the four that randomNodes uses,
        // so it cannot clash with a sibling.
        out.push_back({"new", true, {}, 100, randomNodes(random, 1)});
    }
    return out;
}

// Writes the model below the folder `at`, which must exist already. Each folder is made before
// what it holds.
void writeNodes(const TempTree& temp, const std::string& at, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        const std::string path = at + "/" + node.name;
        if (node.isDirectory) {
            temp.directory(path);
            writeNodes(temp, path, node.children);
        } else {
            temp.write(path, node.bytes, node.time);
        }
    }
}

TEST(ContentCheck, AgreesWithThePlainRulesOnRandomTrees) {
    // The fixed seed gives the same trees on every run, so a failing round can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Node> leftNodes = randomNodes(random, 3);
        const std::vector<Node> rightNodes = alteredNodes(random, leftNodes, 3);
        TempTree temp;
        temp.directory("l");
        temp.directory("r");
        writeNodes(temp, "l", leftNodes);
        writeNodes(temp, "r", rightNodes);
        // Time is compared in odd rounds and size in all but every third, so 30 rounds go through
        // each of the four mixtures. The expected states do not depend on either.
        const bool compareTime = round % 2 == 1;
        const Compared compared = compare(temp / "l", temp / "r", round % 3 != 0, compareTime);
        // One overlay follows the check as it goes, one is made after it.
        ContentOverlay following(compared.diff, compared.results);
        ContentCheck check(compared.results, {2, nullptr, {}, {}});
        check.wait();
        following.update(check.takeDone());
        ContentOverlay after(compared.diff, compared.results);

        // Contents decide, whatever the sizes and times say.
        const std::map<std::string, std::string> expected = duoscope::testing::plainStates(
            leftNodes, rightNodes, [](const Node& l, const Node& r) { return l.bytes == r.bytes; });
        bool differs = false;
        for (const auto& [key, state] : expected) {
            differs = differs || state != "unchanged";
            for (const DirectoryTree* tree :
                 {compared.diff->left().get(), compared.diff->right().get()}) {
                // A path may exist on one side only, and then just that tree has an entry to ask
                // about.
                if (tree->entryMap().contains(key)) {
                    EXPECT_EQ(stateText(following, *tree, key), state) << key;
                    EXPECT_EQ(stateText(after, *tree, key), state) << key;
                }
            }
        }
        EXPECT_EQ(following.hasDifferences(), differs);
        EXPECT_EQ(after.hasDifferences(), differs);
        // Stops at the first round that disagrees, so that its messages are not buried under those
        // of later rounds.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace duoscope::trees::testing
