// A listing source whose listings, failures and directory identities a test sets up by path.
#pragma once

#include "host/ListingSource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace duoscope::trees::testing {

// One entry of a fake tree: a file, a directory with its children, or a link that cannot be
// followed. A directory may be marked as reached through a symbolic link.
struct Node {
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    std::vector<Node> children;
    bool isLink = false;
    std::string target; // for a link that cannot be followed, or any link not followed
    // Given in listings that keep attributes.
    host::EntryAttributes attributes{0644, 1000, 1000};
};

inline Node file(std::string name, std::uint64_t size = 0, std::int64_t time = 0) {
    return {std::move(name), false, size, time, {}, false, {}, {0644, 1000, 1000}};
}

inline Node dir(std::string name, std::vector<Node> children = {}, std::int64_t time = 0) {
    return {std::move(name), true, 0, time, std::move(children), false, {}, {0755, 1000, 1000}};
}

// `node` with other attributes.
inline Node withAttributes(Node node, host::EntryAttributes attributes) {
    node.attributes = attributes;
    return node;
}

// A directory reached through a symbolic link.
inline Node linkedDir(std::string name, std::vector<Node> children = {}, std::int64_t time = 0) {
    Node node = dir(std::move(name), std::move(children), time);
    node.isLink = true;
    return node;
}

inline Node brokenLink(std::string name, std::string target) {
    Node node = file(std::move(name));
    node.isLink = true;
    node.target = std::move(target);
    return node;
}

class FakeListingSource final : public host::ListingSource {
public:
    // Sets the listings of `path` and, recursively, of every directory below it.
    void addTree(const std::string& path, const std::vector<Node>& children);
    // Sets the listing of `path` alone.
    void setListing(const std::string& path, const std::vector<Node>& children);
    // Makes the listing of `path` fail with `errorNumber`.
    void setError(const std::string& path, int errorNumber) { m_errors[path] = errorNumber; }
    void setIdentity(const std::string& path, host::EntryIdentity identity) {
        m_identities[path] = identity;
    }

    // Lists by the request's full path; never keeps a directory open. A path with no listing
    // fails with ENOENT. Follows the request's detail: without following, a linked directory is
    // a link to its node's target.
    host::ListingOutcome list(const host::ListingRequest& request, host::Listing& out) override;

    // The full paths listed, in order.
    std::vector<std::string> listed() const {
        std::lock_guard lock(m_mutex);
        return m_listed;
    }

private:
    std::unordered_map<std::string, std::vector<Node>> m_listings;
    std::unordered_map<std::string, int> m_errors;
    std::unordered_map<std::string, host::EntryIdentity> m_identities;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_listed;
    std::atomic<std::uint64_t> m_lastIdentity = 0;
};

} // namespace duoscope::trees::testing
