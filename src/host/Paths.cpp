#include "host/Paths.h"

#include "host/OsError.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace duoscope::host {

namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

} // namespace

PathResult resolvePath(std::string_view path) {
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
    std::string_view rest = combined;
    while (!rest.empty()) {
        const std::size_t end = rest.find(pathSeparator);
        const std::string_view component = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(component);
    }

    std::string resolved;
    resolved.reserve(combined.size());
    for (const std::string_view component : components) {
        resolved += pathSeparator;
        resolved += component;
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
    if (joined.back() != pathSeparator)
        joined += pathSeparator;
    joined += name;
    return joined;
}

std::optional<std::string> baseName(std::string_view path) {
    while (!path.empty() && path.back() == pathSeparator)
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(pathSeparator);
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return std::nullopt;
    return std::string(last);
}

} // namespace duoscope::host
