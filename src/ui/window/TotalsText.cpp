/*
 * Puts the counts of a comparison and the figures of its content check into words, with no state
 * kept between calls. totalsText builds the line left to right: first the verdict or a list of
 * what was found, then the paths left out and the rows hidden, and last the note; the tool tip
 * grows beside it with the per-side figures. Without counts it can only say that a comparison is
 * under way. contentCheckText words the check's own progress and shares just the byte formatting
 * with the rest.
 */
#include "ui/window/TotalsText.h"

#include <QLocale>
#include <algorithm>
#include <vector>
#include <QStringList>
#include <tuple>
#include <utility>

namespace duoscope::ui {
namespace {

// Zero takes the plural: 1 gives "1 changed file", 0 and 2 give "0 changed files" and "2 changed
// files".
QString count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// `content` comes from the counts, not from the phase, and silences the words for size and time:
// with content and permissions on, the result is "content, permissions" even if sizes and times
// were compared too. "names only" remains when no switch added a word.
QString switchesUsed(const TotalsState& state, bool content) {
    QStringList used;
    if (content)
        used << QStringLiteral("content");
    if (state.comparedBySize && !content)
        used << QStringLiteral("size");
    if (state.comparedByTime && !content)
        used << QStringLiteral("time");
    // The rules beyond sizes and times, only when asked for, so the usual words stay as they are.
    const trees::CompareRules& rules = state.rules;
    if (state.linksAsLinks)
        used << QStringLiteral("links as links");
    if (rules.permissions)
        used << QStringLiteral("permissions");
    if (rules.owner)
        used << QStringLiteral("owner");
    if (rules.names.ignoreCase)
        used << QStringLiteral("ignoring case");
    if (rules.names.ignoreNormalization)
        used << QStringLiteral("ignoring normalisation");
    return used.isEmpty() ? QStringLiteral("names only") : used.join(QStringLiteral(", "));
}

// "12.5 MiB of 16.0 GiB": each figure in its own unit, so the first one moves visibly from the
// start of a long check.
QString bytesOf(std::uint64_t done, std::uint64_t total) {
    // Both figures go in with a single arg call, so neither can be mistaken for a placeholder of
    // the other.
    return QStringLiteral("%1 of %2").arg(byteCount(done), byteCount(total));
}

// What one list of ignore patterns left out on each side.
struct LeftOut {
    QString name;
    std::size_t left = 0;
    std::size_t right = 0;
};

// Both sides' counts per list, matched by name (a side reloading may hold other lists for a
// while), in the order the lists come; the user's own list is "the ignore patterns".
std::vector<LeftOut> leftOutByList(const DiffTotals& totals) {
    std::vector<LeftOut> lists;
    // Each pair joins a pointer to the member to fill with the counts to read, so one loop body
    // serves both sides. The left side goes first and so sets the order of the lists; lists that
    // only the right side has follow.
    for (const auto& [side, counts] : {std::pair{&LeftOut::left, &totals.left.ignoredByList},
                                       std::pair{&LeftOut::right, &totals.right.ignoredByList}}) {
        for (const trees::IgnoredCount& each : *counts) {
            const QString name = each.name.empty() ? QStringLiteral("the ignore patterns")
                                                   : QString::fromStdString(each.name);
            // The shown name is the key, so entries of one side that share a name add up in a
            // single LeftOut.
            auto found = std::find_if(lists.begin(), lists.end(),
                                      [&](const LeftOut& list) { return list.name == name; });
            // Inserting may move the vector's elements, so `found` must be taken anew from what
            // insert returns before it is used below.
            if (found == lists.end())
                found = lists.insert(lists.end(), LeftOut{name});
            (*found).*side += each.count;
        }
    }
    return lists;
}

} // namespace

TotalsText totalsText(const TotalsState& state) {
    QString text;
    QStringList tip;
    const ContentPhase phase = state.phase;
    // A comparison whose counts are still null falls through to "Comparing…" below.
    if (state.hasDiff && state.totals) {
        const DiffTotals& totals = *state.totals;
        // The verdict waits until the counts stand for every content the switches ask for.
        const bool verdictReady = phase == ContentPhase::Off ? !totals.content
                                                             : phase == ContentPhase::Complete &&
                                                                   totals.content && state.settled;
        QStringList parts;
        // Identical counts alone are not enough: while contents are still being read, or the
        // counts are older than the last contents, the other branch runs and ends at "No
        // differences found so far".
        if (verdictReady && totals.identical()) {
            parts << QStringLiteral("The trees are identical (%1)")
                         .arg(switchesUsed(state, totals.content));
        } else {
            // Counts of zero are left out, so an empty `parts` after these steps means that there
            // was nothing to list.
            if (totals.changedFiles > 0)
                parts << count(totals.changedFiles, "changed file", "changed files");
            if (totals.left.extraTops > 0)
                parts << QStringLiteral("%1 extra on the left").arg(totals.left.extraTops);
            if (totals.right.extraTops > 0)
                parts << QStringLiteral("%1 extra on the right").arg(totals.right.extraTops);
            if (totals.notCompared() > 0)
                parts << QStringLiteral("%1 not compared").arg(totals.notCompared());
            if (totals.collisions() > 0)
                parts << count(totals.collisions(), "name collision", "name collisions");
            // Per side, each a link to the list.
            for (const auto& [side, totalsOfSide] :
                 {std::pair{"left", &totals.left}, std::pair{"right", &totals.right}}) {
                // The order is left folders, left files, right folders, right files. All of them
                // link to the same target, "unread", which is the word the line's linkActivated
                // signal passes on.
                for (const auto& [unread, one, many] :
                     {std::tuple{totalsOfSide->unreadFolders.size(), "unread folder",
                                 "unread folders"},
                      std::tuple{totalsOfSide->unreadFiles.size(), "unread file",
                                 "unread files"}}) {
                    if (unread > 0) {
                        // Two unread files on the left read "2 unread files on the left", the
                        // whole phrase being the link.
                        parts << QStringLiteral("<a href=\"unread\">%1 on the %2</a>")
                                     .arg(count(unread, one, many), QLatin1String(side));
                    }
                }
            }
            // Nothing to list and no difference either. "So far" leaves room for contents still to
            // come; only a cancelled check whose counts are settled gets the closing wording.
            if (parts.isEmpty() && !totals.hasDifferences) {
                parts << (phase == ContentPhase::Cancelled && state.settled
                              ? QStringLiteral("No differences in the contents checked")
                              : QStringLiteral("No differences found so far"));
            } else if (parts.isEmpty()) {
                // hasDifferences is set although each count above was zero, so the difference lies
                // in something the list has no words for but this.
                parts << QStringLiteral("Only folders differ");
            }
            // These two lines stand in the tool tip even when both sides have no extras. The main
            // line gives only the topmost extra entries; what lies below them is told here.
            tip << QStringLiteral("Extra on the left: %1, with %2 below them")
                       .arg(totals.left.extraTops)
                       .arg(totals.left.extraBelow)
                << QStringLiteral("Extra on the right: %1, with %2 below them")
                       .arg(totals.right.extraTops)
                       .arg(totals.right.extraBelow);
            if (totals.notCompared() > 0) {
                tip << QStringLiteral("Not compared: %1 on the left, %2 on the right, below "
                                      "folders whose other side could not be read or repeats "
                                      "another folder")
                           .arg(totals.left.notCompared)
                           .arg(totals.right.notCompared);
            }
            if (totals.collisions() > 0) {
                tip << QStringLiteral("Name collisions: %1 on the left, %2 on the right, names "
                                      "that the name rule makes one, shown apart and extra")
                           .arg(totals.left.collisions)
                           .arg(totals.right.collisions);
            }
        }
        // Fixed words and numbers only, so the parts need no escaping.
        text = parts.join(QStringLiteral(", "));
        if (totals.ignored() > 0) {
            // This part runs after the verdict too, so identical trees still say how many paths
            // were left out of the comparison.
            const std::vector<LeftOut> leftOut = leftOutByList(totals);
            QStringList by;
            for (const LeftOut& list : leftOut) {
                // Lists that left nothing out must not enter `by`, as its size decides below
                // whether the shares are spelled out.
                if (list.left + list.right == 0)
                    continue;
                by << list.name;
                tip << QStringLiteral("Left out by %1: %2 on the left, %3 on the right")
                           .arg(list.name)
                           .arg(list.left)
                           .arg(list.right);
            }
            // With more than one list at work, each says its share.
            if (by.size() > 1) {
                by.clear();
                // The names are collected again with their shares, both sides summed: 2 on the
                // left and 1 on the right give "(3)". With a single list the total already says
                // it.
                for (const LeftOut& list : leftOut) {
                    if (list.left + list.right > 0)
                        by << QStringLiteral("%1 (%2)").arg(list.name).arg(list.left + list.right);
                }
            }
            // The totals can report ignored paths while no list has a count. The plain per-side
            // totals then stand in, which also gives the tool tip the line that the step below
            // extends.
            if (by.isEmpty()) {
                by << QStringLiteral("the ignore patterns");
                tip << QStringLiteral("Left out by the ignore patterns: %1 on the left, %2 on the "
                                      "right")
                           .arg(totals.left.ignored)
                           .arg(totals.right.ignored);
            }
            text += QStringLiteral(" · %1 by %2")
                        .arg(count(totals.ignored(), "path left out", "paths left out"),
                             by.join(QStringLiteral(", ")));
            // last() needs a list that is not empty. After a verdict nothing was in `tip` before
            // this block, so it relies on the loop or the fallback above having added a line.
            tip.last() += QStringLiteral(" (what lies below an ignored folder not counted)");
        }
        // Asked of the counts with the current show switches, so a changed switch alters this
        // figure without a new count.
        const std::size_t hidden = totals.hiddenRows(state.options.show());
        if (hidden > 0)
            text += QStringLiteral(" · %1 by the show switches")
                        .arg(count(hidden, "row hidden", "rows hidden"));
    } else if (state.hasDiff || state.comparing) {
        // Reached with a comparison not yet counted, or with none there but one on its way. With
        // neither, the text stays empty.
        text = QStringLiteral("Comparing…");
    }
    // The line is rich text and the note is plain, so it must be escaped or a "<" in it would be
    // read as markup. With no text before it, the note stands without the dash.
    if (!state.note.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" — ")) + state.note.toHtmlEscaped();
    // The tool tip is empty while comparing, and after a verdict with no paths left out.
    return {text, tip.join(u'\n')};
}

