#include "ui/window/DiffTotals.h"

#include <vector>

namespace duoscope::ui {
namespace {

bool isExtra(const std::optional<trees::DiffState>& state) {
    return state && *state == trees::DiffState::Extra;
}

// `countChangedFiles` on one side only, so a pair counts once.
void countSide(const trees::TreeDiff& diff, const trees::DirectoryTree& tree, SideTotals& totals,
               std::size_t* changedFiles) {
    auto count = [&](const trees::FileSystemEntry& entry, bool parentExtra) {
        const std::optional<trees::DiffState> state = diff.stateOf(entry);
        if (!state)
            return false;
        if (*state == trees::DiffState::Unchanged) {
            ++totals.unchanged;
        } else if (*state == trees::DiffState::Changed) {
            ++totals.changed;
            if (changedFiles && entry.isFile())
                ++*changedFiles;
        } else if (isExtra(state)) {
            ++totals.extra;
            ++(parentExtra ? totals.extraBelow : totals.extraTops);
            return true;
        }
        return false;
    };
    // Iterative, so a deep tree cannot overflow the stack.
    struct Frame {
        const trees::DirectoryEntry* directory;
        bool extra;
    };
    std::vector<Frame> stack{{&tree, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        for (const trees::FileEntry& file : frame.directory->files())
            count(file, frame.extra);
        for (const trees::DirectoryEntry& directory : frame.directory->directories())
            stack.push_back({&directory, count(directory, frame.extra)});
    }
    for (const trees::SkippedDirectory& skipped : tree.skippedDirectories()) {
        if (skipped.reason == trees::SkippedDirectory::Reason::Unreadable)
            totals.unreadFolders.push_back(skipped.relativePath);
    }
}

} // namespace

std::size_t DiffTotals::hiddenRows(const DisplayOptions& options) const {
    std::size_t hidden = 0;
    for (const SideTotals* side : {&left, &right}) {
        hidden += options.showUnchanged ? 0 : side->unchanged;
        hidden += options.showChanged ? 0 : side->changed;
        hidden += options.showExtra ? 0 : side->extra;
    }
    return hidden;
}

DiffTotals countDiffTotals(const trees::TreeDiff& diff) {
    DiffTotals totals;
    totals.hasDifferences = diff.hasDifferences();
    countSide(diff, *diff.left(), totals.left, &totals.changedFiles);
    countSide(diff, *diff.right(), totals.right, nullptr);
    return totals;
}

} // namespace duoscope::ui
