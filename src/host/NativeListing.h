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

// The identity of a directory or regular file on its file system, links followed: what tells a
// loop of directories, and what a file opened again is checked against. Zero when unknown.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const EntryIdentity&, const EntryIdentity&) = default;
};

enum class EntryKind : std::uint8_t {
    Directory,
    File,
    Special,    // a device, FIFO or socket
    BrokenLink, // a symbolic link whose target cannot be followed
    Link,       // a symbolic link listed as itself, when links are not followed
};

// What a listing reads beyond each entry's name, kind, size and time.
struct ListingDetail {
    // Whether a symbolic link is listed as what it points to; when not, it is a Link.
    bool followLinks = true;
    // Whether each entry's permission bits and numeric owner and group are kept.
    bool attributes = false;
};

// An entry's permission bits (the low twelve bits of its mode) and numeric owner and group, of
// what the entry is listed as (a link's target when links are followed).
struct EntryAttributes {
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    friend bool operator==(const EntryAttributes&, const EntryAttributes&) = default;
};

// The time of an entry whose walk could not know it (an SFTP server's time that may have wrapped
// round): no date at all, and never a difference from another time.
constexpr std::int64_t unknownTime = INT64_MIN;

// One entry of a listing. Its name, and what only some entries have (a link's target text, the
// identity of a directory or a regular file), live in the listing's byte store, so that a record
// stays small.
struct ListedEntry {
    std::uint32_t nameOffset = 0;
    std::uint16_t nameLength = 0;
    EntryKind kind = EntryKind::File;
    bool isLink = false; // the name is a symbolic link (followed unless kind is BrokenLink or Link)
    std::int64_t size = 0; // bytes; of the link itself for a broken link
    std::int64_t time = 0; // whole seconds since 1970, negative before it; or unknownTime
};

// The entries of one directory in the order the system enumerates them. Reused from listing to
// listing, so its buffers grow to the largest directory and stay until release(); they grow by
// remapping, never holding two copies at once.
class Listing {
public:
    // Empties the listing; `keepsAttributes` says whether the entries added next carry attributes.
    void clear(bool keepsAttributes = false);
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
    // The identity of a directory or regular file entry (links followed); zero for other entries,
    // and for files when the listing does not identify them (see identifiesFiles).
    EntryIdentity identityOf(const ListedEntry& entry) const;
    // Whether the entries carry attributes (see ListingDetail).
    bool keepsAttributes() const { return m_keepsAttributes; }
    // The entry's attributes; zero when the listing keeps none.
    EntryAttributes attributesOf(const ListedEntry& entry) const;
    // Appends an entry with `name` and, for a link, its target text; for a directory or a regular
    // file, its identity; when the listing keeps them, its attributes. Names are at most 65,535
    // bytes (the system's are at most 255).
    void add(std::string_view name, ListedEntry entry, std::string_view target = {},
             EntryIdentity identity = {}, EntryAttributes attributes = {});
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
    EntryIdentity identity;
    // Whether the regular files' identities are known (a listing of this system's own files), so
    // that a file can be checked to be the one listed when it is opened again.
    bool identifiesFiles = false;
    // Set when the status of some entry could not be read (not merely a link that cannot be
    // followed): the errno of the first such entry, which is left out. A directory that may be
    // read but not searched gives EACCES here.
    int statusError = 0;

private:
    static bool hasIdentity(const ListedEntry& entry) {
        return entry.kind == EntryKind::Directory || entry.kind == EntryKind::File;
    }
    // Where the extras of `entry` start in the byte store: just after its name and attributes.
    std::size_t extrasOf(const ListedEntry& entry) const {
        return std::size_t(entry.nameOffset) + entry.nameLength +
               (m_keepsAttributes ? sizeof(EntryAttributes) : 0);
    }

    PodArray<ListedEntry> m_entries;
    PodArray<char> m_bytes;
    bool m_keepsAttributes = false;
};

// Lists the open directory `fd` (which stays open) into `out`, from its start. Each entry's
// status is read through `fd` with links followed; a link that cannot be followed is kept as a
// BrokenLink with the link's own status. With `detail.followLinks` false every link is a Link
// with its own status. Returns 0, or the errno that made the enumeration itself fail (the
// listing is then incomplete and must not be used).
int listDirectory(int fd, Listing& out, ListingDetail detail = {});

} // namespace duoscope::host
