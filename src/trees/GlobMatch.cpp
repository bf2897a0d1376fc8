#include "trees/GlobMatch.h"

#include <cstring>

namespace duoscope::trees {

namespace {

constexpr std::string_view classNames[] = {"alpha", "digit", "alnum", "upper", "lower", "space",
                                           "blank", "punct", "print", "graph", "cntrl", "xdigit"};

bool isClassName(std::string_view name) {
    for (const std::string_view known : classNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

bool inClass(std::string_view name, unsigned char c) {
    const bool ascii = c < 0x80;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7f;
    if (name == "alpha")
        return upper || lower;
    if (name == "digit")
        return digit;
    if (name == "alnum")
        return upper || lower || digit;
    if (name == "upper")
        return upper;
    if (name == "lower")
        return lower;
    if (name == "space")
        return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "punct")
        return graph && !upper && !lower && !digit;
    if (name == "print")
        return graph || c == ' ';
    if (name == "graph")
        return graph;
    if (name == "cntrl")
        return ascii && (c < 0x20 || c == 0x7f);
    if (name == "xdigit")
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

// One element of a set: a byte (possibly escaped or named as [.c.] or [=c=]) or a class.
struct SetElement {
    bool isClass = false;
    std::string_view className;
    unsigned char byte = 0;
    std::size_t end = 0; // just past the element
};

// Reads the set element at `at`; false when the set is malformed from there. A "[:" (or "[.",
// "[=") that is never closed is an ordinary "[".
bool readElement(std::string_view pattern, std::size_t at, SetElement& element) {
    if (at >= pattern.size()) {
        return false;
    }
    if (pattern[at] == '[' && at + 1 < pattern.size() &&
        (pattern[at + 1] == ':' || pattern[at + 1] == '.' || pattern[at + 1] == '=')) {
        const char kind = pattern[at + 1];
        const char closing[3] = {kind, ']', '\0'};
        const std::size_t close = pattern.find(closing, at + 2);
        if (close == std::string_view::npos) {
            element.byte = '[';
            element.end = at + 1;
            return true;
        }
        const std::string_view inner = pattern.substr(at + 2, close - at - 2);
        element.end = close + 2;
        if (kind == ':') {
            element.isClass = true;
            element.className = inner;
            return true;
        }
        if (inner.size() != 1) {
            return false; // only single-byte collating elements exist in the "C" locale
        }
        element.byte = static_cast<unsigned char>(inner[0]);
        return true;
    }
    if (pattern[at] == '\\') {
        if (at + 1 >= pattern.size()) {
            return false;
        }
        element.byte = static_cast<unsigned char>(pattern[at + 1]);
        element.end = at + 2;
        return true;
    }
    element.byte = static_cast<unsigned char>(pattern[at]);
    element.end = at + 1;
    return true;
}

// Returned by matchSet for a set that names an unknown class: as for the C library, the pattern
// then matches nothing.
constexpr std::size_t brokenSet = std::string_view::npos;

// Matches the set that opens at `open` (a "[") against `c`. Returns the position just past the
// set, or 0 when no valid set opens there (the "[" is then an ordinary byte), or brokenSet.
std::size_t matchSet(std::string_view pattern, std::size_t open, unsigned char c, bool& matched) {
    std::size_t at = open + 1;
    bool negated = false;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        negated = true;
        ++at;
    }
    bool found = false;
    bool first = true;
    for (;;) {
        if (at >= pattern.size()) {
            return 0;
        }
        if (pattern[at] == ']' && !first) {
            matched = found != negated;
            return at + 1;
        }
        first = false;
        SetElement low;
        if (!readElement(pattern, at, low)) {
            return 0;
        }
        at = low.end;
        if (low.isClass) {
            if (!isClassName(low.className)) {
                return brokenSet;
            }
            found = found || inClass(low.className, c);
            continue;
        }
        // A range, unless the "-" is the set's last byte.
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            SetElement high;
            if (!readElement(pattern, at + 1, high) || high.isClass) {
                return 0;
            }
            at = high.end;
            found = found || (c >= low.byte && c <= high.byte);
            continue;
        }
        found = found || c == low.byte;
    }
}

// Matches the single-byte item at `p` (anything but "*") against `c`; sets `next` past it, or to
// brokenSet when the pattern can match nothing.
bool matchOne(std::string_view pattern, std::size_t p, unsigned char c, std::size_t& next) {
    const char item = pattern[p];
    if (item == '?') {
        next = p + 1;
        return true;
    }
    if (item == '[') {
        bool matched = false;
        if (const std::size_t end = matchSet(pattern, p, c, matched); end != 0) {
            next = end;
            return end != brokenSet && matched;
        }
    }
    if (item == '\\') {
        // A backslash that ends the pattern escapes nothing: such a pattern matches nothing.
        next = p + 1 < pattern.size() ? p + 2 : brokenSet;
        return p + 1 < pattern.size() && static_cast<unsigned char>(pattern[p + 1]) == c;
    }
    next = p + 1;
    return static_cast<unsigned char>(item) == c;
}

} // namespace

bool globMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where to resume after the last "*": its pattern position and the next name byte to try.
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (t < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*') {
                ++p;
            }
            starPattern = p;
            starName = t;
            continue;
        }
        std::size_t next = 0;
        if (p < pattern.size() && matchOne(pattern, p, static_cast<unsigned char>(name[t]), next)) {
            p = next;
            ++t;
            continue;
        }
        if (next == brokenSet) {
            return false;
        }
        if (starPattern == std::string_view::npos) {
            return false;
        }
        p = starPattern;
        t = ++starName;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace duoscope::trees
