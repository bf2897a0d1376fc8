/*
 * Builds a DirectoryTree by walking a listing source depth first. load resolves and lists the
 * root, then walk hands one child directory after another to listDirectory, which reads it into
 * the shared m_listing, checks it and has layOut write it into the tree's arrays. The children of
 * a directory form one sorted run per kind, so a first index and a count describe them. m_path
 * names the directory in hand and must be set before listDirectory runs, since stopping, logging
 * and skip records use it. Directories are passed around by index because the arrays grow during
 * the walk.
 */
#include "trees/TreeBuilder.h"

#include "host/OsError.h"
#include "host/Paths.h"
#include "host/PrintableText.h"
#include "trees/KeyHash.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace duoscope::trees {

namespace {

using detail::TreeLayout;

// Held descriptors are kept this many levels, or this many path bytes, apart: the path opened
// below one stays far below PATH_MAX, and only a few descriptors are open at any depth.
constexpr std::size_t heldEveryLevels = 64;
constexpr std::size_t heldEveryBytes = 2048;
// A directory whose identity keeps turning up with other contents (an unsteady file system, or
// one that reuses inode numbers) is listed at most this many times.
constexpr std::size_t mostListingsPerIdentity = 8;

// A listing whose names take this much is kept whole by the tree rather than copied, so a huge
// directory never holds its names twice. Smaller ones are copied, to pack them densely.
constexpr std::size_t keepListingFromBytes = 1 << 20;

// Names get joined into paths, where a separator would lead to another level and a NUL would end
// the path early in a system call.
bool isSinglePathComponent(std::string_view name) {
    return !name.empty() && name.find(host::pathSeparator) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Where, in `path`, the part below its first `length` bytes starts.
std::size_t belowOffset(std::string_view path, std::size_t length) {
    // Below "/" (length 1) the rest of "/etc" starts at 1; below "/home" (length 5) the rest of
    // "/home/a" starts at 6, past the separator.
    return length > 0 && path[length - 1] == host::pathSeparator ? length : length + 1;
}

// The check on the last character keeps a root of "/" from giving "//etc".
void appendName(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != host::pathSeparator) {
        path.push_back(host::pathSeparator);
    }
    path.append(name);
}

// Hashes one child's kind, name, size and time. fingerprintOfListing and fingerprintOfDirectory
// must pass the same kind numbers for their sums to be comparable: 0 for a file, 1 for a
// directory, 2 for a link that is not followed.
std::uint64_t fingerprintOf(std::string_view name, int kind, std::uint64_t size,
                            std::int64_t time) {
    std::uint64_t h = detail::childKeyHash(static_cast<std::uint64_t>(kind), name);
    h = detail::mixKeyHash(h ^ (size * 0x9e3779b97f4a7c15ULL));
    return detail::mixKeyHash(h ^ static_cast<std::uint64_t>(time));
}

} // namespace

TreeBuilder::TreeBuilder(host::ListingSource& source, const StopCallback& stop, const ErrorLog& log,
                         const IgnorePatterns& ignore, host::ListingDetail detail)
    : m_source(source)
    , m_stop(stop)
    , m_log(log)
    , m_ignore(ignore)
    , m_detail(detail) {}

TreeBuilder::~TreeBuilder() {
    // A walk that ran to its end has closed its descriptors already; this closes those left when
    // one is abandoned by an exception.
    closeHeld(0);
}

DirectoryEntry& TreeBuilder::directory(std::uint32_t index) {
    // The tree object is its own root entry, and slot 0 of m_directories is a placeholder. That
    // frees 0 to mark the end when parent indices are followed upwards.
    return index == 0 ? static_cast<DirectoryEntry&>(*m_tree) : m_tree->m_directories[index];
}

