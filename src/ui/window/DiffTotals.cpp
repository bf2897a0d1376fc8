#include "ui/window/DiffTotals.h"

#include <vector>

namespace duoscope::ui {
namespace {

// Counts one side; `changedFiles` on one side only, so a pair counts once.
void countSide(const trees::StateView& states, const trees::DirectoryTree& tree, SideTotals& totals,
               std::size_t* changedFiles) {
    const trees::TreeDiff* diff = states.diff().get();
    auto count = [&](const trees::FileSystemEntry& entry, bool parentExtra) {
        const std::optional<trees::EntryState> state = states.stateOf(entry);
        if (!state)
            return false;
        if (state->state == trees::DiffState::Unchanged) {
            ++totals.unchanged;
        } else if (state->state == trees::DiffState::Changed) {
            ++totals.changed;
            // Shown as changed, but neither a changed file nor extra: counted apart.
            if (state->note == trees::StateNote::NotCompared) {
                ++totals.notCompared;
            } else if (changedFiles && entry.isFile() &&
                       state->note != trees::StateNote::ContentUnreadable) {
                // A pair that could not be read is counted as unread instead.
                ++*changedFiles;
            }
        } else if (state->state == trees::DiffState::Extra) {
            ++totals.extra;
            // A name that collides is no one-sided path of its own: counted apart.
            if (!parentExtra && diff && diff->collisionCount() > 0 && diff->collidesWith(entry))
                ++totals.collisions;
            else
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
    totals.ignored = tree.ignoredCount();
    totals.ignoredByList = tree.ignoredByList();
}

} // namespace

std::size_t DiffTotals::hiddenRows(trees::ShowSwitches show) const {
    std::size_t hidden = 0;
    for (const SideTotals* side : {&left, &right}) {
        hidden += show.unchanged ? 0 : side->unchanged;
        hidden += show.changed ? 0 : side->changed;
        hidden += show.extra ? 0 : side->extra;
    }
    return hidden;
}

DiffTotals countDiffTotals(const trees::StateView& states) {
    DiffTotals totals;
    if (!states.diff())
        return totals;
    const trees::TreeDiff& diff = *states.diff();
    const trees::ContentOverlay* overlay = states.content();
    totals.content = overlay != nullptr;
    totals.hasDifferences = states.hasDifferences();
    countSide(states, *diff.left(), totals.left, &totals.changedFiles);
    countSide(states, *diff.right(), totals.right, nullptr);
    if (!overlay)
        return totals;
    const trees::ContentResults& results = overlay->results();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const trees::ContentState state = results.state(i);
        // A side whose files were not looked at (a snapshot, a server without sha256sum) failed no
        // read: its pairs are unchecked.
        if (state == trees::ContentState::Pending || results.notChecked(i)) {
            ++totals.contentUnchecked;
        } else if (state == trees::ContentState::Unreadable) {
            const std::optional<trees::ContentFailure> failure = results.failure(i);
            const bool onLeft = !failure || failure->side == 0;
            const trees::ContentPair& pair = results.pair(i);
            const trees::DirectoryTree& tree = onLeft ? *diff.left() : *diff.right();
            (onLeft ? totals.left : totals.right)
                .unreadFiles.push_back({tree.relativePathOf(onLeft ? *pair.left : *pair.right),
                                        failure ? failure->error : std::string()});
        }
    }
    return totals;
}

} // namespace duoscope::ui
