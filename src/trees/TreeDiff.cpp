/*
 * Compares two loaded directory trees and keeps one state byte per file and directory on each
 * side, in arrays indexed by layout position. The constructor does the whole comparison: left
 * directories are walked parents first, each one pairs its children with those of its right
 * counterpart, and right entries left without a state become extra. Differences then travel up to
 * the ancestors as a dirty bit, and only after that can a directory found in both trees be settled
 * as changed or unchanged. The queries read these finished arrays, so they depend on the
 * constructor having completed. Trees with duplicate keys and comparisons under a name rule take
 * slower paths through the same steps.
 */
#include "trees/TreeDiff.h"

#include "host/PrintableText.h"
#include "trees/AttributeText.h"
#include "trees/KeyHash.h"

#include <stdexcept>

using duoscope::trees::detail::TreeLayout;

namespace duoscope::trees {

// What the walk over the left tree carries from one directory to the next.
struct TreeDiff::Walk {
    const DirectoryTree& left;
    const DirectoryTree& right;
    const EntryMap& leftMap;
    const EntryMap& rightMap;
    // True when either tree has duplicate keys. It turns off matching by position and marking
    // ancestors during the walk, since both rely on one entry per key.
    bool duplicates;
    // The right counterpart (directory index) of each left directory that both trees have.
    std::vector<std::uint32_t> counterpart;
    // Counts the left children that found a right entry, of whatever kind. The root is not
    // counted, so getAllDiffs subtracts it separately.
    std::size_t sharedKeys;
};

TreeDiff::TreeDiff(std::shared_ptr<const DirectoryTree> left,
                   std::shared_ptr<const DirectoryTree> right, bool compareSize, bool compareTime,
                   TimeTolerance tolerance, CompareRules rules)
    : m_left(std::move(left))
    , m_right(std::move(right))
    , m_compareSize(compareSize)
    , m_compareTime(compareTime)
    , m_tolerance(tolerance)
    , m_rules(rules) {
    // Tests the members, because the parameters have already been moved from.
    if (!m_left || !m_right) {
        throw std::invalid_argument("TreeDiff needs a left and a right tree");
    }
    // Runs last, since it reads the trees, the compare flags, the tolerance and the rules set
    // above.
    getAllDiffs();
}

// Reports a broken link between a tree and its entry map. It ends in a throw, so callers can
// dereference the winner they looked up right after the call.
void TreeDiff::notFound(const DirectoryTree& tree, const FileSystemEntry& entry) {
    throw std::runtime_error("Internal error: the path '" + tree.relativePathOf(entry) +
                             "' was not found in either tree");
}

// Finds the state byte of an entry through its position in the layout of the side's own tree. The
// entry must belong to that tree, because an index taken from the other tree would point at an
// unrelated slot.
std::uint8_t& TreeDiff::slotOf(Side& side, const FileSystemEntry& entry) {
    const TreeLayout layout = side.tree->layout();
    if (entry.isFile()) {
        return side.fileStates[layout.indexOf(static_cast<const FileEntry&>(entry))];
    }
    return side.directoryStates[layout.indexOf(static_cast<const DirectoryEntry&>(entry))];
}

// The cast lets const callers share slotOf. The byte is returned as a copy, so the side is not
// modified through it.
std::uint8_t TreeDiff::stateIn(const Side& side, const FileSystemEntry& entry) {
    return slotOf(const_cast<Side&>(side), entry);
}

// Applies the permission and owner rules to a pair. Permissions are skipped as soon as one side is
// an unfollowed link, while owner and group still count. With both rules on, a link and a file
// that differ only in mode are equal here, but a different group makes them differ.
bool TreeDiff::attributesDiffer(const FileSystemEntry& left, const FileSystemEntry& right) const {
    if (!m_rules.permissions && !m_rules.owner) {
        return false;
    }
    const std::optional<host::EntryAttributes> mine = m_left->attributesOf(left);
    const std::optional<host::EntryAttributes> theirs = m_right->attributesOf(right);
    // Attributes missing on either side mean there is nothing to compare, which counts as no
    // difference.
    if (!mine || !theirs) {
        return false;
    }
    const auto isLink = [](const FileSystemEntry& entry) {
        return entry.isFile() && entry.asFile()->isUnfollowedLink();
    };
    const bool permissions = m_rules.permissions && !isLink(left) && !isLink(right) &&
                             mine->permissions != theirs->permissions;
    const bool owner =
        m_rules.owner && (mine->owner != theirs->owner || mine->group != theirs->group);
    return permissions || owner;
}

// One tree that keeps links as links is enough, because a link on that side can then meet a
// directory on the other.
bool TreeDiff::linksAsLinks() const {
    return !m_left->listingDetail().followLinks || !m_right->listingDetail().followLinks;
}

// Decides the state of two paired files, giving either Changed or Unchanged. Links and special
// files are dealt with first, because size and time say nothing useful about a pair of different
// kinds.
std::uint8_t TreeDiff::getState(const FileEntry& left, const FileEntry& right) const {
    if (left.isUnfollowedLink() || right.isUnfollowedLink()) {
        // Such a link has no size or time of its own: only its target text counts.
        return left.isUnfollowedLink() && right.isUnfollowedLink() &&
                       m_left->linkTargetOf(left) == m_right->linkTargetOf(right) &&
                       !attributesDiffer(left, right)
                   ? Unchanged
                   : Changed;
    }
    if (left.isSpecial() != right.isSpecial()) {
        // A FIFO, socket or device is another kind than a regular file, whatever the sizes say.
        return Changed;
    }
    // A comparison that is switched off counts as equal. With sizes 10 and 12, size comparison off
    // and times within the tolerance, the pair is Unchanged unless the attributes differ.
    // Attributes are looked up only once time and size agree.
    const bool sameTime =
        !m_compareTime || m_tolerance.matches(left.modifiedTime(), right.modifiedTime());
    const bool sameSize = !m_compareSize || left.size() == right.size();
    return sameTime && sameSize && !attributesDiffer(left, right) ? Unchanged : Changed;
}

// Fills `pairs` with left to right matches whose key is held by exactly one entry on each side.
// Files and directories are keyed together, so a file can collide or pair with a directory.
// Colliding entries of both sides go into m_collisions, from which notesOf explains them.
void TreeDiff::pairByNameKey(
    const DirectoryEntry& left, const DirectoryEntry& right,
    std::unordered_map<const FileSystemEntry*, const FileSystemEntry*>& pairs) {
    // Remembers the first two entries with a key; later ones only raise the count. Two are enough
    // to name a collision partner for every holder.
    struct Holders {
        const FileSystemEntry* first = nullptr;
        const FileSystemEntry* second = nullptr;
        std::size_t count = 0;
    };
    struct Keyed {
        std::vector<std::pair<const FileSystemEntry*, std::string>> entries;
        std::unordered_map<std::string, Holders> byKey;
    };
    const auto keyAll = [this](const DirectoryEntry& directory) {
        Keyed keyed;
        const auto add = [&](const FileSystemEntry& entry) {
            std::string key = nameKey(entry.name(), m_rules.names);
            Holders& holders = keyed.byKey[key];
            if (holders.count == 0) {
                holders.first = &entry;
            } else if (holders.count == 1) {
                holders.second = &entry;
            }
            ++holders.count;
            // The map made its own copy of the key when the holder was looked up, so the string
            // can be moved away here.
            keyed.entries.emplace_back(&entry, std::move(key));
        };
        for (const FileEntry& file : directory.files()) {
            add(file);
        }
        for (const DirectoryEntry& sub : directory.directories()) {
            add(sub);
        }
        // Two names of one side with one key: neither may be paired by a guess.
        for (const auto& [entry, key] : keyed.entries) {
            // This has to wait until all entries are counted, since the first holder cannot know
            // of a later one. For A, B and C sharing a key, A is noted against B, and both B and C
            // against A.
            const Holders& holders = keyed.byKey[key];
            if (holders.count > 1) {
                m_collisions[entry] = entry == holders.first ? holders.second : holders.first;
            }
        }
        return keyed;
    };
    const Keyed mine = keyAll(left);
    const Keyed theirs = keyAll(right);
    for (const auto& [entry, key] : mine.entries) {
        const Holders& holders = mine.byKey.at(key);
        const auto other = theirs.byKey.find(key);
        // A single left entry stays unpaired when two right entries share its key, even if one of
        // them has exactly the same name.
        if (holders.count == 1 && other != theirs.byKey.end() && other->second.count == 1) {
            pairs.emplace(entry, other->second.first);
        }
    }
}

// Stores both directions of a pair for counterpartOf. Under the exact rule the counterpart arrays
// are left empty, so the early return also keeps the code from indexing into them.
void TreeDiff::notePair(const FileSystemEntry& left, const FileSystemEntry& right) {
    if (m_rules.names.isExact()) {
        return;
    }
    const auto slot = [](Side& side, const FileSystemEntry& entry) -> std::uint32_t& {
        const TreeLayout layout = side.tree->layout();
        return entry.isFile() ? side.fileCounterparts[layout.indexOf(*entry.asFile())]
                              : side.directoryCounterparts[layout.indexOf(*entry.asDirectory())];
    };
    // Packs kind and index into one number: file 5 is stored as 5, directory 5 as 5 with the
    // directoryCounterpart bit added. Indexes must therefore stay clear of that bit, which
    // counterpartOf strips again.
    const auto code = [](const Side& side, const FileSystemEntry& entry) {
        const TreeLayout layout = side.tree->layout();
        return entry.isFile() ? static_cast<std::uint32_t>(layout.indexOf(*entry.asFile()))
                              : layout.indexOf(*entry.asDirectory()) | directoryCounterpart;
    };
    slot(m_leftSide, left) = code(m_rightSide, right);
    slot(m_rightSide, right) = code(m_leftSide, left);
}

// Gives the state of two directories of which at least one is unread or a repeat, so their
// contents cannot be compared. Two repeats with the same recorded text are Unchanged, and every
// other combination is Changed. The blocked bit tells processDir later not to turn the contents
// into Extra.
std::uint8_t TreeDiff::blockedPair(const DirectoryEntry& left, const DirectoryEntry& right) {
    std::uint8_t state = Changed;
    if (left.isRepeat() && right.isRepeat()) {
        const SkippedDirectory* leftSkip = m_left->skipOf(left);
        const SkippedDirectory* rightSkip = m_right->skipOf(right);
        // For a repeat, this text is the path of the directory it repeats, as notComparedNote
        // prints it. Equal texts mean both sides repeat the same place.
        if (leftSkip != nullptr && rightSkip != nullptr && leftSkip->error == rightSkip->error) {
            state = Unchanged;
        }
    }
    // Only a listed side has anything below it.
    if (!left.isUnread() && !left.isRepeat()) {
        markNotCompared(m_leftSide, left);
    }
    if (!right.isUnread() && !right.isRepeat()) {
        markNotCompared(m_rightSide, right);
    }
    return static_cast<std::uint8_t>(state | blockedBit);
}

// Marks everything below `directory`, but not the directory itself, whose state comes from
// blockedPair. Pending directories sit in a vector rather than in recursive calls, so deep trees
// do not use up the call stack.
void TreeDiff::markNotCompared(Side& side, const DirectoryEntry& directory) {
    // Any state other than None keeps the later pass over the right side from making these entries
    // Extra. The dirty bit makes markAbove stop as soon as it climbs into one of these
    // directories.
    constexpr std::uint8_t notCompared = Changed | notComparedBit | dirtyBit;
    std::vector<const DirectoryEntry*> pending{&directory};
    while (!pending.empty()) {
        const DirectoryEntry* at = pending.back();
        pending.pop_back();
        for (const FileEntry& file : at->files()) {
            slotOf(side, file) = notCompared;
            ++m_notCompared;
        }
        for (const DirectoryEntry& sub : at->directories()) {
            slotOf(side, sub) = notCompared;
            ++m_notCompared;
            pending.push_back(&sub);
        }
    }
}

// Gives each child of the left directory `d` its state (a shared directory's state waits for what
// lies below it) and marks `d` when a difference shows among its children.
void TreeDiff::processDir(Walk& walk, std::uint32_t d) {
    const DirectoryTree& left = walk.left;
    const DirectoryTree& right = walk.right;
    const EntryMap& leftMap = walk.leftMap;
    const EntryMap& rightMap = walk.rightMap;
    const bool duplicates = walk.duplicates;
    std::vector<std::uint32_t>& counterpart = walk.counterpart;
    std::vector<std::uint8_t>& leftDirectories = m_leftSide.directoryStates;
    std::vector<std::uint8_t>& rightFiles = m_rightSide.fileStates;
    std::vector<std::uint8_t>& rightDirectories = m_rightSide.directoryStates;
    const TreeLayout leftLayout = left.layout();
    const TreeLayout rightLayout = right.layout();
    // Finds the entry that holds the key of `entry`, which is the entry itself when the left tree
    // has no duplicates. Only winners receive states from this walk.
    const auto leftWinner = [&](const FileSystemEntry& entry) -> const FileSystemEntry& {
        if (!m_leftSide.duplicates) {
            return entry;
        }
        const FileSystemEntry* winner = leftMap.winner(entry);
        if (winner == nullptr) {
            notFound(left, entry);
        }
        return *winner;
    };
    const DirectoryEntry& directory = leftLayout.directoryAt(d);
    // The state of this directory's key, held by the entry that won the key.
    const auto& keyHolder = static_cast<const DirectoryEntry&>(leftWinner(directory));
    // State and counterpart were stored under the winner's index when its parent was visited.
    // Reading them at `d` would find nothing for a directory that lost its key, and visiting
    // children before parents would find nothing at all.
    const std::uint32_t holderIndex = leftLayout.indexOf(keyHolder);
    const std::uint8_t holderState = leftDirectories[holderIndex];
    const bool shared = (holderState & stateMask) == SharedDirectory;
    const EntryRange<FileEntry> files = directory.files();
    const EntryRange<DirectoryEntry> directories = directory.directories();
    // This also covers a directory matched with an unfollowed link and marked Changed. Nothing on
    // the right can lie below the link, so the children become Extra.
    if (!shared) {
        // Below an "extra" path everything is "extra"; below a pair with an unread or
        // repeating side, everything was marked not compared with the pair.
        if ((holderState & (blockedBit | notComparedBit)) != 0) {
            return;
        }
        for (const FileEntry& file : files) {
            // An entry that lost its key keeps the state None; stateOn answers for it through the
            // winner.
            if (&leftWinner(file) == &file) {
                slotOf(m_leftSide, file) = Extra;
            }
        }
        for (const DirectoryEntry& sub : directories) {
            if (&leftWinner(sub) == &sub) {
                slotOf(m_leftSide, sub) = Extra;
            }
        }
        return;
    }
    const DirectoryEntry& other = rightLayout.directoryAt(counterpart[holderIndex]);
    const EntryRange<FileEntry> otherFiles = other.files();
    const EntryRange<DirectoryEntry> otherDirectories = other.directories();

    // Under a name rule, children pair by key, worked out for the whole directory at once.
    std::unordered_map<const FileSystemEntry*, const FileSystemEntry*> keyedPairs;
    const bool byKey = !m_rules.names.isExact();
    if (byKey) {
        // Also records the collisions of both directories, so it runs before any child is matched.
        pairByNameKey(directory, other, keyedPairs);
    }
    // Otherwise children are matched by exact name. Both sides are sorted the same way, so in
    // similar trees the next unmatched entry on the right is usually the one; otherwise the index
    // decides.
    const auto match = [&](const FileSystemEntry& entry, auto range,
                           std::size_t& next) -> const FileSystemEntry* {
        // A pair can join a file and a directory, so the callers below still check the kind of
        // what they get. `range` and `next` play no part under a name rule.
        if (byKey) {
            const auto pair = keyedPairs.find(&entry);
            if (pair == keyedPairs.end()) {
                return nullptr;
            }
            notePair(entry, *pair->second);
            return pair->second;
        }
        // With left a, c and right a, b, c, the first name matches at position 0 and `next`
        // becomes 1. Then c does not equal b, the index finds c at position 2, and `next` moves to
        // 3. Duplicate keys rule this shortcut out, because the entry at hand may not be the
        // winner of its key.
        if (!duplicates && next < range.size() && range[next].name() == entry.name()) {
            return &range[next++];
        }
        // The child's hash is built from the hash of the parent and the child's name, which avoids
        // hashing the whole path. The left hash also fits the right map, because directories
        // paired by exact name have the same relative path.
        const FileSystemEntry* found = rightMap.findChild(
            other, entry.name(),
            detail::childKeyHash(TreeLayout::keyHashOf(keyHolder), entry.name()));
        if (found != nullptr) {
            const auto* begin = reinterpret_cast<const char*>(range.begin());
            const auto* end = reinterpret_cast<const char*>(range.end());
            const auto* at = reinterpret_cast<const char*>(found);
            // The index may return an entry of the other kind, which lies outside `range` and says
            // nothing about the position in it.
            if (begin <= at && at < end) {
                const std::size_t position =
                    static_cast<std::size_t>(at - begin) / sizeof(*range.begin());
                // Moves forward only, so a hit on an earlier entry does not set the quick matching
                // back.
                if (position >= next) {
                    next = position + 1;
                }
            }
        }
        return found;
    };

    std::size_t matched = 0;
    bool different = false;
    std::size_t nextFile = 0;
    for (const FileEntry& file : files) {
        // A loser is neither matched nor counted, so `matched` counts keys rather than entries.
        if (&leftWinner(file) != &file) {
            continue;
        }
        const FileSystemEntry* found = match(file, otherFiles, nextFile);
        std::uint8_t state = Extra;
        matched += found != nullptr;
        if (found == nullptr) {
            state = Extra;
        } else if (found->isDirectory()) {
            // Taken as itself, a link that became a directory (or the reverse) is a change.
            state = linksAsLinks() && file.isUnfollowedLink() ? Changed : Extra;
            // The left side is a file, so the walk never enters this right directory. Its contents
            // keep the state None until getAllDiffs makes them Extra.
            rightDirectories[rightLayout.indexOf(*found->asDirectory())] = state;
        } else {
            const auto* otherFile = static_cast<const FileEntry*>(found);
            state = getState(file, *otherFile);
            rightFiles[rightLayout.indexOf(*otherFile)] = state;
        }
        slotOf(m_leftSide, file) = state;
        different = different || state != Unchanged;
    }
    std::size_t nextDirectory = 0;
    for (const DirectoryEntry& sub : directories) {
        if (&leftWinner(sub) != &sub) {
            continue;
        }
        const FileSystemEntry* found = match(sub, otherDirectories, nextDirectory);
        std::uint8_t state = Extra;
        matched += found != nullptr;
        if (found == nullptr) {
            state = Extra;
        } else if (found->isFile()) {
            state = linksAsLinks() && found->asFile()->isUnfollowedLink() ? Changed : Extra;
            rightFiles[rightLayout.indexOf(*found->asFile())] = state;
        } else if (const DirectoryEntry& otherSub = *found->asDirectory();
                   sub.isUnread() || sub.isRepeat() || otherSub.isUnread() || otherSub.isRepeat()) {
            state = blockedPair(sub, otherSub);
            rightDirectories[rightLayout.indexOf(otherSub)] = state;
        } else {
            // A provisional state: whether the directory is Changed depends on contents not
            // visited yet. A difference in its own attributes is kept as a separate bit until
            // then.
            state = SharedDirectory;
            if (attributesDiffer(sub, otherSub)) {
                state |= ownChangeBit;
            }
            const std::uint32_t otherIndex = rightLayout.indexOf(otherSub);
            rightDirectories[otherIndex] = state;
            // processDir reads this when it visits `sub`, which comes later because parents go
            // before children.
            counterpart[leftLayout.indexOf(sub)] = otherIndex;
        }
        slotOf(m_leftSide, sub) = state;
        // A shared directory alone is no difference yet, since its own visit will report what lies
        // below. An own change counts at once, and a blocked pair of equal repeats does not count.
        different = different || (state & stateMask) == Extra || (state & stateMask) == Changed ||
                    (state & ownChangeBit) != 0;
    }
    walk.sharedKeys += matched;
    // Without duplicate keys every right child matches at most one left child, so a right
    // child left over is a path only the right tree has. Mark the difference on the way up
    // here, where the directories are at hand; shared directories have shared ancestors.
    if (!duplicates && (different || matched < otherFiles.size() + otherDirectories.size())) {
        // Stops at the first dirty ancestor, because whoever marked it went on to the root. Only
        // the left side is marked here; the final pass reads the bits of both sides together.
        for (std::uint32_t at = d; (leftDirectories[at] & dirtyBit) == 0;
             at = TreeLayout::parentIndex(leftLayout.directoryAt(at))) {
            leftDirectories[at] |= dirtyBit;
            if (at == 0) {
                break;
            }
        }
    }
}

// Runs the comparison in a fixed order: prepare the slots, walk the left tree, claim the right
// leftovers, mark ancestors, settle shared directories, then count the keys. Settling any earlier
// would miss differences found deeper down.
void TreeDiff::getAllDiffs() {
    const DirectoryTree& left = *m_left;
    const DirectoryTree& right = *m_right;
    const EntryMap& leftMap = left.entryMap();
    const EntryMap& rightMap = right.entryMap();
    const TreeLayout leftLayout = left.layout();
    const TreeLayout rightLayout = right.layout();
    // All state slots start at zero, and the pass over the right leftovers relies on that meaning
    // None.
    m_leftSide = {&left,
                  leftMap.hasDuplicates(),
                  std::vector<std::uint8_t>(leftLayout.fileSlots()),
                  std::vector<std::uint8_t>(leftLayout.directorySlots()),
                  {},
                  {}};
    m_rightSide = {&right,
                   rightMap.hasDuplicates(),
                   std::vector<std::uint8_t>(rightLayout.fileSlots()),
                   std::vector<std::uint8_t>(rightLayout.directorySlots()),
                   {},
                   {}};
    // Only a name rule needs stored counterparts. Under the exact rule counterpartOf finds them by
    // path.
    if (!m_rules.names.isExact()) {
        for (Side* side : {&m_leftSide, &m_rightSide}) {
            const TreeLayout layout = side->tree->layout();
            side->fileCounterparts.assign(layout.fileSlots(), noCounterpart);
            side->directoryCounterparts.assign(layout.directorySlots(), noCounterpart);
        }
    }
    const bool duplicates = m_leftSide.duplicates || m_rightSide.duplicates;
    std::vector<std::uint8_t>& leftDirectories = m_leftSide.directoryStates;
    std::vector<std::uint8_t>& rightFiles = m_rightSide.fileStates;
    std::vector<std::uint8_t>& rightDirectories = m_rightSide.directoryStates;
    // The roots are paired by hand, since they are no one's children and no visit would give them
    // a state.
    leftDirectories[0] = SharedDirectory;
    rightDirectories[0] = SharedDirectory;

    // Left directories, parents before children: index order does that (a directory's contents
    // are laid out after it), except where duplicate keys make a winner stand elsewhere; then
    // order by depth.
    std::vector<std::uint32_t> byDepth;
    // A counting sort by depth. For directories 0 to 4 with depths 0, 1, 2, 1, 2 the counts are 1,
    // 2, 2 and the starts 0, 1, 3, giving the order 0, 1, 3, 2, 4. Within one depth the index
    // order is kept.
    if (m_leftSide.duplicates) {
        std::vector<std::uint32_t> depth(leftLayout.directorySlots(), 0);
        // The root is counted here already, which is why both loops over the directories start at
        // 1.
        std::vector<std::uint32_t> countAtDepth(1, 1);
        for (std::uint32_t d = 1; d < leftLayout.directorySlots(); ++d) {
            // One pass is enough, because a parent's index is lower than its child's and its depth
            // is already known.
            depth[d] = depth[TreeLayout::parentIndex(leftLayout.directoryAt(d))] + 1;
            if (countAtDepth.size() <= depth[d]) {
                countAtDepth.resize(depth[d] + 1, 0);
            }
            ++countAtDepth[depth[d]];
        }
        std::vector<std::uint32_t> start(countAtDepth.size() + 1, 0);
        for (std::size_t k = 0; k < countAtDepth.size(); ++k) {
            start[k + 1] = start[k] + countAtDepth[k];
        }
        byDepth.resize(start.back());
        byDepth[start[0]++] = 0;
        for (std::uint32_t d = 1; d < leftLayout.directorySlots(); ++d) {
            byDepth[start[depth[d]]++] = d;
        }
    }

    Walk walk{left,     right,      leftMap,
              rightMap, duplicates, std::vector<std::uint32_t>(leftLayout.directorySlots(), 0),
              0};
    walk.counterpart[0] = 0;
    const std::size_t visits = m_leftSide.duplicates ? byDepth.size() : leftLayout.directorySlots();
    for (std::size_t visit = 0; visit < visits; ++visit) {
        const std::uint32_t d =
            m_leftSide.duplicates ? byDepth[visit] : static_cast<std::uint32_t>(visit);
        processDir(walk, d);
    }
    const std::size_t sharedKeys = walk.sharedKeys;
    std::vector<std::uint32_t>& counterpart = walk.counterpart;

    // What the left walk did not reach on the right is a path only the right tree has.
    const auto rightHolds = [&](const FileSystemEntry& entry) {
        return !m_rightSide.duplicates || rightMap.winner(entry) == &entry;
    };
    for (std::size_t f = 0; f < rightFiles.size(); ++f) {
        if (rightFiles[f] == None && rightHolds(rightLayout.fileAt(f))) {
            rightFiles[f] = Extra;
        }
    }
    for (std::uint32_t d = 1; d < rightDirectories.size(); ++d) {
        if (rightDirectories[d] == None && rightHolds(rightLayout.directoryAt(d))) {
            rightDirectories[d] = Extra;
        }
    }

    // Mark every directory above a "changed" or "extra" path as holding a difference.
    const auto markAbove = [](Side& side, const FileSystemEntry& entry) {
        const DirectoryTree& tree = *side.tree;
        const TreeLayout layout = tree.layout();
        const EntryMap& map = tree.entryMap();
        std::uint32_t at = layout.parentIndexOf(entry);
        for (;;) {
            const DirectoryEntry* holder = &layout.directoryAt(at);
            if (side.duplicates) {
                holder = static_cast<const DirectoryEntry*>(map.winner(*holder));
                if (holder == nullptr) {
                    notFound(tree, layout.directoryAt(at));
                }
            }
            std::uint8_t& slot = slotOf(side, *holder);
            if (slot & dirtyBit) {
                return;
            }
            slot |= dirtyBit;
            if (holder == &tree) {
                return;
            }
            at = TreeLayout::parentIndex(*holder);
        }
    };
    for (Side* side : {&m_leftSide, &m_rightSide}) {
        // `duplicates` covers both trees, so this leaves the loop before either side is handled.
        if (!duplicates) {
            break; // marked during the walk
        }
        const TreeLayout layout = side->tree->layout();
        for (std::size_t f = 0; f < side->fileStates.size(); ++f) {
            const std::uint8_t state = side->fileStates[f] & stateMask;
            if (state == Changed || state == Extra) {
                markAbove(*side, layout.fileAt(f));
            }
        }
        for (std::uint32_t d = 1; d < side->directoryStates.size(); ++d) {
            const std::uint8_t state = side->directoryStates[d] & stateMask;
            // A shared directory counts here only for its own attribute change. What lies below it
            // climbs by itself.
            if (state == Extra || state == Changed ||
                (side->directoryStates[d] & ownChangeBit) != 0) {
                markAbove(*side, layout.directoryAt(d));
            }
        }
    }

    // A directory both trees have is "changed" when either side holds a difference below it.
    for (std::size_t d = 1; d < leftDirectories.size(); ++d) {
        std::uint8_t& state = leftDirectories[d];
        // Extra, blocked and not compared directories already have their final state, and losers
        // of a key have none to settle.
        if ((state & stateMask) != SharedDirectory) {
            continue;
        }
        std::uint8_t& other = rightDirectories[counterpart[d]];
        // Both sides are combined because either may hold the only mark. Without duplicates, a
        // path that only the right tree has leaves its mark on the left directories.
        const bool different = ((state | other) & (dirtyBit | ownChangeBit)) != 0;
        const std::uint8_t result = different ? Changed : Unchanged;
        // Replaces the provisional state on both sides with the same result. The own-change bit is
        // absorbed into it, while the dirty bit is kept.
        state = static_cast<std::uint8_t>((state & dirtyBit) | result);
        other = static_cast<std::uint8_t>((other & dirtyBit) | result);
    }
    // Must be read before the next step clears the root slots, where every marked difference ends
    // up.
    m_hasDifferences = ((leftDirectories[0] | rightDirectories[0]) & dirtyBit) != 0;
    // The root is never shown and has no state.
    leftDirectories[0] = rightDirectories[0] = None;

    // With 10 keys on the right, one of them the root, and 7 shared, 2 keys are left that only the
    // right tree has.
    std::size_t rightOnly = rightMap.size() - 1 - sharedKeys;
    if (duplicates || !m_rules.names.isExact()) {
        // Duplicate keys may hide shared keys from the walk above, and a name rule pairs paths
        // with other keys: count the right-only keys.
        rightOnly = 0;
        for (auto item = rightMap.begin(); item != rightMap.end(); ++item) {
            const EntryMapItem current = *item;
            // A left A paired with a right a under a name rule still adds two keys, because the
            // left map does not contain the right spelling.
            rightOnly += !current.key.empty() && !leftMap.contains(current.key);
        }
    }
    // The size of the union of both key sets without the root: 8 left keys including the root and
    // 2 right-only keys give 9.
    m_diffMap.m_size = leftMap.size() - 1 + rightOnly;
}

// Strips the flag bits and translates what remains. None and an unsettled shared directory have no
// public state and give nullopt.
std::optional<DiffState> TreeDiff::toDiffState(std::uint8_t state) {
    switch (state & stateMask) {
    case Unchanged:
        return DiffState::Unchanged;
    case Changed:
        return DiffState::Changed;
    case Extra:
        return DiffState::Extra;
    default:
        return std::nullopt;
    }
}

// Asks for the winner's slot, so an entry that lost its key reports the state of the path it
// shares.
std::optional<DiffState> TreeDiff::stateOn(const Side& side, const FileSystemEntry& entry) const {
    const FileSystemEntry* holder = side.tree->entryMap().winner(entry);
    return holder == nullptr ? std::nullopt : toDiffState(stateIn(side, *holder));
}

// An entry that belongs to neither tree has no state.
std::optional<DiffState> TreeDiff::stateOf(const FileSystemEntry& entry) const {
    if (m_left->owns(entry)) {
        return stateOn(m_leftSide, entry);
    }
    if (m_right->owns(entry)) {
        return stateOn(m_rightSide, entry);
    }
    return std::nullopt;
}

// Reads the entry's own slot rather than the winner's, because markNotCompared marks every entry
// below a blocked directory, losers included.
bool TreeDiff::isNotCompared(const FileSystemEntry& entry) const {
    const Side* side = m_left->owns(entry)    ? &m_leftSide
                       : m_right->owns(entry) ? &m_rightSide
                                              : nullptr;
    return side != nullptr && (stateIn(*side, entry) & notComparedBit) != 0;
}

// Explains why an entry was not compared by climbing its ancestors until one has an unread or
// repeating counterpart. For a/b/c with a unread on the other side, a/b is not found there, and a
// then gives the reason.
std::string TreeDiff::notComparedNote(const FileSystemEntry& entry) const {
    if (!isNotCompared(entry)) {
        return {};
    }
    // The nearest ancestor whose counterpart is unread or a repeat says why.
    const bool onLeft = m_left->owns(entry);
    const DirectoryTree& tree = onLeft ? *m_left : *m_right;
    const DirectoryTree& otherTree = onLeft ? *m_right : *m_left;
    for (const DirectoryEntry* at = tree.layout().parentOf(entry); at != nullptr;
         at = at->parentDirectory()) {
        const FileSystemEntry* other = otherTree.entryMap().find(tree.relativePathOf(*at));
        const DirectoryEntry* otherDirectory = other != nullptr ? other->asDirectory() : nullptr;
        if (otherDirectory == nullptr) {
            // A directory below the blocked one has no counterpart, as the other side was never
            // listed there, so the climb goes on.
            continue;
        }
        if (otherDirectory->isUnread()) {
            return "not compared: the other side could not be read";
        }
        if (otherDirectory->isRepeat()) {
            const SkippedDirectory* skip = otherTree.skipOf(*otherDirectory);
            const std::string path = skip != nullptr && !skip->error.empty() ? skip->error : ".";
            return "not compared: the other side repeats " + path;
        }
    }
    return "not compared";
}

// Finds the entry paired with this one in the other tree, or null. Under the exact rule this is a
// lookup by relative path, otherwise it decodes what notePair stored during the walk.
const FileSystemEntry* TreeDiff::counterpartOf(const FileSystemEntry& entry) const {
    const bool onLeft = m_left->owns(entry);
    if (!onLeft && !m_right->owns(entry)) {
        return nullptr;
    }
    const DirectoryTree& tree = onLeft ? *m_left : *m_right;
    const DirectoryTree& other = onLeft ? *m_right : *m_left;
    // The roots belong together by definition, and notePair is called only for children, so no
    // code is stored for them.
    if (&entry == &tree) {
        return &other;
    }
    if (m_rules.names.isExact()) {
        return other.entryMap().find(tree.relativePathOf(entry));
    }
    const Side& side = onLeft ? m_leftSide : m_rightSide;
    const TreeLayout layout = tree.layout();
    const std::uint32_t code =
        entry.isFile() ? side.fileCounterparts[layout.indexOf(*entry.asFile())]
                       : side.directoryCounterparts[layout.indexOf(*entry.asDirectory())];
    // Ruled out before the directory bit is tested, since this marker is not an index and must not
    // be decoded as one.
    if (code == noCounterpart) {
        return nullptr;
    }
    const TreeLayout otherLayout = other.layout();
    if ((code & directoryCounterpart) != 0) {
        return &otherLayout.directoryAt(code & ~directoryCounterpart);
    }
    return &otherLayout.fileAt(code);
}

// Only pairByNameKey fills this map, so under the exact rule the answer is null for every entry.
const FileSystemEntry* TreeDiff::collidesWith(const FileSystemEntry& entry) const {
    const auto found = m_collisions.find(&entry);
    return found == m_collisions.end() ? nullptr : found->second;
}

// Collects the readable reasons for a difference between an entry and its counterpart. An entry of
// neither tree, or one without a counterpart or collision, gives an empty list.
std::vector<std::string> TreeDiff::notesOf(const FileSystemEntry& entry) const {
    std::vector<std::string> notes;
    const bool onLeft = m_left->owns(entry);
    if (!onLeft && !m_right->owns(entry)) {
        return notes;
    }
    // A colliding entry was never paired, so the collision is its only note and the comparisons
    // below are skipped.
    if (const FileSystemEntry* other = collidesWith(entry)) {
        notes.push_back("name collides with '" + host::printable(other->name()) +
                        "' under the name rule");
        return notes;
    }
    const FileSystemEntry* counterpart = counterpartOf(entry);
    if (counterpart == nullptr) {
        return notes;
    }
    // Puts the pair in left and right order whichever side was asked about, so the wording is the
    // same for both entries.
    const FileSystemEntry& left = onLeft ? entry : *counterpart;
    const FileSystemEntry& right = onLeft ? *counterpart : entry;
    if (left.name() != right.name()) {
        notes.push_back("spelled '" + host::printable(left.name()) + "' on the left, '" +
                        host::printable(right.name()) + "' on the right");
    }
    const auto isLink = [](const FileSystemEntry& of) {
        return of.isFile() && of.asFile()->isUnfollowedLink();
    };
    if (isLink(left) && isLink(right) &&
        m_left->linkTargetOf(left) != m_right->linkTargetOf(right)) {
        notes.push_back("link target: '" + host::printable(m_left->linkTargetOf(left)) +
                        "' on the left, '" + host::printable(m_right->linkTargetOf(right)) +
                        "' on the right");
    }
    const std::optional<host::EntryAttributes> mine = m_left->attributesOf(left);
    const std::optional<host::EntryAttributes> theirs = m_right->attributesOf(right);
    if (mine && theirs) {
        // These conditions have to stay in step with attributesDiffer, or an entry could be
        // changed by an attribute without a note saying so.
        if (m_rules.permissions && !isLink(left) && !isLink(right) &&
            mine->permissions != theirs->permissions) {
            notes.push_back("permissions: " + modeText(left, *mine) + " on the left, " +
                            modeText(right, *theirs) + " on the right");
        }
        if (m_rules.owner && (mine->owner != theirs->owner || mine->group != theirs->group)) {
            notes.push_back("owner: " + ownerText(*mine) + " on the left, " + ownerText(*theirs) +
                            " on the right");
        }
    }
    return notes;
}

// The right tree is asked only for keys the left tree lacks, which matches how getAllDiffs counts
// the size of the map. A key found in neither tree gives nullopt.
std::optional<DiffState> DiffMap::find(std::string_view key) const {
    if (const FileSystemEntry* entry = m_diff.m_left->entryMap().find(key)) {
        return m_diff.toDiffState(TreeDiff::stateIn(m_diff.m_leftSide, *entry));
    }
    if (const FileSystemEntry* entry = m_diff.m_right->entryMap().find(key)) {
        return m_diff.toDiffState(TreeDiff::stateIn(m_diff.m_rightSide, *entry));
    }
    return std::nullopt;
}

} // namespace duoscope::trees
