// A command channel whose listings, failures and directory identities a test sets up.
#pragma once

#include "host/CommandChannel.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace duoscope::trees::testing {

// One entry of a fake tree: a file, or a directory with its children.
struct Node {
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::uint64_t time = 0;
    std::vector<Node> children;
};

inline Node file(std::string name, std::uint64_t size = 0, std::uint64_t time = 0) {
    return {std::move(name), false, size, time, {}};
}

inline Node dir(std::string name, std::vector<Node> children = {}, std::uint64_t time = 0) {
    return {std::move(name), true, 0, time, std::move(children)};
}

// The listing text of `children`, in their given order.
std::string listingJson(const std::vector<Node>& children);

class FakeChannel final : public host::CommandChannel {
public:
    // Sets the listings of `path` and, recursively, of every directory below it.
    void addTree(const std::string& path, const std::vector<Node>& children);
    // The reply text of read_directory for `path`.
    void setReply(const std::string& path, std::string reply) { m_replies[path] = reply; }
    // Makes the channel itself refuse the call for `path` with `text`.
    void setChannelError(const std::string& path, std::string text) {
        m_errors[path] = std::move(text);
    }
    void setIdentity(const std::string& path, host::DirectoryIdentity identity) {
        m_identities[path] = identity;
    }

    host::CommandOutcome invoke(std::string_view command, std::string_view argsJson) override;
    std::optional<host::DirectoryIdentity> directoryIdentity(const std::string& path) override;

    // The paths listed, in order.
    std::vector<std::string> listed() const {
        std::lock_guard lock(m_mutex);
        return m_listed;
    }

private:
    std::unordered_map<std::string, std::string> m_replies;
    std::unordered_map<std::string, std::string> m_errors;
    std::unordered_map<std::string, host::DirectoryIdentity> m_identities;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_listed;
};

} // namespace duoscope::trees::testing
