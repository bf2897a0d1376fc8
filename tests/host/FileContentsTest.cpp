// Comparing two real files by their bytes: what is read, what is never opened, and the errors.
#include "host/FileContents.h"

#include "support/TempTree.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

// Compares pairs of real files with FileContentComparer and checks not only the verdict but also
// how many files were opened, how many reads were made and how many bytes were counted. The local
// compare() asks either through a look at each side first or through compareListed, and several
// tests run both ways because the two differ in when a file is opened. The counts show what a
// verdict alone cannot, such as reading that stops early or a special file that is left unopened.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Without i / 7 the bytes would repeat every 256 positions; with it they repeat only every
        // 1792. For i = 7 the sum is 917 + 1 = 918, whose low byte is 150.
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    }
    return bytes;
}

// The verdict of one comparison together with what it cost, copied out of the counters.
struct Outcome {
    ContentOutcome outcome;
    std::uint64_t opened = 0;
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
};

// How the comparer is asked: with a look at each side first, or for files listed as regular.
enum class Way { LookFirst, Listed };

// The comparer and the counters are new for each call, so the numbers belong to this pair alone.
// Without a cancel flag the comparison runs to its verdict.
Outcome compare(const std::string& left, const std::string& right,
                const std::atomic<bool>* cancel = nullptr, Way way = Way::LookFirst) {
    ContentIoCounts counts;
    std::atomic<std::uint64_t> bytes{0};
    FileContentComparer comparer;
    Outcome run;
    run.outcome = way == Way::LookFirst
                      ? comparer.compare(left, right, {cancel, &bytes, &counts})
                      : comparer.compareListed({left}, {right}, {cancel, &bytes, &counts});
    // The comparer fills the counters through pointers, so they are read only after it has
    // returned.
    run.opened = counts.opened;
    run.reads = counts.reads;
    run.bytes = bytes;
    return run;
}

TEST(FileContents, BytesDecideAndReadingStopsAtTheFirstDifference) {
    constexpr std::size_t block = FileContentComparer::blockSize;
    // Three full blocks and a short fourth one: reading both sides to the end takes 2 * 4 = 8
    // reads.
    const std::string big = pattern(3 * block + 17);
    struct Case {
        const char* what;
        std::string left;
        std::string right;
        ContentVerdict verdict;
        std::uint64_t reads; // both sides together
    };
    // Flipping one bit changes the byte whatever its value and keeps the size, so only reading can
    // find the difference.
    const auto flip = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    // Reads come in pairs, one block from each side. A difference at block + 5 is found in the
    // second pair, so after 4 reads, and one in the last byte after 8. A file of exactly one block
    // takes one read per side, with no extra read to find the end.
    const std::vector<Case> cases = {
        {"two empty files: read to their end all the same", "", "", ContentVerdict::Equal, 2},
        {"one small equal file", "hello", "hello", ContentVerdict::Equal, 2},
        {"one byte differs", "hello", "hellO", ContentVerdict::Different, 2},
        {"sizes differ: nothing opened", "hello", "hello!", ContentVerdict::Different, 0},
        {"exactly one block", pattern(block), pattern(block), ContentVerdict::Equal, 2},
        {"equal over several blocks", big, big, ContentVerdict::Equal, 8},
        {"first byte differs", big, flip(big, 0), ContentVerdict::Different, 2},
        {"difference in the second block", big, flip(big, block + 5), ContentVerdict::Different, 4},
        {"last byte differs", big, flip(big, big.size() - 1), ContentVerdict::Different, 8},
    };
    testing::TempTree tree;
    for (const Case& c : cases) {
        tree.write("left", c.left);
        tree.write("right", c.right);
        for (const Way way : {Way::LookFirst, Way::Listed}) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::Listed ? ", listed" : ", looked at"));
            const Outcome run = compare(tree.path("left"), tree.path("right"), nullptr, way);
            EXPECT_EQ(run.outcome.verdict, c.verdict);
            EXPECT_EQ(run.reads, c.reads);
            // Without a look first, sizes are known only once the files are open.
            EXPECT_EQ(run.opened, c.left.size() == c.right.size() || way == Way::Listed ? 2u : 0u);
            // Bytes are counted once per pair, not once per side. Only equal files are sure to be
            // read through, so only there must the count match the file size.
            if (c.verdict == ContentVerdict::Equal) {
                EXPECT_EQ(run.bytes, c.left.size());
            }
        }
    }
}

