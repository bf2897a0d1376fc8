// The rows of the differences list and of the aligned tree: which paths they show, rolled up as
// `diff -rq` rolls them up, checked on fixed cases and against the plain rules on random trees;
// folders opened by path; orders and the name filter.
#include "RandomTrees.h"
#include "support/ContentPair.h"
#include "support/FakeListingSource.h"
#include "support/LoadTree.h"
#include "support/PlainRules.h"
#include "trees/AlignedTree.h"
#include "trees/ContentCheck.h"
#include "trees/DifferenceList.h"
#include "trees/NameFilter.h"
#include "trees/NameOrder.h"
#include "trees/RowSort.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace duoscope::trees::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Lists the nodes under root through a fake channel and loads them. A path given as unreadable,
// relative to root, fails with EACCES, so that folder stays in the tree, empty and marked unread.
// The channel is a local and is gone when the tests use the tree.
std::shared_ptr<const DirectoryTree> loadFake(const std::string& root,
                                              const std::vector<Node>& nodes,
                                              const std::string& unreadable = {}) {
    FakeListingSource channel;
    channel.addTree(root, nodes);
    if (!unreadable.empty()) {
        channel.setError(root + "/" + unreadable, EACCES);
    }
    // Neither a stop nor a log callback is passed.
    LoadResult result = DirectoryTree::load(channel, root, {}, {});
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
    // returns one. After a failed load the caller gets a null tree.
    EXPECT_TRUE(result.tree) << result.error;
    return result.tree;
}

// Each row as "state sides kind path".
std::vector<std::string> describe(const std::vector<DifferenceRow>& rows) {
    std::vector<std::string> out;
    for (const DifferenceRow& row : rows) {
        // The kind reads "file/dir" where the two sides differ in kind, as for "kind" in the
        // sample.
        out.push_back(std::string(text(row.state)) + " " + std::string(sidesOf(row)) + " " +
                      kindsOf(row.left, row.right) + " " + row.path);
    }
    return out;
}

// Each row as its indentation, then "left|right" with "~" for a gap, "+"/"-" for an open or a
// closed folder.
std::vector<std::string> describe(const AlignedTree& tree) {
    const auto side = [](const FileSystemEntry* entry) {
        return entry == nullptr ? std::string("~") : std::string(entry->name());
    };
    std::vector<std::string> out;
    for (const TreeRow& row : tree.rows()) {
        // Two spaces per level, with the top level at depth 0: "x" in docs/deep/er has depth 3 and
        // gets six spaces.
        std::string line(row.depth * 2, ' ');
        line += side(row.left) + "|" + side(row.right);
        // Rows that cannot be opened, such as files, get no mark, so a missing sign differs from a
        // closed folder's "+".
        if (row.isExpandable()) {
            line += row.expanded ? " -" : " +";
        }
        out.push_back(line);
    }
    return out;
}

// The two loaded trees and the diff made from them, kept together so that a test can build an
// AlignedTree from the same objects the diff refers to.
struct Pair {
    std::shared_ptr<const DirectoryTree> left;
    std::shared_ptr<const DirectoryTree> right;
    std::shared_ptr<const TreeDiff> diff;
};

// One tree pair with a case of each sort: files that differ at two depths in "docs", a nested
// folder on the left alone, an equal folder, a folder unread on the right, a name that is a file
// on one side and a folder on the other, and a file on the right alone. Row numbers and orders in
// several tests depend on this data, so a new entry shifts them.
Pair sample() {
    const std::vector<Node> left = {
        dir("docs", {file("a.md", 1), file("b.md", 1), dir("deep", {dir("er", {file("x", 1)})})}),
        dir("gone", {file("g1", 1), dir("g2", {file("g3", 1)})}),
        dir("same", {file("s", 1)}),
        dir("locked", {file("l", 1)}),
        file("kind", 1),
        file("top.txt", 1),
    };
    const std::vector<Node> right = {
        dir("docs", {file("a.md", 2), file("b.md", 1), dir("deep", {dir("er", {file("x", 2)})})}),
        dir("same", {file("s", 1)}),
        dir("locked", {file("l", 1)}),
        dir("kind", {file("inside", 1)}),
        file("top.txt", 1),
        file("new.txt", 1),
    };
    Pair pair;
    pair.left = loadFake("/l", left);
    // "locked" has the same nodes on both sides, so its changed state in the tests comes from the
    // right one being unread.
    pair.right = loadFake("/r", right, "locked");
    pair.diff = std::make_shared<TreeDiff>(pair.left, pair.right, true, false);
    return pair;
}

