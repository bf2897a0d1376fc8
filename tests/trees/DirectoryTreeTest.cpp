// The loader and the tree model, driven through a fake channel that fixes listing order,
// failures and directory identities.
#include "trees/DirectoryTree.h"

#include "FakeChannel.h"
#include "TreeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace duoscope::trees::testing {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

struct Loaded {
    LoadResult result;
    Strings stops;
    Strings log;
};

Loaded load(FakeChannel& channel, const std::string& path,
            std::function<bool(const std::string&)> stopWhen = {}) {
    Loaded loaded;
    loaded.result = DirectoryTree::load(
        channel, path,
        [&](const std::string& fullPath) {
            loaded.stops.push_back(fullPath);
            return stopWhen && stopWhen(fullPath);
        },
        [&](const std::string& line) { loaded.log.push_back(line); });
    return loaded;
}

TEST(DirectoryTree, LoadsFieldsKeysAndPaths) {
    FakeChannel channel;
    channel.addTree("/data", {file("b.txt", 3, 100), dir("sub", {file("a.txt", 7, 200)}, 50)});
    const Loaded loaded = load(channel, "/data");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;

    EXPECT_EQ(tree.rootPath(), "/data");
    EXPECT_EQ(tree.name(), "data");
    EXPECT_EQ(tree.fullPath(), "/data");
    EXPECT_EQ(tree.modifiedTime(), 0u);
    EXPECT_EQ(tree.parentDirectory(), nullptr);
    EXPECT_THAT(keysOf(tree), ElementsAre("", "b.txt", "sub", "sub/a.txt"));
    EXPECT_EQ(tree.entryMap().size(), 4u);

    const DirectoryEntry& sub = tree.directories()[0];
    EXPECT_EQ(sub.fullPath(), "/data/sub");
    EXPECT_EQ(sub.modifiedTime(), 50u);
    EXPECT_EQ(sub.parentDirectory(), &tree);
    EXPECT_EQ(sub.files()[0].size(), 7u);
    EXPECT_EQ(sub.files()[0].modifiedTime(), 200u);
    EXPECT_EQ(tree.files()[0].size(), 3u);

    EXPECT_EQ(tree.entryMap().find(""), &tree);
    EXPECT_EQ(tree.entryMap().find("sub"), &sub);
    EXPECT_EQ(tree.entryMap().find("sub/a.txt"), &sub.files()[0]);
    EXPECT_TRUE(tree.entryMap().find("sub/a.txt")->isFile());
    EXPECT_TRUE(tree.entryMap().find("sub")->isDirectory());
    for (const char* absent : {"SUB", "sub/", "/sub", "sub//a.txt", "a.txt", "sub/a.txt/x", "b"}) {
        EXPECT_FALSE(tree.entryMap().contains(absent)) << absent;
    }

    EXPECT_EQ(tree.relativePath("/data"), "");
    EXPECT_EQ(tree.relativePath("/data/x"), "x");
    EXPECT_EQ(tree.relativePath("/data/sub/a.txt"), "sub/a.txt");
    EXPECT_EQ(tree.relativePathOf(sub.files()[0]), "sub/a.txt");
    EXPECT_TRUE(loaded.log.empty());
    EXPECT_TRUE(tree.skippedDirectories().empty());
    EXPECT_FALSE(tree.wasStopped());
}

