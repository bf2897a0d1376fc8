// Paths as the aligned views name their rows: each name spelled as its row shows it, the left
// side's where it has the entry. Under the exact name rule this is each tree's own relative path;
// under another rule a folder spelled "Notes" on the left and "notes" on the right is one row,
// "Notes", and what lies below it on either side is found under that name.
#pragma once

#include "trees/DirectoryTree.h"

#include <string>
#include <string_view>

namespace duoscope::trees {

class TreeDiff;

// Returns the aligned path of `entry` of `tree`. `diff` is the comparison of the two trees, or
// null (then the tree's own path).
std::string alignedPathOf(const TreeDiff* diff, const DirectoryTree& tree,
                          const FileSystemEntry& entry);

struct AlignedEntries {
    const FileSystemEntry* left = nullptr;
    const FileSystemEntry* right = nullptr;
};

// Returns the entries of each side at `path` (either may be null; both roots for the empty
// path). Each name of `path` may be spelled as either side spells it. `diff` is the comparison of
// `left` and `right`, or null: then names match by their bytes.
AlignedEntries alignedEntriesAt(const TreeDiff* diff, const DirectoryTree* left,
                                const DirectoryTree* right, std::string_view path);

// Returns the entry of `other` that shares a row with `entry` of `tree`, or null.
const FileSystemEntry* alignedPartnerOf(const TreeDiff* diff, const DirectoryTree& tree,
                                        const DirectoryTree* other, const FileSystemEntry& entry);

} // namespace duoscope::trees
