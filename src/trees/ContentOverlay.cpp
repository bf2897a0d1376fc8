/*
 * Keeps a count of differences for each folder that both trees have, so that a file's outcome can
 * change its folders' states without walking the trees again. The constructor gives each such
 * folder a node, counts what differs directly in it and adds the counts up to the root. Afterwards
 * update() asks differs() about the given pairs and moves the counts above them by one, while
 * stateOf() reads the counts and falls back to the comparison for what they do not cover. Outcomes
 * that arrive after construction show only once update() or updateAll() takes them in.
 */
#include "trees/ContentOverlay.h"

#include "trees/SharedFolders.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace duoscope::trees {

namespace {

// Marks a pair that no node holds: update() skips it, and stateOf() gives its files the
// comparison's state.
constexpr std::uint32_t noNode = std::numeric_limits<std::uint32_t>::max();

bool isDifference(const std::optional<DiffState>& state) {
    return state && *state != DiffState::Unchanged;
}

} // namespace

ContentOverlay::ContentOverlay(std::shared_ptr<const TreeDiff> diff,
                               std::shared_ptr<const ContentResults> results)
    : m_diff(std::move(diff))
    , m_results(std::move(results)) {
    const DirectoryTree& left = *m_diff->left();
    const DirectoryTree& right = *m_diff->right();
    if (!m_results->pairsAs(*m_diff)) {
        throw std::invalid_argument("The content results pair other files than the comparison");
    }
    const EntryMap& leftMap = left.entryMap();
    const EntryMap& rightMap = right.entryMap();
    const TreeDiff& base = *m_diff;
    const std::size_t pairs = m_results->size();
    m_pairNode.assign(pairs, noNode);
    m_pairDiffers.assign(pairs, 0);
    m_pairBase.assign(pairs, false);
    // The comparison's verdict, kept for the pairs whose contents do not decide; the left file's
    // state stands for both sides.
    for (std::size_t i = 0; i < pairs; ++i) {
        m_pairBase[i] = !isDifference(base.stateOf(*m_results->pair(i).left));
    }

    for (const SharedFolder& folder : sharedFolders(base)) {
        m_nodes.push_back({folder.left, folder.right, folder.parent, 0});
    }
    // nodeOf() searches these indexes in the loop below. Were they still empty, a changed shared
    // sub-directory would count twice, by its state and by its own node.
    indexNodes();
    // Each shared directory's own differences: a sub-directory that is a node of its own rolls
    // up below; any other one (one-sided, of the other kind, or with an unread or repeating
    // side) counts here by its state, so "not compared" never rolls up as "unchanged".
    for (std::uint32_t n = 0; n < m_nodes.size(); ++n) {
        const DirectoryEntry& leftDirectory = *m_nodes[n].left;
        const DirectoryEntry& rightDirectory = *m_nodes[n].right;
        // A directory whose own permissions or owner differ counts itself.
        std::uint32_t own = n != 0 && base.attributesDiffer(leftDirectory, rightDirectory);
        for (const FileEntry& file : leftDirectory.files()) {
            if (leftMap.winner(file) != &file) {
                continue; // the entry that holds the key counts for it
            }
            if (const std::optional<std::size_t> pair = m_results->indexOf(file)) {
                m_pairNode[*pair] = n;
                // The count is taken from the stored flag, not from a second call of differs(): a
                // worker may set the pair's state in between, and a later update() would then take
                // away a difference that was never added.
                m_pairDiffers[*pair] = differs(*pair) ? 1 : 0;
                own += m_pairDiffers[*pair];
            } else {
                own += isDifference(base.stateOf(file));
            }
        }
        for (const DirectoryEntry& sub : leftDirectory.directories()) {
            if (leftMap.winner(sub) == &sub && !nodeOf(sub)) {
                own += isDifference(base.stateOf(sub));
            }
        }
        for (const FileEntry& file : rightDirectory.files()) {
            const std::optional<std::size_t> pair = m_results->indexOf(file);
            if (rightMap.winner(file) == &file && (!pair || m_pairNode[*pair] == noNode)) {
                own += isDifference(base.stateOf(file));
            }
        }
        for (const DirectoryEntry& sub : rightDirectory.directories()) {
            if (rightMap.winner(sub) == &sub && base.stateOf(sub) == DiffState::Extra) {
                ++own;
            }
        }
        m_nodes[n].differences = own;
    }
    // Children come after their parents: add each node's count to its parent's, deepest first.
    for (std::size_t n = m_nodes.size(); n-- > 1;) {
        m_nodes[m_nodes[n].parent].differences += m_nodes[n].differences;
    }
}

