// Every difference of a comparison in one list, as `diff -rq` reports it: each differing file, and
// a folder that only one side has (or has as another kind) as one row for all it holds.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/StateView.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::trees {

class NameOrder;

struct DifferenceRow {
    std::string path;                       // relative path (bytes)
    const FileSystemEntry* left = nullptr;  // null when only the right tree has the path
    const FileSystemEntry* right = nullptr; // null when only the left tree has it
    DiffState state = DiffState::Changed;
    // Position in the list as built, the trees' order: the rows hold 0 to size - 1.
    std::uint32_t treeOrder = 0;
};

// Returns the rows, in the trees' order (pre-order, folders before files, each in name order):
// - a path that is "extra": one row, and nothing below it;
// - two files (or links) that are "changed": one row;
// - two folders that are "changed" because a side could not be read or repeats another place:
//   one row, and nothing below it (what lies there was not compared);
// - two folders "changed" by what they hold: no row of their own, their differences instead.
// States come from `states` (which must hold a comparison), contents deciding where it has them.
// Only folders "changed" are entered, so the work follows the differences, not the trees' size.
std::vector<DifferenceRow> listDifferences(const StateView& states, NameOrder& order);

// Returns "dir", "file", "link" (a link that cannot be followed) or "special" (a FIFO, socket or
// device), or "" for no entry.
std::string_view kindOf(const FileSystemEntry* entry);
// Returns the kinds of both sides as one text: one kind when they agree or a side is missing,
// else "left/right" ("dir/file").
std::string kindsOf(const FileSystemEntry* left, const FileSystemEntry* right);
// Returns "LR", "L" or "R": which trees have the path.
std::string_view sidesOf(const DifferenceRow& row);

// The columns of the list, for sorting.
enum class DifferenceColumn : std::uint8_t {
    Path,
    State,
    Sides,
    Kind,
    LeftSize,
    RightSize,
    LeftTime,
    RightTime,
};

// Sorts `rows` by `column` (Path: the trees' order), reversed when `descending`; rows with equal
// keys keep the trees' order.
void sortDifferences(std::vector<DifferenceRow>& rows, DifferenceColumn column, bool descending);

} // namespace duoscope::trees
