/*
 * Pairs the entries of one directory from two trees into a single list and picks which of its rows
 * are shown. Building goes in a fixed order: drop states that belong to other trees, find the
 * directories, pair the rows, sort them, then filter. `shown` holds positions in `all`, and the
 * lookups translate between the two, so `all` must not be reordered once `shown` is filled.
 */
#include "ui/panels/AlignedRows.h"

#include "trees/AlignedPaths.h"
#include "trees/RowSort.h"

#include <algorithm>

namespace duoscope::ui {

std::string_view AlignedRows::nameAt(std::size_t position) const {
    return trees::pairedName(all[position], left, right);
}

std::string_view AlignedRows::shownName(int shownRow) const {
    return nameAt(shown[static_cast<std::size_t>(shownRow)]);
}

// Scans from the start because `all` may be in any sort order, which rules out a search by name
// order.
std::optional<std::size_t> AlignedRows::positionOf(std::string_view name) const {
    for (std::size_t position = 0; position < all.size(); ++position) {
        if (nameAt(position) == name)
            return position;
    }
    return std::nullopt;
}

std::optional<int> AlignedRows::shownRowNear(std::size_t position) const {
    if (shown.empty())
        return std::nullopt;
    // The binary search relies on `shown` being ascending, which holds because buildAlignedRows()
    // appends positions in order.
    const auto at = std::lower_bound(shown.begin(), shown.end(), position);
    if (at == shown.end())
        return static_cast<int>(shown.size() - 1);
    if (*at == position || at == shown.begin())
        return static_cast<int>(at - shown.begin());
    // Between two shown rows: the closer one, the later on a tie.
    const auto before = at - 1;
    // With 2 and 6 shown, position 3 goes to the row of 2, while position 4 is equally far from
    // both and goes to the row of 6.
    return static_cast<int>((position - *before < *at - position ? before : at) - shown.begin());
}

AlignedFolders alignedFoldersAt(std::string_view place, const trees::DirectoryTree* leftTree,
                                const trees::DirectoryTree* rightTree,
                                const trees::StateView& states) {
    const trees::TreeDiff* diff =
        states.compares(leftTree, rightTree) ? states.diff().get() : nullptr;
    const trees::AlignedEntries entries = trees::alignedEntriesAt(diff, leftTree, rightTree, place);
    AlignedFolders folders;
    folders.left = entries.left ? entries.left->asDirectory() : nullptr;
    folders.right = entries.right ? entries.right->asDirectory() : nullptr;
    // The left tree's spelling wins when both sides have the entry; a path found in neither tree
    // is returned as it was given.
    if (entries.left)
        folders.place = leftTree->relativePathOf(*entries.left);
    else if (entries.right)
        folders.place = trees::alignedPathOf(diff, *rightTree, *entries.right);
    else
        folders.place = std::string(place);
    return folders;
}

std::shared_ptr<const AlignedRows>
buildAlignedRows(std::string place, std::shared_ptr<const trees::DirectoryTree> leftTree,
                 std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                 trees::ShowSwitches show, trees::NameOrder& order, const trees::NameFilter& filter,
                 trees::RowSort sort) {
    auto rows = std::make_shared<AlignedRows>();
    // This has to come before the folders are looked up and the rows paired, since both would
    // otherwise use a diff of other trees.
    if (!states.compares(leftTree.get(), rightTree.get()))
        states = {};
    const AlignedFolders folders = alignedFoldersAt(place, leftTree.get(), rightTree.get(), states);
    rows->left = folders.left;
    rows->right = folders.right;
    rows->place = std::move(place);
    // The result shares ownership of both trees, so the raw directory pointers taken from them
    // stay valid as long as it lives.
    rows->leftTree = std::move(leftTree);
    rows->rightTree = std::move(rightTree);
    rows->states = std::move(states);
    rows->all = trees::pairRows(rows->left, rows->right, rows->states.diff().get(), order);
    if (!sort.isNameOrder())
        trees::sortPairedRows(rows->all, rows->left, rows->right, sort, rows->states);

    // Without a diff there are no states to judge by, so the show switches are passed over.
    const bool showAll = !rows->states.diff() || show.showsAll();
    const auto hidden = [&](trees::PairedSlot slot, const trees::DirectoryEntry* directory) {
        const std::optional<trees::EntryState> state =
            rows->states.stateOf(slot.entryIn(*directory));
        return !show.shows(state ? std::optional(state->state) : std::nullopt);
    };
    rows->shown.reserve(rows->all.size());
    for (std::size_t position = 0; position < rows->all.size(); ++position) {
        const trees::PairedRow& row = rows->all[position];
        if (!showAll) {
            // A gap counts as hidden, so a one-sided row is decided by the side that is present.
            // The gap test must come first, as it keeps hidden() from looking up an entry for a
            // gap.
            const bool leftHidden = row.left.isGap() || hidden(row.left, rows->left);
            const bool rightHidden = row.right.isGap() || hidden(row.right, rows->right);
            if (leftHidden && rightHidden)
                continue;
        }
        // Runs after the show switches, so a row they already removed is not counted as hidden by
        // the filter.
        if (!filter.isEmpty() && !filter.matches(rows->nameAt(position))) {
            ++rows->hiddenByFilter;
            continue;
        }
        rows->shown.push_back(static_cast<std::uint32_t>(position));
    }
    return rows;
}

} // namespace duoscope::ui
