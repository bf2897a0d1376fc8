// A temporary directory on the real file system for fixture trees with explicit sizes and times,
// and a way to run work in it as an unprivileged user.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::testing {

// Creates a fresh directory (mode 0755, so an unprivileged user may walk it too) under the
// system's temporary directory and removes it, with everything below it (also beyond PATH_MAX
// and without permissions), when destroyed.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return m_root; }
    // Returns root() + "/" + relative.
    std::string path(std::string_view relative) const;
    std::string operator/(std::string_view relative) const { return path(relative); }

    // Creates a file of `size` bytes (sparse) / a directory at `relative` (parents must exist),
    // modified at `time` when given; returns its full path.
    std::string file(std::string_view relative, std::uint64_t size,
                     std::optional<std::int64_t> time = std::nullopt) const;
    std::string directory(std::string_view relative,
                          std::optional<std::int64_t> time = std::nullopt) const;
    // Creates (or replaces) a file at `relative` holding `bytes`, modified at `time` when given;
    // returns its full path.
    std::string write(std::string_view relative, std::string_view bytes,
                      std::optional<std::int64_t> time = std::nullopt) const;
    // Sets the modification time of `relative` (a directory's changes when entries are added).
    void touch(std::string_view relative, std::int64_t seconds, long nanoseconds = 0) const;
    // Creates a symbolic link at `relative` that points to `target`.
    void symlink(const std::string& target, std::string_view relative) const;

    // A chain of directories below the root, so deep that full paths can exceed PATH_MAX.
    struct DeepDirectory {
        std::string relative; // its path from the root, at least the length asked for
        int fd = -1;          // the deepest directory, open for *at() calls; the caller closes it
    };
    // Creates 200-byte directory names one inside the other, with openat, until the relative path
    // is at least `minLength` bytes long.
    DeepDirectory deepDirectory(std::size_t minLength) const;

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

// The unprivileged user and group (nobody, nogroup) that permission tests run as: as root, which
// CI runs the tests as, a mode of 000 does not bite.
inline constexpr unsigned unprivilegedId = 65534;

// In a child process, as the current user, or as the unprivileged user when this is root (no
// supplementary groups); returns false when the change fails. For a child between fork and exec.
bool becomeUnprivileged();

// Runs `work` in a child process that has become unprivileged and returns the text it returns, or
// nothing when the child could not change its user or ended otherwise.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& work);

} // namespace duoscope::testing
