// Starts an external program detached from this process, with an argument vector of bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace duoscope::host {

// Starts `argv[0]` (looked up on PATH when it has no "/") with `argv` as its arguments, exactly as
// given: no shell, so names beginning with "-" or holding bytes that are not UTF-8 arrive intact.
// The program runs in a session of its own and is reaped when it ends; nothing waits for it.
// Returns the error text ("Could not start '<program>': <reason>") when it cannot be started.
std::optional<std::string> launchDetached(const std::vector<std::string>& argv);

} // namespace duoscope::host
