// The loader and the tree model, driven through a fake listing source that fixes listing order,
// failures and directory identities.
#include "trees/DirectoryTree.h"

#include "support/FakeListingSource.h"
#include "TreeTestSupport.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace duoscope::trees::testing {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// What one load leaves behind: its result, the paths the stop callback was asked about, and the
// log lines, the latter two in call order.
struct Loaded {
    LoadResult result;
    Strings stops;
    Strings log;
};

// Runs a load with callbacks that record into the returned object. They hold a reference to the
// local, which is enough because the tests look at the records after the load has returned.
Loaded load(FakeListingSource& channel, const std::string& path,
            std::function<bool(const std::string&)> stopWhen = {}) {
    Loaded loaded;
    loaded.result = DirectoryTree::load(
        channel, path,
        [&](const std::string& fullPath) {
            // Recorded before the answer is worked out, so the path at which a load is stopped is
            // in the list too.
            loaded.stops.push_back(fullPath);
            // The first test guards the default: calling an empty std::function would throw, and
            // here it means never to stop.
            return stopWhen && stopWhen(fullPath);
        },
        [&](const std::string& line) { loaded.log.push_back(line); });
    return loaded;
}

TEST(DirectoryTree, LoadsFieldsKeysAndPaths) {
    FakeListingSource channel;
    channel.addTree("/data", {file("b.txt", 3, 100), dir("sub", {file("a.txt", 7, 200)}, 50)});
    const Loaded loaded = load(channel, "/data");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;

    EXPECT_EQ(tree.rootPath(), "/data");
    EXPECT_EQ(tree.name(), "data");
    EXPECT_EQ(tree.fullPath(), "/data");
    // No time is given for the root, in contrast to "sub" with its 50, and it reads as 0.
    EXPECT_EQ(tree.modifiedTime(), 0);
    EXPECT_EQ(tree.parentDirectory(), nullptr);
    // The root has the empty key. A directory's files come before its subdirectories, unlike the
    // rows of the aligned tree, where folders lead.
    EXPECT_THAT(keysOf(tree), ElementsAre("", "b.txt", "sub", "sub/a.txt"));
    // The root counts as an entry: root, b.txt, sub and sub/a.txt.
    EXPECT_EQ(tree.entryMap().size(), 4u);

    const DirectoryEntry& sub = tree.directories()[0];
    EXPECT_EQ(sub.fullPath(), "/data/sub");
    EXPECT_EQ(sub.modifiedTime(), 50);
    EXPECT_EQ(sub.parentDirectory(), &tree);
    EXPECT_EQ(sub.files()[0].size(), 7u);
    EXPECT_EQ(sub.files()[0].modifiedTime(), 200);
    EXPECT_EQ(tree.files()[0].size(), 3u);

    // Lookups return the very objects of the tree, so addresses are compared rather than contents.
    EXPECT_EQ(tree.entryMap().find(""), &tree);
    EXPECT_EQ(tree.entryMap().find("sub"), &sub);
    EXPECT_EQ(tree.entryMap().find("sub/a.txt"), &sub.files()[0]);
    EXPECT_TRUE(tree.entryMap().find("sub/a.txt")->isFile());
    EXPECT_TRUE(tree.entryMap().find("sub")->isDirectory());
    // A key must match exactly and in full. These differ by case, a trailing, leading or doubled
    // slash, a missing parent, a path that goes on below a file, and a mere beginning of "b.txt".
    for (const char* absent : {"SUB", "sub/", "/sub", "sub//a.txt", "a.txt", "sub/a.txt/x", "b"}) {
        EXPECT_FALSE(tree.entryMap().contains(absent)) << absent;
    }

    EXPECT_EQ(tree.relativePath("/data"), "");
    // The path is not looked up in the tree: "x" does not exist there and still gets its relative
    // form.
    EXPECT_EQ(tree.relativePath("/data/x"), "x");
    EXPECT_EQ(tree.relativePath("/data/sub/a.txt"), "sub/a.txt");
    EXPECT_EQ(tree.relativePathOf(sub.files()[0]), "sub/a.txt");
    EXPECT_TRUE(loaded.log.empty());
    EXPECT_TRUE(tree.skippedDirectories().empty());
    EXPECT_FALSE(tree.wasStopped());
}

