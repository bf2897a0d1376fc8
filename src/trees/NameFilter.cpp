#include "trees/NameFilter.h"

#include <algorithm>

namespace duoscope::trees {

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the character starting at `at`: a whole UTF-8 sequence for `?`, else one byte.
std::size_t characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - at);
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return k;
        }
    }
    return length;
}

// Wildcard matching with one remembered star: on a mismatch the last star takes one more
// character, which bounds the work by name × pattern.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterAt(name, n);
        } else if (p < pattern.size() && folded(pattern[p]) == folded(name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            resumeAt += characterAt(name, resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

NameFilter::NameFilter(std::string text)
    : m_text(std::move(text))
    , m_pattern(m_text.find_first_of("*?") != std::string::npos) {}

bool NameFilter::matches(std::string_view name) const {
    if (m_text.empty()) {
        return true;
    }
    if (m_pattern) {
        return matchesPattern(m_text, name);
    }
    const auto at = std::search(name.begin(), name.end(), m_text.begin(), m_text.end(),
                                [](char a, char b) { return folded(a) == folded(b); });
    return at != name.end();
}

} // namespace duoscope::trees
