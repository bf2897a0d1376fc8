/*
 * Builds fixture trees on the real file system inside a fresh directory that the constructor makes
 * with mkdtemp and the destructor removes. The helpers join a relative path to that directory and
 * pass the outcome of each system call to check(), which throws with the errno text. Entries are
 * created first and stamped by touch() last, because creating or resizing them sets their times to
 * now.
 */
#include "TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::trees::testing {

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + ": " + std::strerror(errno));
    }
}

} // namespace

TempTree::TempTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/duoscope-trees-XXXXXX";
    // mkdtemp rewrites the trailing X characters in place, so pattern holds the real path only
    // after this call.
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    m_path = pattern;
    // Readable by everyone, so that a test may also walk it as an unprivileged user.
    check(::chmod(m_path.c_str(), 0755) == 0, "chmod " + m_path);
}

TempTree::~TempTree() {
    // rm walks with openat, so chains deeper than PATH_MAX go too; restore modes first.
    const pid_t child = ::fork();
    // The path reaches the script as $0 instead of being pasted into its text, so blanks or quotes
    // in it need no escaping.
    if (child == 0) {
        ::execlp("sh", "sh", "-c", "chmod -R u+rwx \"$0\" 2>/dev/null; rm -rf \"$0\"",
                 m_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

void TempTree::file(const std::string& relative, std::uint64_t size, std::int64_t time) const {
    const std::string path = *this / relative;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "create " + path);
    check(::ftruncate(fd, static_cast<off_t>(size)) == 0, "truncate " + path);
    ::close(fd);
    touch(relative, time);
}

// Not recursive: a missing parent or an existing entry throws.
void TempTree::directory(const std::string& relative, std::int64_t time) const {
    const std::string path = *this / relative;
    check(::mkdir(path.c_str(), 0755) == 0, "mkdir " + path);
    touch(relative, time);
}

void TempTree::touch(const std::string& relative, std::int64_t time) const {
    const std::string path = *this / relative;
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    // AT_SYMLINK_NOFOLLOW stamps a link itself, not its target.
    check(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0,
          "utimensat " + path);
}

void TempTree::symlink(const std::string& target, const std::string& relative) const {
    const std::string path = *this / relative;
    check(::symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
}

} // namespace duoscope::trees::testing
