// The native listing of one directory: each entry's raw name, kind and status, as the loader and
// the read_directory command take them.
#pragma once

#include "host/PodArray.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace duoscope::host {

// The identity of a directory on its file system, links followed.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

enum class EntryKind : std::uint8_t {
    Directory,
    File,
    Special,    // a device, FIFO or socket
    BrokenLink, // a symbolic link whose target cannot be followed
};

// One entry of a listing. Its name, and what only some entries have (a link's target text, a
// directory's identity), live in the listing's byte store, so that a record stays small.
struct ListedEntry {
    std::uint32_t nameOffset = 0;
    std::uint16_t nameLength = 0;
    EntryKind kind = EntryKind::File;
    bool isLink = false;   // the name is a symbolic link (followed unless kind is BrokenLink)
    std::int64_t size = 0; // bytes; of the link itself for a broken link
    std::int64_t time = 0; // whole seconds since 1970, negative before it
};

// The entries of one directory in the order the system enumerates them. Reused from listing to
// listing, so its buffers grow to the largest directory and stay until release(); they grow by
// remapping, never holding two copies at once.
class Listing {
public:
    void clear();
    // Gives back the buffers.
    void release();

    std::span<const ListedEntry> entries() const { return {m_entries.data(), m_entries.size()}; }
    // The entries to reorder in place.
    std::span<ListedEntry> mutableEntries() { return {m_entries.data(), m_entries.size()}; }
    std::string_view nameOf(const ListedEntry& entry) const {
        return {m_bytes.data() + entry.nameOffset, entry.nameLength};
    }
    // The target text of a symbolic link; empty for other entries.
    std::string_view targetOf(const ListedEntry& entry) const;
    // The identity of a directory entry (links followed); zero for other entries.
    DirectoryIdentity identityOf(const ListedEntry& entry) const;
    // Appends an entry with `name` and, for a link, its target text; for a directory, its
    // identity. Names are at most 65,535 bytes (the system's are at most 255).
    void add(std::string_view name, ListedEntry entry, std::string_view target = {},
             DirectoryIdentity identity = {});
    // The byte store of names and extras, in which each entry's name starts at its nameOffset.
    std::size_t byteCount() const { return m_bytes.size(); }
    // Hands the byte store over, its bytes staying where they are, so that names already taken
    // from it stay valid; the listing is left without names until clear().
    PodArray<char> takeBytes() { return std::move(m_bytes); }
    // Drops the entries for which `drop` returns true, keeping the order of the others.
    template <typename Predicate>
    void removeIf(Predicate drop) {
        ListedEntry* kept = std::remove_if(m_entries.begin(), m_entries.end(), drop);
        m_entries.shrinkTo(static_cast<std::size_t>(kept - m_entries.begin()));
    }

    // The identity of the listed directory itself.
    DirectoryIdentity identity;
    // Set when the status of some entry could not be read (not merely a link that cannot be
    // followed): the errno of the first such entry, which is left out. A directory that may be
    // read but not searched gives EACCES here.
    int statusError = 0;

private:
    // Where the extras of `entry` start in the byte store: just after its name.
    std::size_t extrasOf(const ListedEntry& entry) const {
        return std::size_t(entry.nameOffset) + entry.nameLength;
    }

    PodArray<ListedEntry> m_entries;
    PodArray<char> m_bytes;
};

// Lists the open directory `fd` (which stays open) into `out`, from its start. Each entry's
// status is read through `fd` with links followed; a link that cannot be followed is kept as a
// BrokenLink with the link's own status. Returns 0, or the errno that made the enumeration
// itself fail (the listing is then incomplete and must not be used).
int listDirectory(int fd, Listing& out);

} // namespace duoscope::host
