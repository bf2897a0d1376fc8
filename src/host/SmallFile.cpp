/*
 * Opens the path once and judges the open descriptor, so the file whose kind and size are checked
 * is the file that is read. The size from fstat turns large files away early, and the read loop
 * counts the bytes again, since a file can grow meanwhile. An empty file gives an empty string,
 * not a missing one.
 */
#include "host/SmallFile.h"

#include "host/OsError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// 2097152 gives "2 MiB" and 1000 gives "1000 bytes".
std::string sizeText(std::size_t cap) {
    return cap % (1024 * 1024) == 0 ? std::to_string(cap / (1024 * 1024)) + " MiB"
                                    : std::to_string(cap) + " bytes";
}

} // namespace

SmallFileResult readSmallFile(std::string_view path, std::size_t cap) {
    // c_str() would end at the NUL, and a different, shorter path would be opened.
    if (path.find('\0') != std::string_view::npos)
        return {std::nullopt, "the path holds a NUL byte"};
    // Non-blocking, so that opening a FIFO never waits for a writer; nothing is read before the
    // status says it is a regular file.
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, osErrorText(errno)};
    SmallFileResult result;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result.error = osErrorText(errno);
    } else if (!S_ISREG(status.st_mode)) {
        result.error = std::string("is not a regular file (") + kindOf(status.st_mode) + ")";
    } else if (static_cast<std::uint64_t>(status.st_size) > cap) {
        result.error = "is larger than " + sizeText(cap);
    } else {
        // One byte more than the cap: filling it proves the file too large, while a file of just
        // `cap` bytes ends one short.
        std::string bytes(cap + 1, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            if (n < 0) {
                // A signal came before any data did; the read is tried again.
                if (errno == EINTR)
                    continue;
                result.error = osErrorText(errno);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (result.error.empty() && got > cap) {
            result.error = "is larger than " + sizeText(cap);
        } else if (result.error.empty()) {
            bytes.resize(got);
            result.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

} // namespace duoscope::host