// A size of 0 on both sides must not be taken as proof that the files are equal.
TEST(FileContents, FilesOfSizeZeroAreReadToTheirEnd) {
    // Files under /proc say 0 bytes and have contents; links lead to them as a tree would.
    testing::TempTree tree;
    tree.symlink("/proc/self/status", "mine");
    tree.symlink("/proc/1/status", "init");
    tree.write("empty", "");
    struct stat status {};
    ASSERT_EQ(::stat(tree.path("mine").c_str(), &status), 0);
    // The test means something only if the system does report size 0 here.
    ASSERT_EQ(status.st_size, 0);
    for (const Way way : {Way::LookFirst, Way::Listed}) {
        EXPECT_EQ(compare(tree.path("mine"), tree.path("init"), nullptr, way).outcome.verdict,
                  ContentVerdict::Different);
        // A truly empty file and one that only claims to be empty have the same listed size. Both
        // orders are tried, so the contents may turn up on either side.
        EXPECT_EQ(compare(tree.path("empty"), tree.path("init"), nullptr, way).outcome.verdict,
                  ContentVerdict::Different);
        EXPECT_EQ(compare(tree.path("init"), tree.path("empty"), nullptr, way).outcome.verdict,
                  ContentVerdict::Different);
    }
}

// A hard link and a symbolic link both lead to the same file as "a", which the comparer must
// notice from the files' identity, not from their paths.
TEST(FileContents, TheSameFileIsEqualWithoutReading) {
    testing::TempTree tree;
    tree.write("a", "some bytes");
    ASSERT_EQ(::link(tree.path("a").c_str(), tree.path("hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", tree.path("soft").c_str()), 0);
    for (const char* other : {"a", "hard", "soft"}) {
        SCOPED_TRACE(other);
        const Outcome run = compare(tree.path("a"), tree.path(other));
        EXPECT_EQ(run.outcome.verdict, ContentVerdict::Equal);
        // Zero reads is what tells this apart from two separate files with equal bytes, which take
        // at least two.
        EXPECT_EQ(run.reads, 0u);
    }
}

TEST(FileContents, SpecialFilesAreNeverOpened) {
    testing::TempTree tree;
    const std::string fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    tree.write("empty", "");
    tree.directory("dir");
    // Non-blocking, so that the read at the end returns at once when no event is waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set before any comparison, so that opening or reading the FIFO at any point
    // would leave an event.
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_ACCESS), 0);

    // The pairs that name one special file twice show that the kind is checked before the rule
    // that a file equals itself. In the other pairs one side is regular, and the other still
    // decides the verdict.
    for (const auto& [left, right] :
         std::vector<std::pair<std::string, std::string>>{{fifo, fifo},
                                                          {fifo, tree.path("empty")},
                                                          {tree.path("empty"), fifo},
                                                          {"/dev/null", "/dev/null"},
                                                          {tree.path("dir"), tree.path("empty")}}) {
        SCOPED_TRACE(left + " " + right);
        const Outcome run = compare(left, right);
        EXPECT_EQ(run.outcome.verdict, ContentVerdict::NotRegular);
        EXPECT_EQ(run.opened, 0u);
    }
    char events[4096];
    // -1 means that no event was queued. This also covers an open that the comparer's own counter
    // might not show.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
    ::close(watch);
}

TEST(FileContents, ASpecialFileListedAsRegularIsNeverRead) {
    // The kind may change between the listing and the check: opening stays non-blocking, and
    // nothing is read from what was opened.
    testing::TempTree tree;
    const std::string fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    tree.write("empty", "");
    // Reading /dev/zero would never reach an end, so the kind has to be checked before the first
    // read.
    for (const auto& [left, right] : std::vector<std::pair<std::string, std::string>>{
             {fifo, fifo}, {fifo, tree.path("empty")}, {"/dev/zero", "/dev/zero"}}) {
        SCOPED_TRACE(left + " " + right);
        const Outcome run = compare(left, right, nullptr, Way::Listed);
        EXPECT_EQ(run.outcome.verdict, ContentVerdict::NotRegular);
        // Only the reads are checked: in this mode a file may have to be opened before its kind is
        // known.
        EXPECT_EQ(run.reads, 0u);
    }
}

