// The native listing of one directory: each entry's raw name, kind and status, as the loader and
// the read_directory command take them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One entry of a listing. Names and link targets live in the listing's byte store.
struct ListedEntry {
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t targetOffset = 0;
    std::uint32_t targetLength = 0; // non-zero only for a symbolic link
    std::int64_t size = 0;          // bytes; of the link itself for a broken link
    std::int64_t time = 0;          // whole seconds since 1970, negative before it
    DirectoryIdentity identity;     // directories only
    EntryKind kind = EntryKind::File;
    bool isLink = false; // the name is a symbolic link (followed unless kind is BrokenLink)
};

// The entries of one directory in the order the system enumerates them. Reused from listing to
// listing, so its buffers grow to the largest directory and stay.
class Listing {
public:
    void clear();

    std::span<const ListedEntry> entries() const { return m_entries; }
    std::vector<ListedEntry>& mutableEntries() { return m_entries; }
    std::string_view nameOf(const ListedEntry& entry) const {
        return {m_bytes.data() + entry.nameOffset, entry.nameLength};
    }
    std::string_view targetOf(const ListedEntry& entry) const {
        return {m_bytes.data() + entry.targetOffset, entry.targetLength};
    }
    // Appends an entry with `name` and, for a link, its target text.
    void add(std::string_view name, ListedEntry entry, std::string_view target = {});

    // The identity of the listed directory itself.
    DirectoryIdentity identity;
    // Set when the status of some entry could not be read (not merely a link that cannot be
    // followed): the errno of the first such entry, which is left out. A directory that may be
    // read but not searched gives EACCES here.
    int statusError = 0;

private:
    std::vector<ListedEntry> m_entries;
    std::string m_bytes;
};

// Lists the open directory `fd` (which stays open) into `out`, from its start. Each entry's
// status is read through `fd` with links followed; a link that cannot be followed is kept as a
// BrokenLink with the link's own status. Returns 0, or the errno that made the enumeration
// itself fail (the listing is then incomplete and must not be used).
int listDirectory(int fd, Listing& out);

} // namespace duoscope::host
