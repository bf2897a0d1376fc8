// The loader behind DirectoryTree::load: lists one directory at a time, depth first in sorted
// order, and lays the entries out compactly.
#pragma once

#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"
#include "trees/NameOrder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duoscope::trees {

class TreeBuilder {
public:
    TreeBuilder(host::ListingSource& source, const StopCallback& stop, const ErrorLog& log,
                const IgnorePatterns& ignore, host::ListingDetail detail = {});
    ~TreeBuilder();
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    LoadResult load(std::string_view path);

private:
    // A directory whose sub-directories are being loaded: an ancestor of what is loaded next.
    struct Frame {
        std::uint32_t directory;
        std::uint32_t nextChild;
        std::size_t pathLength; // of its full path in m_path
    };
    // An open descriptor of a directory on the stack, from which the paths below it are opened,
    // so that no listing resolves the whole path again.
    struct Held {
        std::size_t depth; // its frame's position on the stack
        std::size_t pathLength;
        int fd;
    };
    struct IdentityHash {
        std::size_t operator()(const host::EntryIdentity& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9e3779b97f4a7c15ULL ^ id.device);
        }
    };

    DirectoryEntry& directory(std::uint32_t index);
    // Walks below the directory `index`, whose full path is m_path, listed and laid out already.
    // `deferLinks` leaves sub-directories that are links for later, in m_deferred.
    void walk(std::uint32_t index, int fd, bool deferLinks);
    // Lists the directory `index` at m_path and lays out its entries. Returns whether it was
    // listed (not stopped, unread or a repeat); `fd` receives its descriptor when one is kept.
    bool listDirectory(std::uint32_t index, const host::ListingRequest& request, int* fd);
    // Whether the listing in m_listing is a directory already listed in this tree; sets `other`.
    bool isRepeat(std::uint32_t& other);
    std::uint64_t fingerprintOfListing() const;
    std::uint64_t fingerprintOfDirectory(std::uint32_t index) const;
    void layOut(std::uint32_t index);
    // Drops the listed entries of the directory `index` that the ignore patterns match.
    void dropIgnored(std::uint32_t index);
    void skip(std::uint32_t index, std::string error, SkippedDirectory::Reason reason);
    void closeHeld(std::size_t fromDepth);

    host::ListingSource& m_source;
    const StopCallback& m_stop;
    const ErrorLog& m_log;
    const IgnorePatterns& m_ignore;
    host::ListingDetail m_detail;
    std::shared_ptr<DirectoryTree> m_tree;
    NameOrder m_order;
    host::Listing m_listing;
    std::vector<std::uint32_t> m_records; // listing positions, sorted by name
    std::string m_path;
    std::vector<Frame> m_stack;
    std::vector<Held> m_held;
    // Sub-directories reached through a link, in sorted pre-order, listed after all others.
    std::vector<std::uint32_t> m_deferred;
    // Every listed directory by identity: records chained from hash buckets, held in two large
    // buffers that go back to the system whole when the walk ends.
    struct ListedDirectory {
        host::EntryIdentity identity;
        std::uint32_t directory;
        std::uint32_t next; // 1 + position of the next record in its bucket, 0 for none
    };
    void addListed(const host::EntryIdentity& identity, std::uint32_t directory);
    // The head of the bucket of `identity`: 1 + position of its first record, 0 for none.
    std::uint32_t& bucketOf(const host::EntryIdentity& identity);
    host::PodArray<ListedDirectory> m_listed;
    host::PodArray<std::uint32_t> m_listedBuckets; // 1 + position of a bucket's first record
};

} // namespace duoscope::trees
