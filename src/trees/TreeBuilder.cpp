#include "trees/TreeBuilder.h"

#include "host/JsonText.h"
#include "host/Paths.h"
#include "trees/KeyHash.h"

#include <algorithm>

namespace duoscope::trees {

namespace {

std::string invalidListing(std::string_view why) {
    return "The directory listing cannot be read: " + std::string(why);
}

bool isSinglePathComponent(std::string_view name) {
    return !name.empty() && name.find(host::pathSeparator) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

TreeBuilder::TreeBuilder(host::CommandChannel& channel, const StopCallback& stop,
                         const ErrorLog& log, const IgnorePatterns& ignore)
    : m_channel(channel)
    , m_stop(stop)
    , m_log(log)
    , m_ignore(ignore) {}

DirectoryEntry& TreeBuilder::directory(std::uint32_t index) {
    return index == 0 ? static_cast<DirectoryEntry&>(*m_tree) : m_tree->m_directories[index];
}

LoadResult TreeBuilder::load(std::string_view path) {
    host::PathResult resolved = host::resolvePath(path);
    if (!resolved.path) {
        return {nullptr, resolved.error};
    }
    m_tree = std::make_shared<DirectoryTree>(DirectoryTree::Passkey{}, *resolved.path);
    DirectoryTree& tree = *m_tree;
    tree.m_directories.grow(1); // index 0 stands for the root itself
    m_failed.assign(1, false);

    m_path = tree.m_rootPath;
    if (m_stop && m_stop(m_path)) {
        tree.m_stopped = true;
    } else {
        if (std::optional<Failure> failure = loadTree(0, m_path, nullptr)) {
            return {nullptr, failure->text};
        }
        walk();
    }

    // The tree is named after the root's last component; a root without one ("/") keeps its path.
    tree.m_displayName = host::baseName(tree.m_rootPath).value_or(tree.m_rootPath);
    tree.m_name = tree.m_displayName.data();
    tree.m_nameLength =
        static_cast<std::uint32_t>(tree.m_displayName.size()) | FileSystemEntry::directoryBit;
    tree.m_directories.shrinkToFit();
    tree.m_files.shrinkToFit();
    tree.m_storageData.directories = tree.m_directories.data();
    tree.m_storageData.files = tree.m_files.data();
    tree.m_entryMap.build(tree);
    return {std::move(m_tree), {}};
}

void TreeBuilder::walk() {
    pushFrame(0, m_path.size());
    while (!m_stack.empty()) {
        Frame& top = m_stack.back();
        DirectoryEntry& parent = directory(top.directory);
        if (top.nextChild == parent.m_directoryCount) {
            finishDirectory(top.directory);
            popFrame();
            continue;
        }
        const std::uint32_t child = parent.m_firstDirectory + top.nextChild++;
        const std::size_t parentLength = top.pathLength;
        const std::string_view name = directory(child).name();
        m_path = host::joinPath(std::string_view(m_path).substr(0, parentLength), name);

        if (m_stop && m_stop(m_path)) {
            m_tree->m_stopped = true;
            continue;
        }
        std::optional<Cycle> cycle;
        if (std::optional<Failure> failure = loadTree(child, m_path, &cycle)) {
            m_failed[child] = true;
            skip(child, failure->fromListing ? "Error: " + failure->text : failure->text,
                 SkippedDirectory::Reason::Unreadable);
            continue;
        }
        if (cycle) {
            // Links lead back to an ancestor: listing it again would repeat the tree forever.
            skip(child,
                 "it leads back to its own ancestor " + cycle->ancestorPath +
                     " (a link cycle), so its contents are not listed again",
                 SkippedDirectory::Reason::LinkCycle);
            continue;
        }
        if (directory(child).m_directoryCount > 0) {
            pushFrame(child, m_path.size());
        }
    }
}

void TreeBuilder::pushFrame(std::uint32_t index, std::size_t pathLength) {
    m_stack.push_back({index, 0, pathLength, m_lastFingerprint, false, std::nullopt});
    m_fingerprints.emplace(m_lastFingerprint, m_stack.size() - 1);
}

void TreeBuilder::popFrame() {
    const std::size_t frame = m_stack.size() - 1;
    const Frame& top = m_stack.back();
    auto [first, last] = m_fingerprints.equal_range(top.fingerprint);
    for (auto at = first; at != last; ++at) {
        if (at->second == frame) {
            m_fingerprints.erase(at);
            break;
        }
    }
    if (top.identity) {
        if (auto known = m_identities.find(*top.identity);
            known != m_identities.end() && known->second == frame) {
            m_identities.erase(known);
        }
    }
    m_stack.pop_back();
}

const std::optional<host::DirectoryIdentity>& TreeBuilder::identityOf(std::size_t frame) {
    Frame& ancestor = m_stack[frame];
    if (!ancestor.identityKnown) {
        ancestor.identityKnown = true;
        ancestor.identity = m_channel.directoryIdentity(m_path.substr(0, ancestor.pathLength));
        if (ancestor.identity) {
            m_identities.emplace(*ancestor.identity, frame);
        }
    }
    return ancestor.identity;
}

std::optional<TreeBuilder::Cycle> TreeBuilder::repeatedAncestor(std::uint64_t fingerprint,
                                                                const std::string& fullPath) {
    // A directory that is, links followed, one of its ancestors lists exactly what that ancestor
    // listed, so only a repeated listing costs a look at identities. Deep down, where a cycle
    // through a directory that keeps changing could slip past that, every directory is looked at.
    constexpr std::size_t alwaysCheckedDepth = 32;
    const bool deep = m_stack.size() >= alwaysCheckedDepth;
    auto [first, last] = m_fingerprints.equal_range(fingerprint);
    if (first == last && !deep) {
        return std::nullopt;
    }
    const std::optional<host::DirectoryIdentity> identity = m_channel.directoryIdentity(fullPath);
    if (!identity) {
        return std::nullopt;
    }
    std::optional<std::size_t> repeated;
    for (auto at = first; at != last && !repeated; ++at) {
        if (identityOf(at->second) == identity) {
            repeated = at->second;
        }
    }
    if (!repeated && deep) {
        for (std::size_t frame = 0; frame < m_stack.size(); ++frame) {
            identityOf(frame);
        }
        if (auto known = m_identities.find(*identity); known != m_identities.end()) {
            repeated = known->second;
        }
    }
    if (!repeated) {
        return std::nullopt;
    }
    return Cycle{m_path.substr(0, m_stack[*repeated].pathLength)};
}

void TreeBuilder::skip(std::uint32_t index, std::string error, SkippedDirectory::Reason reason) {
    const std::string name(directory(index).name());
    if (m_log) {
        m_log("Skipping directory " + name + " because " + error);
    }
    m_tree->m_skipped.push_back({m_path, m_tree->relativePath(m_path), std::move(error), reason});
}

std::optional<TreeBuilder::Failure> TreeBuilder::loadTree(std::uint32_t index,
                                                          const std::string& fullPath,
                                                          std::optional<Cycle>* cycle) {
    std::string args = R"({"path":)";
    host::appendJsonString(args, fullPath);
    args.push_back('}');
    host::CommandOutcome outcome = m_channel.invoke("read_directory", args);
    if (!outcome.ok) {
        return Failure{std::move(outcome.text), false};
    }
    m_lastFingerprint = detail::childKeyHash(0, outcome.text);
    if (cycle != nullptr) {
        *cycle = repeatedAncestor(m_lastFingerprint, fullPath);
        if (*cycle) {
            return std::nullopt; // present and empty
        }
    }
    if (std::optional<Failure> failure = parseListing(outcome.text)) {
        return failure;
    }
    if (!m_ignore.empty()) {
        dropIgnored(fullPath);
    }

    DirectoryTree& tree = *m_tree;
    const std::uint64_t keyHash = directory(index).m_keyHash;

    // Files: sorted once, then written in their final order.
    m_names.clear();
    m_sortOrder.clear();
    m_fileRecords.clear();
    std::size_t directoryCount = 0;
    for (std::size_t i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i].isDirectory) {
            ++directoryCount;
        } else {
            m_sortOrder.push_back(static_cast<std::uint32_t>(m_names.size()));
            m_names.push_back(m_listed[i].name);
            m_fileRecords.push_back(static_cast<std::uint32_t>(i));
        }
    }
    m_order.sort(m_sortOrder, m_names);
    const std::size_t firstFile = tree.m_files.grow(m_names.size());
    for (std::size_t at = 0; at < m_sortOrder.size(); ++at) {
        const Listed& listed = m_listed[m_fileRecords[m_sortOrder[at]]];
        FileEntry& file = tree.m_files[firstFile + at];
        file.m_name = listed.name.data();
        file.m_nameLength = static_cast<std::uint32_t>(listed.name.size());
        file.m_modifiedTime = listed.modifiedTime;
        file.m_parent = index;
        file.m_size = listed.size;
    }

