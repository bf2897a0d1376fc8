// How permissions and owners read in tooltips, the Mode column and reports.
#pragma once

#include "host/NativeListing.h"
#include "trees/FileSystemEntry.h"

#include <string>

namespace duoscope::trees {

// Returns the mode as ls shows it, e.g. "-rw-r--r--", "drwxr-xr-x" or "lrwxrwxrwx" for a link
// taken as itself; set-id and sticky bits as s, S, t and T.
std::string modeText(const FileSystemEntry& entry, const host::EntryAttributes& attributes);

// Returns the numeric owner and group, with the names the system knows for them, e.g.
// "0:0 (root:root)" or "1000:1000" when it knows neither.
std::string ownerText(const host::EntryAttributes& attributes);

} // namespace duoscope::trees
