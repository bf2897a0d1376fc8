// Paths as the aligned views name their rows: under a name rule a folder spelled two ways is one
// row named the left's way, and what lies below it on either side is found, opened and named
// under that name, in the tree of rows as in the lookups.
#include "trees/AlignedPaths.h"

#include "support/LoadTree.h"
#include "support/TempTree.h"
#include "trees/AlignedTree.h"
#include "trees/NameOrder.h"
#include "trees/TreeDiff.h"

#include <gtest/gtest.h>

namespace duoscope::trees {
namespace {

using duoscope::testing::TempTree;

class AlignedPaths : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"l", "l/Docs", "l/Docs/Sub", "r", "r/docs", "r/docs/sub",
                                   "r/docs/own", "r/docs/sub/deeper"})
            temp.directory(folder);
        temp.file("l/Docs/Sub/page", 1, 100);
        temp.file("r/docs/sub/page", 2, 100);
        temp.file("r/docs/sub/more", 1, 100);
        temp.file("r/docs/own/deep", 1, 100);
        temp.file("r/docs/sub/deeper/x", 1, 100);
        temp.file("l/Docs/Dup", 1, 100);
        temp.file("l/Docs/dup", 1, 100);
        temp.file("r/docs/dup", 1, 100);
        left = duoscope::testing::loadTree(temp / "l");
        right = duoscope::testing::loadTree(temp / "r");
        ASSERT_TRUE(left && right);
    }
    std::shared_ptr<const TreeDiff> compare(NameRule rule) const {
        return std::make_shared<const TreeDiff>(left, right, true, false, TimeTolerance{},
                                                CompareRules{rule});
    }
    const FileSystemEntry* at(const DirectoryTree& tree, const char* path) const {
        return tree.entryMap().find(path);
    }

    TempTree temp;
    std::shared_ptr<const DirectoryTree> left;
    std::shared_ptr<const DirectoryTree> right;
};

TEST_F(AlignedPaths, UnderANameRuleEachSideIsFoundUnderTheRowsSpelling) {
    const auto diff = compare({true, false});
    // A right entry is named the left's way as far up as the left has its folders.
    EXPECT_EQ(alignedPathOf(diff.get(), *right, *at(*right, "docs/sub/more")), "Docs/Sub/more");
    EXPECT_EQ(alignedPathOf(diff.get(), *right, *at(*right, "docs/own/deep")), "Docs/own/deep");
    EXPECT_EQ(alignedPathOf(diff.get(), *left, *at(*left, "Docs/Sub/page")), "Docs/Sub/page");
    // A colliding name has no partner: the right's own spelling stays.
    EXPECT_EQ(alignedPathOf(diff.get(), *right, *at(*right, "docs/dup")), "Docs/dup");

    struct Case {
        const char* path;
        const char* left;
        const char* right;
    };
    for (const Case& test : {
             Case{"Docs/Sub/page", "Docs/Sub/page", "docs/sub/page"},
             Case{"docs/sub/page", "Docs/Sub/page", "docs/sub/page"}, // the right's spelling
             Case{"Docs/sub/more", nullptr, "docs/sub/more"},
             Case{"Docs/own/deep", nullptr, "docs/own/deep"},
             Case{"Docs/Dup", "Docs/Dup", nullptr},
             Case{"Docs/missing/page", nullptr, nullptr},
         }) {
        SCOPED_TRACE(test.path);
        const AlignedEntries entries =
            alignedEntriesAt(diff.get(), left.get(), right.get(), test.path);
        EXPECT_EQ(entries.left, test.left ? at(*left, test.left) : nullptr);
        EXPECT_EQ(entries.right, test.right ? at(*right, test.right) : nullptr);
    }
    EXPECT_EQ(alignedPartnerOf(diff.get(), *right, left.get(), *at(*right, "docs/sub/page")),
              at(*left, "Docs/Sub/page"));
    EXPECT_EQ(alignedPartnerOf(diff.get(), *left, right.get(), *at(*left, "Docs/dup")), nullptr);
}

TEST_F(AlignedPaths, WithoutANameRuleEachTreesOwnPath) {
    for (const std::shared_ptr<const TreeDiff>& diff :
         {compare({}), std::shared_ptr<const TreeDiff>()}) {
        EXPECT_EQ(alignedPathOf(diff.get(), *right, *at(*right, "docs/sub/more")), "docs/sub/more");
        const AlignedEntries entries =
            alignedEntriesAt(diff.get(), left.get(), right.get(), "Docs/dup");
        EXPECT_EQ(entries.left, at(*left, "Docs/dup"));
        EXPECT_EQ(entries.right, nullptr);
        EXPECT_EQ(alignedPartnerOf(diff.get(), *left, right.get(), *at(*left, "Docs/Sub/page")),
                  nullptr);
    }
}

// The tree of rows opens a pair spelled two ways as one folder, keeps a right-only folder below
// it open across a rebuild, opens everything below it, and names every row the same way the
// lookups do.
TEST_F(AlignedPaths, TheTreeOfRowsOpensAndNamesPairsAsTheRuleDoes) {
    NameOrder order;
    AlignedTree tree(left, right, StateView(compare({true, false})), order);
    ASSERT_EQ(tree.rows().size(), 1u);
    EXPECT_EQ(tree.rows()[0].right, at(*right, "docs"));
    tree.expand(0);
    const std::optional<std::size_t> own = tree.rowOf("Docs/own");
    ASSERT_TRUE(own);
    EXPECT_EQ(tree.rows()[*own].left, nullptr);
    tree.expand(*own);
    tree.rebuild();
    const std::optional<std::size_t> deep = tree.rowOf("Docs/own/deep");
    ASSERT_TRUE(deep) << "the right-only folder stays open";
    EXPECT_EQ(tree.pathOf(*deep), "Docs/own/deep");
    const std::optional<std::size_t> page = tree.reveal("Docs/Sub/page");
    ASSERT_TRUE(page);
    EXPECT_EQ(tree.rows()[*page].right, at(*right, "docs/sub/page"));
    tree.collapseAll();
    tree.expandAll(0);
    const std::optional<std::size_t> x = tree.rowOf("Docs/Sub/deeper/x");
    ASSERT_TRUE(x) << "opening everything opens the right's own folders below the pair";
    EXPECT_EQ(tree.rows()[*x].right, at(*right, "docs/sub/deeper/x"));
    for (std::size_t row = 0; row < tree.rows().size(); ++row) {
        // The right's own "dup" shares its name with the left's colliding one; a path names the
        // left's.
        if (tree.pathOf(row) == "Docs/dup")
            continue;
        const AlignedEntries entries =
            alignedEntriesAt(tree.states().diff().get(), left.get(), right.get(), tree.pathOf(row));
        EXPECT_EQ(entries.left, tree.rows()[row].left) << tree.pathOf(row);
        EXPECT_EQ(entries.right, tree.rows()[row].right) << tree.pathOf(row);
    }
}

} // namespace
} // namespace duoscope::trees
