// The paired rows of the directory that both panels stand in while they are aligned: one list that
// both tables show, row for row, each its own side.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/NameFilter.h"
#include "trees/RowPairing.h"
#include "trees/RowSort.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duoscope::trees {
class NameOrder;
}

namespace duoscope::ui {

struct AlignedRows {
    // The aligned path both panels stand in (bytes; empty for the roots), spelled as the rows
    // spell it.
    std::string place;
    std::shared_ptr<const trees::DirectoryTree> leftTree;
    std::shared_ptr<const trees::DirectoryTree> rightTree;
    // The place in each tree, where it is a directory there.
    const trees::DirectoryEntry* left = nullptr;
    const trees::DirectoryEntry* right = nullptr;
    // The states of exactly these two trees, or none.
    trees::StateView states;
    // Every row of the place, and the positions in `all` of those the show switches leave.
    std::vector<trees::PairedRow> all;
    std::vector<std::uint32_t> shown;
    // How many rows the show switches left that the name filter hides.
    std::size_t hiddenByFilter = 0;

    const std::shared_ptr<const trees::DirectoryTree>& tree(bool leftSide) const {
        return leftSide ? leftTree : rightTree;
    }
    const trees::DirectoryEntry* directory(bool leftSide) const { return leftSide ? left : right; }
    trees::PairedSlot slot(int shownRow, bool leftSide) const {
        const trees::PairedRow& row = all[shown[static_cast<std::size_t>(shownRow)]];
        return leftSide ? row.left : row.right;
    }
    // Returns the name of a shown row, or of a row of `all` by its position.
    std::string_view shownName(int shownRow) const;
    std::string_view nameAt(std::size_t position) const;
    // Returns the position in `all` of the row named `name`, if any.
    std::optional<std::size_t> positionOf(std::string_view name) const;
    // Returns the shown row nearest to position `position` of `all` (itself when shown), or
    // nothing when no row is shown.
    std::optional<int> shownRowNear(std::size_t position) const;
};

// Builds the rows of `place` in both trees (either may be null). `states` are used only when they
// compare exactly these trees; a row is left out when every side present in it has a state whose
// show switch is off, or when its name does not match `filter`. `all` is in `sort`'s order.
std::shared_ptr<const AlignedRows>
buildAlignedRows(std::string place, std::shared_ptr<const trees::DirectoryTree> leftTree,
                 std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                 trees::ShowSwitches show, trees::NameOrder& order,
                 const trees::NameFilter& filter = {}, trees::RowSort sort = {});

// The directories of each tree at the aligned path `place` (either null where that tree has no
// directory there), and `place` spelled as the rows spell it. Names pair under the name rule of
// `states` when they compare exactly these trees, else by their bytes.
struct AlignedFolders {
    const trees::DirectoryEntry* left = nullptr;
    const trees::DirectoryEntry* right = nullptr;
    std::string place;
};
AlignedFolders alignedFoldersAt(std::string_view place, const trees::DirectoryTree* leftTree,
                                const trees::DirectoryTree* rightTree,
                                const trees::StateView& states);

} // namespace duoscope::ui
