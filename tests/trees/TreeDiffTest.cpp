// The comparison rules, on trees loaded through a fake listing source, and a cross-check against a
// plain model of the rules over random trees.
#include "trees/TreeDiff.h"

#include "RandomTrees.h"
#include "TreeTestSupport.h"
#include "support/FakeListingSource.h"
#include "support/PlainRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace duoscope::trees::testing {
namespace {

using Expected = std::map<std::string, std::string>; // key -> state

// Serves the nodes from a fake source and loads them as a tree rooted at root. A failed load is
// recorded with its error but does not stop the caller, which then gets a null tree. The source
// goes out of scope on return, so the tree must not depend on it.
std::shared_ptr<const DirectoryTree> loadFake(const std::string& root,
                                              const std::vector<Node>& nodes) {
    FakeListingSource channel;
    channel.addTree(root, nodes);
    LoadResult result = DirectoryTree::load(channel, root, {}, {});
    EXPECT_TRUE(result.tree) << result.error;
    return result.tree;
}

// Checks the state of every key of both trees, that nothing else has a state, and the root.
void expectStates(const TreeDiff& diff, const Expected& expected) {
    // The union of both sides: a set, so a path present on both sides counts once. The root has
    // the empty key and is left out, since it carries no state.
    std::set<std::string> keys;
    for (const auto* tree : {diff.left().get(), diff.right().get()}) {
        for (const EntryMapItem item : tree->entryMap()) {
            if (!item.key.empty()) {
                keys.emplace(item.key);
            }
        }
    }
    std::set<std::string> expectedKeys;
    for (const auto& [key, state] : expected) {
        expectedKeys.insert(key);
    }
    // Comparing whole sets first makes a failure show which paths are missing or surplus, before
    // any state is looked at.
    EXPECT_EQ(keys, expectedKeys);
    for (const auto& [key, state] : expected) {
        const std::optional<DiffState> found = diff.diffMap().find(key);
        // Fatal because the next line dereferences the result. It leaves only this helper; the
        // calling test carries on.
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(text(*found), state) << key;
    }
    // With every expected key found above, an equal count proves that the map holds no further
    // keys.
    EXPECT_EQ(diff.diffMap().size(), expected.size());
    EXPECT_FALSE(diff.diffMap().find(""));
    EXPECT_FALSE(diff.diffMap().contains("no/such/path"));
    // One "changed" or "extra" is enough for a difference. With nothing expected, as for two empty
    // trees, the answer must be false.
    bool differs = false;
    for (const auto& [key, state] : expected) {
        differs = differs || state != "unchanged";
    }
    EXPECT_EQ(diff.hasDifferences(), differs);
}

// One row of the rules table. The expected map must name every path of both sides except the root,
// because expectStates compares the complete key sets.
struct Case {
    const char* what;
    std::vector<Node> left;
    std::vector<Node> right;
    bool compareSize;
    bool compareTime;
    Expected expected;
};

// Nests the innermost nodes in one directory per name, the first name outermost: chain({"g", "P"},
// {file("f")}) yields g/P/f. It wraps from the last name backwards, so each step encloses what is
// already built. Without names the innermost nodes come back as they are.
std::vector<Node> chain(const std::vector<std::string>& names, std::vector<Node> innermost) {
    std::vector<Node> nodes = std::move(innermost);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        std::vector<Node> outer;
        outer.push_back(dir(*name, std::move(nodes)));
        nodes = std::move(outer);
    }
    return nodes;
}

// One file "a" on each side, of size 1 at time 10 on the left: what the switches make of it.
struct SwitchRule {
    const char* what;
    std::uint64_t rightSize;
    std::int64_t rightTime;
    bool compareSize;
    bool compareTime;
    const char* state;
};

// The left file is size 1 at time 10, so the last row has equal times and sizes 1 and 2: with only
// times compared, the size does not count and the file stays unchanged.
const SwitchRule switchRules[] = {
    {"both switches off", 2, 20, false, false, "unchanged"},
    {"size only: time differs", 1, 20, true, false, "unchanged"},
    {"size and time: time differs", 1, 20, true, true, "changed"},
    {"size differs", 2, 10, true, false, "changed"},
    {"time only: size differs", 2, 10, false, true, "unchanged"},
};