void ContentOverlay::indexNodes() {
    for (Index* index : {&m_byLeft, &m_byRight}) {
        index->reserve(m_nodes.size());
    }
    for (std::uint32_t n = 0; n < m_nodes.size(); ++n) {
        m_byLeft.emplace_back(m_nodes[n].left, n);
        m_byRight.emplace_back(m_nodes[n].right, n);
    }
    std::sort(m_byLeft.begin(), m_byLeft.end());
    std::sort(m_byRight.begin(), m_byRight.end());
}

bool ContentOverlay::differs(std::size_t pair) const {
    // Contents decide over sizes and times, not over permissions or owners.
    if (m_diff->attributesDiffer(*m_results->pair(pair).left, *m_results->pair(pair).right)) {
        return true;
    }
    switch (m_results->state(pair)) {
    case ContentState::Equal:
        return false;
    case ContentState::Different:
        return true;
    case ContentState::Unreadable:
        // A side that was tried and failed counts as a difference, as nothing shows the files to
        // be equal. One that was never looked at leaves the verdict to the comparison, like a
        // pending pair.
        if (!m_results->notChecked(pair)) {
            return true;
        }
        break;
    case ContentState::Pending:
    case ContentState::NotRegular:
        break;
    }
    return !m_pairBase[pair];
}

std::size_t ContentOverlay::update(std::span<const std::uint32_t> pairs) {
    std::size_t changed = 0;
    for (const std::uint32_t pair : pairs) {
        const std::uint8_t now = differs(pair) ? 1 : 0;
        // The counts move only when the flag flips, so a pair handed in twice is counted once and
        // no count drops below zero.
        if (now == m_pairDiffers[pair] || m_pairNode[pair] == noNode) {
            continue;
        }
        m_pairDiffers[pair] = now;
        changed += 2;
        for (std::uint32_t n = m_pairNode[pair];; n = m_nodes[n].parent) {
            Node& node = m_nodes[n];
            const bool before = node.differences > 0;
            node.differences = now ? node.differences + 1 : node.differences - 1;
            // A folder's state flips only between 0 and 1 differences, and then on both sides. If
            // a file in a/b becomes "unchanged", taking b from 1 to 0 and a from 3 to 2, the total
            // is 4: two files and the two sides of b. The root is left out, as stateOf() gives it
            // no state.
            if (before != (node.differences > 0) && n != 0) {
                changed += 2;
            }
            if (n == 0) {
                break;
            }
        }
    }
    return changed;
}

std::size_t ContentOverlay::updateAll() {
    std::vector<std::uint32_t> all(m_results->size());
    for (std::uint32_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    return update(all);
}

std::optional<std::uint32_t> ContentOverlay::nodeOf(const DirectoryEntry& directory) const {
    for (const Index* index : {&m_byLeft, &m_byRight}) {
        const auto found = std::lower_bound(
            index->begin(), index->end(), &directory,
            [](const std::pair<const DirectoryEntry*, std::uint32_t>& item,
               const DirectoryEntry* wanted) { return std::less<>()(item.first, wanted); });
        if (found != index->end() && found->first == &directory) {
            return found->second;
        }
    }
    return std::nullopt;
}

std::optional<DiffState> ContentOverlay::stateOf(const FileSystemEntry& entry) const {
    const DirectoryTree& left = *m_diff->left();
    const DirectoryTree& right = *m_diff->right();
    const DirectoryTree* tree = left.owns(entry) ? &left : right.owns(entry) ? &right : nullptr;
    if (tree == nullptr || &entry == tree) {
        return std::nullopt;
    }
    // Where two entries share a key, both answer with the state of the one that holds it.
    const FileSystemEntry* holder = tree->entryMap().winner(entry);
    if (holder == nullptr) {
        return std::nullopt;
    }
    if (holder->isFile()) {
        const std::optional<std::size_t> pair = m_results->indexOf(*holder);
        if (pair && m_pairNode[*pair] != noNode) {
            return m_pairDiffers[*pair] ? DiffState::Changed : DiffState::Unchanged;
        }
    } else if (const std::optional<std::uint32_t> node = nodeOf(*holder->asDirectory())) {
        return m_nodes[*node].differences > 0 ? DiffState::Changed : DiffState::Unchanged;
    }
    return m_diff->stateOf(*holder);
}

} // namespace duoscope::trees
