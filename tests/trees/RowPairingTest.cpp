// Pairing the rows of two directories: one row per name, folders first, the trees' order, kind
// mismatches in the folder group; the comparison's matches change nothing but the work done, and
// under a name rule the rows pair as the comparison pairs.
#include "trees/RowPairing.h"

#include "support/LoadTree.h"
#include "support/TempTree.h"
#include "trees/DirectoryTree.h"
#include "trees/NameOrder.h"
#include "trees/TreeDiff.h"

#include <gtest/gtest.h>
#include <random>

namespace duoscope::trees {
namespace {

using duoscope::testing::TempTree;

std::shared_ptr<const DirectoryTree> load(const std::string& path) {
    return duoscope::testing::loadTree(path);
}

// Each row as "left|right" with "~" for a gap and a trailing "/" on directories.
std::vector<std::string> describe(const std::vector<PairedRow>& rows, const DirectoryEntry* left,
                                  const DirectoryEntry* right) {
    const auto side = [](PairedSlot slot, const DirectoryEntry* directory) {
        if (slot.isGap())
            return std::string("~");
        return std::string(slot.entryIn(*directory).name()) + (slot.isDirectory() ? "/" : "");
    };
    std::vector<std::string> out;
    for (const PairedRow& row : rows)
        out.push_back(side(row.left, left) + "|" + side(row.right, right));
    return out;
}

TEST(RowPairing, PairsByNameWithGapsAndKindMismatchesInTheFolderGroup) {
    TempTree left;
    TempTree right;
    for (const char* d : {"a", "b", "Only Left", "kind"})
        left.directory(d);
    for (const char* d : {"a", "b", "only-right"})
        right.directory(d);
    right.file("kind", 1, 1'600'000'000);
    left.file("other", 1, 1'600'000'000);
    right.directory("other");
    for (const char* f : {"apple.txt", "bats.txt", "bc.txt", "Zed.txt", "10.txt", "9.txt"})
        left.file(f, 1, 1'600'000'000);
    for (const char* f : {"apple.txt", "bc.txt", "zed.txt", "10.txt", "2.txt"})
        right.file(f, 2, 1'600'000'000);

    const auto leftTree = load(left.root());
    const auto rightTree = load(right.root());
    ASSERT_TRUE(leftTree && rightTree);
    const TreeDiff diff(leftTree, rightTree, true, false);
    NameOrder order;
    const std::vector<std::string> expected = {
        "a/|a/",        "b/|b/",         "kind/|kind", "Only Left/|~", "~|only-right/",
        "other|other/", "10.txt|10.txt", "~|2.txt",    "9.txt|~",      "apple.txt|apple.txt",
        "bats.txt|~",   "bc.txt|bc.txt", "~|zed.txt",  "Zed.txt|~",
    };
    for (const TreeDiff* hints :
         {static_cast<const TreeDiff*>(&diff), static_cast<const TreeDiff*>(nullptr)}) {
        SCOPED_TRACE(hints ? "with the comparison" : "without");
        EXPECT_EQ(describe(pairRows(leftTree.get(), rightTree.get(), hints, order), leftTree.get(),
                           rightTree.get()),
                  expected);
    }
    // One side missing: its own rows, gaps opposite.
    const auto alone =
        describe(pairRows(nullptr, rightTree.get(), nullptr, order), nullptr, rightTree.get());
    ASSERT_EQ(alone.size(), 10u); // four folders, six files
    EXPECT_EQ(alone.front(), "~|a/");
    EXPECT_EQ(alone.back(), "~|zed.txt");
}

// On random pairs of directories the rows hold every entry of each side once, folders first, and
// pair exactly what the comparison pairs: equal names (the same with and without it), or under a
// name rule its own pairs.
TEST(RowPairing, RandomDirectoriesKeepEachSidesOrderAndPairEqualNames) {
    std::mt19937 random(7);
    const std::vector<std::string> pool = {
        "a", "B",  "b", "c1", "c10", "c2", "é",         "e",         "_x",      "x y",
        "Z", "zz", "0", "-",  "ä",   "A",  "e\xcc\x81", "E\xcc\x81", "\xc3\x89"};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempTree left;
        TempTree right;
        for (const std::string& name : pool) {
            for (TempTree* side : {&left, &right}) {
                switch (random() % 3) {
                case 0:
                    break;
                case 1:
                    side->file(name, random() % 2, 1'600'000'000);
                    break;
                default:
                    side->directory(name);
                }
            }
        }
        const auto leftTree = load(left.root());
        const auto rightTree = load(right.root());
        ASSERT_TRUE(leftTree && rightTree);
        NameOrder order;
        // Exact names, then each name rule: the rows pair exactly what the comparison pairs.
        for (const NameRule rule :
             {NameRule{}, NameRule{true, false}, NameRule{false, true}, NameRule{true, true}}) {
            SCOPED_TRACE(::testing::Message()
                         << "ignore case " << rule.ignoreCase << ", ignore normalisation "
                         << rule.ignoreNormalization);
            const TreeDiff diff(leftTree, rightTree, true, false, {}, CompareRules{rule});
            const auto rows = pairRows(leftTree.get(), rightTree.get(), &diff, order);
            if (rule.isExact()) {
                EXPECT_EQ(describe(rows, leftTree.get(), rightTree.get()),
                          describe(pairRows(leftTree.get(), rightTree.get(), nullptr, order),
                                   leftTree.get(), rightTree.get()));
            }
            std::vector<std::string> leftSeen;
            std::vector<std::string> rightSeen;
            bool inFiles = false;
            for (const PairedRow& row : rows) {
                ASSERT_FALSE(row.left.isGap() && row.right.isGap());
                const bool folderRow = row.left.isDirectory() || row.right.isDirectory();
                EXPECT_FALSE(inFiles && folderRow) << "folders come first";
                inFiles = inFiles || !folderRow;
                const FileSystemEntry* l =
                    row.left.isGap() ? nullptr : &row.left.entryIn(*leftTree);
                const FileSystemEntry* r =
                    row.right.isGap() ? nullptr : &row.right.entryIn(*rightTree);
                if (l != nullptr) {
                    EXPECT_EQ(diff.counterpartOf(*l), r) << l->name();
                    leftSeen.emplace_back(l->name());
                }
                if (r != nullptr) {
                    EXPECT_EQ(diff.counterpartOf(*r), l) << r->name();
                    rightSeen.emplace_back(r->name());
                }
            }
            EXPECT_EQ(leftSeen.size(), leftTree->directories().size() + leftTree->files().size());
            EXPECT_EQ(rightSeen.size(),
                      rightTree->directories().size() + rightTree->files().size());
        }
    }
}

// Under a name rule a pair spelled two ways shares a row, each side its own spelling, a folder
// against a file included; names that collide on a side keep rows of their own.
TEST(RowPairing, UnderANameRulePairsAsTheComparisonPairsAndCollisionsStandApart) {
    const std::string cafeComposed = "caf\xc3\xa9";
    const std::string cafeDecomposed = "cafe\xcc\x81";
    TempTree left;
    TempTree right;
    left.directory("Docs");
    right.directory("docs");
    left.file("Kind", 1, 1'600'000'000);
    right.directory("kind");
    for (const char* name : {"Notes", "Dup", "dup", "zeta", cafeComposed.c_str()})
        left.file(name, 1, 1'600'000'000);
    for (const char* name : {"notes", "dup", "Zeta", cafeDecomposed.c_str()})
        right.file(name, 1, 1'600'000'000);
    const auto leftTree = load(left.root());
    const auto rightTree = load(right.root());
    ASSERT_TRUE(leftTree && rightTree);
    NameOrder order;
    const auto rowsUnder = [&](NameRule rule) {
        const TreeDiff diff(leftTree, rightTree, true, false, {}, CompareRules{rule});
        return describe(pairRows(leftTree.get(), rightTree.get(), &diff, order), leftTree.get(),
                        rightTree.get());
    };
    const std::string cafes = cafeComposed + "|" + cafeDecomposed;
    // Lower case sorts first among names that collate alike.
    EXPECT_EQ(rowsUnder({true, false}),
              (std::vector<std::string>{"Docs/|docs/", "Kind|kind/", "~|" + cafeDecomposed,
                                        cafeComposed + "|~", "~|dup", "dup|~", "Dup|~",
                                        "Notes|notes", "zeta|Zeta"}));
    EXPECT_EQ(rowsUnder({false, true}),
              (std::vector<std::string>{"~|docs/", "Docs/|~", "~|kind/", cafes, "dup|dup", "Dup|~",
                                        "Kind|~", "~|notes", "Notes|~", "zeta|~", "~|Zeta"}));
    EXPECT_EQ(rowsUnder({true, true}),
              (std::vector<std::string>{"Docs/|docs/", "Kind|kind/", cafes, "~|dup", "dup|~",
                                        "Dup|~", "Notes|notes", "zeta|Zeta"}));
}

} // namespace
} // namespace duoscope::trees
