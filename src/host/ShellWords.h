// Splitting a command text into words as a POSIX shell does, without running a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

// The words, or why the text cannot be split.
struct ShellWords {
    std::vector<std::string> words;
    std::string error; // empty on success
};

// Splits `text` as a POSIX shell splits a simple command's words, quoting included, and expands
// nothing: blanks (space, tab, newline) separate words; a backslash outside quotes keeps the next
// byte literally (a backslash-newline is removed); single quotes keep everything up to the next
// single quote; double quotes keep everything up to the next unescaped double quote, a backslash
// inside them escaping only `$`, "`", `"`, `\` and newline. A quoted empty text ('' or "") is an
// empty word. `$`, "`", `*`, `~`, `#` and every other byte stand for themselves. An unterminated
// quote, or a backslash ending the text, is an error.
ShellWords splitShellWords(std::string_view text);

} // namespace duoscope::host
