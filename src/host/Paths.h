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

// Returns `path` as an absolute path, lexically normalised: taken against the current directory
// when relative, with no empty, "." or ".." components and no trailing separator (except the root
// "/").
// ".." is resolved by text, not by following links. An empty path resolves to the current
// directory. Fails only when the current directory is needed and cannot be read.
PathResult resolvePath(std::string_view path);

// Returns `name` appended to `dir` with one separator between them. An absolute `name` stands
// alone, and an empty `dir` gives `name` unchanged.
std::string joinPath(std::string_view dir, std::string_view name);

// Returns the last component of `path` (trailing separators ignored), or nothing when there is
// none: the root "/", an empty path, or a path ending in "." or "..".
std::optional<std::string> baseName(std::string_view path);

} // namespace duoscope::host
