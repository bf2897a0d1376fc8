// Patterns that leave paths out of a loaded tree, like the exclude lists of diff and rsync.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::trees {

struct IgnorePatternsResult;

// A list of patterns under the name that counts of what it left out are given by; the user's own
// list has an empty name.
struct IgnoreList {
    std::string name;
    std::vector<std::string> patterns;

    friend bool operator==(const IgnoreList&, const IgnoreList&) = default;
};

// A list of shell patterns matched as fnmatch does with FNM_PATHNAME, byte by byte whatever the
// locale: `*` and `?` never match "/", `[...]` is a set of bytes. A pattern without "/" matches an
// entry's name at any depth; one with "/" matches the relative path from the root (a leading "/"
// only anchors it), component by component; a trailing "/" matches directories only. An empty
// list ignores nothing. Matching never recurses (see globMatch), whatever the pattern.
// Several named lists may be joined, so that what each left out can be counted apart.
class IgnorePatterns {
public:
    IgnorePatterns() = default;

    // Checks every pattern; "!" at the start (negation) and "**" are refused rather than taken
    // silently in another sense, and so is a pattern longer than 4096 bytes. One list without a
    // name.
    static IgnorePatternsResult create(std::vector<std::string> patterns);
    // The same for several lists, matched in their order; a refusal names the list it is in.
    static IgnorePatternsResult create(std::vector<IgnoreList> lists);
    // Splits a text into patterns: one per line, blank lines and lines starting with "#" skipped,
    // a trailing carriage return dropped.
    static std::vector<std::string> splitLines(std::string_view text);

    bool empty() const { return m_rules.empty(); }
    // The lists as given.
    const std::vector<IgnoreList>& lists() const { return m_lists; }
    // Whether any pattern needs the relative path (not just the name).
    bool needsPaths() const { return m_anchored; }

    // Whether the entry `name` in the directory at `directoryPath` (relative to the root, empty
    // for the root) is left out. `directoryPath` is read only when needsPaths().
    bool ignores(std::string_view directoryPath, std::string_view name, bool isDirectory) const {
        return matchingList(directoryPath, name, isDirectory).has_value();
    }
    // The index in lists() of the first list with a pattern that leaves the entry out, or none.
    std::optional<std::size_t> matchingList(std::string_view directoryPath, std::string_view name,
                                            bool isDirectory) const;

    friend bool operator==(const IgnorePatterns& a, const IgnorePatterns& b) {
        return a.m_lists == b.m_lists;
    }

private:
    struct Rule {
        std::string glob;
        bool anchored = false;
        bool directoriesOnly = false;
        std::size_t list = 0;
    };
    std::vector<IgnoreList> m_lists;
    std::vector<Rule> m_rules;
    bool m_anchored = false;
};

// How many entries one list of patterns left out of a tree.
struct IgnoredCount {
    std::string name;
    std::size_t count = 0;
};

// The outcome of IgnorePatterns::create: the patterns, or why one of them cannot be used.
struct IgnorePatternsResult {
    std::optional<IgnorePatterns> patterns;
    std::string error;
};

} // namespace duoscope::trees
