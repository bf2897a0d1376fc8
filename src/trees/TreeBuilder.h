// The loader behind DirectoryTree::load: lists one directory at a time, depth first, and lays the
// entries out compactly.
#pragma once

#include "host/CommandChannel.h"
#include "trees/DirectoryTree.h"
#include "trees/NameOrder.h"

#include <cstdint>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duoscope::trees {

class TreeBuilder {
public:
    TreeBuilder(host::CommandChannel& channel, const StopCallback& stop, const ErrorLog& log,
                const IgnorePatterns& ignore);

    LoadResult load(std::string_view path);

private:
    struct Listed {
        std::string_view name;
        std::uint64_t size;
        std::uint64_t modifiedTime;
        bool isDirectory;
    };
    struct Failure {
        std::string text;
        bool fromListing; // printed as "Error: " + text below the root
    };
    // A directory whose sub-directories are being loaded: an ancestor of what is loaded next.
    struct Frame {
        std::uint32_t directory;
        std::uint32_t nextChild;
        std::size_t pathLength;
        std::uint64_t fingerprint; // hash of its listing text
        bool identityKnown;
        std::optional<host::DirectoryIdentity> identity;
    };
    struct Cycle {
        std::string ancestorPath;
    };
    struct IdentityHash {
        std::size_t operator()(const host::DirectoryIdentity& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9e3779b97f4a7c15ULL ^ id.device);
        }
    };

    DirectoryEntry& directory(std::uint32_t index);
    // Lists the directory `index` at `fullPath` and lays out its files (sorted) and its
    // sub-directories (in listing order, still to be loaded). Returns the failure, if any; sets
    // `cycle` instead when the directory turns out to be one of its own ancestors.
    std::optional<Failure> loadTree(std::uint32_t index, const std::string& fullPath,
                                    std::optional<Cycle>* cycle);
    std::optional<Cycle> repeatedAncestor(std::uint64_t fingerprint, const std::string& fullPath);
    const std::optional<host::DirectoryIdentity>& identityOf(std::size_t frame);
    std::optional<Failure> parseListing(std::string& text);
    // Drops the listed entries of the directory at `fullPath` that the ignore patterns match.
    void dropIgnored(const std::string& fullPath);
    // Once all sub-directories of `index` are loaded: drops the failed ones and sorts the rest.
    void finishDirectory(std::uint32_t index);
    void walk();
    void pushFrame(std::uint32_t index, std::size_t pathLength);
    void popFrame();
    void skip(std::uint32_t index, std::string error, SkippedDirectory::Reason reason);

    host::CommandChannel& m_channel;
    const StopCallback& m_stop;
    const ErrorLog& m_log;
    const IgnorePatterns& m_ignore;
    std::shared_ptr<DirectoryTree> m_tree;
    NameOrder m_order;
    simdjson::dom::parser m_parser;
    std::vector<Listed> m_listed;
    std::vector<std::string_view> m_names;
    std::vector<std::uint32_t> m_sortOrder;
    std::vector<std::uint32_t> m_fileRecords; // listing positions of the files in m_names
    std::vector<DirectoryEntry> m_moved;
    std::vector<std::uint32_t> m_movedFrom;
    std::vector<bool> m_failed; // by directory index, while loading
    std::string m_path;
    std::vector<Frame> m_stack;
    std::uint64_t m_lastFingerprint = 0;
    // Frames by the fingerprint of their listing, and by identity where it has been read.
    std::unordered_multimap<std::uint64_t, std::size_t> m_fingerprints;
    std::unordered_map<host::DirectoryIdentity, std::size_t, IdentityHash> m_identities;
};

} // namespace duoscope::trees
