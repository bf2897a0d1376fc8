// Both compared trees as one expandable tree of paired rows: what the tree view shows, row for
// row on each side, with gaps where a side lacks an entry.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/RowSort.h"
#include "trees/StateView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace duoscope::trees {

class NameOrder;

// One row: the entry of each side (null: a gap), its depth below the roots, and whether its folder
// is open.
struct TreeRow {
    const FileSystemEntry* left = nullptr;
    const FileSystemEntry* right = nullptr;
    std::uint32_t depth = 0;
    bool expanded = false;

    const FileSystemEntry& entry() const { return left != nullptr ? *left : *right; }
    // Whether a side is a folder, which can then be opened.
    bool isExpandable() const {
        return (left != nullptr && left->isDirectory()) ||
               (right != nullptr && right->isDirectory());
    }
};

// Folders are opened and closed by relative path, so they stay open across a new comparison, a new
// order or a new filter. Rows are the pre-order of open folders, each folder's children paired and
// ordered as the folder view pairs and orders them. Lives on one thread.
class AlignedTree {
public:
    // Whether a row stays shown by its own right (show switches, the quick filter). A folder whose
    // shown rows below it are kept stays too, so a kept row never loses its ancestors.
    using Keep = std::function<bool(const TreeRow& row)>;

    // `states` are used only where they compare exactly these trees (else no row has a state);
    // `order` must outlive the tree.
    AlignedTree(std::shared_ptr<const DirectoryTree> left,
                std::shared_ptr<const DirectoryTree> right, StateView states, NameOrder& order);
    // A tree of the same trees, states, row order, kept rows and open folders that orders names
    // with `order`, without rows until rebuild(): for work on another thread than this one's.
    std::unique_ptr<AlignedTree> withOrder(NameOrder& order) const;

    const std::shared_ptr<const DirectoryTree>& leftTree() const { return m_left; }
    const std::shared_ptr<const DirectoryTree>& rightTree() const { return m_right; }
    const StateView& states() const { return m_states; }
    // Takes new states over the same trees (contents read since, say); each row's state is read
    // from them from now on. Takes effect on the order and the kept rows at the next rebuild().
    void setStates(StateView states);
    const std::vector<TreeRow>& rows() const { return m_rows; }

    // Each takes effect at the next rebuild(), which lays the rows out again keeping the open
    // folders.
    void setSort(RowSort sort) { m_sort = sort; }
    void setKeep(Keep keep) { m_keep = std::move(keep); }
    void rebuild();
    RowSort sort() const { return m_sort; }

    // Opens or closes the folder of `row`; returns the number of rows added or removed. Closing
    // remembers which folders below stay open for the next opening.
    std::size_t expand(std::size_t row);
    std::size_t collapse(std::size_t row);
    // expand() in two steps, for a caller that announces rows before they come: the rows that
    // opening `row` adds (the folder is marked open), then their insertion below it (marking it
    // open too, for rows made by rowsUnder()).
    std::vector<TreeRow> rowsOpening(std::size_t row);
    void insertBelow(std::size_t row, const std::vector<TreeRow>& rows);
    // The rows that opening `folder`, a row at aligned path `path`, adds; changes nothing, so a
    // tree made by withOrder() can work them out on another thread.
    std::vector<TreeRow> rowsUnder(const TreeRow& folder, const std::string& path) const;
    // The number of rows below `row` shown while its folder is open.
    std::size_t rowsBelow(std::size_t row) const { return endOfSubtree(row) - row - 1; }
    // Opens `row`'s folder and every folder below it.
    void expandAll(std::size_t row);
    // Opens exactly the folders that hold a difference (those above a row of listDifferences) and
    // closes every other one.
    void expandDifferences();
    void collapseAll();
    // Opens the folders above `path` and returns the row showing it, if one does.
    std::optional<std::size_t> reveal(std::string_view path);

    // The aligned path (bytes) of `row`: each name as its row shows it (see AlignedPaths.h).
    std::string pathOf(std::size_t row) const;
    // The row of `path` among the rows shown, if any.
    std::optional<std::size_t> rowOf(std::string_view path) const;
    // The row of the folder holding `row`, or nothing at the top level.
    std::optional<std::size_t> parentRow(std::size_t row) const;
    // The open folders' relative paths; setting them takes effect at the next rebuild().
    const std::unordered_set<std::string>& expandedPaths() const { return m_expanded; }
    void setExpandedPaths(std::unordered_set<std::string> paths);

private:
    AlignedTree(const AlignedTree& settings, NameOrder& order);
    // Appends the rows below the folder pair at `path`, and below their open folders.
    void appendBelow(std::vector<TreeRow>& out, const DirectoryEntry* left,
                     const DirectoryEntry* right, std::uint32_t depth,
                     const std::string& path) const;
    // Drops the rows that are not kept and hold no kept row.
    void filter(std::vector<TreeRow>& rows) const;
    std::size_t endOfSubtree(std::size_t row) const;

    std::shared_ptr<const DirectoryTree> m_left;
    std::shared_ptr<const DirectoryTree> m_right;
    StateView m_states;
    NameOrder& m_order;
    RowSort m_sort;
    Keep m_keep;
    std::unordered_set<std::string> m_expanded;
    std::vector<TreeRow> m_rows;
};

} // namespace duoscope::trees
