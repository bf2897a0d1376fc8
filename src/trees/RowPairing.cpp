/*
 * Lines up the entries of two directories in rows with a left and a right slot, directories first
 * and then files. Merge walks both sorted lists side by side, once per group. With no diff or
 * under exact names, merge() pairs equal names; under another name rule, mergeByRule() takes its
 * pairs from the TreeDiff. Both flag entries that were given a row out of turn, so directories
 * must go first: a file that shares a directory's row is then skipped in the file pass. The lists
 * must already be sorted in NameOrder's order, ties by bytes.
 */
#include "trees/RowPairing.h"

#include "trees/NameOrder.h"
#include "trees/TreeDiff.h"

#include <algorithm>
#include <optional>

namespace duoscope::trees {

// The index has meaning only for the directory the slot was made for. pairedName() rules out gaps
// before it calls this.
const FileSystemEntry& PairedSlot::entryIn(const DirectoryEntry& directory) const {
    if (isDirectory()) {
        return directory.directories()[index()];
    }
    return directory.files()[index()];
}

std::string_view pairedName(const PairedRow& row, const DirectoryEntry* left,
                            const DirectoryEntry* right) {
    // The left name wins when both slots are filled, which shows under a name rule where the two
    // spellings can differ.
    if (!row.left.isGap() && left != nullptr) {
        return row.left.entryIn(*left).name();
    }
    if (!row.right.isGap() && right != nullptr) {
        return row.right.entryIn(*right).name();
    }
    return {};
}

namespace {

// What the comparison knows of an entry: whether the other tree has it with the same kind.
enum class Known : std::uint8_t { Unknown, Matched, OneSided };

class Merge {
public:
    Merge(const DirectoryEntry* left, const DirectoryEntry* right, const TreeDiff* diff,
          NameOrder& order)
        : m_left(left)
        , m_right(right)
        , m_diff(diff)
        , m_order(order) {}

    std::vector<PairedRow> run() {
        const auto leftDirectories = directoriesOf(m_left);
        const auto rightDirectories = directoriesOf(m_right);
        const auto leftFiles = filesOf(m_left);
        const auto rightFiles = filesOf(m_right);
        // Enough when everything pairs, and only a starting size otherwise: 3 files against 5
        // reserve 5 rows but make 8 if none match.
        m_rows.reserve(std::max(leftDirectories.size(), rightDirectories.size()) +
                       std::max(leftFiles.size(), rightFiles.size()));
        if (m_diff != nullptr && !m_diff->rules().names.isExact()) {
            // mergeByRule() indexes all four without testing for empty, so they are sized before
            // the first pass; a directory may flag a file before the file pass begins. merge()
            // leaves its flags unsized until fileCounterpart() needs them.
            m_leftTaken.resize(leftFiles.size());
            m_rightTaken.resize(rightFiles.size());
            m_leftDirectoriesTaken.resize(leftDirectories.size());
            m_rightDirectoriesTaken.resize(rightDirectories.size());
            mergeByRule(leftDirectories, rightDirectories, true);
            mergeByRule(leftFiles, rightFiles, false);
        } else {
            merge(leftDirectories, rightDirectories, true);
            merge(leftFiles, rightFiles, false);
        }
        // A member is not moved implicitly on return. The rows are gone afterwards, so an instance
        // serves one run.
        return std::move(m_rows);
    }

private:
    static EntryRange<DirectoryEntry> directoriesOf(const DirectoryEntry* directory) {
        // A missing directory becomes an empty range, so the walks need no case of their own for
        // it.
        return directory ? directory->directories() : EntryRange<DirectoryEntry>();
    }
    static EntryRange<FileEntry> filesOf(const DirectoryEntry* directory) {
        return directory ? directory->files() : EntryRange<FileEntry>();
    }

    Known known(const FileSystemEntry& entry) const {
        if (m_diff == nullptr) {
            return Known::Unknown;
        }
        const std::optional<DiffState> state = m_diff->stateOf(entry);
        if (!state) {
            return Known::Unknown;
        }
        // "extra" is a name the other side lacks, or has with the other kind.
        return *state == DiffState::Extra ? Known::OneSided : Known::Matched;
    }

    // Negative when `a` sorts before `b`: collation first, then bytes, as the trees sort.
    int collate(std::string_view a, std::string_view b) {
        const int byCollation = m_order.compare(a, b);
        if (byCollation != 0) {
            return byCollation;
        }
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }

    // Returns the position of the file named `name` in `files`, or -1.
    std::int64_t findFile(EntryRange<FileEntry> files, std::string_view name) {
        const FileEntry* begin = files.begin();
        const FileEntry* end = files.end();
        // The search goes by collation alone and lands on the first of the names that collate
        // alike. It relies on the files being sorted by this same order.
        const FileEntry* at =
            std::lower_bound(begin, end, name, [this](const FileEntry& file, std::string_view n) {
                return m_order.compare(file.name(), n) < 0;
            });
        // Names that collate alike stand together; among them the bytes decide.
        for (; at != end && m_order.compare(at->name(), name) == 0; ++at) {
            if (at->name() == name) {
                return at - begin;
            }
        }
        return -1;
    }

