/*
 * Lays two directory trees out as one flat list of rows, each folder directly followed by the rows
 * below it, one deeper. The set of expanded paths decides which folders are open, and the rows
 * follow from it together with the pairing, the sort order and the filter. Opening or closing one
 * folder splices rows in place, while changes that touch many folders go through rebuild().
 * setStates and setExpandedPaths leave the rows as they were, so rebuild() has to follow them.
 */
#include "trees/AlignedTree.h"

#include "host/Paths.h"
#include "trees/AlignedPaths.h"
#include "trees/DifferenceList.h"
#include "trees/RowPairing.h"

#include <algorithm>

namespace duoscope::trees {

namespace {

const DirectoryEntry* folderOf(const FileSystemEntry* entry) {
    return entry != nullptr ? entry->asDirectory() : nullptr;
}

// A folder pair whose children are being laid out.
struct Frame {
    const DirectoryEntry* left;
    const DirectoryEntry* right;
    std::uint32_t depth;
    // Aligned path of the pair, empty for the two roots; the children's paths are built on it.
    std::string path;
    std::vector<PairedRow> rows;
    // Index in rows of the child to lay out next, kept while the frames above this one are worked
    // off.
    std::size_t next = 0;
};

} // namespace

AlignedTree::AlignedTree(std::shared_ptr<const DirectoryTree> left,
                         std::shared_ptr<const DirectoryTree> right, StateView states,
                         NameOrder& order)
    : m_left(std::move(left))
    , m_right(std::move(right))
    , m_order(order) {
    setStates(std::move(states));
    rebuild();
}

// Takes over the settings but not the rows, so the new object starts with none. rowsUnder still
// works on it, as it takes the folder and its path rather than a row index.
AlignedTree::AlignedTree(const AlignedTree& settings, NameOrder& order)
    : m_left(settings.m_left)
    , m_right(settings.m_right)
    , m_states(settings.m_states)
    , m_order(order)
    , m_sort(settings.m_sort)
    , m_keep(settings.m_keep)
    , m_expanded(settings.m_expanded) {}

std::unique_ptr<AlignedTree> AlignedTree::withOrder(NameOrder& order) const {
    return std::unique_ptr<AlignedTree>(new AlignedTree(*this, order));
}

void AlignedTree::setStates(StateView states) {
    // States of other trees are replaced by an empty view, so pairing and sorting never use a diff
    // that does not belong to m_left and m_right.
    m_states = states.compares(m_left.get(), m_right.get()) ? std::move(states) : StateView();
}

void AlignedTree::rebuild() {
    m_rows.clear();
    // Room for as many rows as there can be (each shows an entry of a side), so that they are
    // written once rather than copied as the vector grows; room never written takes no memory.
    std::size_t most = 0;
    for (const DirectoryTree* tree : {m_left.get(), m_right.get()}) {
        if (tree != nullptr)
            most += tree->fileCount() + tree->directoryCount();
    }
    m_rows.reserve(most);
    // The roots get no row themselves: their children are the rows at depth 0, and their path is
    // empty.
    appendBelow(m_rows, m_left.get(), m_right.get(), 0, {});
    filter(m_rows);
}

void AlignedTree::appendBelow(std::vector<TreeRow>& out, const DirectoryEntry* left,
                              const DirectoryEntry* right, std::uint32_t depth,
                              const std::string& path) const {
    const auto children = [this](const DirectoryEntry* l, const DirectoryEntry* r) {
        std::vector<PairedRow> rows = pairRows(l, r, m_states.diff().get(), m_order);
        sortPairedRows(rows, l, r, m_sort, m_states);
        return rows;
    };
    // Iterative, so that a chain thousands of folders deep costs no stack.
    std::vector<Frame> stack;
    stack.push_back({left, right, depth, path, children(left, right)});
    while (!stack.empty()) {
        // This reference dies with the push_back further down, so all that is needed from the
        // frame is read before it.
        Frame& frame = stack.back();
        if (frame.next == frame.rows.size()) {
            stack.pop_back();
            continue;
        }
        const PairedRow pair = frame.rows[frame.next++];
        TreeRow row;
        // A side that is not a gap implies that the frame has a folder on that side, so the
        // dereference happens only then.
        row.left = pair.left.isGap() ? nullptr : &pair.left.entryIn(*frame.left);
        row.right = pair.right.isGap() ? nullptr : &pair.right.entryIn(*frame.right);
        row.depth = frame.depth;
        // With nothing expanded no lookup could succeed, so the path is not even built.
        if (row.isExpandable() && !m_expanded.empty()) {
            std::string childPath = host::joinPath(frame.path, row.entry().name());
            if (m_expanded.contains(childPath)) {
                row.expanded = true;
                // The folder goes out before its children's frame is pushed; its next sibling
                // follows once that frame is used up.
                out.push_back(row);
                const DirectoryEntry* l = folderOf(row.left);
                const DirectoryEntry* r = folderOf(row.right);
                const std::uint32_t childDepth = frame.depth + 1;
                std::vector<PairedRow> rows = children(l, r);
                stack.push_back({l, r, childDepth, std::move(childPath), std::move(rows)});
                continue;
            }
        }
        out.push_back(row);
    }
}

// Keeps a row when m_keep accepts it or when a row below it was kept, so a kept row never loses
// the folders leading to it. A closed folder has no rows below it here and is judged by m_keep
// alone.
void AlignedTree::filter(std::vector<TreeRow>& rows) const {
    if (!m_keep || rows.empty()) {
        return;
    }
    // From the end, so that a folder knows whether a row below it was kept before it is judged.
    std::vector<char> keptBelow;
    std::vector<char> kept(rows.size());
    for (std::size_t at = rows.size(); at-- > 0;) {
        // Counted from the first row, which must be the shallowest, so that the rows of a single
        // subtree can be filtered too.
        const std::uint32_t depth = rows[at].depth - rows.front().depth;
        if (keptBelow.size() < depth + 2) {
            keptBelow.resize(depth + 2);
        }
        // keptBelow[d] tells whether a row at depth d was kept under the folder still to come. For
        // a (0), a/x (1), b (0) with only x accepted, b is dropped, x sets keptBelow[1], and a is
        // kept because of it.
        const bool keep = keptBelow[depth + 1] || m_keep(rows[at]);
        // Cleared once its folder is judged, or the folder before it would be kept for rows that
        // are not its own.
        keptBelow[depth + 1] = 0;
        keptBelow[depth] |= keep;
        kept[at] = keep;
    }
    std::size_t to = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (kept[at]) {
            // The write position never passes the read position, so no row is overwritten before
            // it is read.
            rows[to++] = rows[at];
        }
    }
    rows.resize(to);
}

