// The tooltips of an entry's Name and Status cells, one layout for every view that shows entries.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/StateView.h"

#include <QString>

namespace duoscope::ui {

// Returns the Name cell's tooltip of `entry` of `tree`: the full name (exact bytes as \xHH where
// not UTF-8), then one line per note (read error, "already listed at …", link target, "not
// compared: …").
QString nameToolTip(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry,
                    const trees::StateView& states);
// Returns the Status cell's tooltip of `entry` of `tree` in `state`: the state, then one line
// per note (newer side and offset, what else differs, what the contents leave open).
QString statusToolTip(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry,
                      const trees::EntryState& state, const trees::StateView& states);

} // namespace duoscope::ui
