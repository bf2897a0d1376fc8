// Path services: resolving against the current directory, joining, base names.
#include "host/Paths.h"

#include "support/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

// Runs the body with the current directory set to `dir`, restoring it afterwards.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& dir)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(m_previous, 0);
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~CurrentDirectory() {
        EXPECT_EQ(::fchdir(m_previous), 0);
        ::close(m_previous);
    }

private:
    int m_previous;
};

TEST(HostPaths, ResolveGivesAnAbsoluteNormalisedPath) {
    testing::TempTree tree;
    const std::string base = tree.directory("base");
    const CurrentDirectory current(base);
    const std::string& root = tree.root();
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/a/./b/../c/", "/a/c"},
        {"//a//b//", "/a/b"},
        {"/a/b/c/../../..", "/"},
        {"/a/.../b", "/a/.../b"},
        {"/a/.b/", "/a/.b"},
        {"", base},
        {".", base},
        {"./", base},
        {"x", base + "/x"},
        {"x/y/", base + "/x/y"},
        {"..", root},
        {"../other/./z", root + "/other/z"},
        {"-dash", base + "/-dash"},
        {"with space/\xFF", base + "/with space/\xFF"},
    };
    for (const Case& c : cases) {
        const PathResult result = resolvePath(c.input);
        ASSERT_TRUE(result.path) << c.input << ": " << result.error;
        EXPECT_EQ(*result.path, c.expected) << c.input;
    }
}

TEST(HostPaths, ResolveReportsAMissingCurrentDirectory) {
    testing::TempTree tree;
    const std::string gone = tree.directory("gone");
    const CurrentDirectory current(gone);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const PathResult relative = resolvePath("x");
    EXPECT_FALSE(relative.path);
    EXPECT_EQ(relative.error,
              "Cannot read the current directory: No such file or directory (os error 2)");
    // An absolute path does not need the current directory.
    EXPECT_EQ(resolvePath("/a/../b").path, "/b");
}

TEST(HostPaths, JoinAndBaseName) {
    EXPECT_EQ(pathSeparator, '/');
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("a", "b c"), "a/b c");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(joinPath("/a", "/b"), "/b");
    EXPECT_EQ(joinPath("/a", ""), "/a/");

    struct Case {
        std::string_view path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/a/b", "b"},
        {"/a/b/", "b"},
        {"b", "b"},
        {"/b.tar.gz", "b.tar.gz"},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {"", std::nullopt},
        {"/a/..", std::nullopt},
        {"/a/.", std::nullopt},
        {"/.hidden", ".hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baseName(c.path), c.expected) << c.path;
}

} // namespace
} // namespace duoscope::host