TEST(DifferenceList, ListsEachDifferenceOnceWithExtraAndUnreadFoldersRolledUp) {
    const Pair pair = sample();
    NameOrder order;
    const auto rows = listDifferences(StateView(pair.diff), order);
    // "gone" stands for four paths: itself, g1, g2 and g2/g3. "docs" and "docs/deep" get no row
    // because their differing files have their own. "kind" is placed among the folders since one
    // side is a folder.
    EXPECT_THAT(describe(rows),
                ElementsAre("changed LR file docs/deep/er/x", "changed LR file docs/a.md",
                            "extra L dir gone", "extra LR file/dir kind", "changed LR dir locked",
                            "extra R file new.txt"));
    // Sorting keeps equal keys in the trees' order and comes back to it by path.
    auto sorted = rows;
    // With true, extra rows come before changed ones. Inside each group the earlier order stays,
    // so docs/deep/er/x is still ahead of docs/a.md.
    sortDifferences(sorted, DifferenceColumn::State, true);
    EXPECT_THAT(describe(sorted),
                ElementsAre("extra L dir gone", "extra LR file/dir kind", "extra R file new.txt",
                            "changed LR file docs/deep/er/x", "changed LR file docs/a.md",
                            "changed LR dir locked"));
    sortDifferences(sorted, DifferenceColumn::Sides, false);
    EXPECT_EQ(sorted.back().path, "new.txt");
    // Path order here is the trees' order, not plain string order: docs/deep/er/x comes before
    // docs/a.md, although "a" sorts before "d" as text.
    sortDifferences(sorted, DifferenceColumn::Path, false);
    EXPECT_EQ(describe(sorted), describe(rows));
}

TEST(DifferenceList, AgreesWithThePlainRulesOnRandomTrees) {
    // The seed is fixed, so the round number in a failure's trace leads back to the same pair of
    // trees.
    std::mt19937 random(2024);
    NameOrder order;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Node> leftNodes = randomNodes(random, 3);
        // The right side is made from the left one, so that the two share paths and can be paired;
        // two independent random trees would have little in common.
        const std::vector<Node> rightNodes = altered(random, leftNodes, 3);
        const auto left = loadFake("/l", leftNodes);
        const auto right = loadFake("/r", rightNodes);
        const auto diff = std::make_shared<TreeDiff>(left, right, true, true);
        // The plain rules' notion of an equal file: same size and same time.
        const auto sameFile = [](const Node& l, const Node& r) {
            return l.size == r.size && l.time == r.time;
        };
        const auto states = duoscope::testing::plainStates(leftNodes, rightNodes, sameFile);
        // The maps hold pointers into leftNodes and rightNodes, so those vectors must stay
        // unchanged while the maps are in use.
        std::map<std::string, const Node*> leftKeys;
        std::map<std::string, const Node*> rightKeys;
        duoscope::testing::collectKeys(leftNodes, "", leftKeys);
        duoscope::testing::collectKeys(rightNodes, "", rightKeys);
        // A differing path is listed unless it is a folder on both sides (its contents are) or
        // lies below a listed path.
        std::set<std::string> expected;
        std::set<std::string> expectedKeys;
        for (const auto& [key, state] : states) {
            // Both contains() calls must come first: operator[] would insert a null pointer for a
            // path missing on one side, and reading isDirectory through it would crash.
            const bool folders = leftKeys.contains(key) && rightKeys.contains(key) &&
                                 leftKeys[key]->isDirectory && rightKeys[key]->isDirectory;
            bool below = false;
            // This sees just the keys taken so far, so a folder must be visited before its
            // contents. Order by text gives that, as "a" is a prefix of "a/b" and sorts first.
            for (const std::string& listed : expectedKeys) {
                // The added slash keeps "ab" from counting as below "a".
                below = below || key.starts_with(listed + "/");
            }
            if (state != "unchanged" && !folders && !below) {
                expected.insert(key + " " + state);
                expectedKeys.insert(key);
            }
        }
        std::set<std::string> listed;
        for (const DifferenceRow& row : listDifferences(StateView(diff), order)) {
            listed.insert(row.path + " " + std::string(text(row.state)));
        }
        ASSERT_EQ(listed, expected);

        // "Expand differences" opens exactly the folders above a listed row.
        AlignedTree tree(left, right, StateView(diff), order);
        tree.expandDifferences();
        std::set<std::string> openFolders;
        for (const std::string& path : expectedKeys) {
            // Cuts the path at each slash: "a/b/c" gives "a" and "a/b". The path itself is left
            // out, so a listed folder that exists on one side stays closed, and a top-level path
            // opens nothing.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1)) {
                openFolders.insert(path.substr(0, slash));
            }
        }
        ASSERT_EQ(std::set<std::string>(tree.expandedPaths().begin(), tree.expandedPaths().end()),
                  openFolders);
        // Its rows: the top level and everything in an open folder, each path once, paired.
        std::set<std::string> shown;
        // Keys of both sides go into one set, so a path present on both counts once. Testing the
        // direct parent is enough, because openFolders holds all the ancestors of each folder in
        // it.
        for (const auto* keys : {&leftKeys, &rightKeys}) {
            for (const auto& [key, node] : *keys) {
                const std::size_t slash = key.rfind('/');
                if (slash == std::string::npos || openFolders.contains(key.substr(0, slash))) {
                    shown.insert(key);
                }
            }
        }
        std::set<std::string> rows;
        for (std::size_t row = 0; row < tree.rows().size(); ++row) {
            const std::string path = tree.pathOf(row);
            // insert() reports false for a path already seen, which would mean that two rows show
            // the same path instead of one paired row.
            ASSERT_TRUE(rows.insert(path).second) << path;
            EXPECT_EQ(tree.rows()[row].left != nullptr, leftKeys.contains(path)) << path;
            EXPECT_EQ(tree.rows()[row].right != nullptr, rightKeys.contains(path)) << path;
            // rowOf() and pathOf() must be inverse to each other on the rows shown.
            EXPECT_EQ(tree.rowOf(path), row) << path;
        }
        ASSERT_EQ(rows, shown);
    }
}

