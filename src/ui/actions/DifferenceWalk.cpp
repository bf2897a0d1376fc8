/*
 * Flattens the paired trees of a comparison into an ordered list of places to visit and finds the
 * neighbour of any position in it. differenceTargets() walks depth first with its own stack and
 * collects leaves; compareWalkPositions() works out the same order from the keys alone, so a
 * position that is no target itself can still be placed. stepDifference() scans the list with that
 * comparison. The two orders must agree: a change to the sorting of rows needs the matching change
 * in the comparison, or steps will skip or repeat targets.
 */
#include "ui/actions/DifferenceWalk.h"

#include "trees/NameOrder.h"
#include "trees/RowPairing.h"

#include <string_view>

namespace duoscope::ui {
namespace {

// Name order as the trees sort: the collation first, the bytes break ties.
int compareNames(trees::NameOrder& order, std::string_view a, std::string_view b) {
    const int collated = order.compare(a, b);
    if (collated != 0)
        return collated;
    return a.compare(b);
}

// One row of a folder seen in both trees, paired as the aligned tables pair it.
struct Child {
    std::string_view name;
    const trees::FileSystemEntry* left = nullptr;
    const trees::FileSystemEntry* right = nullptr;
};

std::vector<Child> childrenOf(trees::NameOrder& order, const trees::TreeDiff& diff,
                              const trees::DirectoryEntry* left,
                              const trees::DirectoryEntry* right) {
    std::vector<Child> children;
    // Either side may be null, since a folder can have no counterpart; a side is dereferenced only
    // where the row has no gap on it.
    for (const trees::PairedRow& row : trees::pairRows(left, right, &diff, order)) {
        Child child;
        if (!row.left.isGap())
            child.left = &row.left.entryIn(*left);
        if (!row.right.isGap())
            child.right = &row.right.entryIn(*right);
        // The left spelling wins when both sides have the entry, so keys built from these names
        // follow the left tree where the two differ.
        child.name = (child.left ? child.left : child.right)->name();
        children.push_back(child);
    }
    return children;
}

// Whether a folder pair has a side that could not be listed: what lies below was not compared,
// so the pair itself is the place to visit.
bool isBlocked(const trees::FileSystemEntry* entry) {
    // A missing entry and a plain file both give no directory here and so count as not blocked.
    const trees::DirectoryEntry* directory = entry ? entry->asDirectory() : nullptr;
    return directory && (directory->isUnread() || directory->isRepeat());
}

// "a/b" gives "a" and "b". An empty key, the root, gives no parts, which makes it shorter than any
// other position.
std::vector<std::string_view> components(std::string_view key) {
    std::vector<std::string_view> parts;
    if (key.empty())
        return parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = key.find('/', start);
        parts.push_back(key.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::vector<DifferenceTarget> differenceTargets(const trees::StateView& states,
                                                trees::ShowSwitches show) {
    std::vector<DifferenceTarget> targets;
    if (!states.diff())
        return targets;
    const trees::TreeDiff& diff = *states.diff();
    trees::NameOrder order;
    struct Frame {
        std::vector<Child> children;
        std::size_t next = 0;
        std::string prefix;
    };
    // Iterative, so deep trees cannot overflow the stack.
    std::vector<Frame> stack;
    stack.push_back({childrenOf(order, diff, diff.left().get(), diff.right().get()), 0, {}});
    while (!stack.empty()) {
        // This reference dies when the stack grows, so the child is copied out and the key is
        // built before the push at the end of the loop.
        Frame& frame = stack.back();
        if (frame.next >= frame.children.size()) {
            stack.pop_back();
            continue;
        }
        const Child child = frame.children[frame.next++];
        std::string key = frame.prefix.empty() ? std::string(child.name)
                                               : frame.prefix + '/' + std::string(child.name);
        const trees::FileSystemEntry* entry = child.left ? child.left : child.right;
        const std::optional<trees::EntryState> state = states.stateOf(*entry);
        // Leaving out a folder without a difference here also leaves out everything below it.
        if (!state || !state->isDifference())
            continue;
        const bool isDirectory = (child.left && child.left->isDirectory()) ||
                                 (child.right && child.right->isDirectory());
        // An extra folder stands for its whole subtree and is not entered. A blocked pair is a
        // leaf as well.
        const bool leaf = !isDirectory || state->state == trees::DiffState::Extra ||
                          isBlocked(child.left) || isBlocked(child.right);
        if (leaf) {
            // The switches filter leaves only; a folder is entered whatever they say, since its
            // content may be in another state.
            if (show.shows(state->state))
                targets.push_back(
                    {std::move(key), isDirectory, child.left != nullptr, child.right != nullptr});
            continue;
        }
        auto children = childrenOf(order, diff, child.left ? child.left->asDirectory() : nullptr,
                                   child.right ? child.right->asDirectory() : nullptr);
        stack.push_back({std::move(children), 0, std::move(key)});
    }
    return targets;
}

int compareWalkPositions(const std::string& key, bool isDirectory, const DifferenceTarget& target) {
    const auto a = components(key);
    const auto b = components(target.key);
    trees::NameOrder order;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        // A component with more parts behind it must be a folder. Comparing "b/x" with the file
        // "a", "b" counts as a folder and comes first although "a" sorts before it.
        const bool aDirectory = i + 1 < a.size() || isDirectory;
        const bool bDirectory = i + 1 < b.size() || target.isDirectory;
        if (aDirectory != bDirectory)
            return aDirectory ? -1 : 1;
        // The parts differ in their bytes here, so the tie break by bytes keeps this from being
        // zero.
        return compareNames(order, a[i], b[i]) < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) {
        if (isDirectory == target.isDirectory)
            return 0;
        return isDirectory ? -1 : 1;
    }
    // A folder comes before what lies below it; a file of the same name comes after all of it,
    // since files follow folders.
    if (a.size() < b.size())
        return isDirectory ? -1 : 1;
    return target.isDirectory ? 1 : -1;
}

int stepDifference(const std::vector<DifferenceTarget>& targets, const std::string& key,
                   bool isDirectory, bool forward, bool* wrapped) {
    *wrapped = false;
    if (targets.empty())
        return -1;
    const int count = static_cast<int>(targets.size());
    if (forward) {
        // The comparison is strict, so standing on a target moves on to the next one. With a
        // single target, stepping from it returns 0 again and reports a wrap.
        for (int i = 0; i < count; ++i) {
            if (compareWalkPositions(key, isDirectory, targets[i]) < 0)
                return i;
        }
        *wrapped = true;
        return 0;
    }
    for (int i = count - 1; i >= 0; --i) {
        if (compareWalkPositions(key, isDirectory, targets[i]) > 0)
            return i;
    }
    *wrapped = true;
    return count - 1;
}

} // namespace duoscope::ui
