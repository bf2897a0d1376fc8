// Compact JSON string writing for the host's replies, repairing invalid UTF-8 on the way.
#pragma once

#include <string>
#include <string_view>

namespace duoscope::host {

// Appends `bytes` to `out` as a quoted JSON string. Each invalid UTF-8 sequence becomes one U+FFFD
// per maximal subpart; '"' and '\\' are escaped, \b \t \n \f \r use their short escapes, other
// characters below U+0020 become \u00xx with lower-case hex, and everything else (U+007F,
// non-ASCII, the solidus) is written as its UTF-8 bytes.
void appendJsonString(std::string& out, std::string_view bytes);

// Returns `bytes` as valid UTF-8, each invalid sequence replaced as appendJsonString() does.
std::string toValidUtf8(std::string_view bytes);

} // namespace duoscope::host
