#include "trees/SharedFolders.h"

#include "trees/KeyHash.h"
#include "trees/TreeDiff.h"

namespace duoscope::trees {

namespace {

bool isListed(const DirectoryEntry& directory) {
    return !directory.isUnread() && !directory.isRepeat();
}

} // namespace

const FileSystemEntry* rightCounterpart(const TreeDiff& diff, const SharedFolder& folder,
                                        const FileSystemEntry& child) {
    if (!diff.rules().names.isExact()) {
        return diff.counterpartOf(child);
    }
    const DirectoryTree& right = *diff.right();
    // Both directories have one key, so they have one key hash.
    const std::uint64_t hash =
        detail::childKeyHash(detail::TreeLayout::keyHashOf(*folder.right), child.name());
    return right.entryMap().findChild(*folder.right, child.name(), hash);
}

std::vector<SharedFolder> sharedFolders(const TreeDiff& diff) {
    const DirectoryTree& left = *diff.left();
    const DirectoryTree& right = *diff.right();
    const EntryMap& leftMap = left.entryMap();
    std::vector<SharedFolder> folders;
    // Pairs found but not yet taken, with their parent's position; pushed last to first, so they
    // are taken in the directory's order and the list comes out depth first.
    std::vector<SharedFolder> pending{{&left, &right, 0}};
    std::vector<SharedFolder> children;
    while (!pending.empty()) {
        const SharedFolder folder = pending.back();
        pending.pop_back();
        const auto at = static_cast<std::uint32_t>(folders.size());
        folders.push_back(folder);
        children.clear();
        for (const DirectoryEntry& sub : folder.left->directories()) {
            if (leftMap.winner(sub) != &sub || !isListed(sub)) {
                continue;
            }
            const FileSystemEntry* other = rightCounterpart(diff, folder, sub);
            const DirectoryEntry* otherDirectory = other ? other->asDirectory() : nullptr;
            if (otherDirectory != nullptr && isListed(*otherDirectory)) {
                children.push_back({&sub, otherDirectory, at});
            }
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return folders;
}

} // namespace duoscope::trees
