// Next and previous difference: the visible leaves of the differences in walk order across both
// trees (folders before files, each in name order, a folder's content right after it).
#pragma once

#include "trees/ShowSwitches.h"
#include "trees/StateView.h"

#include <string>
#include <vector>

namespace duoscope::ui {

struct DifferenceTarget {
    std::string key;
    bool isDirectory = false;
    bool onLeft = false;
    bool onRight = false;
};

// Returns, in walk order, the changed files, the top of each one-sided subtree, each name that is
// a file on one side and a folder on the other, and each folder pair with a side that could not
// be listed, less those that the show switches hide; states as `states` give them now (contents
// included). Only folders that hold a difference are entered; names pair as the aligned rows pair
// them.
std::vector<DifferenceTarget> differenceTargets(const trees::StateView& states,
                                                trees::ShowSwitches show);

// Where a position (a key, naming a folder or a file) lies in walk order relative to `target`:
// negative before, zero at, positive after.
int compareWalkPositions(const std::string& key, bool isDirectory, const DifferenceTarget& target);

// The index of the next (or previous) target after (before) the position, wrapping at the end;
// -1 without targets. `wrapped` tells whether it wrapped.
int stepDifference(const std::vector<DifferenceTarget>& targets, const std::string& key,
                   bool isDirectory, bool forward, bool* wrapped);

} // namespace duoscope::ui
