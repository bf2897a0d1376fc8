// The comparison's options beyond sizes and times (links as links, name rules, permissions,
// owners), on trees loaded through a fake listing source: a table of cases, each rule against its
// default and combined.
#include "trees/CompareRules.h"

#include "support/FakeListingSource.h"
#include "trees/TreeDiff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace duoscope::trees::testing {
namespace {

using Expected = std::map<std::string, std::string>; // key -> state

// Serves the nodes from a fake source under the given root and loads them from there. The source
// is gone once this returns, so the tree has to stand without it. A failed load is only recorded,
// because a fatal assertion cannot be used in a function that returns a value, and the caller then
// gets the null pointer.
std::shared_ptr<const DirectoryTree>
loadFake(const std::string& root, const std::vector<Node>& nodes, host::ListingDetail detail) {
    FakeListingSource channel;
    channel.addTree(root, nodes);
    LoadResult result = DirectoryTree::load(channel, root, {}, {}, IgnorePatterns(), detail);
    EXPECT_TRUE(result.tree) << result.error;
    return result.tree;
}

// The children are what lies behind the link: they become entries when links are followed and are
// left out when links are kept as links.
Node linkTo(std::string name, std::string target, std::vector<Node> children = {}) {
    Node node = linkedDir(std::move(name), std::move(children));
    node.target = std::move(target);
    return node;
}

// The first flag follows links, the second keeps permissions and owners with the entries. The
// rules that compare those attributes need a load that kept them.
const host::ListingDetail follow{true, false};
const host::ListingDetail asLinks{false, false};
const host::ListingDetail keepAttributes{true, true};
// The values go by position: the name rule (case, then normalization), then permissions, then
// owners. All of them are plain flags, so a changed field order would still compile and quietly
// switch on another rule.
const CompareRules exact;
const CompareRules permissions{{}, true, false};
const CompareRules owner{{}, false, true};
const CompareRules ignoreCase{{true, false}, false, false};
const CompareRules ignoreNormalization{{false, true}, false, false};
const CompareRules bothNameRules{{true, true}, false, false};

struct Case {
    const char* what;
    std::vector<Node> left;
    std::vector<Node> right;
    host::ListingDetail detail;
    CompareRules rules;
    // Holds one state for each spelling of a path below the root. A pair spelled alike takes one
    // item, while "Docs/A" and "docs/a" take two with the same state.
    Expected expected;
};

std::vector<Case> cases() {
    // The three numbers are permissions, owner and group. Each variant of the key file changes
    // just one of them, so a case can show which rule notices it.
    const Node privateKey = withAttributes(file("key", 3), {0600, 1000, 1000});
    const Node openKey = withAttributes(file("key", 3), {0644, 1000, 1000});
    const Node closedDir = withAttributes(dir("d", {file("f")}), {0700, 1000, 1000});
    // This folder has the fake's default permissions, which must differ from 0700 for the
    // directory case to come out as changed.
    const Node openDir = dir("d", {file("f")});
    const Node otherGroup = withAttributes(file("key", 3), {0600, 1000, 50});
    // Several cases give the same trees to different rules, so that only the rule can explain the
    // other result. In the collision case "README" and "readme" share one key on the left, so
    // neither is paired with "ReadMe"; the right's "X" and "x" likewise leave the left's "x"
    // without a partner, though one of them is spelled the same. The sharp s literal is split
    // because the "e" after it would be read as another hex digit of the escape.
    return {
        {"permissions differ, not compared by default",
         {privateKey},
         {openKey},
         keepAttributes,
         exact,
         {{"key", "unchanged"}}},
        {"permissions differ",
         {privateKey},
         {openKey},
         keepAttributes,
         permissions,
         {{"key", "changed"}}},
        {"a directory's own permissions change it and what holds it",
         {dir("p", {closedDir})},
         {dir("p", {openDir})},
         keepAttributes,
         permissions,
         {{"p", "changed"}, {"p/d", "changed"}, {"p/d/f", "unchanged"}}},
        {"the group alone differs",
         {privateKey},
         {otherGroup},
         keepAttributes,
         owner,
         {{"key", "changed"}}},
        {"owner rule leaves permissions alone",
         {privateKey},
         {openKey},
         keepAttributes,
         owner,
         {{"key", "unchanged"}}},
        {"a link's own permission bits mean nothing",
         {withAttributes(brokenLink("l", "t"), {0777, 1000, 1000})},
         {withAttributes(brokenLink("l", "t"), {0755, 1000, 1000})},
         {false, true},
         permissions,
         {{"l", "unchanged"}}},
        {"followed, a link to a folder against a folder compares contents",
         {linkTo("ld", "elsewhere", {file("f")})},
         {dir("ld", {file("f")})},
         follow,
         exact,
         {{"ld", "unchanged"}, {"ld/f", "unchanged"}}},
        {"as links, a link against a folder is changed, the folder's contents extra",
         {linkTo("ld", "elsewhere", {file("f")})},
         {dir("ld", {file("f")})},
         asLinks,
         exact,
         {{"ld", "changed"}, {"ld/f", "extra"}}},
        {"as links, a folder against a link likewise",
         {dir("ld", {file("f")})},
         {linkTo("ld", "elsewhere")},
         asLinks,
         exact,
         {{"ld", "changed"}, {"ld/f", "extra"}}},
        {"followed, a dangling link against a folder stays extra",
         {brokenLink("ld", "gone")},
         {dir("ld", {file("f")})},
         follow,
         exact,
         {{"ld", "extra"}, {"ld/f", "extra"}}},
        {"as links, re-pointed links differ and equal ones do not",
         {linkTo("a", "x"), linkTo("b", "y")},
         {linkTo("a", "x"), linkTo("b", "z")},
         asLinks,
         exact,
         {{"a", "unchanged"}, {"b", "changed"}}},
        {"exact names: case differs",
         {file("Read")},
         {file("read")},
         follow,
         exact,
         {{"Read", "extra"}, {"read", "extra"}}},
        {"ignore case pairs a renamed folder and everything below it",
         {dir("Docs", {file("A", 1), file("b", 1)})},
         {dir("docs", {file("a", 1), file("b", 2)})},
         follow,
         ignoreCase,
         {{"Docs", "changed"},
          {"Docs/A", "unchanged"},
          {"Docs/b", "changed"},
          {"docs", "changed"},
          {"docs/a", "unchanged"},
          {"docs/b", "changed"}}},
        {"full case folding",
         {file("STRASSE")},
         {file("stra\xc3\x9f"
               "e")},
         follow,
         ignoreCase,
         {{"STRASSE", "unchanged"},
          {"stra\xc3\x9f"
           "e",
           "unchanged"}}},
        {"ignore case alone keeps NFC and NFD apart",
         {file("caf\xc3\xa9")},
         {file("cafe\xcc\x81")},
         follow,
         ignoreCase,
         {{"caf\xc3\xa9", "extra"}, {"cafe\xcc\x81", "extra"}}},
        {"ignore normalization pairs NFC and NFD",
         {file("caf\xc3\xa9")},
         {file("cafe\xcc\x81")},
         follow,
         ignoreNormalization,
         {{"caf\xc3\xa9", "unchanged"}, {"cafe\xcc\x81", "unchanged"}}},
        {"both rules: an upper-case decomposed name",
         {file("caf\xc3\xa9")},
         {file("CAFE\xcc\x81")},
         follow,
         bothNameRules,
         {{"caf\xc3\xa9", "unchanged"}, {"CAFE\xcc\x81", "unchanged"}}},
        {"collisions on both sides stay extra, in a shared folder",
         {dir("p", {file("README"), file("readme"), file("x")})},
         {dir("p", {file("ReadMe"), file("X"), dir("x")})},
         follow,
         ignoreCase,
         {{"p", "changed"},
          {"p/README", "extra"},
          {"p/readme", "extra"},
          {"p/ReadMe", "extra"},
          {"p/x", "extra"},
          {"p/X", "extra"}}},
        {"a name that is not UTF-8 is its own key",
         {file("A\xff")},
         {file("a\xff")},
         follow,
         ignoreCase,
         {{"A\xff", "extra"}, {"a\xff", "extra"}}},
    };
}

TEST(CompareRules, TableOfCases) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.what);
        const TreeDiff diff(loadFake("/l", test.left, test.detail),
                            loadFake("/r", test.right, test.detail), true, false, {}, test.rules);
        std::size_t keys = 0;
        for (const auto* tree : {diff.left().get(), diff.right().get()}) {
            for (const EntryMapItem item : tree->entryMap()) {
                // The root has the empty key, which the table does not list.
                if (item.key.empty()) {
                    continue;
                }
                const auto expected = test.expected.find(std::string(item.key));
                // An entry that the table does not name ends the whole test here, since its
                // expected state is read below.
                ASSERT_NE(expected, test.expected.end()) << item.key;
                const std::optional<DiffState> state = diff.stateOf(*item.entry);
                ASSERT_TRUE(state) << item.key;
                EXPECT_EQ(text(*state), expected->second) << item.key;
                // Counts each spelling once: all keys of the left, then those of the right that
                // the left lacks. In the collision case the left gives 4 ("p" and three files) and
                // the right adds "p/ReadMe" and "p/X", which makes 6.
                keys += tree == diff.left().get() || !diff.left()->entryMap().contains(item.key);
            }
        }
        EXPECT_EQ(diff.diffMap().size(), keys);
        // A single state other than "unchanged" makes the trees differ, and "extra" counts as much
        // as "changed".
        EXPECT_EQ(diff.hasDifferences(),
                  std::any_of(test.expected.begin(), test.expected.end(),
                              [](const auto& item) { return item.second != "unchanged"; }));
    }
}