// Returns the index after the last row below the folder: for depths 0 1 2 1 0, row 0 gives 4. A
// row with nothing below gives the next index.
std::size_t AlignedTree::endOfSubtree(std::size_t row) const {
    std::size_t end = row + 1;
    while (end < m_rows.size() && m_rows[end].depth > m_rows[row].depth) {
        ++end;
    }
    return end;
}

std::size_t AlignedTree::expand(std::size_t row) {
    const std::vector<TreeRow> rows = rowsOpening(row);
    insertBelow(row, rows);
    return rows.size();
}

// Marks the folder open but leaves the row list alone; the caller has to pass the result to
// insertBelow for the same row.
std::vector<TreeRow> AlignedTree::rowsOpening(std::size_t row) {
    std::vector<TreeRow> below;
    if (row >= m_rows.size() || m_rows[row].expanded || !m_rows[row].isExpandable()) {
        return below;
    }
    std::string path = pathOf(row);
    m_expanded.insert(path);
    m_rows[row].expanded = true;
    return rowsUnder(m_rows[row], path);
}

std::vector<TreeRow> AlignedTree::rowsUnder(const TreeRow& folder, const std::string& path) const {
    std::vector<TreeRow> below;
    // Room for the folder's own rows at least, as for rebuild().
    std::size_t most = 0;
    for (const DirectoryEntry* side : {folderOf(folder.left), folderOf(folder.right)}) {
        if (side != nullptr)
            most += side->directories().size() + side->files().size();
    }
    below.reserve(most);
    // Folders further down whose paths are still in m_expanded come out open as well.
    appendBelow(below, folderOf(folder.left), folderOf(folder.right), folder.depth + 1, path);
    filter(below);
    return below;
}

// Every row after the folder moves down by rows.size(), so indexes held from before no longer fit.
void AlignedTree::insertBelow(std::size_t row, const std::vector<TreeRow>& rows) {
    if (!m_rows[row].expanded) {
        m_expanded.insert(pathOf(row));
        m_rows[row].expanded = true;
    }
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(row) + 1, rows.begin(), rows.end());
}

std::size_t AlignedTree::collapse(std::size_t row) {
    if (row >= m_rows.size() || !m_rows[row].expanded) {
        return 0;
    }
    // Only this folder's path goes; open folders below it stay in the set and are open again when
    // it is next expanded.
    m_expanded.erase(pathOf(row));
    m_rows[row].expanded = false;
    const std::size_t end = endOfSubtree(row);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row) + 1,
                 m_rows.begin() + static_cast<std::ptrdiff_t>(end));
    return end - row - 1;
}

