/*
 * Works on paths mostly as text, asking the system only for the current directory and for what a
 * ".." names. resolvePath() normalizes and reports failure in its result, while absolutePath()
 * only puts the current directory in front through joinPath() and falls back to its input. The
 * splitting functions cut at the last separator without a look at the file system. parentPath()
 * and lastName() return views into the caller's text, which must outlive them.
 */
#include "host/Paths.h"

#include "host/OsError.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace duoscope::host {

namespace {

// getcwd() and realpath() hand over buffers from malloc() when given a null one, so they must go
// back through free(), not delete.
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

} // namespace

std::string absolutePath(std::string_view path) {
    if (!path.empty() && path.front() == pathSeparator)
        return std::string(path);
    const std::unique_ptr<char, FreeDeleter> current(::getcwd(nullptr, 0));
    if (!current)
        return std::string(path);
    return joinPath(current.get(), path.empty() ? std::string_view(".") : path);
}

PathResult resolvePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return {std::nullopt, "The path holds a NUL byte"};
    std::string combined;
    if (path.empty() || path.front() != pathSeparator) {
        // glibc allocates as much as the current directory needs, also beyond PATH_MAX.
        const std::unique_ptr<char, FreeDeleter> current(::getcwd(nullptr, 0));
        if (!current)
            return {std::nullopt, "Cannot read the current directory: " + osErrorText(errno)};
        combined = current.get();
        combined += pathSeparator;
    }
    combined += path;

    std::vector<std::string_view> components;
    // For "/a/../b/c" the components are a, "..", b and c, and this ends as 2: "/a/.." goes to
    // realpath(), then b and c are appended as text.
    std::size_t lastParent = 0; // components up to and including the last ".."
    std::string_view rest = combined;
    while (!rest.empty()) {
        const std::size_t end = rest.find(pathSeparator);
        // The components are views into `combined`, which must stay unchanged until the result is
        // built.
        const std::string_view component = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (component.empty() || component == ".")
            continue;
        components.push_back(component);
        if (component == "..")
            lastParent = components.size();
    }

    std::string resolved;
    resolved.reserve(combined.size());
    if (lastParent > 0) {
        // ".." leaves what the component before it really is, a link's target included: the
        // system resolves that part, never the text.
        std::string prefix;
        for (std::size_t i = 0; i < lastParent; ++i) {
            prefix += pathSeparator;
            prefix += components[i];
        }
        const std::unique_ptr<char, FreeDeleter> real(::realpath(prefix.c_str(), nullptr));
        if (!real)
            return {std::nullopt, "Cannot resolve \"..\" in the path: " + osErrorText(errno)};
        resolved = real.get();
        // The root is held as an empty string because the loop below puts a separator before each
        // name: "/../b" would otherwise give "//b".
        if (resolved == "/")
            resolved.clear();
    }
    for (std::size_t i = lastParent; i < components.size(); ++i) {
        resolved += pathSeparator;
        resolved += components[i];
    }
    if (resolved.empty())
        resolved = pathSeparator;
    return {std::move(resolved), {}};
}

std::string joinPath(std::string_view dir, std::string_view name) {
    if (dir.empty() || (!name.empty() && name.front() == pathSeparator))
        return std::string(name);
    std::string joined;
    joined.reserve(dir.size() + 1 + name.size());
    joined += dir;
    // With the root as `dir` the separator is already there, so "/" and "a" give "/a".
    if (joined.back() != pathSeparator)
        joined += pathSeparator;
    joined += name;
    return joined;
}

std::optional<std::string> baseName(std::string_view path) {
    // "/a/b//" shrinks to "/a/b" and gives "b"; the root shrinks to nothing and ends in the empty
    // case below.
    while (!path.empty() && path.back() == pathSeparator)
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(pathSeparator);
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return std::nullopt;
    return std::string(last);
}

std::string_view parentPath(std::string_view path) {
    const std::size_t slash = path.rfind(pathSeparator);
    if (slash == std::string_view::npos)
        return {};
    // A separator at index 0 is the root itself and is kept: "/a" gives "/", while "/a/b" gives
    // "/a".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view lastName(std::string_view path) {
    const std::size_t slash = path.rfind(pathSeparator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace duoscope::host
