// Matching one path component against one shell pattern, without recursion.
#pragma once

#include <string_view>

namespace duoscope::trees {

// Whether `name` matches `pattern` as fnmatch(3) matches it in the "C" locale without flags, for
// texts that hold no "/": `*` matches any run of bytes, `?` one byte, `[...]` one byte of a set
// (`!` or `^` first negates; ranges and [:class:] names by byte value), a backslash keeps the next
// byte literally, and a `[` that opens no valid set is itself. Iterative, so that no pattern can
// exhaust the stack; time grows with the product of both lengths at worst.
bool globMatch(std::string_view pattern, std::string_view name);

} // namespace duoscope::trees
