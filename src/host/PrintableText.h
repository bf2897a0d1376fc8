// Paths and names made safe to print on a terminal or in a log: no byte of them can move the
// cursor, change the title or start a new line.
#pragma once

#include <string>
#include <string_view>

namespace duoscope::host {

// Appends `bytes` to `out` with every byte that a terminal could act on or that is not valid
// UTF-8 written as "\xHH": C0 controls and DEL, C1 controls both as raw bytes and in their
// UTF-8 form (U+0080 to U+009F), and each byte of an invalid sequence. A backslash becomes "\\",
// so the text can be read back. Valid UTF-8 text is otherwise kept as it is.
void appendPrintable(std::string& out, std::string_view bytes);

// Returns `bytes` escaped as appendPrintable() does.
std::string printable(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `pos` of `bytes` (1 for ASCII), or 0
// when the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos);

// Whether `bytes` is valid UTF-8.
bool isValidUtf8(std::string_view bytes);

// Appends `bytes` with every byte outside printable ASCII (and the backslash) written as "\xHH",
// for showing the exact bytes of a name.
void appendHexEscaped(std::string& out, std::string_view bytes);

} // namespace duoscope::host
