#include "trees/IgnorePatterns.h"

#include <fnmatch.h>
#include <locale.h>

namespace duoscope::trees {

namespace {

// The "C" locale, where fnmatch works on bytes: names need not be valid in the user's encoding.
locale_t byteLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

class ByteLocaleScope {
public:
    ByteLocaleScope()
        : m_previous(::uselocale(byteLocale())) {}
    ~ByteLocaleScope() { ::uselocale(m_previous); }
    ByteLocaleScope(const ByteLocaleScope&) = delete;
    ByteLocaleScope& operator=(const ByteLocaleScope&) = delete;

private:
    locale_t m_previous;
};

} // namespace

IgnorePatternsResult IgnorePatterns::create(std::vector<std::string> patterns) {
    IgnorePatterns result;
    for (const std::string& pattern : patterns) {
        const auto refuse = [&pattern](const std::string& why) {
            return IgnorePatternsResult{std::nullopt,
                                        "The ignore pattern '" + pattern + "' " + why};
        };
        if (pattern.find('\0') != std::string::npos) {
            return refuse("holds a NUL byte");
        }
        if (pattern.starts_with('!')) {
            return refuse("starts with '!': negated patterns are not supported");
        }
        if (pattern.find("**") != std::string::npos) {
            return refuse("holds '**': write one pattern per depth instead");
        }
        Rule rule;
        std::string_view glob = pattern;
        while (glob.ends_with('/')) {
            rule.directoriesOnly = true;
            glob.remove_suffix(1);
        }
        while (glob.starts_with('/')) {
            rule.anchored = true;
            glob.remove_prefix(1);
        }
        if (glob.empty()) {
            return refuse("matches no name");
        }
        rule.anchored = rule.anchored || glob.find('/') != std::string_view::npos;
        rule.glob = std::string(glob);
        result.m_anchored = result.m_anchored || rule.anchored;
        result.m_rules.push_back(std::move(rule));
    }
    result.m_patterns = std::move(patterns);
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
        if (line.starts_with('#') || line.find_first_not_of(" \t\f\v") == std::string_view::npos) {
            continue;
        }
        patterns.emplace_back(line);
    }
    return patterns;
}

bool IgnorePatterns::ignores(std::string_view directoryPath, std::string_view name,
                             bool isDirectory) const {
    if (m_rules.empty()) {
        return false;
    }
    const ByteLocaleScope bytes;
    const std::string nameText(name);
    std::string pathText;
    if (m_anchored) {
        pathText.reserve(directoryPath.size() + 1 + name.size());
        pathText.append(directoryPath);
        if (!pathText.empty()) {
            pathText.push_back('/');
        }
        pathText.append(name);
    }
    for (const Rule& rule : m_rules) {
        if (rule.directoriesOnly && !isDirectory) {
            continue;
        }
        const std::string& subject = rule.anchored ? pathText : nameText;
        if (::fnmatch(rule.glob.c_str(), subject.c_str(), FNM_PATHNAME) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace duoscope::trees
