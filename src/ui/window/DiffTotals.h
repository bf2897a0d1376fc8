// Counts of a comparison for the totals line: changed files, one-sided subtrees, unread folders.
#pragma once

#include "trees/TreeDiff.h"
#include "ui/panels/DisplayOptions.h"

#include <cstddef>
#include <string>
#include <vector>

namespace duoscope::ui {

struct SideTotals {
    std::size_t extraTops = 0;  // one-sided subtrees (and lone entries), counted at their top
    std::size_t extraBelow = 0; // entries below those tops
    std::size_t unchanged = 0;  // entries per state, for the rows the show switches hide
    std::size_t changed = 0;
    std::size_t extra = 0;
    std::vector<std::string> unreadFolders; // relative paths of folders that could not be read
};

struct DiffTotals {
    std::size_t changedFiles = 0;
    SideTotals left;
    SideTotals right;
    bool hasDifferences = false;

    // Whether nothing differs and nothing was left unread.
    bool identical() const {
        return !hasDifferences && left.unreadFolders.empty() && right.unreadFolders.empty();
    }
    // The rows, on both sides, whose state a show switch that is off hides.
    std::size_t hiddenRows(const DisplayOptions& options) const;
};

// Walks both trees of `diff` once. Safe to run on a worker thread.
DiffTotals countDiffTotals(const trees::TreeDiff& diff);

} // namespace duoscope::ui
