/*
 * Finds which entries of two directory trees share a row, and spells the one path that names it.
 * When the given diff compares exactly these two trees under a name rule that is not exact,
 * partners come from the diff's counterparts; otherwise a path is looked up by its bytes in each
 * tree's entry map. alignedPathOf goes from an entry to its path, alignedEntriesAt from a path to
 * both entries, and alignedPartnerOf from one side's entry to the other's.
 */
#include "trees/AlignedPaths.h"

#include "host/Paths.h"
#include "trees/TreeDiff.h"

#include <vector>

namespace duoscope::trees {

namespace {

// Whether names pair other than by their bytes, for a comparison of exactly these trees.
bool pairsByRule(const TreeDiff* diff, const DirectoryTree* left, const DirectoryTree* right) {
    // The trees are compared by address, so a diff of other trees, even equal ones, is ignored and
    // names then match by their bytes.
    return diff != nullptr && diff->left().get() == left && diff->right().get() == right &&
           !diff->rules().names.isExact();
}

// Goes through the directory's own path in its tree, because the folders above may be spelled
// differently there than in the path being resolved.
const FileSystemEntry* childNamed(const DirectoryTree* tree, const DirectoryEntry* directory,
                                  std::string_view name) {
    if (tree == nullptr || directory == nullptr) {
        return nullptr;
    }
    return tree->entryMap().find(host::joinPath(tree->relativePathOf(*directory), name));
}

} // namespace

std::string alignedPathOf(const TreeDiff* diff, const DirectoryTree& tree,
                          const FileSystemEntry& entry) {
    const bool onRight = diff != nullptr && diff->right().get() == &tree;
    if (!onRight || !pairsByRule(diff, diff->left().get(), &tree)) {
        return tree.relativePathOf(entry);
    }
    // Up from a right entry to the first that has a left partner: from there the left spells.
    std::vector<std::string_view> names;
    const FileSystemEntry* at = &entry;
    std::string path;
    while (at != &tree) {
        // For right "notes/new.txt" with no left partner, "new.txt" is set aside, "notes" is found
        // paired with left "Notes", and the result is "Notes/new.txt". If nothing up to the root
        // has a partner, the path starts empty and the right side's names spell all of it.
        if (const FileSystemEntry* partner = diff->counterpartOf(*at)) {
            path = diff->left()->relativePathOf(*partner);
            break;
        }
        names.push_back(at->name());
        at = tree.layout().parentOf(*at);
        if (at == nullptr) {
            break;
        }
    }
    // The names were gathered from the entry upwards, so they are joined in reverse.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path = host::joinPath(path, *name);
    }
    return path;
}

AlignedEntries alignedEntriesAt(const TreeDiff* diff, const DirectoryTree* left,
                                const DirectoryTree* right, std::string_view path) {
    AlignedEntries entries{left, right};
    if (path.empty()) {
        return entries;
    }
    const bool byRule = pairsByRule(diff, left, right);
    if (!byRule) {
        return {left ? left->entryMap().find(path) : nullptr,
                right ? right->entryMap().find(path) : nullptr};
    }
    const DirectoryEntry* leftFolder = left;
    const DirectoryEntry* rightFolder = right;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // For the last name slash is npos, and substr cuts the huge length down to what remains.
        const std::string_view name = path.substr(start, slash - start);
        // The left is tried first and the right taken as its counterpart, not by name; only a name
        // the left lacks is looked up on the right.
        entries.left = childNamed(left, leftFolder, name);
        entries.right = entries.left ? diff->counterpartOf(*entries.left) : nullptr;
        if (entries.left == nullptr) {
            entries.right = childNamed(right, rightFolder, name);
            entries.left = entries.right ? diff->counterpartOf(*entries.right) : nullptr;
        }
        if (slash == std::string_view::npos) {
            return entries;
        }
        leftFolder = entries.left ? entries.left->asDirectory() : nullptr;
        rightFolder = entries.right ? entries.right->asDirectory() : nullptr;
        // One folder is enough to go on: below a folder of one side only, the other side stays
        // null.
        if (leftFolder == nullptr && rightFolder == nullptr) {
            return {};
        }
        start = slash + 1;
    }
}

const FileSystemEntry* alignedPartnerOf(const TreeDiff* diff, const DirectoryTree& tree,
                                        const DirectoryTree* other, const FileSystemEntry& entry) {
    if (other == nullptr) {
        return nullptr;
    }
    // Without a diff the sides may come out swapped, which does no harm: pairsByRule is then false
    // and the lookup below does not depend on sides.
    const bool onLeft = diff != nullptr && diff->left().get() == &tree;
    const DirectoryTree* left = onLeft ? &tree : other;
    const DirectoryTree* right = onLeft ? other : &tree;
    if (pairsByRule(diff, left, right)) {
        return diff->counterpartOf(entry);
    }
    return other->entryMap().find(tree.relativePathOf(entry));
}

} // namespace duoscope::trees
