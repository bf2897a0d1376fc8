// Counts of a comparison for the totals line: changed files, one-sided subtrees, what was not
// compared, unread folders and files, and what the ignore patterns left out.
#pragma once

#include "trees/ShowSwitches.h"
#include "trees/StateView.h"

#include <cstddef>
#include <string>
#include <vector>

namespace duoscope::ui {

// A file of a pair whose contents could not be read: its relative path and the system's text.
struct UnreadFile {
    std::string path;
    std::string error;
};

struct SideTotals {
    std::size_t extraTops = 0;   // one-sided subtrees (and lone entries), counted at their top
    std::size_t extraBelow = 0;  // entries below those tops
    std::size_t notCompared = 0; // entries below a folder whose other side is unread or a repeat
    std::size_t collisions = 0;  // entries whose names collide under the name rule (not extraTops)
    std::size_t unchanged = 0;   // entries per state shown, for the rows the show switches hide
    std::size_t changed = 0;
    std::size_t extra = 0;
    std::size_t ignored = 0;                // entries the ignore patterns left out
    std::vector<std::string> unreadFolders; // relative paths of folders that could not be read
    std::vector<UnreadFile> unreadFiles;    // files whose contents could not be read
    // The ignored entries per list of patterns: the user's own, then each set switched on.
    std::vector<trees::IgnoredCount> ignoredByList;
};

struct DiffTotals {
    std::size_t changedFiles = 0; // pairs of files that differ, read or not
    SideTotals left;
    SideTotals right;
    bool hasDifferences = false;
    bool content = false;             // counted with contents deciding
    std::size_t contentUnchecked = 0; // pairs whose contents are not known (yet)

    bool hasUnread() const {
        return !left.unreadFolders.empty() || !right.unreadFolders.empty() ||
               !left.unreadFiles.empty() || !right.unreadFiles.empty();
    }
    // Whether nothing differs, nothing was left unread and no content is still unknown.
    bool identical() const { return !hasDifferences && !hasUnread() && contentUnchecked == 0; }
    std::size_t notCompared() const { return left.notCompared + right.notCompared; }
    std::size_t collisions() const { return left.collisions + right.collisions; }
    std::size_t ignored() const { return left.ignored + right.ignored; }
    // The rows, on both sides, whose state a show switch that is off hides.
    std::size_t hiddenRows(trees::ShowSwitches show) const;
};

// Walks both trees of the comparison of `states` once (nothing without one). Safe to run on a
// worker thread, on a view whose overlay no other thread changes meanwhile.
DiffTotals countDiffTotals(const trees::StateView& states);

} // namespace duoscope::ui
