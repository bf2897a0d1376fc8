// What screen readers are told of a side of the Tree view: a tree whose rows are cells of tree
// items, each folder's first cell expandable and either expanded or collapsed, its depth said as
// its level. Qt would read the view as a plain table: its rows are flat for Qt.
#pragma once

namespace duoscope::ui {

// Makes every AlignedTreeView answer screen readers as a tree; calling it again does nothing.
void installTreeAccessibility();

} // namespace duoscope::ui
