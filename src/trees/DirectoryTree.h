// A whole directory tree held in memory, and its loader.
#pragma once

#include "host/NativeListing.h"
#include "host/PodArray.h"
#include "host/SideName.h"
#include "trees/EntryMap.h"
#include "trees/FileSystemEntry.h"
#include "trees/IgnorePatterns.h"
#include "trees/NameArena.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duoscope::host {
class ListingSource;
}

namespace duoscope::trees {

// Called with each directory's full path before that directory is listed; returning true leaves
// the directory present and empty. Called on the loading thread, so it must be cheap.
using StopCallback = std::function<bool(const std::string& fullPath)>;
// Receives the loader's diagnostic lines ("Skipping directory <name> because <error>"), every path
// in them escaped for printing.
using ErrorLog = std::function<void(const std::string& line)>;

// A sub-directory whose contents the loader did not read, and why. It stays in the tree, present
// and empty.
struct SkippedDirectory {
    enum class Reason {
        Unreadable, // its listing failed
        Repeat,     // it is a directory already listed at another place of the tree
    };
    std::string fullPath;
    std::string relativePath;
    // For Unreadable, the printable error ("Error: Failed to read directory: ..."); for Repeat,
    // the relative path of the place where its contents are listed ("" for the root).
    std::string error;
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

    // Loads the tree below `path` (absolute, or relative to the current directory; any bytes)
    // from `source`, depth first with one listing at a time. Blocks; meant for a worker thread.
    // `stop` is asked before each listing; `log` receives the lines about skipped directories.
    // Each directory is listed at most once: one reached without passing through a symbolic link
    // is always listed, one reached through a link only when no other occurrence is, the first
    // in sorted pre-order. Any other occurrence (link cycles included) is a repeat, and a
    // sub-directory that cannot be listed is unread: both stay present and empty, with one log
    // line and a place in skippedDirectories(). A root without a last component ("/") is named by
    // its path. Fails only when the path cannot be resolved or the root cannot be listed. Entries
    // that `ignore` matches are left out, and ignored directories are not listed.
    // `detail` says whether links are followed (when not, every link is an unfollowed link and
    // nothing is reached through one) and whether attributes are kept.
    static LoadResult load(host::ListingSource& source, std::string_view path,
                           const StopCallback& stop, const ErrorLog& log,
                           const IgnorePatterns& ignore = IgnorePatterns(),
                           host::ListingDetail detail = {});

    DirectoryTree(Passkey, std::string rootPath);
    DirectoryTree(const DirectoryTree&) = delete;
    DirectoryTree& operator=(const DirectoryTree&) = delete;

    // The resolved absolute path of the root.
    const std::string& rootPath() const { return m_rootPath; }
    const EntryMap& entryMap() const { return m_entryMap; }
    // Drops from `path` the root path and the separator after it, without checking that `path`
    // starts with the root path; the root path itself gives the empty text.
    std::string relativePath(std::string_view path) const;
    // Sub-directories left empty (unread or repeats), in the tree's pre-order.
    const std::vector<SkippedDirectory>& skippedDirectories() const { return m_skipped; }
    // Why `directory` of this tree is empty, or null when it was listed (or stopped).
    const SkippedDirectory* skipOf(const DirectoryEntry& directory) const;
    // The target text of an entry that is a symbolic link, followed or not; empty for others.
    std::string_view linkTargetOf(const FileSystemEntry& entry) const;
    // Whether `entry` is a symbolic link whose target, taken as text from where the link stands,
    // lies outside this tree (an absolute target, or one whose ".." climbs above the root).
    bool linkLeavesTree(const FileSystemEntry& entry) const;
    // How the tree was listed.
    const host::ListingDetail& listingDetail() const { return m_detail; }
    // The permission bits and numeric owner and group of an entry below the root; nothing when
    // the tree was loaded without attributes.
    std::optional<host::EntryAttributes> attributesOf(const FileSystemEntry& entry) const;
    // Whether the tree was listed from this system's own files, whose contents can be opened;
    // not a tree walked on another machine or read from a snapshot.
    bool isLocal() const { return m_local; }
    // The side on another machine the tree was walked on, with how ssh reached it, so that its
    // files can be reached again (to hash them); null for a tree of this system or a snapshot.
    const host::SideReach* remoteSide() const { return m_remote ? &*m_remote : nullptr; }
    // Returns `tree`, just loaded and held nowhere else, marked as walked on `side`.
    static std::shared_ptr<const DirectoryTree> walkedOn(std::shared_ptr<const DirectoryTree> tree,
                                                         host::SideReach side);
    // The device and inode a regular file had when it was listed, when the listing gave them (a
    // tree of this system's own files), so that the file can be checked to be the same when it is
    // opened again.
    std::optional<host::EntryIdentity> identityOf(const FileEntry& file) const;
    // Whether the stop callback returned true for some directory.
    bool wasStopped() const { return m_stopped; }
    // How many entries the ignore patterns left out (not counting what lies below them).
    std::size_t ignoredCount() const { return m_ignored; }
    // The same per list of the patterns, in their order (IgnorePatterns::lists()).
    const std::vector<IgnoredCount>& ignoredByList() const { return m_ignoredByList; }

