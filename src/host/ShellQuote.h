// Quoting for the POSIX shell of another machine, and splitting a command as a shell would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

// Returns `bytes` as one word for a POSIX shell: inside single quotes, each single quote written
// as '\''. Every other byte (newlines, $, backticks, bytes that are not UTF-8) stands for itself
// there. A NUL byte cannot be passed to a shell at all: `bytes` must hold none.
std::string shellQuote(std::string_view bytes);

// Splits `command` into words as a POSIX shell does for a simple command: blanks separate words;
// single quotes keep everything; double quotes keep everything but \", \\, \$ and \`; a backslash
// outside quotes keeps the next byte. Nothing is expanded. Returns nothing, with `error` set, for
// an unclosed quote, a trailing backslash, or no words at all.
std::optional<std::vector<std::string>> splitCommandWords(std::string_view command,
                                                          std::string* error = nullptr);

} // namespace duoscope::host
