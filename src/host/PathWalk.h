// Opening and querying paths of any length, including those longer than PATH_MAX.
#pragma once

#include <string_view>
#include <sys/stat.h>

namespace duoscope::host {

// Opens the directory at `path` for reading (links followed; anything that is not a directory, a
// FIFO included, fails with ENOTDIR without being opened) and returns its descriptor, or -1 with
// errno set. Ordinary paths cost one open; paths of PATH_MAX bytes or more are walked down in
// pieces with openat. A path holding a NUL byte names nothing the system can open and fails with
// EINVAL.
int openDirectory(std::string_view path);

// Reads the status of `path` as stat() does (links followed), for paths of any length. Returns
// false with errno set on failure.
bool statPath(std::string_view path, struct stat& status);

} // namespace duoscope::host
