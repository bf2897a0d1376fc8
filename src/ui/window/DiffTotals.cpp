#include "ui/window/DiffTotals.h"

#include <vector>

namespace duoscope::ui {
namespace {

// Counts one side; `changedFiles` on one side only, so a pair counts once.
void countSide(const trees::TreeDiff& diff, const trees::ContentOverlay* overlay,
               const trees::DirectoryTree& tree, SideTotals& totals, std::size_t* changedFiles) {
    const trees::ContentResults* results = overlay ? &overlay->results() : nullptr;
    auto count = [&](const trees::FileSystemEntry& entry, bool parentExtra) {
        const std::optional<trees::DiffState> state =
            overlay ? overlay->stateOf(entry) : diff.stateOf(entry);
        if (!state)
            return false;
        if (*state == trees::DiffState::Unchanged) {
            ++totals.unchanged;
        } else if (*state == trees::DiffState::Changed) {
            ++totals.changed;
            // Shown as changed, but neither a changed file nor extra: counted apart.
            if (diff.isNotCompared(entry)) {
                ++totals.notCompared;
            } else if (changedFiles && entry.isFile()) {
                const std::optional<std::size_t> pair =
                    results ? results->indexOf(entry) : std::nullopt;
                // A pair that could not be read is counted as unread instead.
                if (!pair || results->state(*pair) != trees::ContentState::Unreadable)
                    ++*changedFiles;
            }
        } else if (*state == trees::DiffState::Extra) {
            ++totals.extra;
            // A name that collides is no one-sided path of its own: counted apart.
            if (!parentExtra && diff.collisionCount() > 0 && diff.collidesWith(entry))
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

DiffTotals countDiffTotals(const trees::TreeDiff& diff, const trees::ContentOverlay* overlay) {
    if (overlay && &overlay->diff() != &diff)
        overlay = nullptr;
    DiffTotals totals;
    totals.content = overlay != nullptr;
    totals.hasDifferences = overlay ? overlay->hasDifferences() : diff.hasDifferences();
    countSide(diff, overlay, *diff.left(), totals.left, &totals.changedFiles);
    countSide(diff, overlay, *diff.right(), totals.right, nullptr);
    if (!overlay)
        return totals;
    const trees::ContentResults& results = overlay->results();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const trees::ContentState state = results.state(i);
        if (state == trees::ContentState::Pending) {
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
