// The comparison of two loaded trees: a state for every relative path that either tree has.
#pragma once

#include "trees/CompareRules.h"
#include "trees/DirectoryTree.h"
#include "trees/TimeTolerance.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duoscope::trees {

// A path's state in a comparison. Its text and style token are the fixed pairs ("unchanged",
// "is-white"), ("changed", "is-warning") and ("extra", "is-success") that reports print and that
// tell the panels in which colour to show a state.
enum class DiffState : std::uint8_t { Unchanged, Changed, Extra };

constexpr std::string_view text(DiffState state) {
    switch (state) {
    case DiffState::Unchanged:
        return "unchanged";
    case DiffState::Changed:
        return "changed";
    case DiffState::Extra:
        return "extra";
    }
    return {};
}

constexpr std::string_view styleToken(DiffState state) {
    switch (state) {
    case DiffState::Unchanged:
        return "is-white";
    case DiffState::Changed:
        return "is-warning";
    case DiffState::Extra:
        return "is-success";
    }
    return {};
}

class TreeDiff;

// Lookup of a state by relative path. The root (the empty key) has no state.
class DiffMap {
public:
    // Returns the state of the path `key` (exact text), or nothing when neither tree has it.
    std::optional<DiffState> find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key).has_value(); }
    // The number of keys with a state: every key of either tree but the root.
    std::size_t size() const { return m_size; }

private:
    friend class TreeDiff;
    explicit DiffMap(const TreeDiff& diff)
        : m_diff(diff) {}

    const TreeDiff& m_diff;
    std::size_t m_size = 0;
};

// Compares a left and a right tree by relative path:
// - a path that only one tree has is "extra", and so is everything below it;
// - a path that is a file in one tree and a directory in the other is "extra", and so is
//   everything below it on both sides (a link that cannot be followed counts as a file);
// - two files are "changed" when a compared attribute differs (size when `compareSize`,
//   modification time when `compareTime`, beyond `tolerance`), else "unchanged";
// - two links that are not followed are "unchanged" when their target texts are equal, else
//   "changed"; such a link against a file is "changed"; when links are compared as links, one
//   against a directory is "changed" too, and everything below the directory "extra";
// - with the rules' permissions or owner, a pair of files or directories whose permission bits
//   or numeric owner and group differ is "changed" (a directory also marks those above it);
// - under a name rule other than exact, children pair by nameKey(); two names of one directory
//   with the same key collide: neither is paired, both are "extra";
// - a special file (FIFO, socket, device) against a regular file is "changed"; two special files
//   compare by their attributes like two regular files;
// - a directory both trees have is "changed" when any path below it, on either side, is
//   "changed" or "extra", else "unchanged". Its size and time are never compared.
// - a directory both trees have, one of them unread or a repeat, is "changed", except that two
//   repeats of the same path are "unchanged". Everything below the side that was listed is "not
//   compared": shown as "changed", counted apart.
// Built whole on construction, in time linear in the number of entries; immutable afterwards.
class TreeDiff {
public:
    // Throws std::runtime_error("Internal error: the path '<path>' was not found in either tree")
    // if the trees' indexes disagree with their entries (it does not happen with loaded trees).
    TreeDiff(std::shared_ptr<const DirectoryTree> left, std::shared_ptr<const DirectoryTree> right,
             bool compareSize, bool compareTime, TimeTolerance tolerance = {},
             CompareRules rules = {});
    TreeDiff(const TreeDiff&) = delete;
    TreeDiff& operator=(const TreeDiff&) = delete;

    const std::shared_ptr<const DirectoryTree>& left() const { return m_left; }
    const std::shared_ptr<const DirectoryTree>& right() const { return m_right; }
    bool compareSize() const { return m_compareSize; }
    bool compareTime() const { return m_compareTime; }
    const TimeTolerance& timeTolerance() const { return m_tolerance; }
    const CompareRules& rules() const { return m_rules; }
    const DiffMap& diffMap() const { return m_diffMap; }

    // Returns the state of an entry of the left or the right tree (nothing for either root or for
    // an entry of neither tree). Cheaper than a lookup by key.
    std::optional<DiffState> stateOf(const FileSystemEntry& entry) const;
    // Whether any path is "changed" or "extra".
    bool hasDifferences() const { return m_hasDifferences; }
    // Whether `entry` lies below a directory whose counterpart could not be read or is a repeat.
    bool isNotCompared(const FileSystemEntry& entry) const;
    // Why `entry` was not compared ("not compared: the other side could not be read", or "... the
    // other side repeats <path>"), empty when it was compared.
    std::string notComparedNote(const FileSystemEntry& entry) const;
    // The number of entries, on both sides, that were not compared.
    std::size_t notComparedCount() const { return m_notCompared; }

