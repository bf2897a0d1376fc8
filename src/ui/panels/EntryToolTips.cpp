/*
 * Builds tooltip texts for one entry by collecting lines in a list and joining them with newlines,
 * so a note that does not apply leaves no blank line. The two functions share out the state's
 * note: NotCompared is explained in the Name tooltip, other notes in the Status tooltip. Both read
 * the tree and the state view without changing them.
 */
#include "ui/panels/EntryToolTips.h"

#include "trees/TimeTolerance.h"
#include "ui/panels/SkipNotes.h"
#include "ui/panels/Utf8.h"

#include <QStringList>

namespace duoscope::ui {

QString nameToolTip(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry,
                    const trees::StateView& states) {
    QStringList lines;
    lines << exactText(entry.name());
    if (const trees::DirectoryEntry* directory = entry.asDirectory()) {
        const QString skipped = skipNote(tree, *directory);
        if (!skipped.isEmpty())
            lines << skipped;
    }
    // An empty target stands for an entry without a link to show.
    const std::string_view target = tree.linkTargetOf(entry);
    if (!target.empty()) {
        // A link followed out of the tree shows other places' contents as this tree's.
        lines << (tree.linkLeavesTree(entry)
                      ? QStringLiteral("link to %1, outside the tree").arg(exactText(target))
                      : QStringLiteral("link to %1").arg(exactText(target)));
    }
    if (const std::optional<trees::EntryState> state = states.stateOf(entry);
        state && state->note == trees::StateNote::NotCompared)
        lines << fromUtf8(states.noteText(entry));
    return lines.join(QLatin1Char('\n'));
}

QString statusToolTip(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry,
                      const trees::EntryState& state, const trees::StateView& states) {
    QStringList lines;
    lines << fromUtf8(text(state.state));
    // Under Time, two files whose times differ say which is newer.
    const trees::TreeDiff* diff = states.diff().get();
    // The view may hold no diff at all, and folders get no newer-side line.
    if (diff && diff->compareTime() && entry.isFile()) {
        // The side is told by the identity of the tree, not by its name or path.
        const bool onLeft = diff->left().get() == &tree;
        const trees::FileSystemEntry* counterpart = diff->counterpartOf(entry);
        if (counterpart != nullptr && counterpart->isFile()) {
            const auto mine = static_cast<std::int64_t>(entry.modifiedTime());
            const auto theirs = static_cast<std::int64_t>(counterpart->modifiedTime());
            // The left time goes first, so an entry of the right tree passes its counterpart's
            // time before its own.
            const std::string newer =
                onLeft ? trees::newerSideText(mine, theirs) : trees::newerSideText(theirs, mine);
            if (!newer.empty())
                lines << QString::fromStdString(newer);
        }
    }
    if (diff) {
        for (const std::string& note : diff->notesOf(entry))
            lines << fromUtf8(note);
    }
    // What the contents leave open; a folder's "not compared" note stands in the Name tooltip.
    if (state.note != trees::StateNote::None && state.note != trees::StateNote::NotCompared)
        lines << fromUtf8(states.noteText(entry));
    return lines.join(QLatin1Char('\n'));
}

} // namespace duoscope::ui