// Returns no tree when the root itself cannot be resolved or listed. A failure further down is
// recorded as a skipped directory and the load goes on, and a stop request gives the tree read so
// far with m_stopped set.
LoadResult TreeBuilder::load(std::string_view path) {
    host::PathResult resolved = m_source.rootOf(path);
    if (!resolved.path) {
        return {nullptr, resolved.error};
    }
    m_tree = std::make_shared<DirectoryTree>(DirectoryTree::Passkey{}, *resolved.path);
    DirectoryTree& tree = *m_tree;
    tree.m_detail = m_detail;
    tree.m_directories.grow(1); // index 0 stands for the root itself
    // A slot for the root keeps the attributes at the same indices as m_directories.
    if (m_detail.attributes) {
        tree.m_directoryAttributes.grow(1);
    }
    // One counter per list, in the order of the lists, because dropIgnored uses the position from
    // matchingList as an index here.
    for (const IgnoreList& list : m_ignore.lists()) {
        tree.m_ignoredByList.push_back({list.name, 0});
    }

    m_path = tree.m_rootPath;
    if (m_stop && m_stop(m_path)) {
        tree.m_stopped = true;
    } else {
        // The root is asked to stay open so that the directories below it can be opened relative
        // to its descriptor.
        const host::ListingOutcome outcome =
            m_source.list({AT_FDCWD, m_path, m_path, true, m_detail}, m_listing);
        const int error = outcome.error != 0 ? outcome.error : m_listing.statusError;
        if (error != 0) {
            if (outcome.fd >= 0) {
                ::close(outcome.fd);
            }
            return {nullptr, "Failed to read directory: " + host::osErrorText(error)};
        }
        // A bad name in the root fails the whole load, while listDirectory only skips the
        // directory that has one.
        for (const host::ListedEntry& entry : m_listing.entries()) {
            if (!isSinglePathComponent(m_listing.nameOf(entry))) {
                ::close(outcome.fd);
                return {nullptr, "The directory listing cannot be read: an entry's name is not "
                                 "one path component"};
            }
        }
        tree.m_local = m_listing.identifiesFiles;
        // The root is recorded before the walk, so that a link leading back to it can be
        // recognised by isRepeat.
        addListed(m_listing.identity, 0);
        // Has to come before walk, which reads the child counts and indices set here.
        layOut(0);
        walk(0, outcome.fd, true);
        // Directories reached through links come last, so that an occurrence reached without
        // one is always the one listed, whatever order the system lists them in.
        for (const std::uint32_t deferred : m_deferred) {
            // The path is rebuilt from the parent indices: the names are collected from the
            // directory up to the root, then appended in reverse.
            m_path = tree.m_rootPath;
            std::vector<std::string_view> names;
            for (std::uint32_t at = deferred; at != 0;
                 at = TreeLayout::parentIndex(directory(at))) {
                names.push_back(directory(at).name());
            }
            for (auto name = names.rbegin(); name != names.rend(); ++name) {
                appendName(m_path, *name);
            }
            int fd = -1;
            if (listDirectory(deferred, {AT_FDCWD, m_path, m_path, true, m_detail}, &fd)) {
                // With deferLinks false, links met below are walked on the spot. Deferring them
                // would add to m_deferred while the loop is iterating over it.
                walk(deferred, fd, false);
            }
        }
    }

    // What only the walk needed goes before the index is built, so the two never add up.
    m_listing.release();
    m_listed.release();
    m_listedBuckets.release();
    m_records = {};
    m_deferred = {};

    // The tree is named after the root's last component; a root without one ("/") keeps its path.
    const std::string displayName = host::baseName(tree.m_rootPath).value_or(tree.m_rootPath);
    // The root's name can wait until now because the paths built during the walk stop at index 0
    // without reading it.
    TreeLayout::setEntry(tree, {tree.m_names.store(displayName), displayName.size()},
                         TreeLayout::directoryBit, 0);
    tree.m_directories.shrinkToFit();
    tree.m_files.shrinkToFit();
    tree.m_directoryAttributes.shrinkToFit();
    tree.m_fileAttributes.shrinkToFit();
    tree.m_fileIdentities.shrinkToFit();
    // Set once the arrays have their final size. layOut gave the subdirectories the address of
    // m_storageData, so filling it in here reaches them all.
    tree.m_storageData.directories = tree.m_directories.data();
    tree.m_storageData.files = tree.m_files.data();
    tree.m_entryMap.build(tree);
    return {std::move(m_tree), {}};
}

