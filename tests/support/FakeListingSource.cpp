/*
 * Answers listing requests from trees kept in memory instead of a file system. setListing and
 * addTree store entries under their full path, and list looks a path up and turns each stored Node
 * into a host::ListedEntry. Each request is recorded before the lookup, so failed ones are
 * recorded too. The lock covers only that record, so the listings have to be set before other
 * threads start to list.
 */
#include "support/FakeListingSource.h"

#include "host/Paths.h"

#include <cerrno>
#include <functional>

namespace duoscope::trees::testing {

void FakeListingSource::setListing(const std::string& path, const std::vector<Node>& children) {
    // Only the entries themselves: what lies below them is listed by their own paths.
    std::vector<Node>& entries = m_listings[path];
    // Setting a path again replaces its entries.
    entries.clear();
    for (const Node& node : children) {
        entries.push_back({node.name,
                           node.isDirectory,
                           node.size,
                           node.time,
                           {},
                           node.isLink,
                           node.target,
                           node.attributes});
    }
}

void FakeListingSource::addTree(const std::string& path, const std::vector<Node>& children) {
    setListing(path, children);
    for (const Node& node : children) {
        // A directory without children gets an empty listing of its own, so listing it succeeds
        // and does not end in ENOENT.
        if (node.isDirectory) {
            addTree(host::joinPath(path, node.name), node.children);
        }
    }
}

host::ListingOutcome FakeListingSource::list(const host::ListingRequest& request,
                                             host::Listing& out) {
    // Comes before the early returns, so a failed listing leaves no old entries in out.
    out.clear(request.detail.attributes);
    const std::string path(request.fullPath);
    {
        std::lock_guard lock(m_mutex);
        m_listed.push_back(path);
    }
    // A set error wins over a listing stored for the same path.
    if (auto error = m_errors.find(path); error != m_errors.end()) {
        return {error->second, -1};
    }
    const auto listing = m_listings.find(path);
    if (listing == m_listings.end()) {
        return {ENOENT, -1};
    }
    // A directory without an identity set is a new one at every listing.
    const auto identityOf = [this](const std::string& of) {
        if (auto identity = m_identities.find(of); identity != m_identities.end()) {
            return identity->second;
        }
        return host::EntryIdentity{0xfa4e, ++m_lastIdentity};
    };
    out.identity = identityOf(path);
    // It stands for this system's own listing: its trees are local, its files of no known identity.
    out.identifiesFiles = true;
    for (const Node& node : listing->second) {
        host::ListedEntry entry;
        host::EntryIdentity identity;
        entry.size = static_cast<std::int64_t>(node.size);
        entry.time = node.time;
        entry.isLink = node.isLink;
        // The order matters: an unfollowed link is a Link even if it leads to a directory. A
        // followed one is a Directory or else a BrokenLink, never a File.
        if (node.isLink && !request.detail.followLinks) {
            entry.kind = host::EntryKind::Link;
        } else if (node.isDirectory) {
            entry.kind = host::EntryKind::Directory;
            identity = identityOf(host::joinPath(path, node.name));
        } else {
            entry.kind = node.isLink ? host::EntryKind::BrokenLink : host::EntryKind::File;
        }
        out.add(node.name, entry, node.target, identity, node.attributes);
    }
    return {0, -1};
}

} // namespace duoscope::trees::testing