TEST(DirectoryTree, SortsByCollationAndLoadsInSortedPreOrder) {
    FakeListingSource channel;
    channel.addTree("/r",
                    {file("qux"), file("file2"), dir("Zeta"), file("Baz"), file("A"),
                     dir("alpha", {dir("y"), dir("x")}), file("a"), file("bar"), file("file10")});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    // Letters compare without case first, and the lower-case form leads on a tie, so "a" comes
    // before "A" and "bar" before "Baz". Digits are compared one by one, not as numbers: "file10"
    // precedes "file2".
    EXPECT_THAT(namesOf(tree.files()),
                ElementsAre("a", "A", "bar", "Baz", "file10", "file2", "qux"));
    EXPECT_THAT(namesOf(tree.directories()), ElementsAre("alpha", "Zeta"));
    // Depth first, siblings in sorted order whatever the listing's, the stop callback before each
    // listing.
    EXPECT_THAT(loaded.stops, ElementsAre("/r", "/r/alpha", "/r/alpha/x", "/r/alpha/y", "/r/Zeta"));
    // Each directory was asked about once and then listed. "x" comes before "y" although the
    // listing gave "y" first, so children must be sorted before the loader goes down into them.
    EXPECT_EQ(channel.listed(), loaded.stops);
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "A", "bar", "Baz", "file10", "file2", "qux",
                                          "alpha", "alpha/x", "alpha/y", "Zeta"));
    const DirectoryEntry& alpha = tree.directories()[0];
    // Parent pointers must lead to the directory's final place in the tree, after sorting.
    EXPECT_EQ(alpha.directories()[0].parentDirectory(), &alpha);
    EXPECT_EQ(alpha.directories()[1].fullPath(), "/r/alpha/y");
}

TEST(DirectoryTree, StopCallbackLeavesDirectoriesPresentAndEmpty) {
    FakeListingSource channel;
    channel.addTree("/r", {dir("one", {file("f")}), dir("two", {dir("deep")}), dir("three")});
    const Loaded loaded =
        load(channel, "/r", [](const std::string& path) { return path == "/r/two"; });
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_TRUE(tree.wasStopped());
    // "/r/two" was asked about but not listed, hence no "two/deep" among the keys.
    EXPECT_THAT(loaded.stops, ElementsAre("/r", "/r/one", "/r/three", "/r/two"));
    EXPECT_THAT(keysOf(tree), ElementsAre("", "one", "one/f", "three", "two"));
    EXPECT_TRUE(tree.entryMap().find("two")->asDirectory()->directories().empty());

    // Stopping at the root is no failure: the result is a tree with nothing but the root, named
    // after its path.
    const Loaded stoppedAtRoot = load(channel, "/r", [](const std::string&) { return true; });
    ASSERT_TRUE(stoppedAtRoot.result.tree);
    EXPECT_THAT(keysOf(*stoppedAtRoot.result.tree), ElementsAre(""));
    EXPECT_EQ(stoppedAtRoot.result.tree->name(), "r");
    EXPECT_THAT(stoppedAtRoot.stops, ElementsAre("/r"));
}

// A root that cannot be listed gives no tree. The reason is returned in the error alone, with
// nothing logged, whereas an unreadable subdirectory is logged and the load goes on.
TEST(DirectoryTree, RootFailureFailsTheLoad) {
    FakeListingSource channel;
    channel.setError("/missing", ENOENT);
    const Loaded loaded = load(channel, "/missing");
    EXPECT_FALSE(loaded.result.tree);
    EXPECT_EQ(loaded.result.error,
              "Failed to read directory: No such file or directory (os error 2)");
    EXPECT_TRUE(loaded.log.empty());
}

