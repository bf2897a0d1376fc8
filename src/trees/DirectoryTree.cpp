/*
 * Answers path, link and attribute queries on a directory tree held in memory, and hands the
 * loading itself to TreeBuilder. Entries store a name and no path, so paths are rebuilt by
 * climbing the parents to the root. Skip reasons, link targets, attributes and identities lie
 * beside the entries, keyed by the index that layout() works out from an entry's address. Apart
 * from owns(), queries that take an entry therefore need one from this same tree. Files and
 * directories are numbered separately, and the tree object itself is directory 0.
 */
#include "trees/DirectoryTree.h"

#include "host/Paths.h"
#include "trees/KeyHash.h"
#include "trees/TreeBuilder.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace duoscope::trees {

namespace {

// Appends the names from below the root down to `directory`, separated, to `out`.
void appendNamesBelowRoot(std::string& out, const DirectoryEntry& directory,
                          std::string_view last = {}) {
    std::vector<std::string_view> names;
    if (!last.empty()) {
        names.push_back(last);
    }
    // The climb meets the deepest name first, so names are collected here and appended in reverse.
    // The root has no parent and ends the loop without adding its own name.
    for (const DirectoryEntry* at = &directory; at->parentDirectory() != nullptr;
         at = at->parentDirectory()) {
        names.push_back(at->name());
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        // An empty `out` gets no leading separator, which yields a relative path, and a root of
        // "/" does not get a second one: "/" and "a" give "/a".
        if (!out.empty() && out.back() != host::pathSeparator) {
            out.push_back(host::pathSeparator);
        }
        out.append(*name);
    }
}

} // namespace

std::string DirectoryEntry::fullPath() const {
    std::string path = m_storage->root->rootPath();
    appendNamesBelowRoot(path, *this);
    return path;
}

DirectoryTree::DirectoryTree(Passkey, std::string rootPath)
    : m_rootPath(std::move(rootPath)) {
    // setEntry keeps the address of the name, so the text must lie in the arena. The root's name
    // is set to its whole path here.
    detail::TreeLayout::setEntry(*this, {m_names.store(m_rootPath), m_rootPath.size()},
                                 directoryBit, 0);
    // The storage points back at this object, which parentDirectory() and fullPath() follow to
    // reach the root; a copied or moved tree would still point at the old one.
    m_storageData.root = this;
    m_storage = &m_storageData;
    m_keyHash = detail::rootKeyHash();
}

LoadResult DirectoryTree::load(host::ListingSource& source, std::string_view path,
                               const StopCallback& stop, const ErrorLog& log,
                               const IgnorePatterns& ignore, host::ListingDetail detail) {
    try {
        TreeBuilder builder(source, stop, log, ignore, detail);
        return builder.load(path);
    } catch (const std::exception& error) {
        // Failures thrown as std::exception, including those from the callbacks, become an error
        // text with a null tree.
        return {nullptr, std::string("Error: ") + error.what()};
    }
}

std::shared_ptr<const DirectoryTree>
DirectoryTree::walkedOn(std::shared_ptr<const DirectoryTree> tree, host::SideReach side) {
    if (tree) {
        // Still part of its load: no reader holds the tree yet.
        std::const_pointer_cast<DirectoryTree>(tree)->m_remote = std::move(side);
    }
    return tree;
}

// Counts the separator after the root path unless the path already ends in one: "/srv/a" gives 7,
// "/" gives 1.
std::size_t DirectoryTree::rootPrefixLength() const {
    const bool endsWithSeparator = !m_rootPath.empty() && m_rootPath.back() == host::pathSeparator;
    return m_rootPath.size() + (endsWithSeparator ? 0 : 1);
}

std::string DirectoryTree::relativePath(std::string_view path) const {
    const std::size_t prefix = rootPrefixLength();
    return path.size() <= prefix ? std::string() : std::string(path.substr(prefix));
}

std::string DirectoryTree::relativePathOf(const FileSystemEntry& entry) const {
    std::string key;
    if (entry.isDirectory()) {
        appendNamesBelowRoot(key, static_cast<const DirectoryEntry&>(entry));
    } else {
        appendNamesBelowRoot(key, *layout().parentOf(entry), entry.name());
    }
    return key;
}

const SkippedDirectory* DirectoryTree::skipOf(const DirectoryEntry& directory) const {
    // The flags spare listed directories the map lookup.
    if (!directory.isUnread() && !directory.isRepeat()) {
        return nullptr;
    }
    const auto found = m_skipByDirectory.find(layout().indexOf(directory));
    return found == m_skipByDirectory.end() ? nullptr : &m_skipped[found->second];
}

