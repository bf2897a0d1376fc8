// A whole directory tree held in memory, and its loader.
#pragma once

#include "trees/EntryMap.h"
#include "trees/FileSystemEntry.h"
#include "trees/IgnorePatterns.h"
#include "trees/NameArena.h"
#include "trees/PodArray.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {
class CommandChannel;
}

namespace duoscope::trees {

// Called with each directory's full path before that directory is listed; returning true leaves
// the directory present and empty. Called on the loading thread, so it must be cheap.
using StopCallback = std::function<bool(const std::string& fullPath)>;
// Receives the loader's diagnostic lines ("Skipping directory <name> because <error>").
using ErrorLog = std::function<void(const std::string& line)>;

// A sub-directory whose contents the loader did not read, and why.
struct SkippedDirectory {
    enum class Reason {
        Unreadable, // its listing failed: it is left out of the tree
        LinkCycle, // it is, links followed, one of its own ancestors: it is kept, present and empty
    };
    std::string fullPath;
    std::string relativePath;
    std::string error; // the printable error, e.g. "Error: Failed to read directory: ..."
    Reason reason = Reason::Unreadable;
};

class DirectoryTree;

// The outcome of DirectoryTree::load: the tree, or (tree null) the error text.
struct LoadResult {
    std::shared_ptr<const DirectoryTree> tree;
    std::string error;
};

// The root directory of a loaded tree, with its index of relative paths. Immutable once loaded,
// and safe to read from any thread.
class DirectoryTree final : public DirectoryEntry {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using StopCallback = trees::StopCallback;
    using ErrorLog = trees::ErrorLog;

    // Loads the tree below `path` (absolute, or relative to the current directory) through
    // `channel`, depth first with one listing at a time. Blocks; meant for a worker thread. `stop`
    // is asked in pre-order before each listing; `log` receives the lines about skipped
    // directories. A sub-directory that cannot be listed is left out; one that is, links
    // followed, one of its own ancestors is kept present and empty. Both get one log line and a
    // place in skippedDirectories(). A root without a last component ("/") is named by its path.
    // Fails only when the path cannot be resolved or the root cannot be listed. Entries that
    // `ignore` matches are left out, and ignored directories are not listed.
    static LoadResult load(host::CommandChannel& channel, std::string_view path,
                           const StopCallback& stop, const ErrorLog& log,
                           const IgnorePatterns& ignore = IgnorePatterns());

    DirectoryTree(Passkey, std::string rootPath);
    DirectoryTree(const DirectoryTree&) = delete;
    DirectoryTree& operator=(const DirectoryTree&) = delete;

    // The resolved absolute path of the root.
    const std::string& rootPath() const { return m_rootPath; }
    const EntryMap& entryMap() const { return m_entryMap; }
    // Drops from `path` the root path and the separator after it, without checking that `path`
    // starts with the root path; the root path itself gives the empty text.
    std::string relativePath(std::string_view path) const;
    // Sub-directories that were left out (unreadable) or left empty (link cycles), in load order.
    const std::vector<SkippedDirectory>& skippedDirectories() const { return m_skipped; }
    // Whether the stop callback returned true for some directory.
    bool wasStopped() const { return m_stopped; }
    // How many entries the ignore patterns left out (not counting what lies below them).
    std::size_t ignoredCount() const { return m_ignored; }

    // Counts of the tree's entries below the root.
    std::size_t fileCount() const { return m_files.size(); }
    std::size_t directoryCount() const { return m_directories.size() - 1 - m_unusedDirectories; }

    // Returns the text of `entry`'s relative path; `entry` must belong to this tree.
    std::string relativePathOf(const FileSystemEntry& entry) const;
    // Whether `entry` is one of this tree's entries (the tree itself included).
    bool owns(const FileSystemEntry& entry) const;

private:
    friend class TreeBuilder;
    friend class DirectoryEntry;
    friend class EntryMap;
    friend class TreeDiff;

    const DirectoryEntry& directoryAt(std::uint32_t index) const {
        return index == 0 ? *this : m_directories[index];
    }
    const DirectoryEntry* parentOf(const FileSystemEntry& entry) const {
        return entry.m_parent == noParent ? nullptr : &directoryAt(entry.m_parent);
    }
    std::size_t rootPrefixLength() const;

    std::string m_rootPath;
    std::string m_displayName;
    detail::TreeStorage m_storageData;
    detail::PodArray<DirectoryEntry> m_directories; // [0] stands for the root
    detail::PodArray<FileEntry> m_files;
    detail::NameArena m_names;
    EntryMap m_entryMap;
    std::vector<SkippedDirectory> m_skipped;
    std::size_t m_unusedDirectories = 0; // slots of sub-directories that failed to load
    std::size_t m_ignored = 0;
    bool m_stopped = false;
};

inline const DirectoryEntry* DirectoryEntry::parentDirectory() const {
    if (m_parent == noParent) {
        return nullptr;
    }
    return m_parent == 0 ? static_cast<const DirectoryEntry*>(m_storage->root)
                         : m_storage->directories + m_parent;
}

} // namespace duoscope::trees
