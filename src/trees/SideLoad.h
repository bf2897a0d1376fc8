// Loads one side of a comparison, whatever it names: a local folder, or a folder on another
// machine walked over SSH.
#pragma once

#include "host/RemoteWalk.h"
#include "host/SideName.h"
#include "trees/DirectoryTree.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace duoscope::trees {

struct SideLoadOptions {
    // Whether links are followed and attributes kept (a remote side and a snapshot read the
    // default only).
    host::ListingDetail detail;
    // The ssh command's words (see host::sshCommand).
    std::vector<std::string> ssh{"ssh"};
    // Whether ssh may ask on this process's terminal.
    bool terminalPrompts = false;
    // Set from any thread to end the load; a remote walk ends its ssh child at once.
    const std::atomic<bool>* cancel = nullptr;
    // Where a remote walk counts the entries and bytes received so far; may be null.
    host::WalkCounters* counters = nullptr;
};

// Which walk loaded a side, to say so to a person.
enum class SideWalk { Local, Find, Sftp, Snapshot };

struct SideLoadResult {
    LoadResult load;
    SideWalk walk = SideWalk::Local;
};

// Whether the local `path` is a snapshot file (a regular file with a snapshot's header); a folder,
// a FIFO or a device is never opened to find out.
bool isSnapshotFile(const std::string& path);

// Loads the tree `side` names, as DirectoryTree::load does for a local folder; a local file that
// is a snapshot loads the tree saved in it. A remote walk or a snapshot that fails in any way
// gives an error, never a part of the tree.
SideLoadResult loadSide(const host::SideName& side, const StopCallback& stop, const ErrorLog& log,
                        const IgnorePatterns& ignore, const SideLoadOptions& options);

} // namespace duoscope::trees

namespace duoscope::trees {
// The word a person reads for a walk ("local", "find", "sftp", "snapshot").
const char* walkName(SideWalk walk);
} // namespace duoscope::trees