TEST(DirectoryTree, UnreadSubDirectoriesStayPresentEmptyAndMarked) {
    FakeListingSource channel;
    channel.addTree("/r", {dir("a", {file("x")}), dir("bad", {file("hidden")}), dir("slash"),
                           dir("c", {file("y")})});
    channel.setError("/r/bad", EACCES);
    // Replaces the listing that addTree() made for "slash". An entry name with a slash in it
    // cannot be one path component, so the whole listing is refused and the directory is treated
    // as unread.
    channel.setListing("/r/slash", {file("a/b", 1, 2)});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "a/x", "bad", "c", "c/y", "slash"));
    // The root is not counted: a, bad, c and slash. The two files are a/x and c/y; "hidden" was
    // never read.
    EXPECT_EQ(tree.directoryCount(), 4u);
    EXPECT_EQ(tree.fileCount(), 2u);
    ASSERT_EQ(loaded.log.size(), 2u);
    EXPECT_EQ(loaded.log[0], "Skipping directory bad because Error: Failed to read directory: "
                             "Permission denied (os error 13)");
    // Just the fixed beginning is checked; what follows is the detail of the refused listing.
    EXPECT_TRUE(loaded.log[1].starts_with("Skipping directory slash because Error: The directory "
                                          "listing cannot be read: "));

    const auto* bad = tree.entryMap().find("bad")->asDirectory();
    // Unread and repeat are separate marks, though both leave a directory empty. A caller must
    // tell them apart, as contents that could not be read are unknown.
    EXPECT_TRUE(bad->isUnread());
    EXPECT_FALSE(bad->isRepeat());
    EXPECT_TRUE(bad->files().empty());
    EXPECT_FALSE(tree.entryMap().find("a")->asDirectory()->isUnread());
    const auto& skipped = tree.skippedDirectories();
    ASSERT_EQ(skipped.size(), 2u);
    // skipOf() points into skippedDirectories() and does not return a copy.
    EXPECT_EQ(tree.skipOf(*bad), &skipped[0]);
    EXPECT_EQ(skipped[0].fullPath, "/r/bad");
    EXPECT_EQ(skipped[0].relativePath, "bad");
    EXPECT_EQ(skipped[0].error, "Error: Failed to read directory: Permission denied (os error 13)");
    EXPECT_EQ(skipped[0].reason, SkippedDirectory::Reason::Unreadable);
}

TEST(DirectoryTree, LinkCycleIsARepeatKeptEmptyWithOneLogLine) {
    // "loop" is, links followed, the root itself: it lists what the root lists.
    FakeListingSource channel;
    // Used for both "/r" and "/r/a/loop", so the two agree in contents as well as in the identity
    // set below.
    const std::vector<Node> root = {dir("a", {linkedDir("loop"), file("f")}), dir("b")};
    channel.addTree("/r", root);
    channel.setListing("/r/a/loop", root);
    channel.setIdentity("/r", {1, 10});
    channel.setIdentity("/r/a/loop", {1, 10});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "a/f", "a/loop", "b"));
    // Directories reached through a link are listed after all others.
    EXPECT_THAT(channel.listed(), ElementsAre("/r", "/r/a", "/r/b", "/r/a/loop"));
    ASSERT_EQ(loaded.log.size(), 1u);
    // The line names the directory by its last component, while relativePath in the record has the
    // full "a/loop". The root is written as ".".
    EXPECT_EQ(loaded.log[0], "Skipping directory loop because it is already listed at .");
    ASSERT_EQ(tree.skippedDirectories().size(), 1u);
    EXPECT_EQ(tree.skippedDirectories()[0].reason, SkippedDirectory::Reason::Repeat);
    EXPECT_EQ(tree.skippedDirectories()[0].relativePath, "a/loop");
    EXPECT_EQ(tree.skippedDirectories()[0].error, "");
    const auto* loop = tree.entryMap().find("a/loop")->asDirectory();
    EXPECT_TRUE(loop->isRepeat());
    // How a directory was reached is kept apart from whether it is a repeat: the plain "a" has
    // neither mark.
    EXPECT_TRUE(loop->isReachedThroughLink());
    EXPECT_FALSE(tree.entryMap().find("a")->asDirectory()->isReachedThroughLink());
}

TEST(DirectoryTree, RepeatedListingOfAnotherDirectoryIsNoRepeat) {
    FakeListingSource channel;
    // "/r" and "/r/same" list the same single name, but no identity is set for them. Equal
    // contents alone must not make a repeat, or a real nested directory would be lost.
    channel.setListing("/r", {dir("same")});
    channel.setListing("/r/same", {dir("same")});
    channel.setListing("/r/same/same", {});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_THAT(keysOf(*loaded.result.tree), ElementsAre("", "same", "same/same"));
    EXPECT_TRUE(loaded.log.empty());
}