TEST(DirectoryTree, SortsByCollationAndLoadsInListingOrder) {
    FakeChannel channel;
    channel.addTree("/r",
                    {file("qux"), file("file2"), dir("Zeta"), file("Baz"), file("A"),
                     dir("alpha", {dir("y"), dir("x")}), file("a"), file("bar"), file("file10")});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(namesOf(tree.files()),
                ElementsAre("a", "A", "bar", "Baz", "file10", "file2", "qux"));
    EXPECT_THAT(namesOf(tree.directories()), ElementsAre("alpha", "Zeta"));
    // Depth first, siblings in the listing's order, the stop callback before each listing.
    EXPECT_THAT(loaded.stops, ElementsAre("/r", "/r/Zeta", "/r/alpha", "/r/alpha/y", "/r/alpha/x"));
    EXPECT_EQ(channel.listed(), loaded.stops);
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "A", "bar", "Baz", "file10", "file2", "qux",
                                          "alpha", "alpha/x", "alpha/y", "Zeta"));
    // Moving a directory while sorting takes its contents along.
    const DirectoryEntry& alpha = tree.directories()[0];
    EXPECT_EQ(alpha.directories()[0].parentDirectory(), &alpha);
    EXPECT_EQ(alpha.directories()[1].fullPath(), "/r/alpha/y");
}

TEST(DirectoryTree, StopCallbackLeavesDirectoriesPresentAndEmpty) {
    FakeChannel channel;
    channel.addTree("/r", {dir("one", {file("f")}), dir("two", {dir("deep")}), dir("three")});
    const Loaded loaded =
        load(channel, "/r", [](const std::string& path) { return path == "/r/two"; });
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_TRUE(tree.wasStopped());
    EXPECT_THAT(loaded.stops, ElementsAre("/r", "/r/one", "/r/two", "/r/three"));
    EXPECT_THAT(keysOf(tree), ElementsAre("", "one", "one/f", "three", "two"));
    EXPECT_TRUE(tree.entryMap().find("two")->asDirectory()->directories().empty());

    const Loaded stoppedAtRoot = load(channel, "/r", [](const std::string&) { return true; });
    ASSERT_TRUE(stoppedAtRoot.result.tree);
    EXPECT_THAT(keysOf(*stoppedAtRoot.result.tree), ElementsAre(""));
    EXPECT_EQ(stoppedAtRoot.result.tree->name(), "r");
    EXPECT_THAT(stoppedAtRoot.stops, ElementsAre("/r"));
}

TEST(DirectoryTree, RootFailureFailsTheLoad) {
    FakeChannel channel;
    channel.setReply("/missing",
                     R"x("Failed to read directory: No such file or directory (os error 2)")x");
    const Loaded loaded = load(channel, "/missing");
    EXPECT_FALSE(loaded.result.tree);
    EXPECT_EQ(loaded.result.error,
              "Failed to read directory: No such file or directory (os error 2)");
    EXPECT_TRUE(loaded.log.empty());

    channel.setChannelError("/refused", "command read_directory: refused");
    EXPECT_EQ(load(channel, "/refused").result.error, "command read_directory: refused");
}

TEST(DirectoryTree, SkipsSubDirectoriesThatFail) {
    FakeChannel channel;
    channel.addTree("/r", {dir("a", {file("x")}), dir("bad"), dir("refused"), dir("broken"),
                           dir("slash"), dir("c", {file("y")})});
    channel.setReply("/r/bad", R"x("Failed to read directory: Permission denied (os error 13)")x");
    channel.setChannelError("/r/refused", "command read_directory: refused");
    channel.setReply("/r/broken", R"([{"name":"x","is_directory":false,"size":1}])");
    channel.setReply("/r/slash",
                     R"([{"name":"a/b","is_directory":false,"size":1,"time_modified":2}])");
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "a/x", "c", "c/y"));
    EXPECT_EQ(tree.directoryCount(), 2u);
    EXPECT_EQ(tree.fileCount(), 2u);
    ASSERT_EQ(loaded.log.size(), 4u);
    EXPECT_EQ(loaded.log[0], "Skipping directory bad because Error: Failed to read directory: "
                             "Permission denied (os error 13)");
    EXPECT_EQ(loaded.log[1], "Skipping directory refused because command read_directory: refused");
    EXPECT_TRUE(loaded.log[2].starts_with("Skipping directory broken because Error: The directory "
                                          "listing cannot be read: "));
    EXPECT_TRUE(loaded.log[3].starts_with("Skipping directory slash because Error: "));

    const auto& skipped = tree.skippedDirectories();
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_EQ(skipped[0].fullPath, "/r/bad");
    EXPECT_EQ(skipped[0].relativePath, "bad");
    EXPECT_EQ(skipped[0].error, "Error: Failed to read directory: Permission denied (os error 13)");
    EXPECT_EQ(skipped[0].reason, SkippedDirectory::Reason::Unreadable);
}

