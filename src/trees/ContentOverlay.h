// The states of a comparison with contents deciding for files that both trees have: laid over a
// finished TreeDiff and brought up to date pair by pair, without building the comparison again.
#pragma once

#include "trees/ContentResults.h"
#include "trees/TreeDiff.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace duoscope::trees {

// A pair of files whose contents were read is "unchanged" when they are equal and "changed" when
// they differ or could not be read, whatever the comparison's size and time switches say (its
// permissions and owner rules still make a pair "changed"); a pair not read (yet),
// or with a special file on a side, keeps the comparison's state. Directories both trees have
// roll up as in the comparison: "changed" exactly when some path below them on either side is
// "changed" or "extra" (a pair with an unread or repeating side stays "changed": not compared).
// Everything else keeps its state. Lives on one thread.
class ContentOverlay {
public:
    // Starts from the states that `results` hold now. Linear in the size of the trees.
    ContentOverlay(std::shared_ptr<const TreeDiff> diff,
                   std::shared_ptr<const ContentResults> results);

    const TreeDiff& diff() const { return *m_diff; }
    const ContentResults& results() const { return *m_results; }

    // Takes in the current states of `pairs`; returns how many paths changed state (files and
    // directories on one side each).
    std::size_t update(std::span<const std::uint32_t> pairs);
    // Takes in the current state of every pair.
    std::size_t updateAll();

    // The state of an entry of either tree, as TreeDiff::stateOf answers it.
    std::optional<DiffState> stateOf(const FileSystemEntry& entry) const;
    // Whether any path is "changed" or "extra".
    bool hasDifferences() const { return m_nodes.front().differences > 0; }

private:
    // A directory that both trees have, with the number of differences below it: paths that are
    // "changed" or "extra" (a directory of its own counted once, not its contents).
    struct Node {
        const DirectoryEntry* left = nullptr;
        const DirectoryEntry* right = nullptr;
        std::uint32_t parent = 0;
        std::uint32_t differences = 0;
    };
    using Index = std::vector<std::pair<const DirectoryEntry*, std::uint32_t>>;

    void indexNodes();
    bool differs(std::size_t pair) const;
    std::optional<std::uint32_t> nodeOf(const DirectoryEntry& directory) const;

    std::shared_ptr<const TreeDiff> m_diff;
    std::shared_ptr<const ContentResults> m_results;
    std::vector<Node> m_nodes;               // [0] is the pair of roots; parents before children
    std::vector<std::uint32_t> m_pairNode;   // the node holding each pair (max: none)
    std::vector<std::uint8_t> m_pairDiffers; // what each pair adds to its node now
    std::vector<bool> m_pairBase;            // whether the comparison says "unchanged" for it
    Index m_byLeft;
    Index m_byRight;
};

} // namespace duoscope::trees