TEST(DirectoryTree, SameIdentityWithOtherContentsIsListedABoundedNumberOfTimes) {
    // A file system that reuses inode numbers: the contents decide, but a directory whose
    // identity keeps coming back with new contents is listed at most eight times.
    FakeListingSource channel;
    std::string path = "/r";
    // A chain of 40 directories that share one identity, each with a file of its own name, so that
    // no two listings are equal.
    for (int level = 0; level < 40; ++level) {
        channel.setListing(path, {dir("d"), file("level" + std::to_string(level))});
        channel.setIdentity(path, {1, 100});
        path += "/d";
    }
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    // Levels 0 to 7 are accepted. The ninth listing, level 8, is still read and then dropped,
    // which ends the chain because nothing below it is known.
    EXPECT_EQ(channel.listed().size(), 9u);
    ASSERT_EQ(loaded.log.size(), 1u);
    // The dropped directory is eight levels down: eight "d" and seven slashes make 15 characters.
    EXPECT_EQ(loaded.result.tree->skippedDirectories()[0].relativePath.size(), 8u * 2 - 1);
}

TEST(DirectoryTree, EachDirectoryIsListedOnceWhateverTheListingOrder) {
    // "b" and the link "a" are the same directory: the occurrence reached without a link is
    // listed, in either listing order; of two link occurrences the first in sorted order is.
    for (const bool linkFirst : {true, false}) {
        FakeListingSource channel;
        const Node real = dir("b", {file("x", 1)});
        const Node link = linkedDir("a", {file("x", 1)});
        // The tree is the same in both rounds, and just the order of the nodes changes.
        channel.addTree("/r", linkFirst ? std::vector<Node>{link, real, linkedDir("c", {})}
                                        : std::vector<Node>{linkedDir("c", {}), real, link});
        // "c" has the identity of "a" and "b" but other contents, so it is no repeat and keeps its
        // file.
        channel.setListing("/r/c", {file("y")});
        channel.setIdentity("/r/a", {1, 7});
        channel.setIdentity("/r/b", {1, 7});
        channel.setIdentity("/r/c", {1, 7});
        const Loaded loaded = load(channel, "/r");
        ASSERT_TRUE(loaded.result.tree);
        const DirectoryTree& tree = *loaded.result.tree;
        // "a" sorts before "b" and yet is the empty one, because directories reached through a
        // link wait until the others are listed.
        EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "b", "b/x", "c", "c/y")) << linkFirst;
        EXPECT_TRUE(tree.entryMap().find("a")->asDirectory()->isRepeat());
        ASSERT_EQ(tree.skippedDirectories().size(), 1u);
        // For a repeat this field holds the key of the directory already listed, not a message.
        EXPECT_EQ(tree.skippedDirectories()[0].error, "b");
        EXPECT_THAT(loaded.log,
                    ElementsAre("Skipping directory a because it is already listed at b"));
    }
    // Both occurrences are links here, so neither is preferred for its kind. "k" is kept because
    // it sorts before "z/m", although "z" was listed first.
    FakeListingSource links;
    links.addTree("/r", {dir("z", {linkedDir("m", {file("x")})}), linkedDir("k", {file("x")})});
    links.setIdentity("/r/z/m", {1, 8});
    links.setIdentity("/r/k", {1, 8});
    const Loaded loaded = load(links, "/r");
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_THAT(keysOf(*loaded.result.tree), ElementsAre("", "k", "k/x", "z", "z/m"));
    EXPECT_EQ(loaded.result.tree->skippedDirectories()[0].error, "k");
}

TEST(DirectoryTree, LinksThatCannotBeFollowedAreFilesWithTheirTarget) {
    FakeListingSource channel;
    // The size and time of "plain" are given, the time being one day before 1970, to check that a
    // negative value passes through.
    channel.addTree("/r", {brokenLink("gone", "../nowhere"), file("plain", 3, -86400)});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    const FileEntry& gone = *tree.entryMap().find("gone")->asFile();
    EXPECT_TRUE(gone.isUnfollowedLink());
    // The target comes back as written, without being resolved against the directory.
    EXPECT_EQ(tree.linkTargetOf(gone), "../nowhere");
    const FileEntry& plain = *tree.entryMap().find("plain")->asFile();
    EXPECT_FALSE(plain.isUnfollowedLink());
    EXPECT_EQ(tree.linkTargetOf(plain), "");
    // Times before 1970 stay what they are.
    EXPECT_EQ(plain.modifiedTime(), -86400);
}