TEST(DirectoryTree, LinkCycleIsKeptEmptyWithOneLogLine) {
    // "loop" is, links followed, the root itself: it lists what the root lists.
    FakeChannel channel;
    const std::vector<Node> root = {dir("a", {dir("loop"), file("f")}), dir("b")};
    channel.addTree("/r", root);
    channel.setReply("/r/a/loop", listingJson(root));
    channel.setIdentity("/r", {1, 10});
    channel.setIdentity("/r/a", {1, 11});
    channel.setIdentity("/r/a/loop", {1, 10});
    channel.setIdentity("/r/b", {1, 12});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_THAT(keysOf(tree), ElementsAre("", "a", "a/f", "a/loop", "b"));
    EXPECT_THAT(channel.listed(), ElementsAre("/r", "/r/a", "/r/a/loop", "/r/b"));
    ASSERT_EQ(loaded.log.size(), 1u);
    EXPECT_EQ(loaded.log[0], "Skipping directory loop because it leads back to its own ancestor /r "
                             "(a link cycle), so its contents are not listed again");
    ASSERT_EQ(tree.skippedDirectories().size(), 1u);
    EXPECT_EQ(tree.skippedDirectories()[0].reason, SkippedDirectory::Reason::LinkCycle);
    EXPECT_EQ(tree.skippedDirectories()[0].relativePath, "a/loop");
}

TEST(DirectoryTree, RepeatedListingOfAnotherDirectoryIsNoCycle) {
    FakeChannel channel;
    channel.setReply("/r", listingJson({dir("same")}));
    channel.setReply("/r/same", listingJson({dir("same")}));
    channel.setReply("/r/same/same", "[]");
    channel.setIdentity("/r", {1, 1});
    channel.setIdentity("/r/same", {1, 2});
    channel.setIdentity("/r/same/same", {1, 3});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_THAT(keysOf(*loaded.result.tree), ElementsAre("", "same", "same/same"));
    EXPECT_TRUE(loaded.log.empty());
}

TEST(DirectoryTree, DeepCycleIsFoundEvenWhenItsListingChanged) {
    // Far down, every directory's identity is checked, whatever it lists.
    FakeChannel channel;
    std::string path = "/r";
    for (int level = 0; level < 40; ++level) {
        channel.setReply(path, listingJson({dir("d"), file("level" + std::to_string(level))}));
        channel.setIdentity(path, {1, static_cast<std::uint64_t>(100 + level)});
        path += "/d";
    }
    channel.setIdentity("/r/d/d/d", {1, 100 + 35});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    ASSERT_EQ(loaded.log.size(), 1u);
    EXPECT_THAT(loaded.log[0], ::testing::HasSubstr("leads back to its own ancestor /r/d/d/d "));
    EXPECT_EQ(loaded.result.tree->skippedDirectories()[0].relativePath.size(), 35u * 2 - 1);
}

TEST(DirectoryTree, SameIdentityOutsideTheAncestorsIsLoaded) {
    // A directory linked from two places is no cycle: both copies are loaded.
    FakeChannel channel;
    channel.addTree("/r", {dir("a", {file("x")}), dir("b", {file("x")})});
    channel.setIdentity("/r/a", {1, 5});
    channel.setIdentity("/r/b", {1, 5});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    EXPECT_THAT(keysOf(*loaded.result.tree), ElementsAre("", "a", "a/x", "b", "b/x"));
    EXPECT_TRUE(loaded.log.empty());
}

