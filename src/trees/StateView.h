// What state each entry of a comparison has now: the size and time comparison, with the contents
// read so far laid over it when Content is on. Every reader (the tables, the aligned rows, the
// totals, next and previous difference, the report) takes its states from here.
#pragma once

#include "trees/ContentOverlay.h"
#include "trees/TreeDiff.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace duoscope::trees {

// What an entry's state leaves open, beside the state itself.
enum class StateNote : std::uint8_t {
    None,
    NotCompared,       // below a folder whose other side is unread or a repeat
    ContentChecking,   // a pair of files whose contents are being checked: not read yet
    ContentNotChecked, // a pair of files whose contents were not read (the check was cancelled)
    ContentUnreadable, // a pair of files of which a side could not be read
    ContentHashed,     // a pair of files compared by hashes computed on each machine
};

struct EntryState {
    DiffState state = DiffState::Unchanged;
    StateNote note = StateNote::None;

    bool isDifference() const { return state != DiffState::Unchanged; }
    // Whether the state stands on size and time alone where contents were asked for.
    bool contentUnknown() const {
        return note == StateNote::ContentChecking || note == StateNote::ContentNotChecked;
    }
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

// A cheap value: copies share the comparison and the overlay. The overlay changes in place as
// contents are read (on the thread that owns it), and a view over it answers with its current
// states; a reader on another thread takes a view over a copy of the overlay.
class StateView {
public:
    // No comparison: no entry has a state.
    StateView() = default;
    // The size and time comparison alone.
    explicit StateView(std::shared_ptr<const TreeDiff> diff);
    // With contents deciding where they are known. `reading` tells whether pairs not read yet are
    // being read now (else their contents were not checked). A null `content`, or one laid over
    // another comparison, leaves the comparison alone.
    StateView(std::shared_ptr<const TreeDiff> diff, std::shared_ptr<const ContentOverlay> content,
              bool reading);

    const std::shared_ptr<const TreeDiff>& diff() const { return m_diff; }
    const ContentOverlay* content() const { return m_content.get(); }
    const std::shared_ptr<const ContentOverlay>& sharedContent() const { return m_content; }
    bool isReading() const { return m_reading; }
    // Whether this view compares exactly these two trees.
    bool compares(const DirectoryTree* left, const DirectoryTree* right) const {
        return m_diff && m_diff->left().get() == left && m_diff->right().get() == right;
    }

    // The state of an entry of either tree now, or nothing (no comparison, a root, or an entry of
    // neither tree).
    std::optional<EntryState> stateOf(const FileSystemEntry& entry) const;
    // Whether any path is "changed" or "extra" now.
    bool hasDifferences() const;
    // The line that says what a note means for `entry`: why it was not compared, or what is
    // known of its contents ("checking contents", "contents not checked", "the left file could
    // not be read: ..."); empty without a note.
    std::string noteText(const FileSystemEntry& entry) const;

    // Same comparison, same overlay, same reading.
    friend bool operator==(const StateView& a, const StateView& b) {
        return a.m_diff == b.m_diff && a.m_content == b.m_content && a.m_reading == b.m_reading;
    }

private:
    std::shared_ptr<const TreeDiff> m_diff;
    std::shared_ptr<const ContentOverlay> m_content;
    bool m_reading = false;
};

} // namespace duoscope::trees
