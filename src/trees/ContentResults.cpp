/*
 * Pairs the files of two trees, gives each pair a first state from what the listings tell, and
 * keeps the outcomes that reading brings. create() builds the pairs and two indexes sorted by
 * address; from then on set() changes only states and failures. The states are atomics and the
 * failures a map behind a mutex, written in an order that lets a reader who sees Unreadable find
 * the failure too. Pairs that are unreadable because of a snapshot have no map entry, so failure()
 * and notChecked() answer for them from the trees and a flag.
 */
#include "trees/ContentResults.h"

#include "host/Paths.h"
#include "trees/SharedFolders.h"
#include "trees/TreeDiff.h"

#include <algorithm>

namespace duoscope::trees {

namespace {

ListedPath listedPath(const DirectoryTree& tree, const FileEntry& file) {
    ListedPath listed;
    listed.path = host::joinPath(tree.rootPath(), tree.relativePathOf(file));
    // The root is taken as named; below it, links were followed only inside a folder reached
    // through one.
    const DirectoryEntry* parent = tree.layout().parentOf(file);
    // A root of "/srv/a" gives a prefix of 6, the root's own part of the path. For a file whose
    // folder was reached through a link, npos takes in the whole path.
    listed.linkedPrefix = parent != nullptr && parent->isReachedThroughLink()
                              ? std::string::npos
                              : tree.rootPath().size();
    listed.isLink = file.isFollowedLink();
    listed.identity = tree.identityOf(file);
    return listed;
}

} // namespace

ContentResults::ContentResults(Passkey, std::shared_ptr<const DirectoryTree> left,
                               std::shared_ptr<const DirectoryTree> right)
    : m_left(std::move(left))
    , m_right(std::move(right)) {}

std::shared_ptr<ContentResults> ContentResults::create(const TreeDiff& diff) {
    auto results = std::make_shared<ContentResults>(Passkey{}, diff.left(), diff.right());
    results->m_names = diff.rules().names;
    const DirectoryTree& leftTree = *results->m_left;
    const EntryMap& leftMap = leftTree.entryMap();
    for (const SharedFolder& folder : sharedFolders(diff)) {
        for (const FileEntry& file : folder.left->files()) {
            // A key held by another entry (two names listed as one) belongs to that entry.
            if (leftMap.winner(file) != &file) {
                continue;
            }
            const FileSystemEntry* other = rightCounterpart(diff, folder, file);
            // A link that cannot be followed has no contents: its target text decides.
            if (other != nullptr && other->isFile() && !file.isUnfollowedLink() &&
                !other->asFile()->isUnfollowedLink()) {
                results->m_pairs.push_back({&file, other->asFile()});
            }
        }
    }
    const std::size_t count = results->m_pairs.size();
    // Atomics cannot be copied or moved, so the array is made once the number of pairs is final.
    results->m_states = std::make_unique<std::atomic<ContentState>[]>(count);
    results->m_byLeft.reserve(count);
    results->m_byRight.reserve(count);
    // The files of a snapshot are not here to open: a path of that name here is some other file.
    const auto hasFiles = [](const DirectoryTree& tree) {
        return tree.isLocal() || tree.remoteSide() != nullptr;
    };
    const bool readable = hasFiles(leftTree) && hasFiles(*results->m_right);
    results->m_snapshotSide = !readable;
    // Size decides before readability: files of 10 and 12 bytes are Different even in a snapshot,
    // while two of 10 bytes are Unreadable there and Pending where both sides can be read.
    for (std::size_t i = 0; i < count; ++i) {
        const ContentPair& pair = results->m_pairs[i];
        // Special files are never opened: their attributes decide, as the listing found them.
        const ContentState state =
            pair.left->isSpecial() || pair.right->isSpecial() ? ContentState::NotRegular
            : pair.left->size() != pair.right->size()         ? ContentState::Different
            : readable                                        ? ContentState::Pending
                                                              : ContentState::Unreadable;
        // Relaxed is enough, as no other thread can hold the results before create() returns.
        results->m_states[i].store(state, std::memory_order_relaxed);
        results->m_byLeft.emplace_back(pair.left, static_cast<std::uint32_t>(i));
        results->m_byRight.emplace_back(pair.right, static_cast<std::uint32_t>(i));
    }
    // indexOf() needs both lists sorted for its binary search. The addresses stay valid because
    // the results share ownership of both trees.
    std::sort(results->m_byLeft.begin(), results->m_byLeft.end());
    std::sort(results->m_byRight.begin(), results->m_byRight.end());
    return results;
}

// The trees are compared by identity, so a new listing of the same folders does not match, however
// alike it is.
bool ContentResults::pairsAs(const TreeDiff& diff) const {
    return m_left == diff.left() && m_right == diff.right() && m_names == diff.rules().names;
}

std::optional<ContentFailure> ContentResults::failure(std::size_t index) const {
    if (state(index) != ContentState::Unreadable) {
        return std::nullopt;
    }
    {
        // Asked first, as the map holds what a read reported. The caller gets a copy, since
        // another thread may replace the entry after the lock is released.
        const std::lock_guard lock(m_failuresMutex);
        if (const auto found = m_failures.find(index); found != m_failures.end()) {
            return found->second;
        }
    }
    // Unread from the start: a snapshot side.
    if (!m_left->isLocal() && m_left->remoteSide() == nullptr) {
        return ContentFailure{0, leftPath(index), std::string(snapshotText), true};
    }
    // Reached only when the left side has files to read, so with two snapshots the left one is
    // named.
    if (!m_right->isLocal() && m_right->remoteSide() == nullptr) {
        return ContentFailure{1, rightPath(index), std::string(snapshotText), true};
    }
    return std::nullopt;
}

bool ContentResults::notChecked(std::size_t index) const {
    if (state(index) != ContentState::Unreadable) {
        return false;
    }
    // create() stores no failure for the pairs it marks, so the flag has to answer before the map
    // is asked.
    if (m_snapshotSide) {
        return true;
    }
    const std::lock_guard lock(m_failuresMutex);
    const auto found = m_failures.find(index);
    return found != m_failures.end() && found->second.notChecked;
}

std::optional<std::size_t> ContentResults::indexOf(const FileSystemEntry& entry) const {
    const FileEntry* file = entry.asFile();
    if (file == nullptr) {
        return std::nullopt;
    }
    for (const auto* sorted : {&m_byLeft, &m_byRight}) {
        const auto found = std::lower_bound(
            sorted->begin(), sorted->end(), file,
            [](const std::pair<const FileEntry*, std::uint32_t>& item, const FileEntry* wanted) {
                return std::less<>()(item.first, wanted);
            });
        if (found != sorted->end() && found->first == file) {
            return found->second;
        }
    }
    return std::nullopt;
}

// The failure goes in before the release store, which pairs with the acquire load in state(). The
// other way round, a reader could see Unreadable without its failure; notChecked() would then say
// false for a pair that was never looked at, and ContentOverlay would count it as changed.
void ContentResults::set(std::size_t index, ContentState state,
                         std::optional<ContentFailure> failure) {
    if (failure) {
        const std::lock_guard lock(m_failuresMutex);
        m_failures[index] = std::move(*failure);
    }
    m_states[index].store(state, std::memory_order_release);
}

// The path is built anew on each call; `index` has to be below size().
std::string ContentResults::leftPath(std::size_t index) const {
    return host::joinPath(m_left->rootPath(), m_left->relativePathOf(*m_pairs[index].left));
}

std::string ContentResults::rightPath(std::size_t index) const {
    return host::joinPath(m_right->rootPath(), m_right->relativePathOf(*m_pairs[index].right));
}

ListedPath ContentResults::leftListed(std::size_t index) const {
    return listedPath(*m_left, *m_pairs[index].left);
}

ListedPath ContentResults::rightListed(std::size_t index) const {
    return listedPath(*m_right, *m_pairs[index].right);
}

} // namespace duoscope::trees