TEST(CompareRules, CounterpartsCollisionsAndNotes) {
    const auto left = loadFake("/l",
                               {dir("Docs", {withAttributes(file("Key", 3), {0600, 1000, 1000})}),
                                file("Dup"), file("dup")},
                               keepAttributes);
    const auto right = loadFake("/r", {dir("docs", {file("key", 3)}), file("DUP")}, keepAttributes);
    // Ignoring case and comparing permissions together lets one pair carry two notes.
    const TreeDiff diff(left, right, true, false, {}, {{true, false}, true, false});
    // Both references point into the loaded trees, and the checks below compare addresses, so a
    // counterpart must be the very entry of the other tree and not an equal copy.
    const FileSystemEntry& leftKey = *left->entryMap().find("Docs/Key");
    const FileSystemEntry& rightKey = *right->entryMap().find("docs/key");
    EXPECT_EQ(diff.counterpartOf(leftKey), &rightKey);
    EXPECT_EQ(diff.counterpartOf(rightKey), &leftKey);
    // The order of the notes is part of the check. Left and right keep their places in the text
    // although the right entry is the one asked about.
    EXPECT_THAT(
        diff.notesOf(rightKey),
        ::testing::ElementsAre("spelled 'Key' on the left, 'key' on the right",
                               "permissions: -rw------- on the left, -rw-r--r-- on the right"));
    const FileSystemEntry& dup = *left->entryMap().find("dup");
    EXPECT_EQ(diff.collidesWith(dup), left->entryMap().find("Dup"));
    EXPECT_EQ(diff.counterpartOf(dup), nullptr);
    // "DUP" is alone on its side, but two left names fit it, so it stays unpaired as well.
    EXPECT_EQ(diff.counterpartOf(*right->entryMap().find("DUP")), nullptr);
    EXPECT_THAT(diff.notesOf(dup),
                ::testing::ElementsAre("name collides with 'Dup' under the name rule"));
    // The two are "Dup" and "dup", which share a key within one folder; "DUP" has no such
    // neighbour and is not counted.
    EXPECT_EQ(diff.collisionCount(), 2u);
}