std::vector<Case> cases() {
    const std::vector<Node> sample = {file("a", 1, 10), dir("d", {file("b", 2, 20), dir("e")})};
    // The sides differ only by the file "only" in the fourth folder. The folder "quiet", added to
    // both, shows that a change marks the ancestors of the difference and not their siblings.
    std::vector<Node> deepLeft = chain({"1", "2", "3", "4"}, {file("same"), file("only")});
    std::vector<Node> deepRight = chain({"1", "2", "3", "4"}, {file("same")});
    deepLeft.push_back(dir("quiet", {file("q")}));
    deepRight.push_back(dir("quiet", {file("q")}));
    // A path on one side only is "extra", with everything below it, and the folders above that
    // exist on both sides become "changed". A file facing a directory follows the same rule: its
    // key is "extra", not "changed", even with both switches off.
    std::vector<Case> all = {
        {"identical trees",
         sample,
         sample,
         true,
         true,
         {{"a", "unchanged"}, {"d", "unchanged"}, {"d/b", "unchanged"}, {"d/e", "unchanged"}}},
        {"left-only file five levels down",
         deepLeft,
         deepRight,
         true,
         false,
         {{"1", "changed"},
          {"1/2", "changed"},
          {"1/2/3", "changed"},
          {"1/2/3/4", "changed"},
          {"1/2/3/4/same", "unchanged"},
          {"1/2/3/4/only", "extra"},
          {"quiet", "unchanged"},
          {"quiet/q", "unchanged"}}},
        {"right-only directory inside P changes P and its ancestors",
         chain({"g", "P"}, {file("f")}),
         chain({"g", "P"}, {file("f"), dir("new", {file("x")})}),
         true,
         false,
         {{"g", "changed"},
          {"g/P", "changed"},
          {"g/P/f", "unchanged"},
          {"g/P/new", "extra"},
          {"g/P/new/x", "extra"}}},
        {"right-only directory inside a right-only directory stays extra",
         {},
         {dir("outer", {dir("inner", {dir("innermost")})})},
         true,
         false,
         {{"outer", "extra"}, {"outer/inner", "extra"}, {"outer/inner/innermost", "extra"}}},
        {"empty directories",
         {dir("p", {dir("gone"), dir("kept")})},
         {dir("p", {dir("kept")})},
         true,
         false,
         {{"p", "changed"}, {"p/gone", "extra"}, {"p/kept", "unchanged"}}},
        {"file on the left, directory on the right",
         {dir("p", {file("x", 1)})},
         {dir("p", {dir("x", {file("in"), dir("sub", {file("deeper")})})})},
         false,
         false,
         {{"p", "changed"},
          {"p/x", "extra"},
          {"p/x/in", "extra"},
          {"p/x/sub", "extra"},
          {"p/x/sub/deeper", "extra"}}},
        {"directory on the left, file on the right",
         {dir("x", {file("in")})},
         {file("x")},
         false,
         false,
         {{"x", "extra"}, {"x/in", "extra"}}},
        {"two empty trees", {}, {}, true, true, {}},
        {"names match exactly, letter case included",
         {file("a.txt"), file("b")},
         {file("A.txt"), file("b")},
         true,
         false,
         {{"a.txt", "extra"}, {"A.txt", "extra"}, {"b", "unchanged"}}},
        {"canonically equivalent names are different paths",
         {file("e\u0301")},
         {file("\u00e9")},
         true,
         false,
         {{"e\u0301", "extra"}, {"\u00e9", "extra"}}},
        {"right-only directory in the root",
         {file("f")},
         {file("f"), dir("new")},
         true,
         false,
         {{"f", "unchanged"}, {"new", "extra"}}},
        {"directory attributes are never compared",
         {dir("d", {}, 5)},
         {dir("d", {}, 9)},
         true,
         true,
         {{"d", "unchanged"}}},
        {"files in the root carry states",
         {file("a", 1), file("b", 1)},
         {file("b", 2)},
         true,
         false,
         {{"a", "extra"}, {"b", "changed"}}},
    };
    // Each switch rule becomes a table row of its own, with the fixed left file that the rules
    // assume, so these rows are also run with the sides exchanged.
    for (const SwitchRule& rule : switchRules) {
        all.push_back({rule.what,
                       {file("a", 1, 10)},
                       {file("a", rule.rightSize, rule.rightTime)},
                       rule.compareSize,
                       rule.compareTime,
                       {{"a", rule.state}}});
    }
    return all;
}

