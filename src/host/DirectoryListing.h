// The directory listing that the read_directory command returns.
#pragma once

#include <string>
#include <string_view>

namespace duoscope::host {

// Lists the immediate entries of the directory at `path` (used unchanged, relative to the current
// directory when not absolute) and returns compact JSON: an array of
// {"name":…,"is_directory":…,"size":…,"time_modified":…} objects in the order the system enumerates
// them, or, when the directory cannot be read, a JSON string "Failed to read directory: <reason>".
// Entries are described by their status with links followed; an entry whose status cannot be read
// (a dangling link, a link loop) is left out. Times before 1970 are written as 0.
std::string readDirectory(std::string_view path);

} // namespace duoscope::host