    // Sub-directories: in listing order, which is the order in which they are loaded.
    const std::size_t firstDirectory = tree.m_directories.grow(directoryCount);
    m_failed.resize(tree.m_directories.size(), false);
    std::size_t at = firstDirectory;
    for (const Listed& listed : m_listed) {
        if (!listed.isDirectory) {
            continue;
        }
        DirectoryEntry& sub = tree.m_directories[at++];
        sub.m_name = listed.name.data();
        sub.m_nameLength =
            static_cast<std::uint32_t>(listed.name.size()) | FileSystemEntry::directoryBit;
        sub.m_modifiedTime = listed.modifiedTime;
        sub.m_parent = index;
        sub.m_storage = &tree.m_storageData;
        sub.m_keyHash = detail::childKeyHash(keyHash, listed.name);
    }

    DirectoryEntry& self = directory(index);
    self.m_firstFile = static_cast<std::uint32_t>(firstFile);
    self.m_fileCount = static_cast<std::uint32_t>(m_names.size());
    self.m_firstDirectory = static_cast<std::uint32_t>(firstDirectory);
    self.m_directoryCount = static_cast<std::uint32_t>(directoryCount);
    return std::nullopt;
}

std::optional<TreeBuilder::Failure> TreeBuilder::parseListing(std::string& text) {
    m_listed.clear();
    if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING) {
        text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    }
    // The parser picks the fastest kernel for this processor at run time and reuses its buffers.
    simdjson::dom::element document;
    if (auto error = m_parser.parse(text.data(), text.size(), false).get(document)) {
        return Failure{invalidListing(simdjson::error_message(error)), true};
    }
    if (document.is_string()) {
        return Failure{std::string(document.get_string().value_unsafe()), true};
    }
    simdjson::dom::array array;
    if (document.get_array().get(array)) {
        return Failure{invalidListing("it is neither an array nor a text"), true};
    }
    DirectoryTree& tree = *m_tree;
    m_listed.reserve(array.size());
    for (simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object)) {
            return Failure{invalidListing("an entry is not an object"), true};
        }
        Listed listed{};
        int seen = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            simdjson::error_code error = simdjson::SUCCESS;
            if (field.key == "name") {
                std::string_view name;
                error = field.value.get_string().get(name);
                if (!error) {
                    if (!isSinglePathComponent(name)) {
                        return Failure{invalidListing("an entry has the name '" +
                                                      std::string(name) +
                                                      "', which is not one path component"),
                                       true};
                    }
                    listed.name = std::string_view(tree.m_names.store(name), name.size());
                    seen |= 1;
                }
            } else if (field.key == "is_directory") {
                error = field.value.get_bool().get(listed.isDirectory);
                seen |= 2;
            } else if (field.key == "size") {
                error = field.value.get_uint64().get(listed.size);
                seen |= 4;
            } else if (field.key == "time_modified") {
                error = field.value.get_uint64().get(listed.modifiedTime);
                seen |= 8;
            }
            if (error) {
                return Failure{invalidListing("member '" + std::string(field.key) +
                                              "': " + simdjson::error_message(error)),
                               true};
            }
        }
        if (seen != 15) {
            return Failure{invalidListing("an entry lacks one of name, is_directory, size and "
                                          "time_modified"),
                           true};
        }
        m_listed.push_back(listed);
    }
    return std::nullopt;
}

