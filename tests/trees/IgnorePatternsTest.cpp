// Which names and paths a list of ignore patterns leaves out, and which patterns it refuses.
#include "trees/IgnorePatterns.h"

#include "TreeTestSupport.h"
#include "host/ListingSource.h"
#include "support/TempTree.h"
#include "trees/DirectoryTree.h"
#include "trees/GlobMatch.h"
#include "trees/IgnoreSets.h"

#include <clocale>
#include <fnmatch.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

namespace duoscope::trees::testing {
namespace {

using duoscope::testing::TempTree;

using ::testing::ElementsAre;

// Reports a refused list as a failed expectation but goes on with an empty IgnorePatterns, so a
// table test still runs through its remaining rows.
IgnorePatterns make(std::vector<std::string> patterns) {
    IgnorePatternsResult result = IgnorePatterns::create(std::move(patterns));
    EXPECT_TRUE(result.patterns) << result.error;
    return result.patterns.value_or(IgnorePatterns());
}

TEST(IgnorePatterns, MatchesNamesAtAnyDepthAndAnchoredPaths) {
    struct Case {
        std::vector<std::string> patterns;
        std::string directory;
        std::string name;
        bool isDirectory;
        bool ignored;
    };
    const Case cases[] = {
        {{}, "", "anything", false, false},
        {{".git"}, "", ".git", true, true},
        {{".git"}, "a/b/c", ".git", true, true},
        {{".git"}, "a", ".github", true, false},
        {{"*.o"}, "src/deep", "main.o", false, true},
        {{"*.o"}, "src", "main.oo", false, false},
        {{"?.txt"}, "", "a.txt", false, true},
        {{"?.txt"}, "", "ab.txt", false, false},
        {{"[ab]*"}, "x", "bee", false, true},
        {{"[!ab]*"}, "x", "bee", false, false},
        {{"build/"}, "", "build", true, true},
        {{"build/"}, "", "build", false, false},
        {{"build/"}, "sub", "build", true, true},
        {{"src/gen"}, "src", "gen", true, true},
        {{"src/gen"}, "lib/src", "gen", true, false},
        {{"/top"}, "", "top", false, true},
        {{"/top"}, "under", "top", false, false},
        {{"src/*.tmp"}, "src", "a.tmp", false, true},
        {{"src/*.tmp"}, "src/deeper", "a.tmp", false, false},
        {{"*/cache/"}, "a", "cache", true, true},
        {{"*/cache/"}, "a/b", "cache", true, false},
        {{"*"}, "a", "b", false, true},
        {{"lat\xe9*"}, "", "lat\xe9n", false, true},
        {{"lat?n"}, "", "lat\xe9n", false, true},
        {{"caf?"}, "", "caf\xc3\xa9", false, false},
        {{"caf??"}, "", "caf\xc3\xa9", false, true},
        {{"\\*"}, "", "*", false, true},
        {{"\\*"}, "", "x", false, false},
        {{"a", "b"}, "", "b", false, true},
        {{"[]a]"}, "", "]", false, true},
        {{"[!]]"}, "", "]", false, false},
        {{"[a-c]x"}, "", "bx", false, true},
        {{"[[:digit:]]"}, "", "7", false, true},
        {{"[[:digit:]]"}, "", "x", false, false},
        {{"[a"}, "", "[a", false, true},
        {{"a*b*c"}, "", "aXbYbZc", false, true},
        {{"a*b*c"}, "", "aXbYbZ", false, false},
        {{"*/*/x"}, "a/b", "x", false, true},
        {{"*/*/x"}, "a/b/c", "x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.patterns) + " on '" + c.directory + "' '" + c.name +
                     "'");
        EXPECT_EQ(make(c.patterns).ignores(c.directory, c.name, c.isDirectory), c.ignored);
    }
}

TEST(IgnorePatterns, MatchLikeFnmatchWithPathnames) {
    const char* const patterns[] = {
        "*",           "?",       "a*",      "*a",    "*a*",   "a?c",          "[abc]",
        "[!abc]",      "[^a]x",   "[a-]",    "[]-a]", "[z-a]", "[[:alpha:]]*", "[[:punct:]]",
        "[[:bogus:]]", "[[.a.]]", "[[=b=]]", "\\a",   "a\\",   "[\\]]",        "[a\\-c]",
        "*[",          "x[]",     "**a**",   "\\*x"};
    const char* const names[] = {"",   "a", "b",   "c",  "-",  "]",  "ab",  "abc", "ba",
                                 "xa", "[", "a\\", "\\", "*x", "zx", "x[]", "\xff"};
    for (const char* pattern : patterns) {
        for (const char* name : names) {
            // fnmatch returns 0 for a match, so comparing with 0 gives the bool that globMatch
            // returns. Each pattern meets each name, which covers the odd pairings too, such as an
            // unclosed bracket or a trailing backslash on the empty name.
            EXPECT_EQ(globMatch(pattern, name), ::fnmatch(pattern, name, FNM_PATHNAME) == 0)
                << "'" << pattern << "' on '" << name << "'";
        }
    }
}

// Runs `work` on a thread with a small stack, as a check that it does not recurse with its input.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    // 256 KiB shared by 2,000 levels leaves about 131 bytes for each, so a matcher that called
    // itself once per component or per star would overflow this stack.
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, and only a lambda without captures converts
    // to one, so the work travels through the void* argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The thread uses the caller's own function object, not a copy. That holds because the join
    // below waits for the thread before this function returns. The const is dropped only to pass
    // through void*, and run casts it back.
    ASSERT_EQ(
        ::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}

TEST(IgnorePatterns, ThousandsOfComponentsMatchAgainstADeepPathWithoutRecursion) {
    std::string deep;
    std::string pattern;
    // deep becomes 2,000 one-letter names with slashes between them, 3,999 bytes. pattern gets one
    // star component for each of them and then x, 4,001 bytes in all, which stays under the limit
    // of 4,096 checked at the end.
    for (int i = 0; i < 2000; ++i) {
        deep += deep.empty() ? "d" : "/d";
        pattern += "*/";
    }
    pattern += "x";
    // With no slash in it, this pattern is tried on names alone. It asks for 2,000 a's in order
    // and then a final b, and its many stars invite a matcher to backtrack.
    std::string stars;
    for (int i = 0; i < 2000; ++i) {
        stars += "*a";
    }
    const IgnorePatterns patterns = make({pattern, stars + "b"});
    // 2,000 components would take the C library's fnmatch some 4.6 MB of stack.
    std::vector<bool> found;
    onSmallStack([&] {
        // The pattern and deep/x both have 2,001 components, so they match one to one.
        found.push_back(patterns.ignores(deep, "x", false));
        // One directory more makes 2,002 components, and a star cannot span a slash to absorb it.
        found.push_back(patterns.ignores(deep + "/d", "x", false));
        // The last two names hold 255 a's where the second pattern needs 2,000, so both fail, with
        // or without the b at the end.
        found.push_back(patterns.ignores(deep, std::string(255, 'a'), false));
        found.push_back(patterns.ignores("", std::string(255, 'a') + "b", false));
    });
    EXPECT_EQ(found, std::vector<bool>({true, false, false, false}));

    // Beyond what any path can be, a pattern is refused with its reason.
    const IgnorePatternsResult tooLong = IgnorePatterns::create({std::string(4097, 'a')});
    EXPECT_FALSE(tooLong.patterns);
    EXPECT_THAT(tooLong.error, ::testing::EndsWith("is longer than 4096 bytes"));
}

TEST(IgnorePatterns, BytesMatchWhateverTheLocale) {
    // With a null locale, setlocale only reports the current one. The text it returns may be
    // overwritten by the next call, so it is copied into a string first.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    // In UTF-8, \xe9 opens a three-byte sequence that n cannot continue, so a matcher that decoded
    // characters under this locale could reject the name. Here ? takes the one byte. The bytes of
    // the next name, \xff and \xfe, never occur in UTF-8 at all.
    EXPECT_TRUE(make({"lat?n"}).ignores("", "lat\xe9n", false));
    EXPECT_TRUE(make({"*"}).ignores("", "\xff\xfe", false));
    // The locale belongs to the whole process, so it is put back for tests that run later, such as
    // the comparison with fnmatch, whose answers depend on it. The checks above are EXPECT and not
    // ASSERT, so a failure still reaches this line.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(IgnorePatterns, RefusesWhatItWouldMisread) {
    // Refused are a leading '!', a component that is just **, and patterns that hold no name,
    // being empty or slashes alone. The error quotes the pattern as it was given.
    for (const char* pattern : {"!keep", "a/**/b", "**", "/", "//", ""}) {
        SCOPED_TRACE(pattern);
        const IgnorePatternsResult result = IgnorePatterns::create({pattern});
        EXPECT_FALSE(result.patterns);
        EXPECT_THAT(result.error,
                    ::testing::StartsWith("The ignore pattern '" + std::string(pattern) + "' "));
    }
    // A '!' is refused only at the start: inside brackets it negates the set, and elsewhere it is
    // an ordinary character.
    EXPECT_TRUE(IgnorePatterns::create(std::vector<std::string>{"[!a]", "a!"}).patterns);
}

TEST(IgnorePatterns, SplitsLinesSkippingBlanksAndComments) {
    // Only a # in the first column makes a comment, so the line with a space before it is kept,
    // space included. The \r of a \r\n ending is dropped, a line of blanks is skipped like an
    // empty one, and the last line counts without a newline.
    EXPECT_THAT(IgnorePatterns::splitLines("# build output\nbuild/\n\n  \n*.o\r\nnode_modules\n"
                                           " #not a comment\nlast"),
                ElementsAre("build/", "*.o", "node_modules", " #not a comment", "last"));
    EXPECT_THAT(IgnorePatterns::splitLines(""), ElementsAre());
}

TEST(IgnorePatterns, LeaveEntriesOutOfALoadedTreeWithoutWalkingThem) {
    TempTree temp;
    temp.directory("root");
    for (const char* dir : {"root/.git", "root/.git/objects", "root/src", "root/src/.git",
                            "root/src/build", "root/build", "root/keep"}) {
        temp.directory(dir);
    }
    for (const char* file :
         {"root/.git/HEAD", "root/src/main.o", "root/src/main.c", "root/a.o", "root/src/build/out",
          "root/build/out", "root/keep/build", "root/keep/note.tmp", "root/top.tmp"}) {
        temp.file(file, 1, 100);
    }
    host::HostListingSource channel;
    std::vector<std::string> listed;
    // src/build fits both build/ and src/build but counts once. An ignored directory counts as one
    // entry whatever it holds, so .git/HEAD and build/out add nothing to the count.
    const IgnorePatterns ignore = make({".git", "*.o", "build/", "/top.tmp", "src/build"});
    const LoadResult result = DirectoryTree::load(
        channel, temp / "root",
        [&](const std::string& path) {
            // Records the directories that the load lists, so an ignored one that was walked would
            // show up here. Returning false lets the load go on.
            listed.push_back(path);
            return false;
        },
        {}, ignore);
    ASSERT_TRUE(result.tree) << result.error;
    // keep/build stays because it is a file and build/ names directories only.
    EXPECT_THAT(keysOf(*result.tree),
                ElementsAre("", "keep", "keep/build", "keep/note.tmp", "src", "src/main.c"));
    // .git, .git (in src), a.o, main.o, build, src/build, top.tmp
    EXPECT_EQ(result.tree->ignoredCount(), 7u);
    EXPECT_THAT(listed, ::testing::UnorderedElementsAre(temp / "root", temp / "root/keep",
                                                        temp / "root/src"));

    const LoadResult all = DirectoryTree::load(channel, temp / "root", {}, {});
    EXPECT_EQ(all.tree->ignoredCount(), 0u);
    // Without patterns, the 7 directories and 9 files made above are all there, and the root's own
    // entry, with the key "", makes 17.
    EXPECT_EQ(all.tree->entryMap().size(), 17u);
}

TEST(IgnorePatterns, NamedListsCountWhatEachLeftOut) {
    TempTree temp;
    for (const char* dir : {"root", "root/.git", "root/src", "root/src/.hg", "root/build"}) {
        temp.directory(dir);
    }
    for (const char* file : {"root/a.o", "root/src/b.o", "root/src/c.c", "root/notes.txt"}) {
        temp.file(file, 1, 100);
    }
    // The user's own list comes first: an entry both match counts for it alone.
    const IgnorePatternsResult joined = IgnorePatterns::create(std::vector<IgnoreList>{
        {"", {"notes.txt", "a.o"}},
        ignoreListOf(IgnoreSet::VersionControl, ignoreSetInfo(IgnoreSet::VersionControl).patterns),
        ignoreListOf(IgnoreSet::BuildOutput, ignoreSetInfo(IgnoreSet::BuildOutput).patterns)});
    ASSERT_TRUE(joined.patterns) << joined.error;
    host::HostListingSource channel;
    const LoadResult result = DirectoryTree::load(channel, temp / "root", {}, {}, *joined.patterns);
    ASSERT_TRUE(result.tree) << result.error;
    EXPECT_THAT(keysOf(*result.tree), ElementsAre("", "src", "src/c.c"));
    // notes.txt and a.o fall to the first list, .git and src/.hg to version control, build and
    // src/b.o to build output. a.o would fit the build output patterns as well, but the earlier
    // list takes it.
    EXPECT_EQ(result.tree->ignoredCount(), 6u);
    std::vector<std::pair<std::string, std::size_t>> counts;
    // The counts come in the order in which the lists were given, and the unnamed list keeps its
    // empty name.
    for (const IgnoredCount& each : result.tree->ignoredByList()) {
        counts.emplace_back(each.name, each.count);
    }
    EXPECT_THAT(counts, ElementsAre(std::pair<std::string, std::size_t>{"", 2},
                                    std::pair<std::string, std::size_t>{"Version control", 2},
                                    std::pair<std::string, std::size_t>{"Build output", 2}));

    // A refused pattern names the list it is in.
    const IgnorePatternsResult refused =
        IgnorePatterns::create(std::vector<IgnoreList>{ignoreListOf(IgnoreSet::Backups, {"!x"})});
    EXPECT_FALSE(refused.patterns);
    EXPECT_THAT(refused.error, ::testing::StartsWith("The ignore pattern '!x' in Backups and "
                                                     "temporary files starts with '!'"));
}

// Each set leaves out what it names and nothing that only another set, or none, names.
TEST(IgnoreSets, EachHidesWhatItNamesAndNothingElse) {
    struct Entry {
        const char* directory;
        const char* name;
        bool isDirectory;
        // The one set that must ignore this entry, or nullopt if each set must keep it.
        std::optional<IgnoreSet> namedBy;
    };
    // Many of the nullopt rows are near misses: cvs differs from CVS only in case, libx.so.1 goes
    // on after .so, and a.swap is one letter away from .swp.
    const Entry entries[] = {
        {"", ".git", true, IgnoreSet::VersionControl},
        {"sub/deep", ".git", false, IgnoreSet::VersionControl}, // a worktree's .git file
        {"", ".hg", true, IgnoreSet::VersionControl},
        {"a", ".svn", true, IgnoreSet::VersionControl},
        {"a", "CVS", true, IgnoreSet::VersionControl},
        {"", ".bzr", true, IgnoreSet::VersionControl},
        {"", ".github", true, std::nullopt},
        {"", ".gitignore", false, std::nullopt},
        {"", "cvs", true, std::nullopt},
        {"", "build", true, IgnoreSet::BuildOutput},
        {"", "build", false, std::nullopt}, // "build/" names folders only
        {"src", "main.o", false, IgnoreSet::BuildOutput},
        {"lib", "libx.so", false, IgnoreSet::BuildOutput},
        {"lib", "libx.so.1", false, std::nullopt},
        {"py", "m.pyc", false, IgnoreSet::BuildOutput},
        {"py", "__pycache__", true, IgnoreSet::BuildOutput},
        {"web", "node_modules", true, IgnoreSet::BuildOutput},
        {"", "target", true, IgnoreSet::BuildOutput},
        {"", "target", false, std::nullopt},
        {"", "main.c", false, std::nullopt},
        {"", "builds", true, std::nullopt},
        {"", "notes.txt~", false, IgnoreSet::Backups},
        {"doc", "a.bak", false, IgnoreSet::Backups},
        {"", ".a.swp", false, IgnoreSet::Backups},
        {"", ".#lock", false, IgnoreSet::Backups},
        {"", "a.swap", false, std::nullopt},
        {"", "backup", true, std::nullopt},
        {"", "#autosave#", false, std::nullopt},
    };
    // Each set is tried alone on the whole table, so a row that names a set also checks that the
    // other sets leave the entry in. A pattern added to a set must not catch rows that belong
    // elsewhere.
    for (const IgnoreSetInfo& info : ignoreSets()) {
        const IgnorePatterns patterns = make(info.patterns);
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(info.title) + " on '" + entry.directory + "' '" + entry.name +
                         "'");
            // An empty optional equals no set, so the nullopt rows expect false here.
            EXPECT_EQ(patterns.ignores(entry.directory, entry.name, entry.isDirectory),
                      entry.namedBy == info.set);
        }
    }
}

TEST(IgnoreSets, KeysNameEachSetOnce) {
    EXPECT_EQ(ignoreSetByKey("version-control"), IgnoreSet::VersionControl);
    EXPECT_EQ(ignoreSetByKey("build-output"), IgnoreSet::BuildOutput);
    EXPECT_EQ(ignoreSetByKey("backups"), IgnoreSet::Backups);
    // Keys must match exactly: a title, an underscore in place of the hyphen and a shortened key
    // all find nothing.
    for (const char* unknown : {"", "Version control", "version_control", "backup"}) {
        EXPECT_EQ(ignoreSetByKey(unknown), std::nullopt) << unknown;
    }
    for (const IgnoreSetInfo& info : ignoreSets()) {
        // Compares addresses, not contents: looking up a set must lead back to the very element
        // listed. Two elements with the same set would fail here, as the lookup can return only
        // one of them.
        EXPECT_EQ(&ignoreSetInfo(info.set), &info);
    }
}

} // namespace
} // namespace duoscope::trees::testing
