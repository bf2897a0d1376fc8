#include "host/PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

constexpr int directoryOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
// Intermediate directories of a long path only need search permission, as in a plain open().
constexpr int walkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool holdsNul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

// Closes a descriptor without disturbing errno, which the caller may still have to report.
void closeKeepingErrno(int fd) {
    if (fd < 0)
        return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// A directory descriptor reached by walking down the leading pieces of a long path, and the rest of
// the path (shorter than PATH_MAX) that is still to be resolved against it.
struct WalkedPath {
    int dirFd = AT_FDCWD; // AT_FDCWD, an owned descriptor, or -1 on failure (errno set)
    std::string rest;

    WalkedPath() = default;
    WalkedPath(const WalkedPath&) = delete;
    WalkedPath& operator=(const WalkedPath&) = delete;
    ~WalkedPath() {
        if (dirFd >= 0)
            closeKeepingErrno(dirFd);
    }
};

// Walks down `path` in pieces of fewer than PATH_MAX bytes, each cut at a separator, until the rest
// fits in one system call. Each piece is resolved by the kernel as in a plain open(), so links,
// "." and ".." mean what they would mean there.
void walkLongPath(std::string_view path, WalkedPath& walked) {
    std::size_t pos = 0;
    if (path.front() == '/') {
        walked.dirFd = ::open("/", walkFlags);
        if (walked.dirFd < 0)
            return;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    }
    while (path.size() - pos >= PATH_MAX) {
        // The longest piece that fits, ending just before a separator.
        const std::size_t limit = pos + PATH_MAX - 1;
        const std::size_t cut = path.rfind('/', limit);
        if (cut == std::string_view::npos || cut <= pos) {
            // One component alone is longer than any name may be.
            closeKeepingErrno(walked.dirFd >= 0 ? walked.dirFd : -1);
            walked.dirFd = -1;
            errno = ENAMETOOLONG;
            return;
        }
        const std::string piece(path.substr(pos, cut - pos));
        const int next = ::openat(walked.dirFd, piece.c_str(), walkFlags);
        if (walked.dirFd >= 0)
            closeKeepingErrno(walked.dirFd);
        walked.dirFd = next;
        if (next < 0)
            return;
        pos = cut;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    }
    // A long path that ends in separators names the directory reached so far.
    walked.rest = pos < path.size() ? std::string(path.substr(pos)) : std::string(".");
}

} // namespace

int openDirectory(std::string_view path) {
    if (holdsNul(path)) {
        errno = EINVAL;
        return -1;
    }
    if (path.size() < PATH_MAX)
        return ::open(std::string(path).c_str(), directoryOpenFlags);
    WalkedPath walked;
    walkLongPath(path, walked);
    if (walked.dirFd == -1)
        return -1;
    return ::openat(walked.dirFd, walked.rest.c_str(), directoryOpenFlags);
}

int openDirectoryBelowNoLinks(int at, std::string_view relativePath) {
    if (holdsNul(relativePath)) {
        errno = EINVAL;
        return -1;
    }
    // The kernel walks the whole path in one call, refusing every link on the way.
    if (relativePath.size() < PATH_MAX) {
        open_how how{};
        how.flags = walkFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string text =
            relativePath.empty() ? std::string(".") : std::string(relativePath);
        const long fd = ::syscall(SYS_openat2, at, text.c_str(), &how, sizeof how);
        // Older kernels, and sandboxes that filter the call, take the walk below.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EAGAIN)) {
            return static_cast<int>(fd);
        }
    }
    // One component at a time; with O_PATH, O_NOFOLLOW opens a link itself, which is then
    // refused.
    int current = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    std::size_t pos = 0;
    while (current >= 0 && pos < relativePath.size()) {
        const std::size_t end = std::min(relativePath.find('/', pos), relativePath.size());
        if (end > pos) {
            const std::string name(relativePath.substr(pos, end - pos));
            int next = ::openat(current, name.c_str(), walkFlags | O_NOFOLLOW);
            struct stat status;
            if (next < 0 && errno == ENOTDIR &&
                ::fstatat(current, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                errno = ELOOP;
            } else if (next >= 0 && (::fstat(next, &status) != 0 || !S_ISDIR(status.st_mode))) {
                closeKeepingErrno(next);
                next = -1;
                errno = ELOOP;
            }
            closeKeepingErrno(current);
            current = next;
        }
        pos = end + 1;
    }
    return current;
}

bool statPath(std::string_view path, struct stat& status) {
    if (holdsNul(path)) {
        errno = EINVAL;
        return false;
    }
    if (path.size() < PATH_MAX)
        return ::stat(std::string(path).c_str(), &status) == 0;
    WalkedPath walked;
    walkLongPath(path, walked);
    if (walked.dirFd == -1)
        return false;
    return ::fstatat(walked.dirFd, walked.rest.c_str(), &status, 0) == 0;
}

} // namespace duoscope::host
