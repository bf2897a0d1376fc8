// The names the system knows for numeric user and group ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duoscope::host {

// Returns the name of the user `uid`, or nothing when the system knows none.
std::optional<std::string> userName(std::uint32_t uid);
// Returns the name of the group `gid`, or nothing when the system knows none.
std::optional<std::string> groupName(std::uint32_t gid);

} // namespace duoscope::host
