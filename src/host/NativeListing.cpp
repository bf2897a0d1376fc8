/*
 * Reads one directory through its descriptor and stores the result compactly. listDirectory takes
 * raw batches from the kernel, gets each entry's status relative to the open directory, and passes
 * name, status and link target to Listing::add. That method appends the variable-length parts to
 * one byte store and keeps a fixed-size record pointing into it; the accessors find each part
 * again by recomputing the same layout, so writer and readers must change together.
 */
#include "host/NativeListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

constexpr std::size_t batchSize = 64 * 1024;

bool isDotOrDotDot(const char* name) {
    // Stops at the first mismatch, so it never reads past the NUL; a name such as "..a" is kept.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Special;
}

EntryAttributes attributesOf(const struct stat& status) {
    // The mask drops the file type: mode 0100644 becomes 0644.
    return {static_cast<std::uint32_t>(status.st_mode & 07777),
            static_cast<std::uint32_t>(status.st_uid), static_cast<std::uint32_t>(status.st_gid)};
}

// Fills the entry from `status`; returns the identity, which only a directory or a regular file
// keeps.
EntryIdentity fillStatus(ListedEntry& entry, const struct stat& status) {
    entry.kind = kindOf(status.st_mode);
    entry.size = static_cast<std::int64_t>(status.st_size);
    entry.time = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The target text of the link `name` in `fd`; empty when it cannot be read.
std::string_view readLink(int fd, const char* name, std::string& buffer) {
    buffer.resize(256);
    for (;;) {
        const ssize_t length = ::readlinkat(fd, name, buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlinkat cuts a long target short without an error, so a completely filled buffer may
        // hold only part of it. A 256-byte target fills the first buffer and is read again with
        // 512.
        if (static_cast<std::size_t>(length) < buffer.size())
            return {buffer.data(), static_cast<std::size_t>(length)};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

// The flag fixes the byte layout of the entries added next, so it changes only here, once the old
// entries are gone.
void Listing::clear(bool keepsAttributes) {
    m_entries.clear();
    m_bytes.clear();
    identity = {};
    identifiesFiles = false;
    statusError = 0;
    m_keepsAttributes = keepsAttributes;
}

EntryAttributes Listing::attributesOf(const ListedEntry& entry) const {
    EntryAttributes found;
    if (m_keepsAttributes) {
        // Attributes directly follow the name, at an offset that need not be aligned, hence memcpy
        // rather than a cast.
        std::memcpy(&found, m_bytes.data() + entry.nameOffset + entry.nameLength, sizeof found);
    }
    return found;
}

void Listing::release() {
    clear();
    m_entries.release();
    m_bytes.release();
}

std::string_view Listing::targetOf(const ListedEntry& entry) const {
    if (!entry.isLink) {
        return {};
    }
    std::uint32_t length = 0;
    // The target is stored as a four-byte length and then its bytes, without a NUL.
    std::memcpy(&length, m_bytes.data() + extrasOf(entry), sizeof length);
    return {m_bytes.data() + extrasOf(entry) + sizeof length, length};
}

EntryIdentity Listing::identityOf(const ListedEntry& entry) const {
    if (!hasIdentity(entry)) {
        return {};
    }
    std::size_t at = extrasOf(entry);
    if (entry.isLink) {
        // A followed link carries both a target and an identity, so the length field and the
        // target are stepped over first.
        at += sizeof(std::uint32_t) + targetOf(entry).size();
    }
    EntryIdentity found;
    std::memcpy(&found.device, m_bytes.data() + at, sizeof found.device);
    std::memcpy(&found.inode, m_bytes.data() + at + sizeof found.device, sizeof found.inode);
    return found;
}

void Listing::add(std::string_view name, ListedEntry entry, std::string_view target,
                  EntryIdentity entryIdentity, EntryAttributes attributes) {
    static_assert(sizeof(EntryAttributes) == 12, "attributes are stored without padding");
    // Order in the store: name, attributes, link length and target, identity. With attributes
    // kept, a link "a" to "bc" that leads to a regular file takes 1 + 12 + 4 + 2 + 16 = 35 bytes.
    const std::size_t extras = (m_keepsAttributes ? sizeof attributes : 0) +
                               (entry.isLink ? sizeof(std::uint32_t) + target.size() : 0) +
                               (hasIdentity(entry) ? 2 * sizeof(std::uint64_t) : 0);
    // Offsets are 32 bits wide and name lengths 16. The check precedes the first append, so a
    // refused entry leaves the listing as it was.
    if (name.size() > std::numeric_limits<std::uint16_t>::max() ||
        m_bytes.size() + name.size() + extras > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A directory listing is too large to hold");
    entry.nameOffset = static_cast<std::uint32_t>(m_bytes.size());
    entry.nameLength = static_cast<std::uint16_t>(name.size());
    m_bytes.append(name.data(), name.size());
    if (m_keepsAttributes) {
        m_bytes.append(reinterpret_cast<const char*>(&attributes), sizeof attributes);
    }
    if (entry.isLink) {
        const auto length = static_cast<std::uint32_t>(target.size());
        m_bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_bytes.append(target.data(), target.size());
    }
    if (hasIdentity(entry)) {
        m_bytes.append(reinterpret_cast<const char*>(&entryIdentity.device),
                       sizeof entryIdentity.device);
        m_bytes.append(reinterpret_cast<const char*>(&entryIdentity.inode),
                       sizeof entryIdentity.inode);
    }
    m_entries.push_back(entry);
}

int listDirectory(int fd, Listing& out, ListingDetail detail) {
    out.clear(detail.attributes);
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return errno;
    out.identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
    out.identifiesFiles = true;
    // The descriptor may have been read before, and getdents64 continues from its current
    // position.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;

    // Entries are read in large batches straight from the kernel: no DIR stream to set up per
    // listing, and one buffer per thread reused by every listing on it.
    thread_local const std::unique_ptr<char[]> batch(new char[batchSize]);
    // Backs the view that readLink returns, which lasts only until the next link; add() copies it
    // before then.
    thread_local std::string target;
    for (;;) {
        const ssize_t count = ::getdents64(fd, batch.get(), batchSize);
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        for (ssize_t offset = 0; offset < count;) {
            const auto* const dirent =
                reinterpret_cast<const struct dirent64*>(batch.get() + offset);
            // Advanced before any `continue`, so a skipped entry cannot be visited again.
            offset += dirent->d_reclen;
            const char* name = dirent->d_name;
            if (isDotOrDotDot(name))
                continue;
            ListedEntry entry;
            // One status per entry through the open directory, links followed; a link (or an
            // entry of unknown type) is looked at without following first.
            bool link = dirent->d_type == DT_LNK;
            if (dirent->d_type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    // Only the first failure is recorded, and the entry is left out while the
                    // listing goes on. An entry that has vanished is not counted as a failure.
                    if (errno != ENOENT && out.statusError == 0)
                        out.statusError = errno;
                    continue;
                }
                link = S_ISLNK(status.st_mode);
            }
            if (!link) {
                if (::fstatat(fd, name, &status, 0) != 0) {
                    // ENOENT: removed since it was enumerated.
                    if (errno != ENOENT && out.statusError == 0)
                        out.statusError = errno;
                    continue;
                }
                const EntryIdentity found = fillStatus(entry, status);
                out.add(name, entry, {}, found, attributesOf(status));
                continue;
            }
            entry.isLink = true;
            const std::string_view text = readLink(fd, name, target);
            EntryIdentity found;
            // When links are not followed, the short circuit goes straight to the link's own
            // status.
            if (detail.followLinks && ::fstatat(fd, name, &status, 0) == 0) {
                found = fillStatus(entry, status);
            } else if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                // The identity is dropped, since neither kind set next stores one. The kind must
                // be set after fillStatus, which would overwrite it with Special.
                fillStatus(entry, status);
                entry.kind = detail.followLinks ? EntryKind::BrokenLink : EntryKind::Link;
            } else {
                if (errno != ENOENT && out.statusError == 0)
                    out.statusError = errno;
                continue;
            }
            out.add(name, entry, text, found, attributesOf(status));
        }
    }
}

} // namespace duoscope::host
