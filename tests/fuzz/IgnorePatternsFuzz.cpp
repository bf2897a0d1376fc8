// The ignore-pattern matcher: patterns (the text before the first NUL, one per line) against a
// relative path (the rest); single components are checked against the C library's fnmatch.
#include "FuzzTarget.h"
#include "trees/GlobMatch.h"
#include "trees/IgnorePatterns.h"

#include <cstdlib>
#include <fnmatch.h>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duoscope::trees;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view patternText = input.substr(0, cut);
    const std::string_view path = cut == std::string_view::npos ? "" : input.substr(cut + 1);

    const IgnorePatternsResult result =
        IgnorePatterns::create(IgnorePatterns::splitLines(patternText));
    const std::size_t slash = path.rfind('/');
    const std::string_view directory = slash == std::string_view::npos ? "" : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (result.patterns) {
        result.patterns->ignores(directory, name, false);
        result.patterns->ignores(directory, name, true);
    }

    // Short patterns and names without "/" or NUL: the C library's answer is the reference (its
    // recursion stays shallow at these lengths). Classes, collating and equivalence elements are
    // left out: on malformed sets the C library stops checking once a byte matched.
    const auto holds = [patternText](std::string_view part) {
        return patternText.find(part) != std::string_view::npos;
    };
    if (patternText.size() <= 24 && name.size() <= 24 &&
        patternText.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos &&
        name.find('\0') == std::string_view::npos && !holds("[:") && !holds("[.") && !holds("[=")) {
        const std::string pattern(patternText);
        const std::string subject(name);
        const bool expected = ::fnmatch(pattern.c_str(), subject.c_str(), FNM_PATHNAME) == 0;
        if (globMatch(pattern, subject) != expected)
            std::abort();
    }
    return 0;
}