void TreeBuilder::dropIgnored(const std::string& fullPath) {
    const std::string directoryPath =
        m_ignore.needsPaths() ? m_tree->relativePath(fullPath) : std::string();
    const auto ignored = [&](const Listed& listed) {
        return m_ignore.ignores(directoryPath, listed.name, listed.isDirectory);
    };
    const auto kept = std::remove_if(m_listed.begin(), m_listed.end(), ignored);
    m_tree->m_ignored += static_cast<std::size_t>(m_listed.end() - kept);
    m_listed.erase(kept, m_listed.end());
}

void TreeBuilder::finishDirectory(std::uint32_t index) {
    DirectoryTree& tree = *m_tree;
    DirectoryEntry& self = directory(index);
    const std::uint32_t first = self.m_firstDirectory;
    const std::uint32_t count = self.m_directoryCount;
    if (count == 0) {
        return;
    }

    // The loaded sub-directories, in listing order, then sorted by name (stable).
    m_names.clear();
    m_sortOrder.clear();
    m_moved.clear();
    m_movedFrom.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!m_failed[first + i]) {
            m_sortOrder.push_back(static_cast<std::uint32_t>(m_moved.size()));
            m_moved.push_back(tree.m_directories[first + i]);
            m_movedFrom.push_back(first + i);
            m_names.push_back(m_moved.back().name());
        }
    }
    m_order.sort(m_sortOrder, m_names);

    std::uint32_t at = first;
    for (const std::uint32_t sorted : m_sortOrder) {
        DirectoryEntry& sub = tree.m_directories[at];
        sub = m_moved[sorted];
        // A moved directory takes its contents along: their parent index follows it.
        if (m_movedFrom[sorted] != at) {
            for (std::uint32_t i = 0; i < sub.m_directoryCount; ++i) {
                tree.m_directories[sub.m_firstDirectory + i].m_parent = at;
            }
            for (std::uint32_t i = 0; i < sub.m_fileCount; ++i) {
                tree.m_files[sub.m_firstFile + i].m_parent = at;
            }
        }
        ++at;
    }
    // Slots of failed sub-directories stay unused at the end of the block.
    tree.m_unusedDirectories += first + count - at;
    for (; at < first + count; ++at) {
        DirectoryEntry& unused = tree.m_directories[at];
        unused = DirectoryEntry();
        unused.m_nameLength = FileSystemEntry::directoryBit;
        unused.m_storage = &tree.m_storageData;
    }
    directory(index).m_directoryCount = static_cast<std::uint32_t>(m_sortOrder.size());
}

} // namespace duoscope::trees