    // Counts of the tree's entries below the root.
    std::size_t fileCount() const { return m_files.size(); }
    std::size_t directoryCount() const { return m_directories.size() - 1; }

    // Returns the text of `entry`'s relative path; `entry` must belong to this tree.
    std::string relativePathOf(const FileSystemEntry& entry) const;
    // Whether `entry` is one of this tree's entries (the tree itself included).
    bool owns(const FileSystemEntry& entry) const;

    // The positions of entries in the tree's storage, for the trees layer's own classes.
    detail::TreeLayout layout() const;

private:
    friend class TreeBuilder;
    friend class detail::TreeLayout;

    std::size_t rootPrefixLength() const;

    std::string m_rootPath;
    detail::TreeStorage m_storageData;
    host::PodArray<DirectoryEntry> m_directories; // [0] stands for the root
    host::PodArray<FileEntry> m_files;
    // The directories holding files, in the order of their runs of files (see parentIndexOf).
    std::vector<std::uint32_t> m_fileOwners;
    detail::NameArena m_names;
    EntryMap m_entryMap;
    std::vector<SkippedDirectory> m_skipped;
    std::unordered_map<std::uint32_t, std::uint32_t> m_skipByDirectory;    // index -> m_skipped
    std::unordered_map<std::uint32_t, std::string> m_linkTargets;          // by file index
    std::unordered_map<std::uint32_t, std::string> m_directoryLinkTargets; // by directory index
    // Filled only when the listing keeps attributes, so that a default load pays nothing for them.
    host::PodArray<host::EntryAttributes> m_fileAttributes;
    host::PodArray<host::EntryAttributes> m_directoryAttributes; // [0] stands for the root
    // By file index; zero for a file without one (a link not followed, a special file).
    host::PodArray<host::EntryIdentity> m_fileIdentities;
    host::ListingDetail m_detail;
    std::size_t m_ignored = 0;
    std::vector<IgnoredCount> m_ignoredByList;
    bool m_stopped = false;
    bool m_local = false;
    std::optional<host::SideReach> m_remote;
};

namespace detail {

// Index arithmetic over a tree's storage: directories by index (0 is the root itself), files by
// index, parents by index. The loader writes entries through its static setters.
class TreeLayout {
public:
    static constexpr std::uint32_t noParent = FileSystemEntry::noParent;
    static constexpr std::uint32_t directoryBit = FileSystemEntry::directoryBit;
    static constexpr std::uint32_t unreadBit = FileSystemEntry::unreadBit;
    static constexpr std::uint32_t repeatBit = FileSystemEntry::repeatBit;
    static constexpr std::uint32_t unfollowedLinkBit = FileSystemEntry::unfollowedLinkBit;
    static constexpr std::uint32_t specialBit = FileSystemEntry::specialBit;
    static constexpr std::uint32_t throughLinkBit = FileSystemEntry::throughLinkBit;
    static constexpr std::uint32_t followedLinkBit = FileSystemEntry::followedLinkBit;

    explicit TreeLayout(const DirectoryTree& tree)
        : m_tree(&tree) {}

