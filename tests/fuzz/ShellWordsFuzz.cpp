// The diff-template splitter: whatever it splits, quoting each word again and splitting that gives
// the same words back.
#include "FuzzTarget.h"
#include "host/ShellWords.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A single quote cannot stand inside single quotes, so each one closes the quotes, adds an escaped
// quote and opens them again: it's becomes 'it'\''s'. An empty word becomes '' and is not lost.
std::string singleQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duoscope::host;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ShellWords split = splitShellWords(text);
    // A failed split must come without words, and there is then nothing to split again.
    if (!split.error.empty()) {
        if (!split.words.empty())
            std::abort();
        return 0;
    }
    std::string again;
    for (const std::string& word : split.words)
        again += singleQuoted(word) + " ";
    const ShellWords resplit = splitShellWords(again);
    if (!resplit.error.empty() || resplit.words != split.words)
        std::abort();
    return 0;
}