TEST(AlignedTree, OpensAndClosesFoldersInStepOnBothSides) {
    const Pair pair = sample();
    NameOrder order;
    AlignedTree tree(pair.left, pair.right, StateView(pair.diff), order);
    // A new tree starts with its folders closed. Folders come before files, and "kind" ranks as a
    // folder.
    EXPECT_THAT(describe(tree),
                ElementsAre("docs|docs +", "gone|~ +", "kind|kind +", "locked|locked +",
                            "same|same +", "~|new.txt", "top.txt|top.txt"));
    // expand() returns the number of rows added: deep, a.md and b.md.
    EXPECT_EQ(tree.expand(0), 3u);
    // "kind" was row 2 and moved down by the three rows just opened under "docs".
    EXPECT_EQ(tree.expand(2 + 3), 1u); // "kind": a file on the left, a folder on the right
    EXPECT_THAT(describe(tree),
                ElementsAre("docs|docs -", "  deep|deep +", "  a.md|a.md", "  b.md|b.md",
                            "gone|~ +", "kind|kind -", "  ~|inside", "locked|locked +",
                            "same|same +", "~|new.txt", "top.txt|top.txt"));
    EXPECT_EQ(tree.parentRow(6), 5u);
    EXPECT_EQ(tree.parentRow(5), std::nullopt);

    // `*` on "docs": everything below it; closing keeps what is open below for the next opening.
    tree.expandAll(0);
    // Rows 0 to 3 are now docs, deep, er and x.
    EXPECT_EQ(tree.rowOf("docs/deep/er/x"), 3u);
    // collapse() returns the number of rows removed, nested ones included: deep, er, x, a.md and
    // b.md.
    EXPECT_EQ(tree.collapse(0), 5u);
    tree.expand(0);
    EXPECT_EQ(tree.rowOf("docs/deep/er/x"), 3u);

    // This replaces the set of open folders instead of adding to it: "kind", opened above, is
    // closed again because it is itself a listed row.
    tree.expandDifferences();
    EXPECT_THAT(describe(tree),
                ElementsAre("docs|docs -", "  deep|deep -", "    er|er -", "      x|x",
                            "  a.md|a.md", "  b.md|b.md", "gone|~ +", "kind|kind +",
                            "locked|locked +", "same|same +", "~|new.txt", "top.txt|top.txt"));

    tree.collapseAll();
    // Opens "gone" and "gone/g2" on the way and returns the row reached: docs 0, gone 1, g2 2, g3
    // 3. The folder g2 stands before the file g1.
    EXPECT_EQ(tree.reveal("gone/g2/g3"), 3u);
    EXPECT_EQ(tree.pathOf(3), "gone/g2/g3");
    EXPECT_EQ(tree.rowOf("gone/g2/nothing"), std::nullopt);
}