QString byteCount(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    double scale = 1.0;
    // Moves up one unit while the count fills the next: 1536 reaches 1024 but not 1048576, so it
    // stops at KiB and gives 1536 / 1024 = 1.5. The limit of 5 keeps the index inside `units`;
    // beyond that the PiB figure simply grows.
    while (unit < 5 && static_cast<double>(bytes) >= scale * 1024.0) {
        scale *= 1024.0;
        ++unit;
    }
    // A count of bytes has no fraction; larger units get one decimal, written with the locale's
    // own separator.
    const int decimals = unit == 0 ? 0 : 1;
    return QStringLiteral("%1 %2").arg(
        QLocale().toString(static_cast<double>(bytes) / scale, 'f', decimals),
        QString::fromLatin1(units[unit]));
}

QString contentCheckText(const ContentCheckState& state) {
    const QLocale locale;
    // The order of the tests matters: a cancelled check reports what it left unread, whatever the
    // other flags say.
    if (state.cancelled) {
        return QStringLiteral("Contents not checked for %1 of %2 files")
            .arg(locale.toString(qulonglong(state.pairsNotRead)),
                 locale.toString(qulonglong(state.pairsToRead)));
    }
    // With no pairs being read, a requested cancel is the only thing that changes the words. While
    // pairs are read, the figures below are shown even after a request.
    if (!state.running) {
        return state.cancelRequested ? QStringLiteral("Cancelling…")
                                     : QStringLiteral("Checking contents…");
    }
    const trees::ContentProgress& progress = state.progress;
    // With 1 of 2 files and 512 of 1048576 bytes done, in an English locale: "Checking contents: 1
    // of 2 files, 512 bytes of 1.0 MiB".
    return QStringLiteral("Checking contents: %1 of %2 files, %3")
        .arg(locale.toString(qulonglong(progress.filesDone)),
             locale.toString(qulonglong(progress.filesTotal)),
             bytesOf(progress.bytesDone, progress.bytesTotal));
}

} // namespace duoscope::ui
