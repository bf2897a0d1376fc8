// Next and previous difference: the visible leaves of the differences in walk order across both
// trees (folders before files, each in name order, a folder's content right after it).
#pragma once

#include "trees/TreeDiff.h"
#include "ui/panels/DisplayOptions.h"

#include <string>
#include <vector>

namespace duoscope::ui {

struct DifferenceTarget {
    std::string key;
    bool isDirectory = false;
    bool onLeft = false;
    bool onRight = false;
};

// Returns, in walk order, the changed files, the top of each one-sided subtree and each entry that
// is a file on one side and a folder on the other, less those that the show switches hide.
// Only folders that hold a difference are entered.
std::vector<DifferenceTarget> differenceTargets(const trees::TreeDiff& diff,
                                                const DisplayOptions& options);

// Where a position (a key, naming a folder or a file) lies in walk order relative to `target`:
// negative before, zero at, positive after.
int compareWalkPositions(const std::string& key, bool isDirectory, const DifferenceTarget& target);

// The index of the next (or previous) target after (before) the position, wrapping at the end;
// -1 without targets. `wrapped` tells whether it wrapped.
int stepDifference(const std::vector<DifferenceTarget>& targets, const std::string& key,
                   bool isDirectory, bool forward, bool* wrapped);

} // namespace duoscope::ui