    // A directory on one side only may be a file on the other: then both share its row.
    PairedSlot fileCounterpart(const FileSystemEntry& directory, const DirectoryEntry* otherSide,
                               std::vector<bool>& taken) {
        if (otherSide == nullptr) {
            return {};
        }
        const std::int64_t found = findFile(otherSide->files(), directory.name());
        if (found < 0) {
            return {};
        }
        // Sized on the first hit only; merge() reads an empty vector as nothing taken, which
        // spares the flags when no directory meets a file.
        if (taken.empty()) {
            taken.resize(otherSide->files().size());
        }
        taken[static_cast<std::size_t>(found)] = true;
        return PairedSlot::file(static_cast<std::uint32_t>(found));
    }

    template <typename Entry>
    void merge(EntryRange<Entry> left, EntryRange<Entry> right, bool directories) {
        const auto slot = [directories](std::size_t index) {
            const auto at = static_cast<std::uint32_t>(index);
            return directories ? PairedSlot::directory(at) : PairedSlot::file(at);
        };
        const auto emitLeft = [&](std::size_t i) {
            PairedRow row{slot(i), {}};
            // Only the directory pass looks across the groups: a left directory "x" takes a right
            // file "x" into its row here, and the file pass then passes over that file.
            if (directories) {
                row.right = fileCounterpart(left[i], m_right, m_rightTaken);
            }
            m_rows.push_back(row);
        };
        const auto emitRight = [&](std::size_t j) {
            PairedRow row{{}, slot(j)};
            if (directories) {
                row.left = fileCounterpart(right[j], m_left, m_leftTaken);
            }
            m_rows.push_back(row);
        };
        // Files already paired with a directory of the other side.
        const auto skipLeft = [&](std::size_t i) {
            return !directories && !m_leftTaken.empty() && m_leftTaken[i];
        };
        const auto skipRight = [&](std::size_t j) {
            return !directories && !m_rightTaken.empty() && m_rightTaken[j];
        };

        std::size_t i = 0;
        std::size_t j = 0;
        while (i < left.size() && j < right.size()) {
            // Taken files are passed over before any comparison, or they would get a second row.
            if (skipLeft(i)) {
                ++i;
                continue;
            }
            if (skipRight(j)) {
                ++j;
                continue;
            }
            const Entry& a = left[i];
            const Entry& b = right[j];
            // Most names of similar trees match: bytes decide before any collation.
            if (a.name() == b.name()) {
                m_rows.push_back({slot(i++), slot(j++)});
                continue;
            }
            // When one entry has a partner and the other has none, the order is known without
            // collating. With "m" on the left and "b", "m" on the right, "m" is Matched and "b"
            // OneSided, so "b" gets its own row first and the two "m" then meet. Both lists being
            // sorted, this is the order collation would give.
            const Known knownA = known(a);
            const Known knownB = known(b);
            bool leftFirst;
            if (knownA == Known::Matched && knownB == Known::OneSided) {
                leftFirst = false; // a's partner lies further on the right, after b
            } else if (knownB == Known::Matched && knownA == Known::OneSided) {
                leftFirst = true;
            } else {
                leftFirst = collate(a.name(), b.name()) < 0;
            }
            if (leftFirst) {
                emitLeft(i++);
            } else {
                emitRight(j++);
            }
        }
        // At most one side has entries left here. They still go through the emitters, so that
        // leftover directories find a file of the same name.
        for (; i < left.size(); ++i) {
            if (!skipLeft(i)) {
                emitLeft(i);
            }
        }
        for (; j < right.size(); ++j) {
            if (!skipRight(j)) {
                emitRight(j);
            }
        }
    }

    // Under a name rule other than exact, names pair as the comparison paired them, whatever their
    // bytes: the slot of `entry`'s counterpart in `otherSide`, or a gap (also for a collision).
    PairedSlot partnerIn(const FileSystemEntry& entry, const DirectoryEntry* otherSide) const {
        const FileSystemEntry* partner = m_diff->counterpartOf(entry);
        if (partner == nullptr || otherSide == nullptr) {
            return {};
        }
        // The partner's own kind picks the group, so a directory can get a file slot and the other
        // way round.
        if (const DirectoryEntry* directory = partner->asDirectory()) {
            const std::optional<std::uint32_t> at = indexIn(otherSide->directories(), directory);
            return at ? PairedSlot::directory(*at) : PairedSlot();
        }
        const std::optional<std::uint32_t> at = indexIn(otherSide->files(), partner->asFile());
        return at ? PairedSlot::file(*at) : PairedSlot();
    }

