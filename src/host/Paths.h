// Path services for the layers above the host: resolve, join, base name and the separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duoscope::host {

inline constexpr char pathSeparator = '/';

// A resolved path, or the reason why there is none.
struct PathResult {
    std::optional<std::string> path;
    std::string error;
};

// Returns `path` as an absolute path: taken against the current directory when relative, with no
// empty, "." or ".." components and no trailing separator (except the root "/"). ".." is resolved
// as the system resolves it, never by text: the part of the path up to its last ".." is resolved
// by the system (a link before a ".." is followed to its target, whose parent ".." names), the
// rest is kept as written. An empty path resolves to the current directory. Fails when the path
// holds a NUL byte, when the current directory is needed and cannot be read, or when the part up
// to a ".." does not resolve.
PathResult resolvePath(std::string_view path);

// Returns `path` taken against the current directory when relative, kept as written otherwise
// (nothing is resolved, so it costs no look at the file system). Returns `path` unchanged when
// the current directory cannot be read.
std::string absolutePath(std::string_view path);

// Returns `name` appended to `dir` with one separator between them. An absolute `name` stands
// alone, and an empty `dir` gives `name` unchanged.
std::string joinPath(std::string_view dir, std::string_view name);

// Returns the last component of `path` (trailing separators ignored), or nothing when there is
// none: the root "/", an empty path, or a path ending in "." or "..".
std::optional<std::string> baseName(std::string_view path);

// Returns what comes before the last separator of `path`: empty for a single name (the parent of a
// relative key at the top is the root's empty key), "/" for a name right below the root.
std::string_view parentPath(std::string_view path);

// Returns what comes after the last separator of `path`: all of it for a single name.
std::string_view lastName(std::string_view path);

} // namespace duoscope::host