TEST(TreeDiff, RulesTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const TreeDiff diff(loadFake("/left", c.left), loadFake("/right", c.right), c.compareSize,
                            c.compareTime);
        expectStates(diff, c.expected);
        // The rules know no sides: exchanged, every path keeps its state.
        SCOPED_TRACE("sides exchanged");
        // Only the node lists trade places; the switches and the expected states stay the same.
        const TreeDiff exchanged(loadFake("/left", c.right), loadFake("/right", c.left),
                                 c.compareSize, c.compareTime);
        expectStates(exchanged, c.expected);
    }
}

// Asking by entry and asking by key must agree for every item of both maps, including "c", which
// only the right side has.
TEST(TreeDiff, StateOfEntriesMatchesLookupByKey) {
    const auto left = loadFake("/l", {file("a", 1), dir("d", {file("b", 2)})});
    const auto right = loadFake("/r", {file("a", 2), dir("d", {file("b", 2), file("c")})});
    const TreeDiff diff(left, right, true, false);
    for (const auto* tree : {left.get(), right.get()}) {
        for (const EntryMapItem item : tree->entryMap()) {
            EXPECT_EQ(diff.stateOf(*item.entry), diff.diffMap().find(item.key)) << item.key;
        }
    }
    EXPECT_EQ(diff.stateOf(*left), std::nullopt);
    // This entry's key "a" has a state in the comparison, but the entry belongs to a tree that was
    // not compared. The lookup must go by the entry's own tree and not by its name alone.
    const auto other = loadFake("/o", {file("a")});
    EXPECT_EQ(diff.stateOf(other->files()[0]), std::nullopt);
}

TEST(TreeDiff, DuplicateKeysUseTheWinningEntry) {
    // Two entries with one key: the later one stands for the key on its side.
    const auto left = loadFake("/l", {file("same", 1), file("same", 2), dir("d", {file("x", 1)}),
                                      dir("d", {file("x", 2)})});
    // The sizes here equal those of the later entries on the left. If the earlier ones won, "same"
    // and "d/x" would compare 1 with 2 and come out changed, and "d" with them.
    const auto right = loadFake("/r", {file("same", 2), dir("d", {file("x", 2)})});
    const TreeDiff diff(left, right, true, false);
    expectStates(diff, {{"same", "unchanged"}, {"d", "unchanged"}, {"d/x", "unchanged"}});
    // The state belongs to the key, so asking through the first of the two entries gives the same
    // answer.
    EXPECT_EQ(diff.stateOf(left->files()[0]), DiffState::Unchanged);

    // A directory's files come before its sub-directories, so the directory wins the key "x".
    const auto both = loadFake("/f", {dir("x", {file("in")}), file("x")});
    // If the file won the key on the left, "x" would match the right file and be unchanged. The
    // directory wins, so the kinds differ and "x" is extra along with its contents.
    const TreeDiff mismatch(both, loadFake("/g", {file("x")}), true, false);
    expectStates(mismatch, {{"x", "extra"}, {"x/in", "extra"}});
    EXPECT_EQ(mismatch.stateOf(both->files()[0]), DiffState::Extra);
}

