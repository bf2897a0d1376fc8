// The order of paired rows by a column: name (the trees' own order), status, size or time.
#pragma once

#include "trees/RowPairing.h"
#include "trees/StateView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace duoscope::trees {

enum class SortColumn : std::uint8_t { Name, Status, Size, Time };

struct RowSort {
    SortColumn column = SortColumn::Name;
    bool descending = false;

    bool isNameOrder() const { return column == SortColumn::Name && !descending; }
    friend bool operator==(const RowSort&, const RowSort&) = default;
};

// Returns the positions 0 to `count` - 1 in the order of `sort`: the first `folders` positions
// (the folder rows) before the others, each group keyed by `entryAt(position)`, and positions with
// equal keys in their own order (the name order when the rows come in it).
std::vector<std::uint32_t>
sortedPositions(std::size_t count, std::size_t folders, RowSort sort, const StateView& states,
                const std::function<const FileSystemEntry&(std::size_t position)>& entryAt);

// Reorders `rows` (as pairRows gives them for `left` and `right`) by `sort`. Folders stay before
// files; within each group a row is keyed by its left entry, else its right one, and rows with
// equal keys keep the name order. States come from `states`.
void sortPairedRows(std::vector<PairedRow>& rows, const DirectoryEntry* left,
                    const DirectoryEntry* right, RowSort sort, const StateView& states);

// Returns where a state sorts in the Status column: none, then unchanged, changed, extra.
int stateRank(std::optional<DiffState> state);

} // namespace duoscope::trees
