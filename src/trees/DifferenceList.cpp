/*
 * Turns the states of a comparison into a flat list of differing paths and sorts that list by a
 * column. listDifferences() walks the paired folders depth first with a stack of its own, skips
 * what does not differ and opens up changed folder pairs instead of listing them. It numbers the
 * rows as it adds them, and sortDifferences() uses the numbers to break ties and to find rows
 * again, so it has to be given the complete list.
 */
#include "trees/DifferenceList.h"

#include "host/Paths.h"
#include "trees/RowPairing.h"
#include "trees/RowSort.h"

#include <algorithm>

namespace duoscope::trees {

std::string_view kindOf(const FileSystemEntry* entry) {
    if (entry == nullptr) {
        return {};
    }
    if (entry->isDirectory()) {
        return "dir";
    }
    const FileEntry& file = *entry->asFile();
    return file.isUnfollowedLink() ? "link" : file.isSpecial() ? "special" : "file";
}

std::string kindsOf(const FileSystemEntry* left, const FileSystemEntry* right) {
    const std::string_view a = kindOf(left);
    const std::string_view b = kindOf(right);
    // A missing side adds nothing: a directory on the right alone gives "dir", a file against a
    // directory "file/dir".
    if (a.empty() || b.empty() || a == b) {
        return std::string(a.empty() ? b : a);
    }
    return std::string(a) + "/" + std::string(b);
}

std::string_view sidesOf(const DifferenceRow& row) {
    if (row.left != nullptr && row.right != nullptr) {
        return "LR";
    }
    return row.left != nullptr ? "L" : "R";
}

namespace {

bool isBlocked(const FileSystemEntry* entry) {
    const DirectoryEntry* directory = entry ? entry->asDirectory() : nullptr;
    return directory != nullptr && (directory->isUnread() || directory->isRepeat());
}

// A folder pair being walked, with the rows of its children still to visit.
struct Frame {
    const DirectoryEntry* left;
    const DirectoryEntry* right;
    std::string path;
    std::vector<PairedRow> rows;
    std::size_t next = 0;
};

} // namespace

std::vector<DifferenceRow> listDifferences(const StateView& states, NameOrder& order) {
    std::vector<DifferenceRow> out;
    const TreeDiff& diff = *states.diff();
    std::vector<Frame> stack;
    const DirectoryEntry* leftRoot = diff.left().get();
    const DirectoryEntry* rightRoot = diff.right().get();
    stack.push_back({leftRoot, rightRoot, {}, pairRows(leftRoot, rightRoot, &diff, order)});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.rows.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before a child is pushed, so the walk resumes at the following row once
        // the child's frame is popped.
        const PairedRow row = frame.rows[frame.next++];
        const FileSystemEntry* left = row.left.isGap() ? nullptr : &row.left.entryIn(*frame.left);
        const FileSystemEntry* right =
            row.right.isGap() ? nullptr : &row.right.entryIn(*frame.right);
        const std::optional<EntryState> entryState =
            states.stateOf(left != nullptr ? *left : *right);
        // Folder states roll up, so a folder without a difference is skipped together with all
        // that is below it.
        if (!entryState || !entryState->isDifference()) {
            continue;
        }
        const DiffState state = entryState->state;
        const bool folders =
            left != nullptr && right != nullptr && left->isDirectory() && right->isDirectory();
        std::string path =
            host::joinPath(frame.path, left != nullptr ? left->name() : right->name());
        // A folder on one side only, against a file, or unread or repeating on a side is not
        // opened up: it becomes a single row without its contents.
        if (folders && state == DiffState::Changed && !isBlocked(left) && !isBlocked(right)) {
            const DirectoryEntry* leftFolder = left->asDirectory();
            const DirectoryEntry* rightFolder = right->asDirectory();
            std::vector<PairedRow> rows = pairRows(leftFolder, rightFolder, &diff, order);
            // push_back may move the frames and leave `frame` dangling, so the child's path and
            // rows are worked out before it and `frame` is not used after it.
            stack.push_back({leftFolder, rightFolder, std::move(path), std::move(rows)});
            continue;
        }
        // The number is the list's size before the row is added, so numbers run 0, 1, 2 without
        // gaps, as sortDifferences() needs.
        out.push_back(
            {std::move(path), left, right, state, static_cast<std::uint32_t>(out.size())});
    }
    return out;
}

namespace {

std::int64_t sizeKey(const FileSystemEntry* entry) {
    const FileEntry* file = entry ? entry->asFile() : nullptr;
    // A missing entry or a directory gets -1 and sorts below an empty file at 0. Larger sizes are
    // capped at INT64_MAX, as the cast would turn them negative.
    return file ? static_cast<std::int64_t>(std::min<std::uint64_t>(file->size(), INT64_MAX)) : -1;
}

std::int64_t timeKey(const FileSystemEntry* entry) {
    return entry ? entry->modifiedTime() : INT64_MIN;
}

} // namespace

void sortDifferences(std::vector<DifferenceRow>& rows, DifferenceColumn column, bool descending) {
    // Numbers first, so that the sort compares plain keys; texts sort by a small rank.
    const auto keyOf = [column](const DifferenceRow& row) -> std::int64_t {
        switch (column) {
        case DifferenceColumn::Path:
            return row.treeOrder;
        case DifferenceColumn::State:
            return stateRank(row.state);
        case DifferenceColumn::Sides:
            return row.left && row.right ? 0 : row.left ? 1 : 2;
        case DifferenceColumn::Kind: {
            const std::string_view left = kindOf(row.left);
            const std::string_view right = kindOf(row.right);
            const auto rank = [](std::string_view kind) {
                return kind == "dir"       ? 1
                       : kind == "file"    ? 2
                       : kind == "link"    ? 3
                       : kind == "special" ? 4
                                           : 0;
            };
            // Ranks run from 0 to 4, so the factor 5 gives each pair of kinds a key of its own:
            // "file/dir" is 2 * 5 + 1 = 11, and a directory on the right alone is 1.
            return rank(left) * 5 + rank(right);
        }
        case DifferenceColumn::LeftSize:
            return sizeKey(row.left);
        case DifferenceColumn::RightSize:
            return sizeKey(row.right);
        case DifferenceColumn::LeftTime:
            return timeKey(row.left);
        case DifferenceColumn::RightTime:
            return timeKey(row.right);
        }
        return 0;
    };
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed(rows.size());
    for (std::size_t at = 0; at < rows.size(); ++at) {
        keyed[at] = {keyOf(rows[at]), rows[at].treeOrder};
    }
    std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return descending ? a.first > b.first : a.first < b.first;
        }
        // Ties keep tree order in both directions. As no two rows share a number, the result is
        // fixed even though std::sort is not stable.
        return a.second < b.second;
    });
    // treeOrder is the position in the list as built; find rows by it without a map.
    std::vector<std::uint32_t> positionOf(rows.size());
    for (std::size_t at = 0; at < rows.size(); ++at) {
        // The rows may come in already sorted: numbers 2, 0, 1 at positions 0, 1, 2 give
        // positionOf 1, 2, 0. Each number has to be below rows.size() and occur once.
        positionOf[rows[at].treeOrder] = static_cast<std::uint32_t>(at);
    }
    std::vector<DifferenceRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& [key, treeOrder] : keyed) {
        sorted.push_back(std::move(rows[positionOf[treeOrder]]));
    }
    rows = std::move(sorted);
}

} // namespace duoscope::trees
