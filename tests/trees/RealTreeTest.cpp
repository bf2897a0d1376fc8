// Loading real directories through the real host channel: an end-to-end fixture, link cycles,
// a chain deeper than PATH_MAX, names that are not valid UTF-8 and an unreadable directory.
#include "TreeTestSupport.h"
#include "host/HostCommandChannel.h"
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
    host::HostCommandChannel channel;
    Loaded loaded;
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
    temp.touch("root/sub", 1'600'000'004);

    const Loaded loaded = loadReal(temp / "root/./sub/..");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_EQ(tree.rootPath(), temp / "root");
    EXPECT_EQ(tree.name(), "root");
    EXPECT_THAT(keysOf(tree),
                ElementsAre("", "A.txt", "b.txt", "link-to-file", "sub", "sub/a.txt", "sub/empty"));
    EXPECT_EQ(tree.entryMap().find("b.txt")->asFile()->size(), 1234u);
    EXPECT_EQ(tree.entryMap().find("b.txt")->modifiedTime(), 1'700'000'001u);
    EXPECT_EQ(tree.entryMap().find("link-to-file")->asFile()->size(), 1234u);
    EXPECT_EQ(tree.entryMap().find("sub")->modifiedTime(), 1'600'000'004u);
    EXPECT_EQ(tree.entryMap().find("sub/empty")->modifiedTime(), 1'600'000'005u);
    EXPECT_TRUE(loaded.log.empty());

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
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_EQ(loaded.result.tree->rootPath(), temp.root());
    EXPECT_TRUE(loaded.result.tree->entryMap().contains("here.txt"));
}

TEST(RealTree, LinksBackToAnAncestorAreNotFollowed) {
    TempTree temp;
    temp.directory("root");
    temp.directory("root/a");
    temp.file("root/a/f", 1, 1);
    temp.symlink(".", "root/a/again");
    temp.symlink(".", "root/a/once-more");
    temp.symlink("..", "root/a/up");
    temp.symlink("a", "root/elsewhere"); // the same directory, but not an ancestor: loaded

    const Loaded loaded = loadReal(temp / "root");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "a/f", "a/again", "a/once-more", "a/up",
                                          "elsewhere", "elsewhere/f", "elsewhere/again",
                                          "elsewhere/once-more", "elsewhere/up"));
    EXPECT_TRUE(tree.entryMap().find("a/again")->asDirectory()->directories().empty());
    EXPECT_EQ(loaded.log.size(), 6u);
    // The listing's order decides which of the two ways to the directory is walked first.
    for (const char* via : {"a", "elsewhere"}) {
        EXPECT_THAT(loaded.log, ::testing::Contains("Skipping directory again because it leads "
                                                    "back to its own ancestor " +
                                                    temp / "root/" + via +
                                                    " (a link cycle), so its contents are not "
                                                    "listed again"));
        EXPECT_THAT(loaded.log, ::testing::Contains("Skipping directory up because it leads back "
                                                    "to its own ancestor " +
                                                    temp / "root" +
                                                    " (a link cycle), so its contents are not "
                                                    "listed again"));
    }
    EXPECT_EQ(tree.skippedDirectories().size(), 6u);
}

TEST(RealTree, ChainDeeperThanPathMax) {
    TempTree temp;
    // 400 levels of 15-letter names reach well beyond PATH_MAX. (Each listing walks the whole
    // path, so the cost grows with the square of the depth; the loader's own depth is tested
    // with 3000 levels through the fake channel.)
    constexpr int depth = 400;
    int fd = ::open(temp.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(fd, "ddddddddddddddd", 0755), 0);
        const int next = ::openat(fd, "ddddddddddddddd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fd = next, 0);
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    const Loaded loaded = loadReal(temp.root());
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    EXPECT_TRUE(loaded.log.empty()) << loaded.log.front();
    std::string key;
    for (int level = 0; level < depth; ++level) {
        key += "ddddddddddddddd/";
    }
    key += "bottom";
    EXPECT_GT(key.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_TRUE(loaded.result.tree->entryMap().contains(key));
    EXPECT_EQ(loaded.result.tree->entryMap().size(), depth + 2u);
}

TEST(RealTree, NamesThatAreNotUtf8) {
    TempTree temp;
    temp.directory("root");
    temp.file("root/a\xff", 1, 1);
    temp.file("root/a\xfe", 2, 1);
    temp.directory("root/d\xff");
    temp.file("root/d\xff/inside", 1, 1);

    const Loaded loaded = loadReal(temp / "root");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    // Two rows, one key; the later one wins the lookup.
    EXPECT_EQ(tree.files().size(), 2u);
    EXPECT_EQ(tree.files()[0].name(), "a\uFFFD");
    EXPECT_EQ(tree.files()[1].name(), "a\uFFFD");
    EXPECT_EQ(tree.entryMap().find("a\uFFFD"), &tree.files()[1]);
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a\uFFFD"));
    // The directory cannot be entered by its replaced name: it is skipped with a log line.
    ASSERT_EQ(loaded.log.size(), 1u);
    EXPECT_THAT(loaded.log[0], ::testing::StartsWith("Skipping directory d\uFFFD because Error: "
                                                     "Failed to read directory: "));
}

TEST(RealTree, UnreadableDirectoryIsSkipped) {
    TempTree temp;
    temp.directory("root");
    temp.directory("root/closed");
    temp.file("root/closed/secret", 1, 1);
    temp.file("root/open", 1, 1);
    ASSERT_EQ(::chmod((temp / "root/closed").c_str(), 0), 0);

    // Root reads everything: walk as an unprivileged user in a child process.
    const std::optional<std::string> report = duoscope::testing::runUnprivileged([&] {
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
    EXPECT_EQ(*report, "[][open]\nSkipping directory closed because Error: Failed to read "
                       "directory: Permission denied (os error 13)");
}

} // namespace
} // namespace duoscope::trees::testing
