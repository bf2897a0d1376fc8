// Reading a small file that someone named, such as a list of patterns, without being led astray.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace duoscope::host {

// The bytes of the file, or why they were not taken.
struct SmallFileResult {
    std::optional<std::string> bytes;
    std::string error; // e.g. "is not a regular file (a FIFO)", or the system's text
};

// Reads the regular file at `path` whole when it holds at most `cap` bytes. Anything else is
// refused without being read: a folder, a FIFO (opened without waiting for a writer), a device such
// as /dev/zero, a socket, or a file larger than `cap` (also one that grows past it while read).
SmallFileResult readSmallFile(std::string_view path, std::size_t cap);

} // namespace duoscope::host
