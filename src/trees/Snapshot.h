// A loaded tree saved to a file, to compare against later: a small versioned header and the
// same records a remote walk streams, zstd-compressed. Loading one goes through the same reader
// as a remote walk, so a snapshot is a side like any other.
#pragma once

#include "trees/DirectoryTree.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace duoscope::trees {

struct SnapshotHeader {
    int version = 0;
    std::string root;         // the tree's root as it was named (a local path or host:path)
    std::string hostName;     // the machine that saved it
    std::int64_t savedAt = 0; // seconds since 1970
    std::string walk;         // which walk read the tree: "local" or "find"
};

// Writes `tree` to `file` (replaced whole only once written). Returns "" or the error text.
std::string saveSnapshot(const DirectoryTree& tree, const std::string& file,
                         const std::string& walk);

// The header of `file` when it is a snapshot (recognised by its content, not its name); nothing
// when it is not one. A snapshot of a newer format reads with its version, to be refused.
std::optional<SnapshotHeader> readSnapshotHeader(const std::string& file);

// Loads the tree saved in `file`. A damaged, truncated or newer snapshot gives an error, never a
// part of the tree.
LoadResult loadSnapshot(const std::string& file, const StopCallback& stop, const ErrorLog& log,
                        const IgnorePatterns& ignore, const std::atomic<bool>* cancel = nullptr);

} // namespace duoscope::trees
