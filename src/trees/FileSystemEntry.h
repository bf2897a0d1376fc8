// The entries of a loaded directory tree: files and directories, stored compactly by their tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace duoscope::trees {

class DirectoryEntry;
class DirectoryTree;
class FileEntry;

namespace detail {
class TreeLayout;

// Where a tree keeps its entries; every directory of the tree points at the same one.
struct TreeStorage {
    const DirectoryTree* root = nullptr;
    const DirectoryEntry* directories = nullptr; // index 0 is unused: it stands for the root
    const FileEntry* files = nullptr;
};
} // namespace detail

// A contiguous, random-access view of entries of one kind, as a directory holds them.
template <typename Entry>
class EntryRange {
public:
    using value_type = Entry;
    using const_iterator = const Entry*;
    using iterator = const Entry*;

    EntryRange() = default;
    EntryRange(const Entry* first, std::size_t count)
        : m_first(first)
        , m_count(count) {}

    const Entry* begin() const { return m_first; }
    const Entry* end() const { return m_first + m_count; }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Entry& operator[](std::size_t index) const { return m_first[index]; }
    const Entry& front() const { return m_first[0]; }
    const Entry& back() const { return m_first[m_count - 1]; }

private:
    const Entry* m_first = nullptr;
    std::size_t m_count = 0;
};

// A file or a directory: its own name (one path component, the exact bytes the system listed)
// and its modification time in whole seconds since 1970-01-01 00:00:00 UTC, negative before.
class FileSystemEntry {
public:
    std::string_view name() const {
        const char* at = reinterpret_cast<const char*>(m_name & addressMask);
        std::size_t length = static_cast<std::size_t>(m_name >> lengthShift) & longName;
        if (length == longName) {
            std::uint32_t stored = 0;
            std::memcpy(&stored, at - sizeof stored, sizeof stored);
            length = stored;
        }
        return {at, length};
    }
    std::int64_t modifiedTime() const { return m_modifiedTime; }
    bool isDirectory() const { return (flags() & directoryBit) != 0; }
    bool isFile() const { return !isDirectory(); }

    // The entry as its own kind, or null when it is the other kind.
    const FileEntry* asFile() const;
    const DirectoryEntry* asDirectory() const;

protected:
    friend class detail::TreeLayout;

    static constexpr std::uint32_t directoryBit = 0x80000000u;
    // A directory whose listing failed, or one that repeats a directory listed elsewhere in the
    // tree; for a file, a symbolic link that was not followed (its target cannot be, or links
    // are compared as links).
    static constexpr std::uint32_t unreadBit = 0x40000000u;
    static constexpr std::uint32_t repeatBit = 0x20000000u;
    static constexpr std::uint32_t unfollowedLinkBit = 0x40000000u;
    // For a file, a FIFO, socket or device: its contents are never read.
    static constexpr std::uint32_t specialBit = 0x20000000u;
    // A directory reached through a symbolic link: the link itself, or below one.
    static constexpr std::uint32_t throughLinkBit = 0x10000000u;
    // For a file, a symbolic link that was followed to it.
    static constexpr std::uint32_t followedLinkBit = 0x10000000u;
    static constexpr std::uint32_t noParent = 0xffffffffu;

    // The name's address in the low 48 bits (user-space addresses leave the rest unused), its
    // length in the next 12 and the flag bits above in the top 4. A name of longName bytes or
    // more keeps its length in the four bytes before it (see NameArena).
    static constexpr std::uint64_t addressMask = (std::uint64_t(1) << 48) - 1;
    static constexpr unsigned lengthShift = 48;
    static constexpr std::size_t longName = 0xfff;
    static constexpr unsigned flagShift = 60;

    std::uint32_t flags() const { return static_cast<std::uint32_t>(m_name >> flagShift) << 28; }

    std::uint64_t m_name = 0;
    std::int64_t m_modifiedTime = 0;
};

// A file: adds its size in bytes. A symbolic link that is not followed is a file too, with its
// target text in place of contents.
class FileEntry final : public FileSystemEntry {
public:
    std::uint64_t size() const { return m_size; }
    // Whether the file is a symbolic link taken as itself: one whose target cannot be followed,
    // or any link when links are compared as links.
    bool isUnfollowedLink() const { return (flags() & unfollowedLinkBit) != 0; }
    // Whether the file is reached through a symbolic link to it (the link was followed).
    bool isFollowedLink() const { return (flags() & followedLinkBit) != 0; }
    // Whether the file is a FIFO, socket or device rather than a regular file.
    bool isSpecial() const { return (flags() & specialBit) != 0; }

private:
    friend class detail::TreeLayout;
    std::uint64_t m_size = 0;
};

// A directory: its containing directory (none for the root), its sub-directories and its files,
// each list sorted by name.
class DirectoryEntry : public FileSystemEntry {
public:
    const DirectoryEntry* parentDirectory() const;
    EntryRange<DirectoryEntry> directories() const;
    EntryRange<FileEntry> files() const;

    // The directory's path on the file system: the root path joined with the names below the root.
    std::string fullPath() const;

    // Whether the directory's listing failed; it is then present and empty.
    bool isUnread() const { return (flags() & unreadBit) != 0; }
    // Whether the directory is one listed elsewhere in its tree; it is then present and empty.
    bool isRepeat() const { return (flags() & repeatBit) != 0; }
    // Whether the path from the root to the directory passes through a symbolic link.
    bool isReachedThroughLink() const { return (flags() & throughLinkBit) != 0; }

protected:
    friend class detail::TreeLayout;

    const detail::TreeStorage* m_storage = nullptr;
    std::uint32_t m_parent = noParent; // index of the containing directory in the tree's storage
    std::uint32_t m_firstDirectory = 0;
    std::uint32_t m_directoryCount = 0;
    std::uint32_t m_firstFile = 0;
    std::uint32_t m_fileCount = 0;
    std::uint64_t m_keyHash = 0; // hash of the relative path, see EntryMap
};

inline const FileEntry* FileSystemEntry::asFile() const {
    return isFile() ? static_cast<const FileEntry*>(this) : nullptr;
}

inline const DirectoryEntry* FileSystemEntry::asDirectory() const {
    return isDirectory() ? static_cast<const DirectoryEntry*>(this) : nullptr;
}

inline EntryRange<DirectoryEntry> DirectoryEntry::directories() const {
    return {m_storage->directories + m_firstDirectory, m_directoryCount};
}

inline EntryRange<FileEntry> DirectoryEntry::files() const {
    return {m_storage->files + m_firstFile, m_fileCount};
}

} // namespace duoscope::trees
