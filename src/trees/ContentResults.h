// What reading the files of two trees found, pair by pair, kept for as long as both trees live.
#pragma once

#include "host/FileContents.h"
#include "trees/CompareRules.h"
#include "trees/DirectoryTree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duoscope::trees {

class TreeDiff;

// A pair's file as its tree listed it, for opening it again: see host::ListedFile.
struct ListedPath {
    std::string path;
    std::size_t linkedPrefix = 0;
    bool isLink = false;
    std::optional<host::EntryIdentity> identity;

    host::ListedFile file() const { return {path, linkedPrefix, isLink, identity}; }
};

// The contents of one pair of files, as far as they are known.
enum class ContentState : std::uint8_t {
    Pending,    // not read (yet)
    Equal,      // the same bytes
    Different,  // other bytes, or another size
    NotRegular, // a special file on a side: its attributes decide, as without contents
    Unreadable, // a side could not be read: see ContentResults::failure
};

// Two files that the trees hold under one relative path.
struct ContentPair {
    const FileEntry* left = nullptr;
    const FileEntry* right = nullptr;
};

// Why a pair could not be read: the side (0 left, 1 right), its path and the system's text.
// `notChecked`: the side's files were not looked at, for the reason in `error` (a snapshot, a
// server without sha256sum), rather than a file failing to be read.
struct ContentFailure {
    int side = 0;
    std::string path;
    std::string error;
    bool notChecked = false;
};

// Why the pairs of a tree read from a snapshot are not read.
inline constexpr std::string_view snapshotText = "its files are in a snapshot, not here to read";

// The pairs of files of a left and a right tree with their content states. States are set by the
// threads of a ContentCheck and read anywhere: each is published whole, its failure first.
class ContentResults {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Lists the pairs of files that the comparison `diff` makes (under its name rule, if any), in
    // the left tree's order. Pairs of two sizes are Different at once, pairs with a special file
    // NotRegular, and pairs with a side read from a snapshot Unreadable (not checked), without
    // reading. Linear in the size of the trees.
    static std::shared_ptr<ContentResults> create(const TreeDiff& diff);

    ContentResults(Passkey, std::shared_ptr<const DirectoryTree> left,
                   std::shared_ptr<const DirectoryTree> right);
    ContentResults(const ContentResults&) = delete;
    ContentResults& operator=(const ContentResults&) = delete;

    const std::shared_ptr<const DirectoryTree>& left() const { return m_left; }
    const std::shared_ptr<const DirectoryTree>& right() const { return m_right; }
    // Whether these results pair the files of `diff`'s two trees as `diff` does: the same trees,
    // the same name rule (times, sizes and attributes do not change the pairs).
    bool pairsAs(const TreeDiff& diff) const;

    // Whether a side is on another machine: its pairs are then compared by hashes computed on
    // each side (see host::hashFiles) rather than read here.
    bool byHashes() const {
        return m_left->remoteSide() != nullptr || m_right->remoteSide() != nullptr;
    }

    std::size_t size() const { return m_pairs.size(); }
    const ContentPair& pair(std::size_t index) const { return m_pairs[index]; }
    ContentState state(std::size_t index) const {
        return m_states[index].load(std::memory_order_acquire);
    }
    // The failure of an Unreadable pair, or nothing.
    std::optional<ContentFailure> failure(std::size_t index) const;
    // Whether pair `index` is Unreadable because a side's files were not looked at (a snapshot, a
    // server without sha256sum): its sizes and times then decide, as for a pair not read yet.
    bool notChecked(std::size_t index) const;
    // The pair that the file `entry` of either tree belongs to, or nothing.
    std::optional<std::size_t> indexOf(const FileSystemEntry& entry) const;

    // Records the outcome of reading pair `index`.
    void set(std::size_t index, ContentState state, std::optional<ContentFailure> failure = {});

    // The full paths of the pair's files.
    std::string leftPath(std::size_t index) const;
    std::string rightPath(std::size_t index) const;
    // The same, with where the listing passed through links.
    ListedPath leftListed(std::size_t index) const;
    ListedPath rightListed(std::size_t index) const;

private:
    std::shared_ptr<const DirectoryTree> m_left;
    std::shared_ptr<const DirectoryTree> m_right;
    NameRule m_names;
    std::vector<ContentPair> m_pairs;
    std::unique_ptr<std::atomic<ContentState>[]> m_states;
    bool m_snapshotSide = false;
    // Each side's files with their pair, sorted by address for lookups.
    std::vector<std::pair<const FileEntry*, std::uint32_t>> m_byLeft;
    std::vector<std::pair<const FileEntry*, std::uint32_t>> m_byRight;
    mutable std::mutex m_failuresMutex;
    std::unordered_map<std::size_t, ContentFailure> m_failures;
};

} // namespace duoscope::trees
