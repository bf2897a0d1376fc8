// The HTTP scope rule: which URLs the program may request from the network.
#pragma once

#include <string_view>

namespace duoscope::host {

// Returns whether `url` lies under the maker's web site `site` (e.g. "https://duoscope.example"):
// both must be well-formed absolute https URLs (RFC 3986) without user information, with hosts
// equal ignoring case and the same effective port (443 when none is given); any path, query or
// fragment is allowed. `url` must be fully percent-encoded: white space, control characters,
// backslashes and non-ASCII bytes put it out of scope.
bool isUrlInScope(std::string_view url, std::string_view site);

} // namespace duoscope::host