TEST(FileContents, FailuresNameTheSideAndTheSystemsText) {
    testing::TempTree tree;
    tree.write("a", "x");
    for (const Way way : {Way::LookFirst, Way::Listed}) {
        SCOPED_TRACE(way == Way::Listed ? "listed" : "looked at");
        const Outcome missingRight = compare(tree.path("a"), tree.path("missing"), nullptr, way);
        EXPECT_EQ(missingRight.outcome.verdict, ContentVerdict::Unreadable);
        // Side 0 is the left file and side 1 the right one.
        EXPECT_EQ(missingRight.outcome.failedSide, 1);
        EXPECT_EQ(missingRight.outcome.error, "No such file or directory (os error 2)");
        const Outcome missingLeft = compare(tree.path("missing"), tree.path("a"), nullptr, way);
        EXPECT_EQ(missingLeft.outcome.failedSide, 0);
        // "a" is a regular file, so a path below it fails with "Not a directory", not as missing.
        const Outcome notADirectory = compare(tree.path("a/b"), tree.path("a"), nullptr, way);
        EXPECT_EQ(notADirectory.outcome.error, "Not a directory (os error 20)");
    }
}

// The flag is set before the start and the files are equal, so only a check made before the first
// read can give this verdict with no reads.
TEST(FileContents, CancelStopsBeforeTheNextBlock) {
    testing::TempTree tree;
    const std::string bytes = pattern(2 * FileContentComparer::blockSize);
    tree.write("a", bytes);
    tree.write("b", bytes);
    const std::atomic<bool> cancel{true};
    const Outcome run = compare(tree.path("a"), tree.path("b"), &cancel);
    EXPECT_EQ(run.outcome.verdict, ContentVerdict::Cancelled);
    EXPECT_EQ(run.reads, 0u);
}

TEST(FileContents, PathsLongerThanPathMaxAreRead) {
    testing::TempTree tree;
    const auto [relative, dirFd] = tree.deepDirectory(PATH_MAX + 300);
    for (const char* name : {"one", "two"}) {
        const int file = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        // Each file holds its own name. Both are three bytes long, so the difference can be found
        // only by reading.
        ASSERT_EQ(::write(file, name, 3), 3);
        ::close(file);
    }
    ::close(dirFd);
    const std::string deep = tree.root() + "/" + relative + "/";
    EXPECT_EQ(compare(deep + "one", deep + "two").outcome.verdict, ContentVerdict::Different);
    EXPECT_EQ(compare(deep + "one", deep + "one").outcome.verdict, ContentVerdict::Equal);

    // Listed files are found again without following links, at any depth.
    FileContentComparer comparer;
    // The length of the tree's root, which is the leading part of both paths. It is passed with
    // each listed path.
    const std::size_t root = tree.root().size();
    const std::string one = deep + "one", two = deep + "two";
    EXPECT_EQ(comparer.compareListed({one, root, false}, {two, root, false}).verdict,
              ContentVerdict::Different);
    // The first directory below the root, which is about to be replaced by a link.
    const std::size_t firstSlash = relative.find('/');
    const std::string top = relative.substr(0, firstSlash);
    // The whole deep tree moves, and a link takes its old name. The old paths still lead to the
    // same files, but now through a link.
    ASSERT_EQ(::rename((tree / top).c_str(), (tree / "moved").c_str()), 0);
    tree.symlink(tree / "moved", top);
    // With npos in place of the root's length on the left, the pair is still compared.
    EXPECT_EQ(comparer.compareListed({one, std::string::npos, false}, {two, root, false}).verdict,
              ContentVerdict::Different);
    // With the root's length on both sides the same paths are refused. The left side is reported,
    // with the comparer's own text in place of a system message.
    const ContentOutcome refused = comparer.compareListed({one, root, false}, {two, root, false});
    EXPECT_EQ(refused.verdict, ContentVerdict::Unreadable);
    EXPECT_EQ(refused.failedSide, 0);
    EXPECT_EQ(refused.error, replacedByLinkText);
}

} // namespace
} // namespace duoscope::host
