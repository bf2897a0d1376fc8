// Directory listings of real trees: the exact JSON text, links, odd names, times and failures.
#include "host/DirectoryListing.h"

#include "host/JsonText.h"
#include "support/TempTree.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

using testing::failedListing;
using testing::setModifiedTime;
using testing::TempTree;

// Builds real directory trees and compares the text readDirectory returns with the exact JSON
// expected. entryJson writes one object from a name already escaped for JSON, and expectedListing
// joins such objects in the order testing::systemOrder reports for the directory. Modified times
// are set explicitly, so the expected text does not depend on when a test runs. Failures come back
// through the same return value, as the text failedListing builds around the system's message.
std::string entryJson(std::string_view jsonName, bool isDirectory, std::uint64_t size,
                      std::uint64_t time) {
    return R"({"name":")" + std::string(jsonName) + R"(","is_directory":)" +
           (isDirectory ? "true" : "false") + R"(,"size":)" + std::to_string(size) +
           R"(,"time_modified":)" + std::to_string(time) + "}";
}

// The listing `dir` must give: the expected objects, keyed by raw name, in the system's order.
std::string expectedListing(const std::string& dir,
                            const std::map<std::string, std::string>& objectByName) {
    std::string text = "[";
    for (const std::string& name : testing::systemOrder(dir)) {
        const auto found = objectByName.find(name);
        // A name without an expected object adds nothing here, so if readDirectory did list it,
        // the two texts would differ and the test would fail.
        if (found == objectByName.end())
            continue; // left out of the listing
        // The text is just "[" until the first object is added, so a comma goes only between
        // objects.
        if (text.size() > 1)
            text += ',';
        text += found->second;
    }
    return text + "]";
}

// The size of a directory depends on the file system, so it is asked for instead of being written
// into the tests. stat follows links, so a link to a directory would give the target's size.
std::uint64_t directorySize(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<std::uint64_t>(status.st_size);
}

TEST(HostListing, EmptyDirectoryIsAnEmptyArray) {
    TempTree tree;
    EXPECT_EQ(readDirectory(tree.root()), "[]");
}

// The expected text is spelled out without entryJson, so the format is pinned independently of
// that helper.
TEST(HostListing, OneFileIsExactCompactJson) {
    TempTree tree;
    setModifiedTime(tree.file("a.txt", 12), 1700000000);
    EXPECT_EQ(readDirectory(tree.root()),
              R"([{"name":"a.txt","is_directory":false,"size":12,"time_modified":1700000000}])");
}

TEST(HostListing, EntriesComeInTheSystemsOrderWithTheirStatus) {
    TempTree tree;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // 97 is prime and does not divide 7919, so the 40 names are distinct, and they are not
        // created in numeric order: i = 0, 1, 2 give file-0, file-62, file-27.
        const std::string name = "file-" + std::to_string(i * 7919 % 97);
        setModifiedTime(tree.file(name, static_cast<std::uint64_t>(i) * 1000), 1600000000 + i);
        expected[name] = entryJson(name, false, static_cast<std::uint64_t>(i) * 1000,
                                   1600000000 + static_cast<std::uint64_t>(i));
    }
    // Beyond 32 bits: sizes and times are unsigned 64-bit numbers.
    setModifiedTime(tree.file("huge", 5'000'000'000ULL), 4'102'444'800);
    // The size is above 2^32 = 4,294,967,296. The time lies below that but above 2,147,483,647,
    // the largest signed 32-bit value.
    expected["huge"] = entryJson("huge", false, 5'000'000'000ULL, 4'102'444'800);
    const std::string sub = tree.directory("sub");
    tree.file("sub/inner", 1);
    // The time is set after sub/inner is created, because adding an entry updates the directory's
    // own modified time.
    setModifiedTime(sub, 1234567890);
    expected["sub"] = entryJson("sub", true, directorySize(sub), 1234567890);
    // Hidden entries are listed like any other.
    setModifiedTime(tree.file(".hidden", 3), 5);
    expected[".hidden"] = entryJson(".hidden", false, 3, 5);

    EXPECT_EQ(readDirectory(tree.root()), expectedListing(tree.root(), expected));
}

