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

// Opens the directory `relativePath` below the directory `at` for finding names in it (O_PATH),
// following no symbolic link on the way: a link anywhere in it fails with ELOOP. Returns the
// descriptor, or -1 with errno set. Any length; an empty path or "." opens `at` again.
int openDirectoryBelowNoLinks(int at, std::string_view relativePath);

// Reads the status of `path` as stat() does (links followed), for paths of any length. Returns
// false with errno set on failure.
bool statPath(std::string_view path, struct stat& status);

} // namespace duoscope::host
