// The ssh words that run one command on a side's machine.
#pragma once

#include "host/SideName.h"

#include <string>
#include <vector>

namespace duoscope::host {

// `ssh` (the user's ssh command words) followed by the side's port and "--", so that the
// destination is never read as an option, then the destination and `command`: a fixed command
// for the remote shell, or with `subsystem` the name of an ssh subsystem (no shell runs there).
std::vector<std::string> sshArguments(std::vector<std::string> ssh, const SideName& side,
                                      std::string command, bool subsystem = false);

} // namespace duoscope::host