// Walks everything below a directory that is already laid out, with its own stack rather than
// recursion, so depth does not use up the call stack. It takes over `fd`, and m_path must name the
// directory on entry.
void TreeBuilder::walk(std::uint32_t index, int fd, bool deferLinks) {
    if (TreeLayout::directoryCountOf(directory(index)) == 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    m_stack.clear();
    m_stack.push_back({index, 0, m_path.size()});
    if (fd >= 0) {
        m_held.push_back({0, m_path.size(), fd});
    }
    while (!m_stack.empty()) {
        Frame& top = m_stack.back();
        const DirectoryEntry& parent = directory(top.directory);
        if (top.nextChild == TreeLayout::directoryCountOf(parent)) {
            // A frame's depth is its position in m_stack, so this closes the descriptor held for
            // the frame about to be popped, if it has one.
            closeHeld(m_stack.size() - 1);
            m_stack.pop_back();
            continue;
        }
        // The index is worked out while `parent` is still valid. listDirectory can grow
        // m_directories, so the child is looked up by index again afterwards.
        const std::uint32_t child = TreeLayout::firstDirectoryOf(parent) + top.nextChild++;
        // Cuts off whatever the previous sibling and its subtree appended.
        m_path.resize(top.pathLength);
        appendName(m_path, directory(child).name());
        // The child keeps its entry in the tree, without children until load comes back to it.
        if (deferLinks && directory(child).isReachedThroughLink()) {
            m_deferred.push_back(child);
            continue;
        }

        // Opened below the nearest held ancestor; without one (a source that keeps none open),
        // by the full path.
        const std::size_t depth = m_stack.size();
        // This request stands when nothing is held: the full path from AT_FDCWD, to be kept open
        // only from depth 64 on.
        host::ListingRequest request{AT_FDCWD, m_path, m_path, depth >= heldEveryLevels, m_detail};
        if (!m_held.empty()) {
            const Held& held = m_held.back();
            // With "/data" held and m_path "/data/a/b", `below` is 6 and the path passed on is
            // "a/b".
            const std::size_t below = belowOffset(m_path, held.pathLength);
            request.at = held.fd;
            request.path = std::string_view(m_path).substr(below);
            // Whichever limit is reached first decides. With short names and the root held at
            // depth 0, the next descriptors are kept at depths 64 and 128; long names reach the
            // byte limit sooner.
            request.keepOpen =
                depth - held.depth >= heldEveryLevels || m_path.size() - below >= heldEveryBytes;
        }
        int childFd = -1;
        if (!listDirectory(child, request, &childFd)) {
            continue;
        }
        // A directory without subdirectories needs no frame, and its descriptor, if one came back,
        // is closed at once.
        if (TreeLayout::directoryCountOf(directory(child)) > 0) {
            m_stack.push_back({child, 0, m_path.size()});
            if (childFd >= 0) {
                m_held.push_back({depth, m_path.size(), childFd});
            }
        } else if (childFd >= 0) {
            ::close(childFd);
        }
    }
}

void TreeBuilder::closeHeld(std::size_t fromDepth) {
    // Depths rise towards the back of m_held, so popping from the back until a smaller depth shows
    // up finds all that qualify.
    while (!m_held.empty() && m_held.back().depth >= fromDepth) {
        ::close(m_held.back().fd);
        m_held.pop_back();
    }
}

// Lists the directory named by m_path and lays it out as `index`. On true, the descriptor, or -1,
// passes to the caller through `fd`. On false, because of a stop, a failure or a repeat, nothing
// is laid out and no descriptor is left open.
bool TreeBuilder::listDirectory(std::uint32_t index, const host::ListingRequest& request, int* fd) {
    if (m_stop && m_stop(m_path)) {
        m_tree->m_stopped = true;
        return false;
    }
    const host::ListingOutcome outcome = m_source.list(request, m_listing);
    const auto closeOpened = [&outcome] {
        if (outcome.fd >= 0) {
            ::close(outcome.fd);
        }
    };
    const int error = outcome.error != 0 ? outcome.error : m_listing.statusError;
    std::string failure;
    if (error != 0) {
        failure = "Error: Failed to read directory: " + host::osErrorText(error);
    } else {
        // One bad name refuses the whole directory, so it is never shown with some entries
        // missing.
        for (const host::ListedEntry& entry : m_listing.entries()) {
            if (!isSinglePathComponent(m_listing.nameOf(entry))) {
                failure = "Error: The directory listing cannot be read: an entry's name is not "
                          "one path component";
                break;
            }
        }
    }
    if (!failure.empty()) {
        closeOpened();
        TreeLayout::addFlags(directory(index), TreeLayout::unreadBit);
        skip(index, std::move(failure), SkippedDirectory::Reason::Unreadable);
        return false;
    }
    std::uint32_t other = 0;
    // Asked before anything is laid out: a repeat gets no children, so the walk does not descend
    // into it a second time.
    if (isRepeat(other)) {
        closeOpened();
        TreeLayout::addFlags(directory(index), TreeLayout::repeatBit);
        std::string otherPath;
        // Goes from the earlier directory up to the root, putting each name in front. The path
        // stays empty when the earlier one is the root, which skip logs as ".".
        for (std::uint32_t at = other; at != 0; at = TreeLayout::parentIndex(directory(at))) {
            const std::string_view name = directory(at).name();
            otherPath.insert(0, otherPath.empty() ? std::string(name)
                                                  : std::string(name) + host::pathSeparator);
        }
        skip(index, std::move(otherPath), SkippedDirectory::Reason::Repeat);
        return false;
    }
    // Unreadable and repeated directories have returned by now, so they do not count towards
    // mostListingsPerIdentity.
    addListed(m_listing.identity, index);
    layOut(index);
    if (fd != nullptr) {
        *fd = outcome.fd;
    } else {
        closeOpened();
    }
    return true;
}

// The mask works because the bucket count is a power of two: addListed starts at 64 and doubles.
// The table must not be empty, which isRepeat checks first.
std::uint32_t& TreeBuilder::bucketOf(const host::EntryIdentity& identity) {
    return m_listedBuckets[IdentityHash()(identity) & (m_listedBuckets.size() - 1)];
}

// Adds a directory to a hash table chained through m_listed. Links hold a position plus one, so 0
// ends a chain, and the rechaining counts on new buckets starting at 0.
void TreeBuilder::addListed(const host::EntryIdentity& identity, std::uint32_t directory) {
    // Keeps at most one record per bucket on average: the first call makes 64 buckets and the 65th
    // directory makes 128.
    if (m_listed.size() >= m_listedBuckets.size()) {
        // Twice as many buckets, and every record chained again.
        const std::size_t buckets = std::max<std::size_t>(64, 2 * m_listedBuckets.size());
        m_listedBuckets.release();
        m_listedBuckets.grow(buckets);
        for (std::size_t at = 0; at < m_listed.size(); ++at) {
            std::uint32_t& head = bucketOf(m_listed[at].identity);
            m_listed[at].next = head;
            head = static_cast<std::uint32_t>(at + 1);
        }
    }
    std::uint32_t& head = bucketOf(identity);
    m_listed.push_back({identity, directory, head});
    head = static_cast<std::uint32_t>(m_listed.size());
}

// Looks for a directory already laid out that the current listing repeats. `other` is written only
// when the answer is true.
bool TreeBuilder::isRepeat(std::uint32_t& other) {
    if (m_listedBuckets.empty()) {
        return false;
    }
    const host::EntryIdentity& identity = m_listing.identity;
    // The same identity is confirmed by the same contents, so that a file system whose inode
    // numbers are not unique never hides a directory.
    std::optional<std::uint64_t> fingerprint;
    std::size_t count = 0;
    std::uint32_t earliest = 0;
    for (std::uint32_t at = bucketOf(identity); at != 0; at = m_listed[at - 1].next) {
        const ListedDirectory& listed = m_listed[at - 1];
        if (!(listed.identity == identity)) {
            continue;
        }
        earliest = count++ == 0 ? listed.directory : std::min(earliest, listed.directory);
        // Computed at the first match of identity and then reused, so a directory with a new
        // identity costs no hashing of its entries.
        if (!fingerprint) {
            fingerprint = fingerprintOfListing();
        }
        if (fingerprintOfDirectory(listed.directory) == *fingerprint) {
            other = listed.directory;
            return true;
        }
    }
    // Bounds the work when no contents matched: with eight directories recorded under one
    // identity, the ninth counts as a repeat of the one with the lowest index.
    if (count >= mostListingsPerIdentity) {
        other = earliest;
        return true;
    }
    return false;
}

// Adds up the hashes of the entries. A sum does not depend on order, so the system's order here
// and the sorted order in the tree give the same result.
std::uint64_t TreeBuilder::fingerprintOfListing() const {
    std::uint64_t sum = 0;
    for (const host::ListedEntry& entry : m_listing.entries()) {
        const std::string_view name = m_listing.nameOf(entry);
        switch (entry.kind) {
        case host::EntryKind::Directory:
            sum += fingerprintOf(name, 1, 0, entry.time);
            break;
        case host::EntryKind::BrokenLink:
        // Both kinds of link count alike and with size 0, because layOut stores both as unfollowed
        // links of size 0.
        case host::EntryKind::Link:
            sum += fingerprintOf(name, 2, 0, entry.time);
            break;
        default:
            sum += fingerprintOf(name, 0, static_cast<std::uint64_t>(entry.size), entry.time);
        }
    }
    return sum;
}

// The counterpart of fingerprintOfListing, read back from the entries in the tree. A change to
// what one of them hashes has to be made in the other too.
std::uint64_t TreeBuilder::fingerprintOfDirectory(std::uint32_t index) const {
    const DirectoryTree& tree = *m_tree;
    const DirectoryEntry& self =
        index == 0 ? static_cast<const DirectoryEntry&>(tree) : tree.m_directories[index];
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < TreeLayout::directoryCountOf(self); ++i) {
        const DirectoryEntry& sub = tree.m_directories[TreeLayout::firstDirectoryOf(self) + i];
        sum += fingerprintOf(sub.name(), 1, 0, sub.modifiedTime());
    }
    for (std::uint32_t i = 0; i < TreeLayout::fileCountOf(self); ++i) {
        const FileEntry& file = tree.m_files[TreeLayout::firstFileOf(self) + i];
        sum += file.isUnfollowedLink()
                   ? fingerprintOf(file.name(), 2, 0, file.modifiedTime())
                   : fingerprintOf(file.name(), 0, file.size(), file.modifiedTime());
    }
    return sum;
}

