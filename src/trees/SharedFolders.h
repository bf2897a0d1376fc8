// The directories that two trees both list under one relative path, walked once for everything
// that pairs what lies below them (content pairs, the content overlay's roll-up).
#pragma once

#include "trees/DirectoryTree.h"

#include <cstdint>
#include <vector>

namespace duoscope::trees {

struct SharedFolder {
    const DirectoryEntry* left = nullptr;
    const DirectoryEntry* right = nullptr;
    std::uint32_t parent = 0; // position of the folder above, in the same list ([0]: itself)
};

class TreeDiff;

// Returns the roots first, then every pair of directories that the comparison `diff` pairs (by
// relative path, or under its name rule), each before what lies below it, depth first in the left
// tree's order. A pair where either side is unread or a repeat is left out, with everything below
// it: nothing below it pairs up. Only entries that hold their key are followed. Linear in the size
// of the trees.
std::vector<SharedFolder> sharedFolders(const TreeDiff& diff);

// Returns the entry of `folder`'s right directory that the comparison pairs with `child` of its
// left directory, or null.
const FileSystemEntry* rightCounterpart(const TreeDiff& diff, const SharedFolder& folder,
                                        const FileSystemEntry& child);

} // namespace duoscope::trees
