// A temporary directory for file-system tests, with helpers that set exact sizes and times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host::test {

// Creates a fresh directory under the system's temporary directory and removes it, with everything
// below it (also beyond PATH_MAX and without permissions), when destroyed.
class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return m_root; }
    // Returns root() + "/" + relative.
    std::string path(std::string_view relative) const;

    // Creates a directory / a file of `size` bytes (sparse) at `relative`.
    std::string makeDirectory(std::string_view relative) const;
    std::string makeFile(std::string_view relative, std::uint64_t size) const;

private:
    std::string m_root;
};

// Sets the modification (and access) time of `path` without following a final link.
void setModifiedTime(const std::string& path, std::int64_t seconds, long nanoseconds = 0);

// Returns the names in `dir` in the order the system enumerates them, without "." and "..".
std::vector<std::string> systemOrder(const std::string& dir);

// Returns the listing text of a directory that cannot be read for `reason`.
inline std::string failedListing(std::string_view reason) {
    return "\"Failed to read directory: " + std::string(reason) + "\"";
}

// Removes `path` and everything below it, whatever its length; returns false on failure.
bool removeTree(const std::string& path);

} // namespace duoscope::host::test
