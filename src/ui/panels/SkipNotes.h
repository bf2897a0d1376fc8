// What the panels say about a folder the loader left empty: one that could not be read, or one
// whose contents are listed at another place of its tree.
#pragma once

#include "trees/DirectoryTree.h"
#include "ui/panels/PanelStatus.h"

#include <QString>
#include <optional>

namespace duoscope::ui {

// The line for the folder's Name tooltip: the read error ("Permission denied (os error 13)") or
// "already listed at <path>"; empty when the folder was listed.
QString skipNote(const trees::DirectoryTree& tree, const trees::DirectoryEntry& directory);

// The message shown while standing in the folder: "'<path>' could not be read: <error>" or
// "'<path>' is already listed at '<other>'"; nothing when the folder was listed.
std::optional<QString> skipMessage(const trees::DirectoryTree& tree,
                                   const trees::DirectoryEntry& directory);

// The message of a loaded panel: the status record's own, else why its current folder is empty.
std::optional<QString> placeMessage(const LoadedStatus& loaded);

} // namespace duoscope::ui
