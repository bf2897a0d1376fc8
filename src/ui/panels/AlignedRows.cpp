#include "ui/panels/AlignedRows.h"

#include "trees/RowSort.h"

#include <algorithm>

namespace duoscope::ui {

std::string_view AlignedRows::nameAt(std::size_t position) const {
    return trees::pairedName(all[position], left, right);
}

std::string_view AlignedRows::shownName(int shownRow) const {
    return nameAt(shown[static_cast<std::size_t>(shownRow)]);
}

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
    const auto at = std::lower_bound(shown.begin(), shown.end(), position);
    if (at == shown.end())
        return static_cast<int>(shown.size() - 1);
    if (*at == position || at == shown.begin())
        return static_cast<int>(at - shown.begin());
    // Between two shown rows: the closer one, the later on a tie.
    const auto before = at - 1;
    return static_cast<int>((position - *before < *at - position ? before : at) - shown.begin());
}

const trees::DirectoryEntry* directoryAt(const trees::DirectoryTree* tree, std::string_view place) {
    if (!tree)
        return nullptr;
    if (place.empty())
        return tree;
    const trees::FileSystemEntry* entry = tree->entryMap().find(place);
    return entry ? entry->asDirectory() : nullptr;
}

std::shared_ptr<const AlignedRows>
buildAlignedRows(std::string place, std::shared_ptr<const trees::DirectoryTree> leftTree,
                 std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                 trees::ShowSwitches show, trees::NameOrder& order, const trees::NameFilter& filter,
                 trees::RowSort sort) {
    auto rows = std::make_shared<AlignedRows>();
    rows->left = directoryAt(leftTree.get(), place);
    rows->right = directoryAt(rightTree.get(), place);
    if (!states.compares(leftTree.get(), rightTree.get()))
        states = {};
    rows->place = std::move(place);
    rows->leftTree = std::move(leftTree);
    rows->rightTree = std::move(rightTree);
    rows->states = std::move(states);
    rows->all = trees::pairRows(rows->left, rows->right, rows->states.diff().get(), order);
    if (!sort.isNameOrder())
        trees::sortPairedRows(rows->all, rows->left, rows->right, sort, rows->states);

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
            const bool leftHidden = row.left.isGap() || hidden(row.left, rows->left);
            const bool rightHidden = row.right.isGap() || hidden(row.right, rows->right);
            if (leftHidden && rightHidden)
                continue;
        }
        if (!filter.isEmpty() && !filter.matches(rows->nameAt(position))) {
            ++rows->hiddenByFilter;
            continue;
        }
        rows->shown.push_back(static_cast<std::uint32_t>(position));
    }
    return rows;
}

} // namespace duoscope::ui