void AlignedTree::expandAll(std::size_t row) {
    if (row >= m_rows.size() || !m_rows[row].isExpandable()) {
        return;
    }
    // Every folder of either side below the row, by its aligned path: the rows' own pairing
    // names them.
    struct Pending {
        const DirectoryEntry* left;
        const DirectoryEntry* right;
        std::string path;
    };
    std::vector<Pending> pending{
        {folderOf(m_rows[row].left), folderOf(m_rows[row].right), pathOf(row)}};
    while (!pending.empty()) {
        // Taken out before anything is pushed, since a push may move the vector's elements.
        Pending next = std::move(pending.back());
        pending.pop_back();
        for (const PairedRow& pair :
             pairRows(next.left, next.right, m_states.diff().get(), m_order)) {
            const DirectoryEntry* left =
                pair.left.isGap() ? nullptr : folderOf(&pair.left.entryIn(*next.left));
            const DirectoryEntry* right =
                pair.right.isGap() ? nullptr : folderOf(&pair.right.entryIn(*next.right));
            if (left != nullptr || right != nullptr) {
                const std::string_view name = pairedName(pair, next.left, next.right);
                pending.push_back({left, right, host::joinPath(next.path, name)});
            }
        }
        m_expanded.insert(std::move(next.path));
    }
    // Needed even though the paths are in the set: rowsOpening returns nothing for a row already
    // marked expanded. Collapsing clears the mark and the old rows, and expanding puts the
    // folder's own path back.
    collapse(row);
    expand(row);
}

void AlignedTree::expandDifferences() {
    m_expanded.clear();
    if (m_states.diff()) {
        for (const DifferenceRow& difference : listDifferences(m_states, m_order)) {
            std::string_view path = difference.path;
            for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos;
                 slash = path.rfind('/')) {
                path = path.substr(0, slash);
                // "a/b/c.txt" adds "a/b" and then "a"; a following "a/b/d.txt" stops at "a/b".
                // This relies on the set having been cleared above, since each path in it was then
                // added along with its ancestors.
                if (!m_expanded.emplace(path).second) {
                    break; // its ancestors are in already
                }
            }
        }
    }
    rebuild();
}

void AlignedTree::setExpandedPaths(std::unordered_set<std::string> paths) {
    m_expanded = std::move(paths);
}

void AlignedTree::collapseAll() {
    m_expanded.clear();
    rebuild();
}

// Opens each folder above the path but not the entry itself: "a/b/c.txt" opens "a" and "a/b". The
// result is empty when no row has that path, for instance because the filter dropped it.
std::optional<std::size_t> AlignedTree::reveal(std::string_view path) {
    bool opened = false;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        opened |= m_expanded.emplace(path.substr(0, slash)).second;
    }
    if (opened) {
        rebuild();
    }
    return rowOf(path);
}

// A row has at least one side, so without a left entry the right one is there. The index must be
// valid.
std::string AlignedTree::pathOf(std::size_t row) const {
    const TreeRow& at = m_rows[row];
    return at.left != nullptr ? m_left->relativePathOf(*at.left)
                              : alignedPathOf(m_states.diff().get(), *m_right, *at.right);
}

std::optional<std::size_t> AlignedTree::rowOf(std::string_view path) const {
    // Down one name at a time, stepping over the rows below every other folder.
    std::uint32_t depth = 0;
    std::size_t at = 0;
    while (at < m_rows.size()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // Looking for "b/c" in a, a/x, b, b/c passes a for its name and a/x for its depth, stops
        // at b, then looks for c at depth 1 from the next row on. A row shallower than depth means
        // the folder has ended without the name.
        while (at < m_rows.size() && m_rows[at].depth >= depth &&
               (m_rows[at].depth != depth || m_rows[at].entry().name() != name)) {
            ++at;
        }
        if (at == m_rows.size() || m_rows[at].depth < depth) {
            return std::nullopt;
        }
        if (slash == std::string_view::npos) {
            return at;
        }
        path.remove_prefix(slash + 1);
        ++depth;
        ++at;
    }
    return std::nullopt;
}

std::optional<std::size_t> AlignedTree::parentRow(std::size_t row) const {
    const std::uint32_t depth = m_rows[row].depth;
    if (depth == 0) {
        return std::nullopt;
    }
    // The nearest earlier row with a smaller depth is the parent, because a folder's rows directly
    // follow it and the filter keeps the folders above a kept row.
    for (std::size_t at = row; at-- > 0;) {
        if (m_rows[at].depth < depth) {
            return at;
        }
    }
    return std::nullopt;
}

} // namespace duoscope::trees
