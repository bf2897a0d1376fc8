// Loading real directories through the host's listing: an end-to-end fixture, links to
// directories listed once, a chain deeper than PATH_MAX, names that are not valid UTF-8 and
// directories that cannot be read.
#include "TreeTestSupport.h"
#include "host/ListingSource.h"
#include "support/TempTree.h"
#include "trees/DirectoryTree.h"

#include <climits>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::trees::testing {
namespace {

using duoscope::testing::TempTree;
using ::testing::ElementsAre;

struct Loaded {
    LoadResult result;
    std::vector<std::string> log;
};

Loaded loadReal(const std::string& path) {
    host::HostListingSource channel;
    Loaded loaded;
    // The empty braces leave out the callback for listed paths. Logged lines are kept in order, so
    // that a test can check which directories were skipped, and why.
    loaded.result = DirectoryTree::load(
        channel, path, {}, [&](const std::string& line) { loaded.log.push_back(line); });
    return loaded;
}

TEST(RealTree, LoadsAFixtureEndToEnd) {
    TempTree temp;
    temp.directory("root");
    temp.file("root/b.txt", 1234, 1'700'000'001);
    temp.file("root/A.txt", 0, 1'700'000'002);
    temp.directory("root/sub");
    temp.file("root/sub/a.txt", 5, 1'700'000'003);
    temp.directory("root/sub/empty", 1'600'000'005);
    temp.symlink("b.txt", "root/link-to-file");
    temp.symlink("missing", "root/dangling");
    // Making entries in sub changes its modification time, so the time is set only once its
    // contents are in place.
    temp.touch("root/sub", 1'600'000'004);

    // The path takes a detour through . and .., which must be gone from both the root path and the
    // name.
    const Loaded loaded = loadReal(temp / "root/./sub/..");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_EQ(tree.rootPath(), temp / "root");
    EXPECT_EQ(tree.name(), "root");
    EXPECT_THAT(keysOf(tree), ElementsAre("", "A.txt", "b.txt", "dangling", "link-to-file", "sub",
                                          "sub/a.txt", "sub/empty"));
    EXPECT_EQ(tree.entryMap().find("b.txt")->asFile()->size(), 1234u);
    EXPECT_EQ(tree.entryMap().find("b.txt")->modifiedTime(), 1'700'000'001);
    // A link to a file is followed and shows its target's size. The dangling one stays in the tree
    // as an unfollowed link that keeps its target's text, and it is not logged as a problem.
    EXPECT_EQ(tree.entryMap().find("link-to-file")->asFile()->size(), 1234u);
    EXPECT_FALSE(tree.entryMap().find("link-to-file")->asFile()->isUnfollowedLink());
    EXPECT_TRUE(tree.entryMap().find("dangling")->asFile()->isUnfollowedLink());
    EXPECT_EQ(tree.linkTargetOf(*tree.entryMap().find("dangling")->asFile()), "missing");
    EXPECT_EQ(tree.entryMap().find("sub")->modifiedTime(), 1'600'000'004);
    EXPECT_EQ(tree.entryMap().find("sub/empty")->modifiedTime(), 1'600'000'005);
    EXPECT_TRUE(loaded.log.empty());

    // A root that cannot be read gives no tree, only the error. An unreadable directory further
    // down is skipped and logged instead.
    const Loaded missing = loadReal(temp / "nothing-here");
    EXPECT_FALSE(missing.result.tree);
    EXPECT_EQ(missing.result.error,
              "Failed to read directory: No such file or directory (os error 2)");
}

TEST(RealTree, RelativePathLoadsFromTheCurrentDirectory) {
    TempTree temp;
    temp.file("here.txt", 1, 1);
    char previous[PATH_MAX];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(temp.root().c_str()), 0);
    const Loaded loaded = loadReal(".");
    // The working directory belongs to the whole process, so it is put back before the result is
    // asserted: a failed ASSERT returns at once and would leave later tests in the temporary
    // directory.
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_EQ(loaded.result.tree->rootPath(), temp.root());
    EXPECT_TRUE(loaded.result.tree->entryMap().contains("here.txt"));
}

TEST(RealTree, EachDirectoryIsListedOnceTheOneWithoutALinkFirst) {
    TempTree temp;
    temp.directory("root");
    temp.directory("root/a");
    temp.file("root/a/f", 1, 1);
    temp.symlink(".", "root/a/again");
    temp.symlink(".", "root/a/once-more");
    temp.symlink("..", "root/a/up");
    temp.symlink("a", "root/Elsewhere"); // sorts first, but is reached through a link

    const Loaded loaded = loadReal(temp / "root");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    // Elsewhere leads to the same directory as a, but a is the one that gets the children because
    // it is reached without a link. Repeats keep their own entries and have nothing below them.
    EXPECT_THAT(keysOf(tree),
                ElementsAre("", "a", "a/f", "a/again", "a/once-more", "a/up", "Elsewhere"));
    EXPECT_TRUE(tree.entryMap().find("a/again")->asDirectory()->isRepeat());
    // The three links inside a are reported before Elsewhere beside it, and the root is written as
    // a dot.
    EXPECT_THAT(loaded.log,
                ElementsAre("Skipping directory again because it is already listed at a",
                            "Skipping directory once-more because it is already listed at a",
                            "Skipping directory up because it is already listed at .",
                            "Skipping directory Elsewhere because it is already listed at a"));
    EXPECT_EQ(tree.skippedDirectories().size(), 4u);
}

TEST(RealTree, SameTreesMadeInEitherOrderLoadAlike) {
    // a/ and b -> a, made in both orders, so that the system may list them in either order.
    std::vector<std::vector<std::string>> keys;
    // Whichever of the two was made first, a must be the one listed and b the repeat.
    for (const bool linkFirst : {true, false}) {
        TempTree temp;
        temp.directory("root");
        if (linkFirst) {
            temp.symlink("a", "root/b");
        }
        temp.directory("root/a");
        temp.file("root/a/x", 1, 1);
        if (!linkFirst) {
            temp.symlink("a", "root/b");
        }
        const Loaded loaded = loadReal(temp / "root");
        ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
        keys.push_back(keysOf(*loaded.result.tree));
        EXPECT_TRUE(loaded.result.tree->entryMap().find("b")->asDirectory()->isRepeat());
    }
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_THAT(keys[0], ElementsAre("", "a", "a/x", "b"));
}

TEST(RealTree, LinkGraphsLoadEachDirectoryOnce) {
    // 41 directories, each holding two links to the next: 2^40 paths, 41 directories.
    TempTree temp;
    temp.directory("root");
    // From the second round on, the directory made before gets links x and y to the new one. Their
    // targets start with .. because a link is resolved from the directory that holds it. d40 gets
    // no links, which ends the chain.
    for (int i = 0; i <= 40; ++i) {
        temp.directory("root/d" + std::to_string(i));
        if (i > 0) {
            temp.symlink("../d" + std::to_string(i), "root/d" + std::to_string(i - 1) + "/x");
            temp.symlink("../d" + std::to_string(i), "root/d" + std::to_string(i - 1) + "/y");
        }
    }
    // Starts at d0 and not at root, so the other 40 directories can be reached only through links.
    const Loaded loaded = loadReal(temp / "root/d0");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    // d1 is listed once through x; x/y, y and so on repeat what is listed already.
    EXPECT_EQ(loaded.result.tree->directoryCount(), 2u * 40);
    // d0 to d39 each show x and y, which makes the 80 directories above. One of each pair is
    // listed and the other is a repeat, which makes 40 skipped.
    EXPECT_EQ(loaded.result.tree->skippedDirectories().size(), 40u);
}

TEST(RealTree, ChainDeeperThanPathMax) {
    TempTree temp;
    // 400 levels of 15-letter names reach well beyond PATH_MAX; each listing opens its directory
    // below a held ancestor.
    constexpr int depth = 400;
    // The full path soon grows too long for mkdir and open, so each level is made by a single name
    // relative to the descriptor of its parent.
    int fd = ::open(temp.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(fd, "ddddddddddddddd", 0755), 0);
        const int next = ::openat(fd, "ddddddddddddddd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The parent is closed before fd moves on to the child, so the loop never holds more than
        // two descriptors, however deep it goes.
        ASSERT_GE(fd = next, 0);
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    const Loaded loaded = loadReal(temp.root());
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    // The message after << is evaluated only if the check fails, and then the log has a first line
    // to show.
    EXPECT_TRUE(loaded.log.empty()) << loaded.log.front();
    std::string key;
    for (int level = 0; level < depth; ++level) {
        key += "ddddddddddddddd/";
    }
    key += "bottom";
    // 400 levels of 16 bytes, slash included, and the 6 bytes of bottom make 6,406, against a
    // PATH_MAX of 4,096 on Linux.
    EXPECT_GT(key.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_TRUE(loaded.result.tree->entryMap().contains(key));
    // The 400 directories, the file bottom and the root's own entry.
    EXPECT_EQ(loaded.result.tree->entryMap().size(), depth + 2u);
}

TEST(RealTree, NamesThatAreNotUtf8) {
    TempTree temp;
    temp.directory("root");
    // Neither \xff nor \xfe can occur in UTF-8. A reader that replaced both with U+FFFD would give
    // these two files the same key.
    temp.file("root/a\xff", 1, 1);
    temp.file("root/a\xfe", 2, 1);
    temp.directory("root/d\xff");
    temp.file("root/d\xff/inside", 1, 1);

    const Loaded loaded = loadReal(temp / "root");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    // Names are bytes: two entries, two keys, and the directory is read like any other.
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a\xfe", "a\xff", "d\xff", "d\xff/inside"));
    EXPECT_EQ(tree.entryMap().find("a\xfe")->asFile()->size(), 2u);
    EXPECT_TRUE(loaded.log.empty());
}

TEST(RealTree, UnreadableDirectoriesStayUnread) {
    TempTree temp;
    temp.directory("root");
    temp.directory("root/closed");
    temp.file("root/closed/secret", 1, 1);
    temp.file("root/open", 1, 1);
    temp.directory("root/seen");
    temp.file("root/seen/name", 1, 1);
    ASSERT_EQ(::chmod((temp / "root/closed").c_str(), 0), 0);
    // Read but not searched: its names can be read, their status cannot.
    ASSERT_EQ(::chmod((temp / "root/seen").c_str(), 0444), 0);

    // Root reads everything: walk as an unprivileged user in a child process.
    const std::optional<std::string> report = duoscope::testing::runUnprivileged([&] {
        // The walk happens in a child process, so what it finds comes back only as this one
        // string: the error, the keys in brackets, then the log. The expectations wait for the
        // parent, where a failure is reported.
        const Loaded loaded = loadReal(temp / "root");
        std::string text = loaded.result.error;
        if (loaded.result.tree) {
            for (const std::string& key : keysOf(*loaded.result.tree)) {
                text += "[" + key + "]";
            }
            for (const std::string& line : loaded.log) {
                text += "\n" + line;
            }
        }
        return text;
    });
    ASSERT_TRUE(report) << "the child could not walk as an unprivileged user";
    // The empty brackets are the root. closed and seen keep their entries, but secret and name are
    // absent. open comes first because files stand before directories in this order.
    EXPECT_EQ(*report, "[][open][closed][seen]\nSkipping directory closed because Error: Failed "
                       "to read directory: Permission denied (os error 13)\nSkipping directory "
                       "seen because Error: Failed to read directory: Permission denied (os error "
                       "13)");
}

} // namespace
} // namespace duoscope::trees::testing