std::string_view DirectoryTree::linkTargetOf(const FileSystemEntry& entry) const {
    const auto lookUp = [](const auto& targets, std::uint32_t index) {
        const auto found = targets.find(index);
        return found == targets.end() ? std::string_view() : std::string_view(found->second);
    };
    if (const DirectoryEntry* directory = entry.asDirectory()) {
        // Only a directory reached through a link can be one.
        return directory->isReachedThroughLink() && directory != this
                   ? lookUp(m_directoryLinkTargets, layout().indexOf(*directory))
                   : std::string_view();
    }
    const FileEntry& file = *entry.asFile();
    if (!file.isUnfollowedLink() && !file.isFollowedLink()) {
        return {};
    }
    return lookUp(m_linkTargets, static_cast<std::uint32_t>(layout().indexOf(file)));
}

bool DirectoryTree::linkLeavesTree(const FileSystemEntry& entry) const {
    std::string_view target = linkTargetOf(entry);
    if (target.empty()) {
        return false;
    }
    // Depth below the root of the directory holding the link, then each component of the target;
    // an absolute target starts from the file system's root, the tree's root path's depth above.
    std::size_t depth = 0;
    if (target.front() == host::pathSeparator) {
        const std::string_view root = m_rootPath;
        // A shared prefix is not enough: with root "/srv/a", the target "/srv/ab" starts with the
        // root path but names a sibling, so the next character must be a separator unless the root
        // ends in one.
        if (!target.starts_with(root) ||
            (target.size() > root.size() && root.back() != host::pathSeparator &&
             target[root.size()] != host::pathSeparator)) {
            return true;
        }
        target.remove_prefix(root.size());
    } else {
        for (const DirectoryEntry* at = layout().parentOf(entry); at != nullptr && at != this;
             at = at->parentDirectory()) {
            ++depth;
        }
    }
    std::size_t start = 0;
    // A link in "d" starts at depth 1, so "../x" goes to 0 and back to 1 and stays inside, while
    // "../../x" meets ".." at depth 0 and leaves. Climbing out counts even if later components
    // would lead back in. Testing for 0 first also keeps the unsigned depth from wrapping.
    while (start <= target.size()) {
        std::size_t end = target.find(host::pathSeparator, start);
        if (end == std::string_view::npos) {
            end = target.size();
        }
        const std::string_view component = target.substr(start, end - start);
        if (component == "..") {
            if (depth == 0) {
                return true;
            }
            --depth;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

std::optional<host::EntryAttributes>
DirectoryTree::attributesOf(const FileSystemEntry& entry) const {
    if (!m_detail.attributes || &entry == this) {
        return std::nullopt;
    }
    if (const DirectoryEntry* directory = entry.asDirectory()) {
        const std::uint32_t index = layout().indexOf(*directory);
        return index < m_directoryAttributes.size() ? std::optional(m_directoryAttributes[index])
                                                    : std::nullopt;
    }
    const std::size_t index = layout().indexOf(*entry.asFile());
    return index < m_fileAttributes.size() ? std::optional(m_fileAttributes[index]) : std::nullopt;
}

std::optional<host::EntryIdentity> DirectoryTree::identityOf(const FileEntry& file) const {
    const std::size_t index = layout().indexOf(file);
    // The array may hold no element for this index, so the bound is checked before the element is
    // read.
    if (index >= m_fileIdentities.size() || m_fileIdentities[index] == host::EntryIdentity{}) {
        return std::nullopt;
    }
    return m_fileIdentities[index];
}

bool DirectoryTree::owns(const FileSystemEntry& entry) const {
    // Compares addresses only and never reads the entry, so one from another tree can be passed.
    // std::less and std::less_equal order pointers into unrelated arrays, which the built-in
    // operators do not guarantee. The root lies outside both arrays and is tested by itself.
    const auto* address = reinterpret_cast<const char*>(&entry);
    const auto within = [address](const auto& array) {
        const auto* begin = reinterpret_cast<const char*>(array.data());
        const auto* end = reinterpret_cast<const char*>(array.data() + array.size());
        return std::less_equal<>()(begin, address) && std::less<>()(address, end);
    };
    return &entry == this || within(m_directories) || within(m_files);
}

} // namespace duoscope::trees
