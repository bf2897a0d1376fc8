/*
 * Sorts rows by reducing each one to a 64-bit key and ordering positions instead of the rows
 * themselves. sortPairedRows finds where the folder rows end, sortedPositions works out the new
 * order within each group, and the rows are then copied out in that order. The input has to be in
 * name order with folders first, because ties, and the Name column itself, rely on the incoming
 * positions.
 */
#include "trees/RowSort.h"

#include <algorithm>

namespace duoscope::trees {

// Ranks follow the numeric values of DiffState, so the order of its enumerators decides the order
// of the column.
int stateRank(std::optional<DiffState> state) {
    return state ? 1 + static_cast<int>(*state) : 0;
}

namespace {

bool isFolderRow(const PairedRow& row) {
    return row.left.isDirectory() || row.right.isDirectory();
}

// At least one side must have an entry, and the directory of the side that is used must not be
// null.
const FileSystemEntry& keyEntry(const PairedRow& row, const DirectoryEntry* left,
                                const DirectoryEntry* right) {
    return row.left.isGap() ? row.right.entryIn(*right) : row.left.entryIn(*left);
}

std::int64_t keyOf(const FileSystemEntry& entry, SortColumn column, const StateView& states) {
    switch (column) {
    case SortColumn::Status: {
        const std::optional<EntryState> state = states.stateOf(entry);
        return stateRank(state ? std::optional(state->state) : std::nullopt);
    }
    case SortColumn::Size: {
        // Directories have no size and get -1, which puts them below an empty file's 0.
        const FileEntry* file = entry.asFile();
        // Sizes above 2^63 do not occur on a real file system; they sort as the largest.
        return file ? static_cast<std::int64_t>(std::min<std::uint64_t>(file->size(), INT64_MAX))
                    : -1;
    }
    case SortColumn::Time:
        return entry.modifiedTime();
    case SortColumn::Name:
        break;
    }
    return 0;
}

} // namespace

std::vector<std::uint32_t>
sortedPositions(std::size_t count, std::size_t folders, RowSort sort, const StateView& states,
                const std::function<const FileSystemEntry&(std::size_t position)>& entryAt) {
    std::vector<std::uint32_t> positions(count);
    for (std::size_t at = 0; at < count; ++at) {
        positions[at] = static_cast<std::uint32_t>(at);
    }
    const auto split = positions.begin() + static_cast<std::ptrdiff_t>(folders);
    if (sort.isNameOrder()) {
        return positions;
    }
    // Each group is reversed on its own so that folders stay first: five rows with two folders
    // give 1 0 4 3 2.
    if (sort.column == SortColumn::Name) {
        std::reverse(positions.begin(), split);
        std::reverse(split, positions.end());
        return positions;
    }
    // Keys are read once per row, so the sort itself compares plain numbers.
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed(count);
    for (std::size_t at = 0; at < count; ++at) {
        keyed[at] = {keyOf(entryAt(at), sort.column, states), static_cast<std::uint32_t>(at)};
    }
    const auto keyedSplit = keyed.begin() + static_cast<std::ptrdiff_t>(folders);
    // The position breaks ties in ascending order in both directions, which std::sort would not
    // keep by itself: keys 7, 9, 7 sorted descending give positions 1, 0, 2.
    const auto order = [descending = sort.descending](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return descending ? a.first > b.first : a.first < b.first;
        }
        return a.second < b.second;
    };
    std::sort(keyed.begin(), keyedSplit, order);
    std::sort(keyedSplit, keyed.end(), order);
    for (std::size_t at = 0; at < count; ++at) {
        positions[at] = keyed[at].second;
    }
    return positions;
}

void sortPairedRows(std::vector<PairedRow>& rows, const DirectoryEntry* left,
                    const DirectoryEntry* right, RowSort sort, const StateView& states) {
    if (sort.isNameOrder()) {
        return;
    }
    // The binary search works only while the folder rows precede the rest.
    const auto folders = std::partition_point(rows.begin(), rows.end(), isFolderRow) - rows.begin();
    const std::vector<std::uint32_t> positions = sortedPositions(
        rows.size(), static_cast<std::size_t>(folders), sort, states,
        [&](std::size_t at) -> const FileSystemEntry& { return keyEntry(rows[at], left, right); });
    std::vector<PairedRow> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t at : positions) {
        sorted.push_back(rows[at]);
    }
    rows = std::move(sorted);
}

} // namespace duoscope::trees