TEST(DirectoryTree, NamesAreBytesOrderedByCollationThenBytes) {
    // Two names that show as the same text are two entries; the order does not depend on the
    // listing's.
    for (const bool reversed : {false, true}) {
        FakeListingSource channel;
        // A lone \xe8 or \xe9 is not valid UTF-8 and is shown as the replacement character, which
        // is what the bytes \xef\xbf\xbd encode. All three names look alike, so the collation
        // cannot separate them.
        std::vector<Node> nodes = {file("x\xe9"), file("x\xe8"), file("x\xef\xbf\xbd"),
                                   dir("lat\xe9", {file("inner")})};
        if (reversed) {
            std::reverse(nodes.begin(), nodes.end());
        }
        channel.addTree("/r", nodes);
        const Loaded loaded = load(channel, "/r");
        ASSERT_TRUE(loaded.result.tree);
        const DirectoryTree& tree = *loaded.result.tree;
        // With the collation undecided, the byte values order them: e8, e9, ef.
        EXPECT_THAT(namesOf(tree.files()), ElementsAre("x\xe8", "x\xe9", "x\xef\xbf\xbd"));
        EXPECT_EQ(tree.entryMap().find("x\xe8")->name(), "x\xe8");
        EXPECT_EQ(tree.entryMap().find("x\xe9")->name(), "x\xe9");
        // Keys join the raw bytes of the names, so an invalid byte in a directory name must
        // survive in the keys of its contents.
        EXPECT_TRUE(tree.entryMap().contains("lat\xe9/inner"));
        EXPECT_EQ(tree.directories()[0].fullPath(), "/r/lat\xe9");
    }
}

