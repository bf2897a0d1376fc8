/*
 * Answers what state an entry of a comparison has by layering two sources: the size and time
 * comparison, and the content results read so far. stateOf makes the decision, and noteText calls
 * it again to turn its note into a line of text. The constructors settle the rule both rely on:
 * m_content is either null or laid over the very comparison in m_diff, so a set m_content implies
 * a set m_diff.
 */
#include "trees/StateView.h"

namespace duoscope::trees {

StateView::StateView(std::shared_ptr<const TreeDiff> diff)
    : m_diff(std::move(diff)) {}

StateView::StateView(std::shared_ptr<const TreeDiff> diff,
                     std::shared_ptr<const ContentOverlay> content, bool reading)
    : m_diff(std::move(diff))
    , m_content(std::move(content))
    , m_reading(reading) {
    // Compared by address, so an overlay over a separate TreeDiff object is dropped even if the
    // two hold equal states.
    if (m_content && (!m_diff || &m_content->diff() != m_diff.get())) {
        m_content.reset();
    }
    // Clearing the flag also makes two views of the same bare comparison equal, whatever was
    // passed for `reading`.
    if (!m_content) {
        m_reading = false;
    }
}

std::optional<EntryState> StateView::stateOf(const FileSystemEntry& entry) const {
    if (!m_diff) {
        return std::nullopt;
    }
    // Asked before the overlay, so an entry that was not compared keeps this note even with
    // contents on.
    if (m_diff->isNotCompared(entry)) {
        const std::optional<DiffState> state = m_diff->stateOf(entry);
        return state ? std::optional(EntryState{*state, StateNote::NotCompared}) : std::nullopt;
    }
    if (!m_content) {
        const std::optional<DiffState> state = m_diff->stateOf(entry);
        return state ? std::optional(EntryState{*state}) : std::nullopt;
    }
    const std::optional<DiffState> state = m_content->stateOf(entry);
    if (!state) {
        return std::nullopt;
    }
    EntryState result{*state};
    const ContentResults& results = m_content->results();
    // An entry without a pair takes its state from the overlay and keeps StateNote::None.
    if (const std::optional<std::size_t> pair = results.indexOf(entry)) {
        switch (results.state(*pair)) {
        case ContentState::Pending:
            result.note = m_reading ? StateNote::ContentChecking : StateNote::ContentNotChecked;
            break;
        case ContentState::Unreadable:
            result.note = results.notChecked(*pair) ? StateNote::ContentNotChecked
                                                    : StateNote::ContentUnreadable;
            break;
        case ContentState::Equal:
        case ContentState::Different: {
            // Two sizes decide without hashing.
            const ContentPair& files = results.pair(*pair);
            // Two files of 10 bytes each get the hash note; files of 10 and 12 bytes do not.
            if (results.byHashes() && files.left->size() == files.right->size()) {
                result.note = StateNote::ContentHashed;
            }
            break;
        }
        case ContentState::NotRegular:
            break;
        }
    }
    return result;
}

bool StateView::hasDifferences() const {
    if (!m_diff) {
        return false;
    }
    return m_content ? m_content->hasDifferences() : m_diff->hasDifferences();
}

std::string StateView::noteText(const FileSystemEntry& entry) const {
    const std::optional<EntryState> state = stateOf(entry);
    if (!state) {
        return {};
    }
    switch (state->note) {
    case StateNote::None:
        return {};
    case StateNote::NotCompared:
        return m_diff->notComparedNote(entry);
    case StateNote::ContentChecking:
        return "checking contents";
    case StateNote::ContentHashed:
        return "contents compared by SHA-256 hashes computed on each machine";
    case StateNote::ContentNotChecked:
    case StateNote::ContentUnreadable:
        break;
    }
    const ContentResults& results = m_content->results();
    // The dereference holds because stateOf sets the two notes that reach here only after indexOf
    // found a pair for the entry.
    const std::optional<ContentFailure> failure = results.failure(*results.indexOf(entry));
    if (state->note == StateNote::ContentNotChecked || !failure) {
        // Not read: cancelled before its turn, or a side whose files were not looked at.
        return failure ? "contents not checked: " + failure->error : "contents not checked";
    }
    return std::string("the ") + (failure->side == 0 ? "left" : "right") +
           " file could not be read: " + failure->error;
}

} // namespace duoscope::trees