TEST(CompareRules, DefaultLoadsKeepNoAttributesAndLinkTargetsEitherWay) {
    // The targets probe the border of the tree at "/l": one climbs out, one is relative and stays
    // inside, one is absolute and still inside. "/lx" begins with the same characters as the root
    // but is a different folder, so comparing bare text prefixes would give the wrong answer.
    const std::vector<Node> nodes = {file("f"),
                                     linkTo("up", "../outside"),
                                     linkTo("in", "sub"),
                                     linkTo("abs", "/l/sub"),
                                     linkTo("far", "/lx"),
                                     dir("sub")};
    const auto plain = loadFake("/l", nodes, follow);
    EXPECT_FALSE(plain->attributesOf(*plain->entryMap().find("f")));
    const auto kept = loadFake("/l", nodes, keepAttributes);
    EXPECT_EQ(kept->attributesOf(*kept->entryMap().find("f"))->permissions, 0644u);
    // Link targets must be there whether links were followed or not, and as they were written, not
    // resolved. An entry that is no link gives an empty target.
    for (const auto& tree : {plain, loadFake("/l", nodes, asLinks)}) {
        EXPECT_EQ(tree->linkTargetOf(*tree->entryMap().find("up")), "../outside");
        EXPECT_TRUE(tree->linkLeavesTree(*tree->entryMap().find("up")));
        EXPECT_FALSE(tree->linkLeavesTree(*tree->entryMap().find("in")));
        EXPECT_FALSE(tree->linkLeavesTree(*tree->entryMap().find("abs")));
        EXPECT_TRUE(tree->linkLeavesTree(*tree->entryMap().find("far")));
        EXPECT_EQ(tree->linkTargetOf(*tree->entryMap().find("f")), "");
    }
}

TEST(CompareRules, NameKeys) {
    // Ignoring normalization yields the decomposed form: the single character U+00E9 becomes "e"
    // followed by the combining accent U+0301. With both rules the capital U+00C9 ends at the same
    // key. A name that is not valid UTF-8 comes back byte for byte, whatever the rule.
    const struct {
        std::string_view name;
        NameRule rule;
        std::string_view key;
    } keys[] = {
        {"ReadMe", {}, "ReadMe"},
        {"ReadMe", {true, false}, "readme"},
        {"caf\xc3\xa9", {false, true}, "cafe\xcc\x81"},
        {"CAF\xc3\x89", {true, true}, "cafe\xcc\x81"},
        {"\xce\xa3\xce\xb1", {true, false}, "\xcf\x83\xce\xb1"}, // Σα -> σα
        {"bad\xff", {true, true}, "bad\xff"},
    };
    for (const auto& test : keys) {
        EXPECT_EQ(nameKey(test.name, test.rule), test.key) << test.name;
    }
}

} // namespace
} // namespace duoscope::trees::testing