    // Returns the entry of the other tree that `entry` pairs with (of either kind), or null when
    // it has none or its name collides.
    const FileSystemEntry* counterpartOf(const FileSystemEntry& entry) const;
    // Returns the entry of the same directory whose name has the same key as `entry`'s under the
    // name rule, or null when its name collides with none.
    const FileSystemEntry* collidesWith(const FileSystemEntry& entry) const;
    // The number of entries, on both sides, whose names collide.
    std::size_t collisionCount() const { return m_collisions.size(); }
    // Whether the permissions or owner of a left entry and a right one differ, as far as the
    // rules compare them (false when the trees keep no attributes).
    bool attributesDiffer(const FileSystemEntry& left, const FileSystemEntry& right) const;
    // The lines saying what sets `entry` apart from its counterpart beyond size and time: a name
    // collision, another spelling, permissions, owner, link target. Empty when none.
    std::vector<std::string> notesOf(const FileSystemEntry& entry) const;

private:
    friend class DiffMap;
    // Per entry: one of the states below, with dirtyBit set on a directory when some path
    // below it on its side is "changed" or "extra".
    enum State : std::uint8_t { None = 0, Unchanged, Changed, Extra, SharedDirectory };
    static constexpr std::uint8_t stateMask = 0x0f;
    // A shared directory whose own permissions or owner differ.
    static constexpr std::uint8_t ownChangeBit = 0x10;
    static constexpr std::uint8_t dirtyBit = 0x80;
    // Below the listed side of a pair whose other side is unread or a repeat.
    static constexpr std::uint8_t notComparedBit = 0x40;
    // A directory pair with an unread or repeating side.
    static constexpr std::uint8_t blockedBit = 0x20;
    struct Side {
        const DirectoryTree* tree = nullptr;
        bool duplicates = false;
        std::vector<std::uint8_t> fileStates;
        std::vector<std::uint8_t> directoryStates; // [0] is the root
        // Only under a name rule other than exact: each entry's counterpart on the other side
        // (an index, directoryCounterpart set for a directory), noCounterpart when none.
        std::vector<std::uint32_t> fileCounterparts;
        std::vector<std::uint32_t> directoryCounterparts;
    };
    static constexpr std::uint32_t noCounterpart = 0xffffffffu;
    static constexpr std::uint32_t directoryCounterpart = 0x80000000u;

    struct Walk;
    // Builds every state: walks the left tree, matching each directory's children on the right,
    // then settles what only the right tree has and the shared directories.
    void getAllDiffs();
    void processDir(Walk& walk, std::uint32_t directoryIndex);
    // The state of two files that both trees have.
    std::uint8_t getState(const FileEntry& left, const FileEntry& right) const;
    bool linksAsLinks() const;
    // Pairs the children of two shared directories by name key, noting collisions.
    void pairByNameKey(const DirectoryEntry& left, const DirectoryEntry& right,
                       std::unordered_map<const FileSystemEntry*, const FileSystemEntry*>& pairs);
    void notePair(const FileSystemEntry& left, const FileSystemEntry& right);
    // Settles a directory pair where a side is unread or a repeat; returns its state.
    std::uint8_t blockedPair(const DirectoryEntry& left, const DirectoryEntry& right);
    // Marks every entry below `directory` of `side` as not compared.
    void markNotCompared(Side& side, const DirectoryEntry& directory);
    static std::uint8_t& slotOf(Side& side, const FileSystemEntry& entry);
    static std::uint8_t stateIn(const Side& side, const FileSystemEntry& entry);
    static std::optional<DiffState> toDiffState(std::uint8_t state);
    std::optional<DiffState> stateOn(const Side& side, const FileSystemEntry& entry) const;
    [[noreturn]] static void notFound(const DirectoryTree& tree, const FileSystemEntry& entry);

    std::shared_ptr<const DirectoryTree> m_left;
    std::shared_ptr<const DirectoryTree> m_right;
    bool m_compareSize;
    bool m_compareTime;
    TimeTolerance m_tolerance;
    CompareRules m_rules;
    Side m_leftSide;
    Side m_rightSide;
    bool m_hasDifferences = false;
    std::size_t m_notCompared = 0;
    // Each entry whose name collides, with the other entry of its key.
    std::unordered_map<const FileSystemEntry*, const FileSystemEntry*> m_collisions;
    DiffMap m_diffMap{*this};
};

} // namespace duoscope::trees