TEST(DirectoryTree, RootWithoutLastComponent) {
    FakeChannel channel;
    channel.addTree("/", {file("top"), dir("etc", {file("hosts")})});
    const Loaded loaded = load(channel, "/");
    ASSERT_TRUE(loaded.result.tree) << loaded.result.error;
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_EQ(tree.name(), "/");
    EXPECT_EQ(tree.rootPath(), "/");
    EXPECT_THAT(keysOf(tree), ElementsAre("", "top", "etc", "etc/hosts"));
    EXPECT_EQ(tree.directories()[0].fullPath(), "/etc");
    EXPECT_THAT(loaded.stops, ElementsAre("/", "/etc"));
    EXPECT_EQ(tree.relativePath("/etc/hosts"), "etc/hosts");
    EXPECT_EQ(tree.relativePath("/"), "");
    EXPECT_EQ(tree.relativePathOf(tree.directories()[0].files()[0]), "etc/hosts");
}

TEST(DirectoryTree, NamesAreExactTextAndDuplicatesKeepTheFirstPosition) {
    // Two entries listed with the same text: two rows, one key; the later wins the lookup.
    FakeChannel channel;
    channel.addTree("/r", {file("same", 1), file("e\u0301"), file("\u00e9"), file("same", 2),
                           dir("d", {file("x", 1)}), dir("d", {file("x", 2), file("y")})});
    const Loaded loaded = load(channel, "/r");
    ASSERT_TRUE(loaded.result.tree);
    const DirectoryTree& tree = *loaded.result.tree;
    EXPECT_EQ(tree.files().size(), 4u);
    EXPECT_EQ(tree.directories().size(), 2u);
    // Canonically equivalent names are different names.
    EXPECT_NE(tree.entryMap().find("e\u0301"), tree.entryMap().find("\u00e9"));
    EXPECT_EQ(tree.entryMap().find("same")->asFile()->size(), 2u);
    EXPECT_EQ(tree.entryMap().find("d/x")->asFile()->size(), 2u);
    EXPECT_EQ(tree.entryMap().find("d"), &tree.directories()[1]);
    EXPECT_TRUE(tree.entryMap().contains("d/y"));
    const Strings keys = keysOf(tree);
    EXPECT_EQ(keys.size(), tree.entryMap().size());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "same"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "d/x"), 1);
    EXPECT_EQ(keys[1], "e\u0301");
    for (const EntryMapItem item : tree.entryMap()) {
        EXPECT_EQ(tree.entryMap().find(item.key), item.entry) << item.key;
    }
}

TEST(DirectoryTree, DeepChainLoadsWithoutRecursion) {
    FakeChannel channel;
    std::string path = "/r";
    constexpr int depth = 3000;
    for (int level = 0; level < depth; ++level) {
        channel.setReply(path, R"([{"name":"d","is_directory":true,"size":0,"time_modified":1},)"
                               R"({"name":"f","is_directory":false,"size":1,"time_modified":1}])");
        path += "/d";
    }
    std::vector<std::string> log;
    const LoadResult loaded = DirectoryTree::load(
        channel, "/r", {}, [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(loaded.tree);
    const DirectoryTree& tree = *loaded.tree;
    // The deepest directory cannot be listed (the fake has no reply for it) and is left out.
    EXPECT_EQ(tree.entryMap().size(), 2u * depth);
    std::string key = "d";
    for (int level = 2; level < depth; ++level) {
        key += "/d";
    }
    ASSERT_TRUE(tree.entryMap().contains(key));
    EXPECT_TRUE(tree.entryMap().contains(key.substr(0, key.size() - 2) + "/f"));
    EXPECT_FALSE(tree.entryMap().contains(key + "/d"));
    EXPECT_EQ(log.size(), 1u);
}

} // namespace
} // namespace duoscope::trees::testing