// Records why the directory at m_path has no children. `error` is the failure text for an
// unreadable directory, but for a repeat it is the path of the earlier one.
void TreeBuilder::skip(std::uint32_t index, std::string error, SkippedDirectory::Reason reason) {
    DirectoryTree& tree = *m_tree;
    if (m_log) {
        const std::string because =
            reason == SkippedDirectory::Reason::Repeat
                ? "it is already listed at " + host::printable(error.empty() ? "." : error)
                : error;
        m_log("Skipping directory " + host::printable(directory(index).name()) + " because " +
              because);
    }
    // The size before the push is the position the new record gets.
    tree.m_skipByDirectory.emplace(index, static_cast<std::uint32_t>(tree.m_skipped.size()));
    tree.m_skipped.push_back({m_path, tree.relativePath(m_path), std::move(error), reason});
}

// Removes ignored entries from m_listing before layOut reads it, so they get no entry in the tree
// and an ignored directory is never walked.
void TreeBuilder::dropIgnored(std::uint32_t index) {
    std::string directoryPath;
    // The path relative to the root takes a climb through the parents, so it is built only for
    // patterns that look at it. For the root it stays empty.
    if (m_ignore.needsPaths()) {
        for (std::uint32_t at = index; at != 0; at = TreeLayout::parentIndex(directory(at))) {
            const std::string_view name = directory(at).name();
            directoryPath.insert(0, directoryPath.empty()
                                        ? std::string(name)
                                        : std::string(name) + host::pathSeparator);
        }
    }
    const std::size_t before = m_listing.entries().size();
    m_listing.removeIf([&](const host::ListedEntry& entry) {
        const std::optional<std::size_t> list = m_ignore.matchingList(
            directoryPath, m_listing.nameOf(entry), entry.kind == host::EntryKind::Directory);
        if (list) {
            // An entry counts for one list, the one matchingList returned, even if others would
            // match it as well.
            ++m_tree->m_ignoredByList[*list].count;
        }
        return list.has_value();
    });
    m_tree->m_ignored += before - m_listing.entries().size();
}

