#include "FixtureTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host::test {

namespace {

std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Removes everything inside the directory `dirFd`, going down with openat so that depth and path
// length do not matter. Closes `dirFd`.
bool emptyDirectory(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            ::fchmodat(dirFd, entry->d_name, 0700, 0);
            const int child = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = child >= 0 && emptyDirectory(child) && ok;
            ok = ::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, entry->d_name, 0) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

FixtureTree::FixtureTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/duoscope-host-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw failure("cannot create", pattern);
    m_root = pattern;
}

FixtureTree::~FixtureTree() {
    removeTree(m_root);
}

std::string FixtureTree::path(std::string_view relative) const {
    return m_root + "/" + std::string(relative);
}

std::string FixtureTree::makeDirectory(std::string_view relative) const {
    const std::string full = path(relative);
    if (::mkdir(full.c_str(), 0755) != 0)
        throw failure("cannot create directory", full);
    return full;
}

std::string FixtureTree::makeFile(std::string_view relative, std::uint64_t size) const {
    const std::string full = path(relative);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failure("cannot create file", full);
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized)
        throw failure("cannot size file", full);
    return full;
}

void setModifiedTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw failure("cannot set the time of", path);
}

std::vector<std::string> systemOrder(const std::string& dir) {
    std::vector<std::string> names;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr)
        throw failure("cannot open", dir);
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(handle);
    return names;
}

bool removeTree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return emptyDirectory(fd) && ::rmdir(path.c_str()) == 0;
}

} // namespace duoscope::host::test
