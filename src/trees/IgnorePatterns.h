// Patterns that leave paths out of a loaded tree, like the exclude lists of diff and rsync.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::trees {

struct IgnorePatternsResult;

// A list of shell patterns matched as fnmatch does with FNM_PATHNAME, byte by byte whatever the
// locale: `*` and `?` never match "/", `[...]` is a set of bytes. A pattern without "/" matches an
// entry's name at any depth; one with "/" matches the relative path from the root (a leading "/"
// only anchors it), component by component; a trailing "/" matches directories only. An empty
// list ignores nothing. Matching never recurses (see globMatch), whatever the pattern.
class IgnorePatterns {
public:
    IgnorePatterns() = default;

    // Checks every pattern; "!" at the start (negation) and "**" are refused rather than taken
    // silently in another sense, and so is a pattern longer than 4096 bytes.
    static IgnorePatternsResult create(std::vector<std::string> patterns);
    // Splits a text into patterns: one per line, blank lines and lines starting with "#" skipped,
    // a trailing carriage return dropped.
    static std::vector<std::string> splitLines(std::string_view text);

    bool empty() const { return m_rules.empty(); }
    // The patterns as given.
    const std::vector<std::string>& patterns() const { return m_patterns; }
    // Whether any pattern needs the relative path (not just the name).
    bool needsPaths() const { return m_anchored; }

    // Whether the entry `name` in the directory at `directoryPath` (relative to the root, empty
    // for the root) is left out. `directoryPath` is read only when needsPaths().
    bool ignores(std::string_view directoryPath, std::string_view name, bool isDirectory) const;

    friend bool operator==(const IgnorePatterns& a, const IgnorePatterns& b) {
        return a.m_patterns == b.m_patterns;
    }

private:
    struct Rule {
        std::string glob;
        bool anchored = false;
        bool directoriesOnly = false;
    };
    std::vector<std::string> m_patterns;
    std::vector<Rule> m_rules;
    bool m_anchored = false;
};

// The outcome of IgnorePatterns::create: the patterns, or why one of them cannot be used.
struct IgnorePatternsResult {
    std::optional<IgnorePatterns> patterns;
    std::string error;
};

} // namespace duoscope::trees