// Writes m_listing into the tree as the children of `index`: files first, then subdirectories,
// each kind as a new run at the end of its array. The caller has to have checked the names.
void TreeBuilder::layOut(std::uint32_t index) {
    if (!m_ignore.empty()) {
        dropIgnored(index);
    }
    DirectoryTree& tree = *m_tree;
    const std::uint64_t keyHash = TreeLayout::keyHashOf(directory(index));
    // Applies from 1048576 bytes on, and a single name of longText bytes or more sends the whole
    // listing back to copying.
    const bool keepListing = m_listing.byteCount() >= keepListingFromBytes &&
                             std::all_of(m_listing.entries().begin(), m_listing.entries().end(),
                                         [](const host::ListedEntry& entry) {
                                             return entry.nameLength < detail::NameArena::longText;
                                         });
    const auto storedName = [&](std::string_view name) -> std::string_view {
        // With keepListing the views point into the listing's own bytes, which must stay unchanged
        // until the arena adopts them at the end.
        return {keepListing ? name.data() : tree.m_names.store(name), name.size()};
    };
    // Whatever lies below a directory reached through a link is reached through that link too, so
    // the bit is handed down.
    const std::uint32_t inherited =
        directory(index).isReachedThroughLink() ? TreeLayout::throughLinkBit : 0;
    const auto entries = m_listing.entries();

    // Each kind sorted once, then written in its final order. Only listing positions are held
    // beside the listing, so that a huge directory costs little more than its listing.
    const auto sortKind = [&](bool directories) {
        m_records.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if ((entries[i].kind == host::EntryKind::Directory) == directories) {
                m_records.push_back(static_cast<std::uint32_t>(i));
            }
        }
        // The name lookup captures nothing, so the listing reaches it through the untyped pointer
        // passed last.
        m_order.sort(
            m_records,
            [](const void* listing, std::uint32_t position) {
                const auto& of = *static_cast<const host::Listing*>(listing);
                return of.nameOf(of.entries()[position]);
            },
            &m_listing);
    };

    sortKind(false);
    // grow gives the index of the first new slot, where this directory's run of files starts.
    const std::size_t firstFile = tree.m_files.grow(m_records.size());
    for (std::size_t at = 0; at < m_records.size(); ++at) {
        const host::ListedEntry& listed = entries[m_records[at]];
        const std::string_view name = m_listing.nameOf(listed);
        FileEntry& file = tree.m_files[firstFile + at];
        const bool unfollowed =
            listed.kind == host::EntryKind::BrokenLink || listed.kind == host::EntryKind::Link;
        const std::uint32_t kind = unfollowed ? TreeLayout::unfollowedLinkBit
                                   : listed.kind == host::EntryKind::Special
                                       ? TreeLayout::specialBit
                                       : 0;
        const std::uint32_t followed =
            listed.isLink && !unfollowed ? TreeLayout::followedLinkBit : 0;
        TreeLayout::setEntry(file, storedName(name), kind | followed, listed.time);
        TreeLayout::setSize(file, unfollowed ? 0 : static_cast<std::uint64_t>(listed.size));
        if (listed.isLink) {
            // Targets are kept beside the entries, keyed by file index, so files that are not
            // links take no room for one.
            tree.m_linkTargets.emplace(static_cast<std::uint32_t>(firstFile + at),
                                       std::string(m_listing.targetOf(listed)));
        }
    }
    if (m_listing.identifiesFiles) {
        // Any files laid out before without identities (none from one source) stay unknown.
        host::PodArray<host::EntryIdentity>& identities = tree.m_fileIdentities;
        // Brings the array level with m_files. With 10 earlier files, 3 new ones and no identities
        // so far, it grows by 13; with 10 identities there, by 3.
        identities.grow(firstFile + m_records.size() - identities.size());
        for (std::size_t at = 0; at < m_records.size(); ++at) {
            identities[firstFile + at] = m_listing.identityOf(entries[m_records[at]]);
        }
    }
    if (m_detail.attributes) {
        tree.m_fileAttributes.grow(m_records.size());
        for (std::size_t at = 0; at < m_records.size(); ++at) {
            tree.m_fileAttributes[firstFile + at] = m_listing.attributesOf(entries[m_records[at]]);
        }
    }
    // Saved now because sorting the directories refills m_records.
    const std::size_t fileCount = m_records.size();
    if (fileCount > 0) {
        // Files get no parent index, unlike the directories below. This list names the directories
        // that have files, in the order of their runs in m_files.
        tree.m_fileOwners.push_back(index);
    }

    sortKind(true);
    const std::size_t firstDirectory = tree.m_directories.grow(m_records.size());
    for (std::size_t at = 0; at < m_records.size(); ++at) {
        const host::ListedEntry& listed = entries[m_records[at]];
        const std::string_view name = m_listing.nameOf(listed);
        DirectoryEntry& sub = tree.m_directories[firstDirectory + at];
        // A link sets the bit itself; any other directory takes what its parent has.
        const std::uint32_t through = listed.isLink ? TreeLayout::throughLinkBit : inherited;
        TreeLayout::setEntry(sub, storedName(name), TreeLayout::directoryBit | through,
                             listed.time);
        TreeLayout::setParent(sub, index);
        // The key hash continues the parent's with one more name, so no full path has to be put
        // together for it.
        TreeLayout::setDirectory(sub, &tree.m_storageData, detail::childKeyHash(keyHash, name));
        if (listed.isLink) {
            tree.m_directoryLinkTargets.emplace(static_cast<std::uint32_t>(firstDirectory + at),
                                                std::string(m_listing.targetOf(listed)));
        }
    }
    if (m_detail.attributes) {
        tree.m_directoryAttributes.grow(m_records.size());
        for (std::size_t at = 0; at < m_records.size(); ++at) {
            tree.m_directoryAttributes[firstDirectory + at] =
                m_listing.attributesOf(entries[m_records[at]]);
        }
    }
    // The directory is looked up afresh, since growing m_directories can have moved its entry.
    TreeLayout::setChildren(directory(index), static_cast<std::uint32_t>(firstDirectory),
                            static_cast<std::uint32_t>(m_records.size()),
                            static_cast<std::uint32_t>(firstFile),
                            static_cast<std::uint32_t>(fileCount));
    // Comes last because the names and targets above are read from the listing's bytes.
    if (keepListing) {
        // The names point into it: its bytes stay where they are.
        tree.m_names.adopt(m_listing.takeBytes());
    }
}

} // namespace duoscope::trees
