/*
 * Builds fixture trees with plain system calls, sets their times, and takes them down again,
 * whatever their depth. The building methods throw with the system's reason, while removal reports
 * a bool, as it also runs from the destructor. Removal and deep creation work relative to open
 * directories, because a full path could grow past PATH_MAX. The last functions run work in a
 * forked child that has given up root, and bring its text back through a pipe.
 */
#include "support/TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::testing {

namespace {

std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Removes everything inside the directory `dirFd`, going down with openat so that depth and path
// length do not matter. Closes `dirFd`.
bool emptyDirectory(int dirFd) {
    // On success the stream owns dirFd and closedir closes it; only the failure branch has to
    // close it by hand. Until then dirFd still serves the *at() calls below.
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
        // A skipped entry does not clear `ok`, but if it still exists, removing the directory that
        // holds it fails and reports the problem.
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Links are not followed by fstatat, so a link to a directory is unlinked as a link and
        // its target stays. A real directory first gets mode 0700, since its owner could not open
        // or empty one of mode 000.
        if (S_ISDIR(status.st_mode)) {
            ::fchmodat(dirFd, entry->d_name, 0700, 0);
            const int child = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // `ok` stands last in both lines so that the calls still run after an earlier failure,
            // and as much as possible is removed.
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

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp then writes the final name into the string itself.
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/duoscope-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw failure("cannot create", pattern);
    m_root = pattern;
    // mkdtemp creates the directory with mode 0700, which would keep the unprivileged user out.
    if (::chmod(m_root.c_str(), 0755) != 0)
        throw failure("cannot open up", m_root);
}

TempTree::~TempTree() {
    removeTree(m_root);
}

std::string TempTree::path(std::string_view relative) const {
    return m_root + "/" + std::string(relative);
}

std::string TempTree::directory(std::string_view relative, std::optional<std::int64_t> time) const {
    const std::string full = path(relative);
    if (::mkdir(full.c_str(), 0755) != 0)
        throw failure("cannot create directory", full);
    if (time)
        setModifiedTime(full, *time);
    return full;
}

std::string TempTree::file(std::string_view relative, std::uint64_t size,
                           std::optional<std::int64_t> time) const {
    const std::string full = path(relative);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failure("cannot create file", full);
    // Growing the file by ftruncate writes no data, so huge sizes cost next to nothing; the
    // content reads as zeros.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized)
        throw failure("cannot size file", full);
    if (time)
        setModifiedTime(full, *time);
    return full;
}

std::string TempTree::write(std::string_view relative, std::string_view bytes,
                            std::optional<std::int64_t> time) const {
    const std::string full = path(relative);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failure("cannot create file", full);
    std::size_t written = 0;
    // write() may take fewer bytes than offered: if it takes 6 of 10, the next round offers the 4
    // from offset 6. Empty `bytes` skip the loop and leave an empty file.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            ::close(fd);
            throw failure("cannot write", full);
        }
        written += static_cast<std::size_t>(count);
    }
    ::close(fd);
    // Set after the last write, which would otherwise move the time again.
    if (time)
        setModifiedTime(full, *time);
    return full;
}

void TempTree::touch(std::string_view relative, std::int64_t seconds, long nanoseconds) const {
    setModifiedTime(path(relative), seconds, nanoseconds);
}

void TempTree::symlink(const std::string& target, std::string_view relative) const {
    const std::string full = path(relative);
    if (::symlink(target.c_str(), full.c_str()) != 0)
        throw failure("cannot create link", full);
}

TempTree::DeepDirectory TempTree::deepDirectory(std::size_t minLength) const {
    const std::string component(200, 'd');
    DeepDirectory deep;
    deep.fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (deep.fd < 0)
        throw failure("cannot open", m_root);
    // For a minLength of 500 the relative path grows to 200, 401 and 602 bytes, the slash
    // included, and stops at three levels. A minLength of 0 returns the root itself with an empty
    // relative path.
    while (deep.relative.size() < minLength) {
        const int next =
            ::mkdirat(deep.fd, component.c_str(), 0755) == 0
                ? ::openat(deep.fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
        ::close(deep.fd);
        if (next < 0)
            throw failure("cannot create a deep directory below", m_root);
        // Only the deepest directory stays open; each parent is closed once its child has been
        // opened.
        deep.fd = next;
        deep.relative += (deep.relative.empty() ? "" : "/") + component;
    }
    return deep;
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
    // O_DIRECTORY makes this return false for a plain file. emptyDirectory() takes over the
    // descriptor and closes it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return emptyDirectory(fd) && ::rmdir(path.c_str()) == 0;
}

bool becomeUnprivileged() {
    if (::geteuid() != 0)
        return true;
    // The order matters: changing groups needs root's rights, which setuid gives away for good.
    return ::setgroups(0, nullptr) == 0 && ::setgid(unprivilegedId) == 0 &&
           ::setuid(unprivilegedId) == 0;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    // The child leaves through _exit, so exit handlers and static destructors inherited from the
    // parent do not run a second time. Status 3 means the user could not be changed, 4 that the
    // text was not written whole.
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!becomeUnprivileged())
            ::_exit(3);
        const std::string text = work();
        const bool written =
            ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t count;
    // The parent has closed its own write end, or this loop would never see the end of the data.
    // Reading comes before waitpid because a child with more text than the pipe holds blocks until
    // someone reads it.
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    int status = 0;
    // A failed fork gets here too, with empty output, and gives nothing, as does a child that was
    // killed by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace duoscope::testing
