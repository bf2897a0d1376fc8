/*
 * Answers read_directory from memory. addTree turns nodes into listing text kept by path, and
 * invoke parses the path out of the JSON arguments, records it, then looks it up among the errors
 * before the replies. Set up the maps before a walk begins: the mutex guards only the record of
 * listed paths.
 */
#include "FakeChannel.h"

#include "host/JsonText.h"
#include "host/Paths.h"

#include <simdjson.h>

namespace duoscope::trees::testing {

std::string listingJson(const std::vector<Node>& children) {
    std::string out = "[";
    for (const Node& node : children) {
        // The opening bracket makes the size 1, so a longer text means that an entry precedes this
        // one.
        if (out.size() > 1) {
            out += ',';
        }
        out += R"({"name":)";
        host::appendJsonString(out, node.name);
        out += node.isDirectory ? R"(,"is_directory":true)" : R"(,"is_directory":false)";
        out += R"(,"size":)" + std::to_string(node.size);
        out += R"(,"time_modified":)" + std::to_string(node.time) + "}";
    }
    return out + "]";
}

void FakeChannel::addTree(const std::string& path, const std::vector<Node>& children) {
    m_replies[path] = listingJson(children);
    for (const Node& node : children) {
        if (node.isDirectory) {
            addTree(host::joinPath(path, node.name), node.children);
        }
    }
}

host::CommandOutcome FakeChannel::invoke(std::string_view command, std::string_view argsJson) {
    if (command != "read_directory") {
        return host::CommandOutcome::error("unknown command");
    }
    // pathView points into buffers that this thread's next parse reuses, so the path is copied
    // before use.
    thread_local simdjson::dom::parser parser;
    std::string_view pathView;
    if (parser.parse(argsJson.data(), argsJson.size())["path"].get_string().get(pathView)) {
        return host::CommandOutcome::error("command read_directory: missing argument 'path'");
    }
    const std::string path(pathView);
    {
        std::lock_guard lock(m_mutex);
        m_listed.push_back(path);
    }
    if (auto error = m_errors.find(path); error != m_errors.end()) {
        return host::CommandOutcome::error(error->second);
    }
    if (auto reply = m_replies.find(path); reply != m_replies.end()) {
        return host::CommandOutcome::result(reply->second);
    }
    // A path without a reply gets a result carrying the failure as text, unlike m_errors, which
    // gives an error outcome.
    return host::CommandOutcome::result(
        R"x("Failed to read directory: No such file or directory (os error 2)")x");
}

std::optional<host::DirectoryIdentity> FakeChannel::directoryIdentity(const std::string& path) {
    if (auto identity = m_identities.find(path); identity != m_identities.end()) {
        return identity->second;
    }
    return std::nullopt;
}

} // namespace duoscope::trees::testing