// A followed link keeps its own name but takes kind, size and time from what it leads to. The
// dangling link, the two links of the loop and the link to itself lead to nothing that has a
// status, so none of them is expected in the listing.
TEST(HostListing, LinksAreFollowedAndBrokenOnesLeftOut) {
    TempTree tree;
    const std::string target = tree.directory("target");
    setModifiedTime(tree.file("target/file", 77), 1500000000);
    setModifiedTime(target, 1400000000);
    const std::string dir = tree.directory("dir");
    // Link texts are resolved from the directory that holds the link, hence the leading "..".
    ASSERT_EQ(::symlink("../target", (dir + "/to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("../target/file", (dir + "/to-file").c_str()), 0);
    // A link to a link: both steps must be followed to reach the 77-byte file.
    ASSERT_EQ(::symlink("to-file", (dir + "/to-link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", (dir + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir + "/loop-b").c_str()), 0);
    ASSERT_EQ(::symlink("self", (dir + "/self").c_str()), 0);

    EXPECT_EQ(readDirectory(dir),
              expectedListing(
                  dir, {{"to-dir", entryJson("to-dir", true, directorySize(target), 1400000000)},
                        {"to-file", entryJson("to-file", false, 77, 1500000000)},
                        {"to-link", entryJson("to-link", false, 77, 1500000000)}}));
    // Listing through a link lists the target.
    EXPECT_EQ(readDirectory(dir + "/to-dir"), readDirectory(target));
}

// The listing needs only the status of an entry. A FIFO and a socket are therefore reported as
// non-directories of size 0 with their modified time, and a link to the FIFO reports the same
// values.
TEST(HostListing, SpecialFilesAreListedFromTheirStatusWithoutBeingOpened) {
    TempTree tree;
    const std::string dir = tree.directory("dir");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    setModifiedTime(fifo, 1111111111);
    ASSERT_EQ(::symlink("fifo", (dir + "/to-fifo").c_str()), 0);

    // A socket, if this file system lets us bind one (its path must fit sockaddr_un).
    std::map<std::string, std::string> expected = {
        {"fifo", entryJson("fifo", false, 0, 1111111111)},
        {"to-fifo", entryJson("to-fifo", false, 0, 1111111111)}};
    const std::string socketPath = dir + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The strict comparison leaves room for a final NUL, which is already there because the
    // address starts zeroed.
    if (sock >= 0 && socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            setModifiedTime(socketPath, 42);
            // The socket is expected only once bind has created it, so where binding is not
            // possible the test still checks the FIFO and its link.
            expected["socket"] = entryJson("socket", false, 0, 42);
        }
    }
    // Closing the descriptor does not remove the socket's name from the directory, so the entry is
    // still there to be listed.
    if (sock >= 0)
        ::close(sock);

    // A reader opening the FIFO would block here forever; the listing must not.
    EXPECT_EQ(readDirectory(dir), expectedListing(dir, expected));
    // Asking for the FIFO itself as a directory must fail at once as well, directly and through
    // the link.
    EXPECT_EQ(readDirectory(fifo), failedListing("Not a directory (os error 20)"));
    EXPECT_EQ(readDirectory(dir + "/to-fifo"), failedListing("Not a directory (os error 20)"));
}

// Fractions are dropped, not rounded, and times before 1970 become 0.
TEST(HostListing, TimesAreWholeSecondsAndNeverBeforeTheEpoch) {
    struct Case {
        const char* name;
        std::int64_t seconds;
        long nanoseconds;
        std::uint64_t expected;
    };
    // A time is seconds plus nanoseconds, even below zero: -1 s and 999,999,999 ns is one
    // nanosecond before the epoch and gives 0. In the same way 1 s and 999,999,900 ns stays 1.
    const Case cases[] = {
        {"epoch", 0, 0, 0},
        {"almost-two", 1, 999'999'900, 1},
        {"fraction", 1700000000, 500'000'000, 1700000000},
        {"before-1970", -86400, 0, 0},
        {"just-before-1970", -1, 999'999'999, 0},
        {"long-before-1970", -5'000'000'000LL, 0, 0},
    };
    TempTree tree;
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        setModifiedTime(tree.file(c.name, 1), c.seconds, c.nanoseconds);
        expected[c.name] = entryJson(c.name, false, 1, c.expected);
    }
    EXPECT_EQ(readDirectory(tree.root()), expectedListing(tree.root(), expected));
}

// Each file is created under its raw bytes, and the same bytes are the key expectedListing looks
// up, while the JSON carries the escaped and repaired form.
TEST(HostListing, NamesAreEscapedAndRepairedToUtf8) {
    struct Case {
        std::string rawName;
        std::string jsonName;
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"quote\"d", R"(quote\"d)"},
        {"back\\slash", R"(back\\slash)"},
        {"tab\tnew\nline", R"(tab\tnew\nline)"},
        {"bs\bff\fcr\r", R"(bs\bff\fcr\r)"},
        {"ctl\x01\x1f", R"(ctl\u0001\u001f)"},
        {"esc\x1b", R"(esc\u001b)"},
        {"del\x7f", "del\x7f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bad\xC0\xAF", "bad" + fffd + fffd},
        {"bad\xE0\x80\xAF", "bad" + fffd + fffd + fffd},
        {"bad\xED\xA0\x80", "bad" + fffd + fffd + fffd},
        {"bad\xF4\x90\x80\x80", "bad" + fffd + fffd + fffd + fffd},
        {"bad\xE6\x97", "bad" + fffd},
        {"bad\xE6\x97x", "bad" + fffd + "x"},
        {"bad\xFF\xFE", "bad" + fffd + fffd},
        {"bad\x80", "bad" + fffd},
    };
    TempTree tree;
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        setModifiedTime(tree.file(c.rawName, 2), 3);
        expected[c.rawName] = entryJson(c.jsonName, false, 2, 3);
    }
    EXPECT_EQ(readDirectory(tree.root()), expectedListing(tree.root(), expected));
}

// Tests the repair alone, without files. The longest run of bytes that could begin a valid
// character becomes one replacement, and a byte that cannot continue it is looked at afresh. 80
// may not follow E0, so E0 80 AF gives three replacements, while E1 80 is a valid start and gives
// one.
TEST(HostListing, Utf8RepairFollowsTheMaximalSubpartRule) {
    struct Case {
        std::string_view bytes;
        std::size_t replacements;
        std::string_view kept;
    };
    // The "A" is written as \x41 because a hex escape takes in every hex digit that follows, so
    // "\x80A" would be read as a single escape.
    const Case cases[] = {
        {"\xC0\xAF", 2, ""},      {"\xE0\x80\xAF", 3, ""},
        {"\xED\xA0\x80", 3, ""},  {"\xF4\x90\x80\x80", 4, ""},
        {"\xE6\x97", 1, ""},      {"\xF0\x9F\x98", 1, ""},
        {"\xF5", 1, ""},          {"\xC2", 1, ""},
        {"\xE1\x80\x41", 1, "A"}, {"\xF1\x80\x80\xC3\xA9", 1, "\xC3\xA9"},
        {"ok", 0, "ok"},
    };
    for (const Case& c : cases) {
        // In each case the broken bytes come before the valid ones, so the expected text is the
        // replacements followed by what is kept.
        std::string expected;
        for (std::size_t i = 0; i < c.replacements; ++i)
            expected += "\xEF\xBF\xBD";
        expected += c.kept;
        EXPECT_EQ(toValidUtf8(c.bytes), expected) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(HostListing, FailuresAreJsonStringsWithTheSystemsMessage) {
    TempTree tree;
    const std::string file = tree.file("file", 1);
    EXPECT_EQ(readDirectory(tree.path("missing")),
              failedListing("No such file or directory (os error 2)"));
    // An empty path is an error and does not stand for the current directory.
    EXPECT_EQ(readDirectory(""), failedListing("No such file or directory (os error 2)"));
    EXPECT_EQ(readDirectory(file), failedListing("Not a directory (os error 20)"));
    EXPECT_EQ(readDirectory(file + "/below"), failedListing("Not a directory (os error 20)"));
    // The length 2 is needed to keep the NUL in the string. A path with a NUL inside must be
    // refused: cut at the NUL, it would name the root and list it.
    EXPECT_EQ(readDirectory(std::string(tree.root()) + std::string("\0x", 2)),
              failedListing("Invalid argument (os error 22)"));
}

TEST(HostListing, UnreadableDirectoryIsAFailure) {
    TempTree tree;
    const std::string locked = tree.directory("locked");
    tree.file("locked/secret", 1);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string denied = failedListing("Permission denied (os error 13)");
    // Permission bits do not stop root, so as root the listing is made by a child without
    // privileges. Other users can check it directly.
    if (::geteuid() != 0) {
        EXPECT_EQ(readDirectory(locked), denied);
        return;
    }
    const std::optional<std::string> output =
        testing::runUnprivileged([&] { return readDirectory(locked); });
    // No value means that the child could not be run, which says nothing about the listing, so the
    // test is skipped and does not fail.
    if (!output)
        GTEST_SKIP() << "cannot run a child as an unprivileged user here";
    EXPECT_EQ(*output, denied);
}

// Linux refuses a path of PATH_MAX bytes or more in a single call, so such a directory has to be
// reached in steps.
TEST(HostListing, PathsLongerThanPathMaxAreListed) {
    TempTree tree;
    const auto [relative, dirFd] = tree.deepDirectory(PATH_MAX + 300);
    // The file is created relative to the open directory, since its full path would be too long
    // for open.
    const int file = ::openat(dirFd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, 9), 0);
    // The first time is the access time, the second the modified time. They are set after
    // ftruncate, which would otherwise replace the modified time with the current one.
    const struct timespec times[2] = {{1300000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::futimens(file, times), 0);
    ::close(file);
    ::close(dirFd);

    const std::string expected =
        R"([{"name":"deep.txt","is_directory":false,"size":9,"time_modified":1300000000}])";
    const std::string absolute = tree.root() + "/" + relative;
    // Makes sure that the path really is over the limit, or the checks below would prove nothing
    // about long paths.
    ASSERT_GE(absolute.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(readDirectory(absolute), expected);
    EXPECT_EQ(readDirectory(absolute + "/"), expected);
    // Doubled slashes and "." parts must not change which directory is found.
    EXPECT_EQ(readDirectory("/" + tree.root() + "//./" + relative + "/."), expected);
    EXPECT_EQ(readDirectory(absolute + "/deep.txt"),
              failedListing("Not a directory (os error 20)"));
    EXPECT_EQ(readDirectory(absolute + "/missing"),
              failedListing("No such file or directory (os error 2)"));
    // Here one single name is too long, which no walk in steps can get round, so the system's
    // error must come through.
    EXPECT_EQ(readDirectory(tree.root() + "/" + std::string(PATH_MAX, 'x')),
              failedListing("File name too long (os error 36)"));

    // A relative long path is taken against the current directory.
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(previous, 0);
    ASSERT_EQ(::chdir(tree.root().c_str()), 0);
    const std::string relativeListing = readDirectory(relative);
    // The current directory belongs to the whole process, so it is put back through the saved
    // descriptor before the result is checked.
    ASSERT_EQ(::fchdir(previous), 0);
    ::close(previous);
    EXPECT_EQ(relativeListing, expected);
}

} // namespace
} // namespace duoscope::host
