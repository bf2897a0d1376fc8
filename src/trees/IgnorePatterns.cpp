/*
 * Turns pattern texts into rules and finds the first rule that leaves an entry out. create() moves
 * the slashes at either end of a pattern into flags, so that matchingList() can send a glob
 * without "/" straight to globMatch() with the name, and any other through matchesPath(), which
 * cuts both sides at "/" so that no wildcard spans two components. Rules refer to their list by
 * index, so m_lists must keep the order in which the rules were built.
 */
#include "trees/IgnorePatterns.h"

#include "trees/GlobMatch.h"

namespace duoscope::trees {

namespace {

// Longer patterns are refused: a path the system takes is at most this long, and matching time
// grows with the pattern's length.
constexpr std::size_t longestPattern = 4096;

// Whether the relative path `directoryPath` + `name` matches the anchored `glob`, component by
// component: as many components on both sides, each matching its own.
bool matchesPath(std::string_view glob, std::string_view directoryPath, std::string_view name) {
    std::string_view directories = directoryPath;
    bool directoriesDone = directories.empty();
    bool nameDone = false;
    for (;;) {
        std::string_view subject;
        if (!directoriesDone) {
            const std::size_t slash = directories.find('/');
            subject = directories.substr(0, slash);
            directoriesDone = slash == std::string_view::npos;
            directories.remove_prefix(directoriesDone ? directories.size() : slash + 1);
        } else if (!nameDone) {
            subject = name;
            nameDone = true;
        } else {
            return false; // the pattern has more components than the path
        }
        const std::size_t slash = glob.find('/');
        if (!globMatch(glob.substr(0, slash), subject)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return nameDone;
        }
        glob.remove_prefix(slash + 1);
    }
}

} // namespace

IgnorePatternsResult IgnorePatterns::create(std::vector<std::string> patterns) {
    return create(std::vector<IgnoreList>{{{}, std::move(patterns)}});
}

IgnorePatternsResult IgnorePatterns::create(std::vector<IgnoreList> lists) {
    IgnorePatterns result;
    for (std::size_t list = 0; list < lists.size(); ++list) {
        const std::string& listName = lists[list].name;
        for (const std::string& pattern : lists[list].patterns) {
            const auto refuse = [&](const std::string& why) {
                const std::string where = listName.empty() ? "" : " in " + listName;
                return IgnorePatternsResult{std::nullopt, "The ignore pattern '" + pattern + "'" +
                                                              where + " " + why};
            };
            if (pattern.size() > longestPattern) {
                return refuse("is longer than 4096 bytes");
            }
            if (pattern.find('\0') != std::string::npos) {
                return refuse("holds a NUL byte");
            }
            if (pattern.starts_with('!')) {
                return refuse("starts with '!': negated patterns are not supported");
            }
            // This looks at the raw text, so "**" is refused inside a set or after a backslash as
            // well.
            if (pattern.find("**") != std::string::npos) {
                return refuse("holds '**': write one pattern per depth instead");
            }
            Rule rule;
            rule.list = list;
            std::string_view glob = pattern;
            // Trailing slashes go before the search for an inner "/" below: "build/" becomes
            // "build", directories only and still matched at any depth, while "/build/" is
            // anchored too.
            while (glob.ends_with('/')) {
                rule.directoriesOnly = true;
                glob.remove_suffix(1);
            }
            while (glob.starts_with('/')) {
                rule.anchored = true;
                glob.remove_prefix(1);
            }
            // Reached by an empty pattern and by one made of slashes alone.
            if (glob.empty()) {
                return refuse("matches no name");
            }
            rule.anchored = rule.anchored || glob.find('/') != std::string_view::npos;
            // The rule owns its text, as a view into the lists would point at the wrong object
            // once an IgnorePatterns is copied.
            rule.glob = std::string(glob);
            result.m_anchored = result.m_anchored || rule.anchored;
            result.m_rules.push_back(std::move(rule));
        }
    }
    // Moved only now, because the loop reads names and patterns from `lists` by reference.
    result.m_lists = std::move(lists);
    return {std::move(result), {}};
}

std::vector<std::string> IgnorePatterns::splitLines(std::string_view text) {
    std::vector<std::string> patterns;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Only a "#" in the first column starts a comment, and spaces around a pattern stay part
        // of it. A name that begins with "#" can be written as "\#name".
        if (line.starts_with('#') || line.find_first_not_of(" \t\f\v") == std::string_view::npos) {
            continue;
        }
        patterns.emplace_back(line);
    }
    return patterns;
}

std::optional<std::size_t> IgnorePatterns::matchingList(std::string_view directoryPath,
                                                        std::string_view name,
                                                        bool isDirectory) const {
    // Rules stand in list order, so an entry that several lists match is attributed to the
    // earliest one.
    for (const Rule& rule : m_rules) {
        if (rule.directoriesOnly && !isDirectory) {
            continue;
        }
        if (rule.anchored ? matchesPath(rule.glob, directoryPath, name)
                          : globMatch(rule.glob, name)) {
            return rule.list;
        }
    }
    return std::nullopt;
}

} // namespace duoscope::trees