TEST(AlignedTree, KeepsTheFoldersAboveAKeptRowAndSortsWithinEachFolder) {
    const Pair pair = sample();
    NameOrder order;
    AlignedTree tree(pair.left, pair.right, StateView(pair.diff), order);
    tree.expandDifferences();
    const NameFilter filter("x");
    // The lambda refers to the filter, so the filter must be alive whenever a rebuild calls it. It
    // judges a row by its own name alone; docs, deep and er do not contain "x" and are kept for
    // the row below them.
    tree.setKeep([&filter](const TreeRow& row) { return filter.matches(row.entry().name()); });
    tree.rebuild();
    EXPECT_THAT(describe(tree), ElementsAre("docs|docs -", "  deep|deep -", "    er|er -",
                                            "      x|x", "~|new.txt", "top.txt|top.txt"));
    tree.setKeep({});

    tree.setSort({SortColumn::Name, true});
    tree.rebuild();
    // Reversing the names leaves folders ahead of files: "same" is the last folder name and now
    // leads, while new.txt falls behind top.txt.
    EXPECT_THAT(describe(tree).front(), "same|same +");
    EXPECT_THAT(describe(tree).back(), "~|new.txt");
    tree.setSort({SortColumn::Status, true});
    tree.rebuild();
    // Extra comes first, then changed, then unchanged, separately for folders and files and again
    // inside "docs". Rows of equal state keep ascending name order, as "gone" before "kind".
    EXPECT_THAT(describe(tree),
                ElementsAre("gone|~ +", "kind|kind +", "docs|docs -", "  deep|deep -",
                            "    er|er -", "      x|x", "  a.md|a.md", "  b.md|b.md",
                            "locked|locked +", "same|same +", "~|new.txt", "top.txt|top.txt"));

    // A copy with a name order of its own, as a worker makes it, lays out a folder's rows as the
    // tree would (order, kept rows and open folders below), which then opens it with them.
    const std::vector<std::string> before = describe(tree);
    NameOrder workerOrder;
    // Taken before "docs" is closed, so the copy knows the sort and the open folders that the
    // expected layout needs.
    const std::unique_ptr<AlignedTree> copy = tree.withOrder(workerOrder);
    EXPECT_TRUE(copy->rows().empty());
    // Looked up by path, since sorting by status has moved "docs" from row 0 to row 2.
    const std::size_t docs = *tree.rowOf("docs");
    tree.collapse(docs);
    // The copy has no rows, so the folder is handed over as the row and its path.
    const std::vector<TreeRow> below = copy->rowsUnder(tree.rows()[docs], "docs");
    // Inserting also marks the folder open, which the last check of this test reads back from
    // expandedPaths().
    tree.insertBelow(docs, below);
    EXPECT_EQ(describe(tree), before);
    EXPECT_TRUE(tree.expandedPaths().contains("docs"));
}

TEST(DifferenceViews, TakeContentsFromTheStateView) {
    // "d/bytes": one size and time on both sides, other bytes; "times": the same bytes.
    duoscope::testing::TempTree temp;
    duoscope::testing::writeContentPair(temp);
    const auto diff =
        std::make_shared<const TreeDiff>(duoscope::testing::loadTree(temp / "l"),
                                         duoscope::testing::loadTree(temp / "r"), true, false);
    // The steps build on each other: the results are made for this diff, the overlay reads them,
    // the check fills them, and updateAll() rolls them up.
    const auto results = ContentResults::create(*diff);
    const auto overlay = std::make_shared<ContentOverlay>(diff, results);
    // Waits for the check to end, because updateAll() before that would work from unfinished
    // results.
    ContentCheck(results, {}).wait();
    overlay->updateAll();
    NameOrder order;
    // A view of the diff alone stays empty even now that the contents have been compared; content
    // states show just through a view that is given the overlay.
    EXPECT_TRUE(listDifferences(StateView(diff), order).empty());

    const StateView byContent(diff, overlay, false);
    EXPECT_THAT(describe(listDifferences(byContent, order)),
                ElementsAre("changed LR file d/bytes"));
    AlignedTree tree(diff->left(), diff->right(), byContent, order);
    tree.expandDifferences();
    EXPECT_THAT(describe(tree), ElementsAre("d|d -", "  bytes|bytes", "times|times"));
    // The folder carries the state rolled up from the contents below it.
    EXPECT_EQ(tree.states().stateOf(*tree.rows()[0].right)->state, DiffState::Changed);
}

TEST(NameFilter, MatchesTextAnywhereOrAWholePattern) {
    struct Case {
        const char* filter;
        const char* name;
        bool matches;
    };
    // Without "*" or "?" the filter is text found anywhere in the name, whatever its case: "READ"
    // is in "unreadable". With either sign the pattern must cover the whole name, so "*.md"
    // refuses "README.md.bak". "a*b*c" fails on "a--b--b--" because no "c" is left for its end.
    const Case cases[] = {
        {"", "anything", true}, {"read", "README.md", true},   {"READ", "unreadable", true},
        {"x", "abc", false},    {"*.md", "README.md", true},   {"*.md", "README.md.bak", false},
        {"?.c", "a.c", true},   {"?.c", "\xc3\xa9.c", true}, // one character of two bytes
        {"?.c", "ab.c", false}, {"a*b*c", "a--b--b--c", true}, {"a*b*c", "a--b--b--", false},
        {"*", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilter(c.filter).matches(c.name), c.matches) << c.filter << " " << c.name;
    }
    // A hostile pattern against a long name ends promptly.
    EXPECT_FALSE(NameFilter(std::string(200, '*') + "b").matches(std::string(100'000, 'a')));
}

} // namespace
} // namespace duoscope::trees::testing
