// Reading a pipe that poll() found ready, for loops that wait on several pipes at once.
#pragma once

#include <poll.h>
#include <span>
#include <string_view>

namespace duoscope::host {

// Reads what the pipe `fd` holds now into `buffer` when poll() marked it ready: the bytes read,
// or none (not ready, or interrupted). At the end of the stream, or on an error, `fd.fd` becomes
// -1, so that the loop polls it no more.
std::string_view readPolled(pollfd& fd, std::span<char> buffer);

} // namespace duoscope::host
