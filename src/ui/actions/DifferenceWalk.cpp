#include "ui/actions/DifferenceWalk.h"

#include "trees/NameOrder.h"

#include <string_view>

namespace duoscope::ui {
namespace {

struct Child {
    std::string_view name;
    const trees::FileSystemEntry* left = nullptr;
    const trees::FileSystemEntry* right = nullptr;
    bool isDirectory = false;
};

// Name order as the trees sort: the collation first, the bytes break ties.
int compareNames(trees::NameOrder& order, std::string_view a, std::string_view b) {
    const int collated = order.compare(a, b);
    if (collated != 0)
        return collated;
    return a.compare(b);
}

// Merges two lists sorted by name into one, pairing equal names.
template <typename Range>
void merge(trees::NameOrder& order, const Range* left, const Range* right, bool isDirectory,
           std::vector<Child>& out) {
    std::size_t i = 0;
    std::size_t j = 0;
    const std::size_t leftSize = left ? left->size() : 0;
    const std::size_t rightSize = right ? right->size() : 0;
    while (i < leftSize || j < rightSize) {
        int side = 0;
        if (i >= leftSize)
            side = 1;
        else if (j >= rightSize)
            side = -1;
        else
            side = compareNames(order, (*left)[i].name(), (*right)[j].name());
        Child child;
        child.isDirectory = isDirectory;
        if (side <= 0) {
            child.left = &(*left)[i];
            child.name = (*left)[i].name();
            ++i;
        }
        if (side >= 0) {
            child.right = &(*right)[j];
            child.name = (*right)[j].name();
            ++j;
        }
        out.push_back(child);
    }
}

std::vector<Child> childrenOf(trees::NameOrder& order, const trees::DirectoryEntry* left,
                              const trees::DirectoryEntry* right) {
    std::vector<Child> children;
    const auto leftDirectories =
        left ? left->directories() : trees::EntryRange<trees::DirectoryEntry>();
    const auto rightDirectories =
        right ? right->directories() : trees::EntryRange<trees::DirectoryEntry>();
    const auto leftFiles = left ? left->files() : trees::EntryRange<trees::FileEntry>();
    const auto rightFiles = right ? right->files() : trees::EntryRange<trees::FileEntry>();
    merge(order, &leftDirectories, &rightDirectories, true, children);
    merge(order, &leftFiles, &rightFiles, false, children);
    return children;
}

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

std::vector<DifferenceTarget> differenceTargets(const trees::TreeDiff& diff,
                                                const DisplayOptions& options) {
    std::vector<DifferenceTarget> targets;
    trees::NameOrder order;
    struct Frame {
        std::vector<Child> children;
        std::size_t next = 0;
        std::string prefix;
    };
    // Iterative, so deep trees cannot overflow the stack.
    std::vector<Frame> stack;
    stack.push_back({childrenOf(order, diff.left().get(), diff.right().get()), 0, {}});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children.size()) {
            stack.pop_back();
            continue;
        }
        const Child child = frame.children[frame.next++];
        std::string key = frame.prefix.empty() ? std::string(child.name)
                                               : frame.prefix + '/' + std::string(child.name);
        const trees::FileSystemEntry* entry = child.left ? child.left : child.right;
        const std::optional<trees::DiffState> state = diff.stateOf(*entry);
        if (!state || *state == trees::DiffState::Unchanged)
            continue;
        if (*state == trees::DiffState::Extra) {
            if (options.showExtra)
                targets.push_back({std::move(key), child.isDirectory, child.left != nullptr,
                                   child.right != nullptr});
            continue;
        }
        if (!child.isDirectory) {
            if (options.showChanged)
                targets.push_back({std::move(key), false, true, true});
            continue;
        }
        auto children = childrenOf(order, child.left ? child.left->asDirectory() : nullptr,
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
        const bool aDirectory = i + 1 < a.size() || isDirectory;
        const bool bDirectory = i + 1 < b.size() || target.isDirectory;
        if (aDirectory != bDirectory)
            return aDirectory ? -1 : 1;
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