// Checks the tolerance by itself first, then the wording of a time difference, and last the
// tolerance as part of a comparison.
TEST(TreeDiff, TimeToleranceAndHourShifts) {
    struct Case {
        std::int64_t left;
        std::int64_t right;
        TimeTolerance tolerance;
        bool same;
    };
    // The hour option accepts a gap of one or two hours, not three, and the seconds apply around
    // it: 7198 is 2 short of 7200 and passes within 2, while 7203 is 3 over and fails. The INT64
    // rows are 2^64 - 2 seconds apart, which is UINT64_MAX - 1, so the gap fits only an unsigned
    // type and the two tolerances sit on either side of the limit.
    const Case cases[] = {
        {100, 100, {}, true},
        {100, 101, {}, false},
        {100, 101, {2, false}, true},
        {100, 102, {2, false}, true},
        {100, 103, {2, false}, false},
        {103, 100, {2, false}, false},
        {0, 3600, {}, false},
        {0, 3600, {0, true}, true},
        {7200, 0, {0, true}, true},
        {0, 10800, {0, true}, false},
        {0, 3601, {0, true}, false},
        {0, 3602, {2, true}, true},
        {0, 7198, {2, true}, true},
        {0, 7203, {2, true}, false},
        {0, 1800, {0, true}, false},
        {-1, -3601, {0, true}, true},
        {INT64_MIN + 1, INT64_MAX, {UINT64_MAX - 1, false}, true},
        {INT64_MIN + 1, INT64_MAX, {UINT64_MAX - 2, false}, false},
        // A time the walk could not know is no evidence of a difference.
        {host::unknownTime, 100, {}, true},
        {-5, host::unknownTime, {0, true}, true},
        {host::unknownTime, host::unknownTime, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right) + " within " +
                     std::to_string(c.tolerance.seconds) +
                     (c.tolerance.ignoreHourShifts ? " or hours" : ""));
        EXPECT_EQ(c.tolerance.matches(c.left, c.right), c.same);
    }

    EXPECT_EQ(newerSideText(5, 5), "");
    // 3605 - 3 is 3602 seconds, one hour and two seconds; the zero minutes are left out of the
    // text.
    EXPECT_EQ(newerSideText(3605, 3), "left is newer by 1 h 2 s");
    EXPECT_EQ(newerSideText(-1, 3 * 86400 + 240 - 1), "right is newer by 3 d 4 min");
    // The gap of 2^64 - 2 seconds leaves 25214 after the whole days, which is 7 h and 14 s, so the
    // text too must count without signed overflow.
    EXPECT_EQ(newerSideText(INT64_MIN + 1, INT64_MAX),
              "right is newer by 213503982334601 d 7 h 14 s");
    EXPECT_EQ(newerSideText(host::unknownTime, 3), "the left time is unknown");
    EXPECT_EQ(newerSideText(3, host::unknownTime), "the right time is unknown");
    EXPECT_EQ(newerSideText(host::unknownTime, host::unknownTime), "");

    // The comparison asks the tolerance only when times are compared.
    const auto left = loadFake("/l", {file("a", 1, 1000), file("b", 1, 1000)});
    // "a" is one second apart and "b" a full hour, so each tolerance below settles them
    // separately: one second covers only "a", and "b" needs the hour option as well.
    const auto right = loadFake("/r", {file("a", 1, 1001), file("b", 1, 1000 + 3600)});
    const TreeDiff exact(left, right, true, true);
    expectStates(exact, {{"a", "changed"}, {"b", "changed"}});
    const TreeDiff tolerant(left, right, true, true, {1, false});
    expectStates(tolerant, {{"a", "unchanged"}, {"b", "changed"}});
    const TreeDiff shifted(left, right, true, true, {1, true});
    expectStates(shifted, {{"a", "unchanged"}, {"b", "unchanged"}});
    const TreeDiff untimed(left, right, true, false, {});
    expectStates(untimed, {{"a", "unchanged"}, {"b", "unchanged"}});
}

// The single difference is the size of the file below 4000 nested folders. Finding the outermost
// "d" changed shows that it was carried up through every level.
TEST(TreeDiff, DeepChainsCompareWithoutRecursion) {
    std::vector<std::string> names(4000, "d");
    const auto left = loadFake("/l", chain(names, {file("f", 1)}));
    const auto right = loadFake("/r", chain(names, {file("f", 2)}));
    const TreeDiff diff(left, right, true, false);
    EXPECT_EQ(text(*diff.diffMap().find("d")), "changed");
    EXPECT_TRUE(diff.hasDifferences());
}

TEST(TreeDiff, AgreesWithThePlainRulesOnRandomTrees) {
    // The fixed seed gives the same number sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 150; ++round) {
        const std::vector<Node> leftNodes = randomNodes(random, 3);
        // The right side is derived from the left instead of being drawn afresh, so the two trees
        // are related.
        const std::vector<Node> rightNodes = altered(random, leftNodes, 3);
        const auto left = loadFake("/l", leftNodes);
        const auto right = loadFake("/r", rightNodes);
        // The same loaded pair is compared under all four settings of the two switches.
        for (const bool compareSize : {false, true}) {
            for (const bool compareTime : {false, true}) {
                SCOPED_TRACE("round " + std::to_string(round));
                const TreeDiff diff(left, right, compareSize, compareTime);
                // The model's test for two files: an attribute whose switch is off cannot tell
                // them apart, and one that is on must be exactly equal, as no tolerance is passed
                // to the comparison.
                const auto sameFile = [&](const Node& l, const Node& r) {
                    return (!compareSize || l.size == r.size) && (!compareTime || l.time == r.time);
                };
                expectStates(diff, duoscope::testing::plainStates(leftNodes, rightNodes, sameFile));
                // A fatal check inside expectStates ends only that call, so the loop has to look
                // for failures itself. Stopping here keeps the report to the first setting that
                // disagrees.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

} // namespace
} // namespace duoscope::trees::testing