TEST(DirectoryTree, HugeDirectoriesKeepTheirNamesThroughTheLoad) {
    // Over a MiB of names in each big directory: the tree keeps such a listing whole instead of
    // copying its names. Every name must stay exact while later listings come and go.
    const auto bigName = [](char side, int i) {
        // 1 + 6 + 200 bytes make 207 per name, and 6000 names about 1.24 million, above the
        // 1,048,576 of a MiB. Starting at 100000 keeps six digits throughout, so text order equals
        // number order.
        return std::string(1, side) + std::to_string(100000 + i) + std::string(200, side);
    };
    std::vector<Node> inner;
    // "small" and the long link target lie beside the big listing, so names from a small and from
    // a big directory are used in one tree.
    std::vector<Node> outer = {dir("small", {file("one"), file("two")}),
                               brokenLink("gone", std::string(300, 't'))};
    for (int i = 0; i < 6000; ++i) {
        // The size equals the index, which later shows that a name found belongs to its own entry.
        inner.push_back(file(bigName('i', i), static_cast<std::uint64_t>(i)));
        outer.push_back(file(bigName('o', i), static_cast<std::uint64_t>(i)));
    }
    outer.push_back(dir("big", inner));
    FakeListingSource channel;
    channel.addTree("/r", outer);
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    // The link that cannot be followed counts as a file, hence the one extra.
    EXPECT_EQ(tree.files().size(), 6000u + 1);
    // Both ends and a place in the middle, as a name damaged at the edge of a block of storage
    // would show there first.
    for (const int i : {0, 1, 2999, 5999}) {
        const FileSystemEntry* found = tree.entryMap().find(bigName('o', i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->name(), bigName('o', i));
        EXPECT_EQ(found->asFile()->size(), static_cast<std::uint64_t>(i));
        // "big" is listed after the root, so these names and the root's must be intact side by
        // side.
        found = tree.entryMap().find("big/" + bigName('i', i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(tree.relativePathOf(*found), "big/" + bigName('i', i));
    }
    EXPECT_TRUE(tree.entryMap().contains("small/two"));
    EXPECT_EQ(tree.linkTargetOf(*tree.entryMap().find("gone")->asFile()), std::string(300, 't'));
    // Sorted as any directory is.
    const std::vector<std::string> names = namesOf(tree.directories()[0].files());
    // Plain byte comparison is valid here because the names differ in their six digits alone.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(DirectoryTree, RootWithoutLastComponent) {
    FakeListingSource channel;
    channel.addTree("/", {file("top"), dir("etc", {file("hosts")})});
    const Loaded loaded = load(channel, "/");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    // "/" has no last component to serve as a name, so the whole path is used.
    EXPECT_EQ(tree.name(), "/");
    EXPECT_EQ(tree.rootPath(), "/");
    EXPECT_THAT(keysOf(tree), ElementsAre("", "top", "etc", "etc/hosts"));
    // The root path already ends in a slash, and joining must not add another: "/etc", not
    // "//etc".
    EXPECT_EQ(tree.directories()[0].fullPath(), "/etc");
    EXPECT_THAT(loaded.stops, ElementsAre("/", "/etc"));
    EXPECT_EQ(tree.relativePath("/etc/hosts"), "etc/hosts");
    EXPECT_EQ(tree.relativePath("/"), "");
    EXPECT_EQ(tree.relativePathOf(tree.directories()[0].files()[0]), "etc/hosts");
}

TEST(DirectoryTree, NamesAreExactTextAndDuplicatesKeepTheFirstPosition) {
    // Two entries listed with the same text: two rows, one key; the later wins the lookup.
    FakeListingSource channel;
    channel.addTree("/r", {file("same", 1), file("e\u0301"), file("\u00e9"), file("same", 2),
                           dir("d", {file("x", 1)}), dir("d", {file("x", 2), file("y")})});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    // Both entries called "same" stay in the list of files, even though the map can reach just one
    // by key.
    EXPECT_EQ(tree.files().size(), 4u);
    EXPECT_EQ(tree.directories().size(), 2u);
    // Canonically equivalent names are different names.
    EXPECT_NE(tree.entryMap().find("e\u0301"), tree.entryMap().find("\u00e9"));
    EXPECT_EQ(tree.entryMap().find("same")->asFile()->size(), 2u);
    EXPECT_EQ(tree.entryMap().find("d/x")->asFile()->size(), 2u);
    // Of the two directories called "d", the key leads to the second.
    EXPECT_EQ(tree.entryMap().find("d"), &tree.directories()[1]);
    EXPECT_TRUE(tree.entryMap().contains("d/y"));
    const Strings keys = keysOf(tree);
    // Walking the map must yield as many keys as size() reports, so a duplicate must be left out
    // of both.
    EXPECT_EQ(keys.size(), tree.entryMap().size());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "same"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "d/x"), 1);
    EXPECT_EQ(keys[1], "e\u0301");
    // Walking and looking up must agree. For a duplicate key the item shown has to be the later
    // entry, the one find() returns.
    for (const EntryMapItem item : tree.entryMap()) {
        EXPECT_EQ(tree.entryMap().find(item.key), item.entry) << item.key;
    }
}

TEST(DirectoryTree, DeepChainLoadsWithoutRecursion) {
    FakeListingSource channel;
    std::string path = "/r";
    // Deep enough to strain a loader that calls itself once per level.
    constexpr int depth = 3000;
    for (int level = 0; level < depth; ++level) {
        channel.setListing(path, {dir("d", {}, 1), file("f", 1, 1)});
        path += "/d";
    }
    std::vector<std::string> log;
    // An empty stop callback is passed directly, so the load must cope without one.
    const LoadResult loaded = DirectoryTree::load(
        channel, "/r", {}, [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(loaded.tree);
    const DirectoryTree& tree = *loaded.tree;
    // The deepest directory cannot be listed (the fake has no listing for it) and stays, unread.
    EXPECT_EQ(tree.entryMap().size(), 2u * depth + 1);
    std::string key = "d";
    // Ends with 2999 components, the deepest directory that has a listing.
    for (int level = 2; level < depth; ++level) {
        key += "/d";
    }
    ASSERT_TRUE(tree.entryMap().contains(key));
    // Cutting off the last "/d" gives its parent, whose file must be reachable as well.
    EXPECT_TRUE(tree.entryMap().contains(key.substr(0, key.size() - 2) + "/f"));
    EXPECT_TRUE(tree.entryMap().find(key + "/d")->asDirectory()->isUnread());
    // The one line is for the last "d", which has no listing; the 2999 directories above it load
    // without a message.
    EXPECT_EQ(log.size(), 1u);
}

} // namespace
} // namespace duoscope::trees::testing
