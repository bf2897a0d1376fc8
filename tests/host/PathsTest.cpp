// Path services: resolving against the current directory, joining, base names.
#include "host/Paths.h"

#include "support/TempTree.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

// Runs the body with the current directory set to `dir`, restoring it afterwards.
class CurrentDirectory {
public:
    // Keeps the previous directory as an open descriptor, not as a path, so the way back does not
    // depend on that directory's name.
    explicit CurrentDirectory(const std::string& dir)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(m_previous, 0);
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    // Locals are destroyed in reverse order, so a test that declares this after its TempTree
    // leaves the tree's directory before the tree object is destroyed.
    ~CurrentDirectory() {
        EXPECT_EQ(::fchdir(m_previous), 0);
        ::close(m_previous);
    }

private:
    // Owned: opened in the constructor and closed in the destructor, after fchdir has used it.
    int m_previous;
};

TEST(HostPaths, ResolveGivesAnAbsoluteNormalisedPath) {
    testing::TempTree tree;
    const std::string base = tree.directory("base");
    tree.directory("base/b");
    tree.directory("base/b/c");
    const CurrentDirectory current(base);
    const std::string& root = tree.root();
    struct Case {
        std::string input;
        std::string expected;
    };
    // Parts before a ".." have to exist, which is why "b" and "b/c" are created above: base +
    // "/b/c/../../.." climbs from "c" to "b", to base and then to root. Parts after the last ".."
    // need not exist, so "other" and "x" are never made. Only "." and ".." are special; "..." and
    // ".b" are plain names.
    const Case cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/../a", "/a"},
        {base + "/./b/../c/", base + "/c"},
        {"//a//b//", "/a/b"},
        {base + "/b/c/../../..", root},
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
        // Fatal, since the next line dereferences the path.
        ASSERT_TRUE(result.path) << c.input << ": " << result.error;
        EXPECT_EQ(*result.path, c.expected) << c.input;
    }
}

TEST(HostPaths, ResolveReportsAMissingCurrentDirectory) {
    testing::TempTree tree;
    const std::string gone = tree.directory("gone");
    const CurrentDirectory current(gone);
    // Removing the directory the process stands in leaves it without a path, so asking for the
    // current directory fails with ENOENT, the error 2 in the message below.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const PathResult relative = resolvePath("x");
    EXPECT_FALSE(relative.path);
    EXPECT_EQ(relative.error,
              "Cannot read the current directory: No such file or directory (os error 2)");
    // An absolute path does not need the current directory.
    char* parent = ::realpath((tree.root() + "/..").c_str(), nullptr);
    // The expected parent comes from realpath because the ".." is resolved through the file
    // system: if the temporary directory is reached through a link, cutting the text would give
    // another answer.
    ASSERT_NE(parent, nullptr);
    const std::string expected = std::string(parent) + "/b";
    std::free(parent);
    EXPECT_EQ(resolvePath(tree.root() + "/../b").path, expected);
}

TEST(HostPaths, ResolveFollowsALinkBeforeDotDotAsTheSystemDoes) {
    testing::TempTree tree;
    tree.directory("lx");
    tree.directory("lx/R");
    tree.directory("elsewhere");
    tree.directory("elsewhere/target");
    tree.directory("elsewhere/R");
    // Both "lx/R" and "elsewhere/R" exist, so a resolver that only cut the text would also give an
    // existing directory, and just the comparison tells the two apart.
    tree.symlink(tree / "elsewhere/target", "lx/link");
    // The link's target's sibling, as ls and diff take it; not lx/R by text.
    EXPECT_EQ(resolvePath(tree / "lx/link/../R").path, tree / "elsewhere/R");
    EXPECT_EQ(resolvePath(tree / "lx/link/../R/./x/").path, tree / "elsewhere/R/x");
    // What follows the last ".." is kept as written, links and all.
    EXPECT_EQ(resolvePath(tree / "lx/../lx/link").path, tree / "lx/link");
    // A missing part before ".." does not resolve, as for the system.
    const PathResult missing = resolvePath(tree / "lx/none/../R");
    // "lx/R" exists here too, so dropping "none/.." as text would have succeeded.
    EXPECT_FALSE(missing.path);
    EXPECT_EQ(missing.error,
              "Cannot resolve \"..\" in the path: No such file or directory (os error 2)");
}

TEST(HostPaths, ResolveRefusesANulByte) {
    // The lengths are given because a string_view made from the literal alone would stop at the
    // first NUL. The second path also has ".." after its NUL: it has to be refused, not cut to
    // "/tmp/L" on its way through a C string.
    for (const std::string_view path :
         {std::string_view("/a\0b", 4), std::string_view("/tmp/L\0/../..", 13),
          std::string_view("\0", 1)}) {
        const PathResult result = resolvePath(path);
        EXPECT_FALSE(result.path);
        EXPECT_EQ(result.error, "The path holds a NUL byte");
    }
}

TEST(HostPaths, JoinAndBaseName) {
    EXPECT_EQ(pathSeparator, '/');
    // One separator is put between the parts, unless the first is empty or already ends in one. An
    // absolute second part replaces the first, and an empty second part leaves a trailing
    // separator.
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
    // Trailing separators are skipped, and a path whose last part is missing, "." or ".." has no
    // base name.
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

    // Keys and full paths alike: the top of a key has the root's empty key as its parent.
    const std::pair<std::string_view, std::string_view> parents[] = {
        {"a/b/c", "a/b"}, {"a", ""}, {"", ""}, {"/a/b", "/a"}, {"/a", "/"}, {"/", "/"},
    };
    for (const auto& [path, parent] : parents)
        EXPECT_EQ(parentPath(path), parent) << path;

    // Unlike baseName, this takes just what follows the last separator, so "a/" gives an empty
    // name and not "a".
    const std::pair<std::string_view, std::string_view> lastNames[] = {
        {"a/b/c", "c"}, {"a", "a"}, {"", ""}, {"/a", "a"}, {"a/", ""},
    };
    for (const auto& [path, last] : lastNames)
        EXPECT_EQ(lastName(path), last) << path;
}

} // namespace
} // namespace duoscope::host