    template <typename Entry>
    static std::optional<std::uint32_t> indexIn(EntryRange<Entry> range, const Entry* entry) {
        // Compared as integers, because C++ leaves the order of pointers into different arrays
        // unspecified. An entry outside the range gives none, and the subtraction runs only once
        // the pointer is known to lie inside it.
        const auto first = reinterpret_cast<std::uintptr_t>(range.begin());
        const auto at = reinterpret_cast<std::uintptr_t>(entry);
        if (entry == nullptr || at < first || at >= reinterpret_cast<std::uintptr_t>(range.end())) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(entry - range.begin());
    }

    std::vector<bool>& takenOn(bool leftSide, PairedSlot slot) {
        // Goes by the slot's kind and not by the group being walked, since a partner may stand in
        // the other group.
        if (slot.isDirectory()) {
            return leftSide ? m_leftDirectoriesTaken : m_rightDirectoriesTaken;
        }
        return leftSide ? m_leftTaken : m_rightTaken;
    }

    // The same walk as merge(), with pairs taken from the comparison. A partner may stand out of
    // this side's order (or in the other group, a file against a folder): it is taken with its
    // entry and skipped where it stands.
    template <typename Entry>
    void mergeByRule(EntryRange<Entry> left, EntryRange<Entry> right, bool directories) {
        const auto slot = [directories](std::size_t index) {
            const auto at = static_cast<std::uint32_t>(index);
            return directories ? PairedSlot::directory(at) : PairedSlot::file(at);
        };
        std::vector<bool>& leftTaken = directories ? m_leftDirectoriesTaken : m_leftTaken;
        std::vector<bool>& rightTaken = directories ? m_rightDirectoriesTaken : m_rightTaken;
        // Flags both ends of the row, so a partner taken before its turn is skipped when the walk
        // reaches it.
        const auto emit = [&](PairedSlot leftSlot, PairedSlot rightSlot) {
            if (!leftSlot.isGap()) {
                takenOn(true, leftSlot)[leftSlot.index()] = true;
            }
            if (!rightSlot.isGap()) {
                takenOn(false, rightSlot)[rightSlot.index()] = true;
            }
            m_rows.push_back({leftSlot, rightSlot});
        };
        // Whether a partner lies ahead in this group, so that its entry waits for it.
        const auto ahead = [directories](PairedSlot partner) {
            return !partner.isGap() && partner.isDirectory() == directories;
        };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < left.size() && j < right.size()) {
            if (leftTaken[i]) {
                ++i;
                continue;
            }
            if (rightTaken[j]) {
                ++j;
                continue;
            }
            const PairedSlot partnerOfA = partnerIn(left[i], m_right);
            const PairedSlot partnerOfB = partnerIn(right[j], m_left);
            if (partnerOfA == slot(j)) {
                emit(slot(i++), slot(j++));
                continue;
            }
            bool leftFirst;
            // The entry with no partner in this group goes first, while the other waits for its
            // own. If "Read" on the left is paired with a later "read" and "old" on the right has
            // no partner, ahead() is true for the left only, so leftFirst is false and "old" gets
            // a row with a gap on the left. When both or neither wait, the names decide.
            if (ahead(partnerOfA) != ahead(partnerOfB)) {
                leftFirst = ahead(partnerOfB);
            } else {
                leftFirst = collate(left[i].name(), right[j].name()) < 0;
            }
            if (leftFirst) {
                // The entry brings its partner along, wherever that stands. If left 0 pairs with
                // right 1 and left 1 with right 0, and the left goes first, the rows are (0, 1)
                // and then (1, 0), and right 1 is skipped later.
                emit(slot(i++), partnerOfA);
            } else {
                emit(partnerOfB, slot(j++));
            }
        }
        // The partner is still looked up after the other side has run out, as a directory may be
        // paired with a file that the file pass has yet to reach.
        for (; i < left.size(); ++i) {
            if (!leftTaken[i]) {
                emit(slot(i), partnerIn(left[i], m_right));
            }
        }
        for (; j < right.size(); ++j) {
            if (!rightTaken[j]) {
                emit(partnerIn(right[j], m_left), slot(j));
            }
        }
    }

    // Either directory may be null, and so may the diff: entries are then Unknown, and names alone
    // decide pairs and order.
    const DirectoryEntry* m_left;
    const DirectoryEntry* m_right;
    const TreeDiff* m_diff;
    NameOrder& m_order;
    std::vector<PairedRow> m_rows;
    // Flags by index into each side's ranges. merge() uses only the two for files, as it never
    // takes a directory out of turn; mergeByRule() uses all four.
    std::vector<bool> m_leftTaken;
    std::vector<bool> m_rightTaken;
    std::vector<bool> m_leftDirectoriesTaken;
    std::vector<bool> m_rightDirectoriesTaken;
};

} // namespace

std::vector<PairedRow> pairRows(const DirectoryEntry* left, const DirectoryEntry* right,
                                const TreeDiff* diff, NameOrder& order) {
    // The Merge lives for this call only and borrows its arguments. `order` is not const because a
    // comparison may open its collator, so callers on different threads each need their own.
    return Merge(left, right, diff, order).run();
}

} // namespace duoscope::trees