    std::size_t directorySlots() const { return m_tree->m_directories.size(); }
    std::size_t fileSlots() const { return m_tree->m_files.size(); }
    const DirectoryEntry& directoryAt(std::uint32_t index) const {
        return index == 0 ? *m_tree : m_tree->m_directories[index];
    }
    const FileEntry& fileAt(std::size_t index) const { return m_tree->m_files[index]; }
    std::uint32_t indexOf(const DirectoryEntry& directory) const {
        return &directory == m_tree
                   ? 0
                   : static_cast<std::uint32_t>(&directory - m_tree->m_directories.data());
    }
    std::size_t indexOf(const FileEntry& file) const {
        return static_cast<std::size_t>(&file - m_tree->m_files.data());
    }
    // The index of the directory holding `directory`, noParent for the root.
    static std::uint32_t parentIndex(const DirectoryEntry& directory) { return directory.m_parent; }
    // The index of the directory holding `entry`, noParent for the root. A file finds it among
    // the directories' runs of files, which lie in the order the directories were listed.
    std::uint32_t parentIndexOf(const FileSystemEntry& entry) const {
        if (entry.isDirectory()) {
            return static_cast<const DirectoryEntry&>(entry).m_parent;
        }
        const auto file = static_cast<std::uint32_t>(indexOf(static_cast<const FileEntry&>(entry)));
        const std::vector<std::uint32_t>& owners = m_tree->m_fileOwners;
        // The last directory whose first file is at or before this one.
        std::size_t low = 0;
        std::size_t high = owners.size();
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            if (directoryAt(owners[middle]).m_firstFile <= file) {
                low = middle;
            } else {
                high = middle;
            }
        }
        return owners[low];
    }
    // Whether `entry` is one of the children of `directory`.
    bool holds(const DirectoryEntry& directory, const FileSystemEntry& entry) const {
        if (entry.isDirectory()) {
            return static_cast<const DirectoryEntry&>(entry).m_parent == indexOf(directory);
        }
        const std::size_t file = indexOf(static_cast<const FileEntry&>(entry));
        return file >= directory.m_firstFile &&
               file - directory.m_firstFile < directory.m_fileCount;
    }
    const DirectoryEntry* parentOf(const FileSystemEntry& entry) const {
        const std::uint32_t parent = parentIndexOf(entry);
        return parent == noParent ? nullptr : &directoryAt(parent);
    }
    // The hash of the directory's relative path (see EntryMap).
    static std::uint64_t keyHashOf(const DirectoryEntry& directory) { return directory.m_keyHash; }

    // For the loader. `name` must live in the tree's NameArena (stored or adopted there).
    static void setEntry(FileSystemEntry& entry, std::string_view name, std::uint32_t flags,
                         std::int64_t time) {
        const auto address = reinterpret_cast<std::uintptr_t>(name.data());
        if ((address & ~FileSystemEntry::addressMask) != 0) {
            throw std::runtime_error("A name lies at an address this system does not use");
        }
        static_assert(NameArena::longText == FileSystemEntry::longName,
                      "the arena puts the length before the names that entries cannot hold");
        const std::uint64_t length =
            std::min<std::uint64_t>(name.size(), FileSystemEntry::longName);
        entry.m_name = address | (length << FileSystemEntry::lengthShift) |
                       (std::uint64_t(flags >> 28) << FileSystemEntry::flagShift);
        entry.m_modifiedTime = time;
    }
    static void setParent(DirectoryEntry& directory, std::uint32_t parent) {
        directory.m_parent = parent;
    }
    static void addFlags(FileSystemEntry& entry, std::uint32_t flags) {
        entry.m_name |= std::uint64_t(flags >> 28) << FileSystemEntry::flagShift;
    }
    static void setSize(FileEntry& file, std::uint64_t size) { file.m_size = size; }
    static void setDirectory(DirectoryEntry& directory, const TreeStorage* storage,
                             std::uint64_t keyHash) {
        directory.m_storage = storage;
        directory.m_keyHash = keyHash;
    }
    static std::uint32_t firstDirectoryOf(const DirectoryEntry& directory) {
        return directory.m_firstDirectory;
    }
    static std::uint32_t directoryCountOf(const DirectoryEntry& directory) {
        return directory.m_directoryCount;
    }
    static std::uint32_t firstFileOf(const DirectoryEntry& directory) {
        return directory.m_firstFile;
    }
    static std::uint32_t fileCountOf(const DirectoryEntry& directory) {
        return directory.m_fileCount;
    }
    static void setChildren(DirectoryEntry& directory, std::uint32_t firstDirectory,
                            std::uint32_t directoryCount, std::uint32_t firstFile,
                            std::uint32_t fileCount) {
        directory.m_firstDirectory = firstDirectory;
        directory.m_directoryCount = directoryCount;
        directory.m_firstFile = firstFile;
        directory.m_fileCount = fileCount;
    }

private:
    const DirectoryTree* m_tree;
};

} // namespace detail

inline detail::TreeLayout DirectoryTree::layout() const {
    return detail::TreeLayout(*this);
}

inline const DirectoryEntry* DirectoryEntry::parentDirectory() const {
    if (m_parent == noParent) {
        return nullptr;
    }
    return m_parent == 0 ? static_cast<const DirectoryEntry*>(m_storage->root)
                         : m_storage->directories + m_parent;
}

} // namespace duoscope::trees
