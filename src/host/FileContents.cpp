#include "host/FileContents.h"

#include "host/OsError.h"
#include "host/PathWalk.h"
#include "host/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int openAt(int dirFd, const char* name, bool follow) {
    const int flags = follow ? openFlags : openFlags | O_NOFOLLOW;
    // Reading leaves access times alone where the system lets us (our own files, or as root).
    int fd = ::openat(dirFd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(dirFd, name, flags);
    }
    return fd;
}

// A path cut into its directory and its last component.
struct SplitPath {
    std::string_view directory;
    std::string name;
};

std::optional<SplitPath> splitPath(std::string_view path) {
    const std::size_t cut = path.rfind(pathSeparator);
    if (path.find('\0') != std::string_view::npos || cut == std::string_view::npos ||
        cut + 1 == path.size()) {
        return std::nullopt;
    }
    return SplitPath{parentPath(path), std::string(path.substr(cut + 1))};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads at least `least` bytes and at most `most` from `offset`, fewer only at the end of the
// file. Returns the count, or -1 with errno set.
ssize_t readSome(int fd, char* buffer, std::size_t least, std::size_t most, std::uint64_t offset,
                 ContentIoCounts* counts) {
    std::size_t got = 0;
    while (got < least) {
        const ssize_t n = ::pread(fd, buffer + got, most - got, static_cast<off_t>(offset + got));
        if (counts != nullptr) {
            counts->reads.fetch_add(1, std::memory_order_relaxed);
        }
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            // Some file systems honour non-blocking reads on regular files: wait like cat does.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return static_cast<ssize_t>(got);
}

ContentOutcome verdict(ContentVerdict verdict) {
    return {verdict, -1, {}};
}

ContentOutcome unreadable(int side, int errorNumber) {
    return {ContentVerdict::Unreadable, side, osErrorText(errorNumber)};
}

// Where no link may stand, ELOOP means one was put there since the listing.
ContentOutcome unopened(int side, int errorNumber, bool linkRefused) {
    if (linkRefused && errorNumber == ELOOP) {
        return {ContentVerdict::Unreadable, side, std::string(replacedByLinkText)};
    }
    return unreadable(side, errorNumber);
}

} // namespace

FileContentComparer::FileContentComparer()
    : m_buffer(new char[2 * (blockSize + 1)]) {}

FileContentComparer::~FileContentComparer() {
    for (const OpenDirectory& open : m_directories) {
        if (open.fd >= 0) {
            ::close(open.fd);
        }
    }
}

int FileContentComparer::directory(int side, std::string_view path, std::size_t linkedPrefix) {
    linkedPrefix = std::min(linkedPrefix, path.size());
    OpenDirectory& open = m_directories[side];
    if (open.fd >= 0 && open.path == path && open.linkedPrefix == linkedPrefix) {
        return open.fd;
    }
    if (open.fd >= 0) {
        ::close(open.fd);
        open.fd = -1;
    }
    // Finding names in it needs only search permission, as for a plain open() of the file.
    const std::string_view linked = path.substr(0, linkedPrefix);
    int fd = linked.empty() ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
             : linked.size() < PATH_MAX
                 ? ::open(std::string(linked).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                 : openDirectory(linked);
    if (fd >= 0 && linkedPrefix < path.size()) {
        std::string_view rest = path.substr(linkedPrefix);
        while (rest.starts_with('/')) {
            rest.remove_prefix(1);
        }
        const int below = openDirectoryBelowNoLinks(fd, rest);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = below;
    }
    open.fd = fd;
    open.path = fd >= 0 ? std::string(path) : std::string();
    open.linkedPrefix = linkedPrefix;
    return open.fd;
}

ContentOutcome FileContentComparer::compare(std::string_view left, std::string_view right,
                                            const ContentControl& control) {
    // Paths a person named: links followed anywhere, and no listing to hold the files to.
    const auto named = [](std::string_view path) {
        return ListedFile{path, std::string_view::npos, true, std::nullopt};
    };
    return compareAt(named(left), named(right), control, true, {});
}

ContentOutcome FileContentComparer::compareListed(const ListedFile& left, const ListedFile& right,
                                                  const ContentControl& control, ContentSpan span) {
    return compareAt(left, right, control, false, span);
}

ContentOutcome FileContentComparer::compareAt(const ListedFile& left, const ListedFile& right,
                                              const ContentControl& control, bool lookFirst,
                                              ContentSpan span) {
    if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed)) {
        return verdict(ContentVerdict::Cancelled);
    }
    // The look before opening, when asked: opening a FIFO or a device can block or act on it.
    struct stat status[2];
    const ListedFile* listed[2] = {&left, &right};
    std::optional<SplitPath> split[2] = {splitPath(left.path), splitPath(right.path)};
    int directories[2] = {-1, -1};
    for (int side = 0; side < 2; ++side) {
        if (!split[side]) {
            return unreadable(side, EINVAL);
        }
        const std::size_t linkedPrefix = listed[side]->linkedPrefix;
        directories[side] = directory(side, split[side]->directory, linkedPrefix);
        if (directories[side] < 0) {
            return unopened(side, errno, linkedPrefix < split[side]->directory.size());
        }
        if (lookFirst &&
            ::fstatat(directories[side], split[side]->name.c_str(), &status[side], 0) != 0) {
            return unreadable(side, errno);
        }
    }
    if (lookFirst) {
        if (!S_ISREG(status[0].st_mode) || !S_ISREG(status[1].st_mode)) {
            return verdict(ContentVerdict::NotRegular);
        }
        if (status[0].st_size != status[1].st_size) {
            return verdict(ContentVerdict::Different);
        }
    }
    const std::string names[2] = {std::move(split[0]->name), std::move(split[1]->name)};
    return openAndCompare(directories, names, listed, control, span);
}

ContentOutcome FileContentComparer::openAndCompare(const int directories[2],
                                                   const std::string names[2],
                                                   const ListedFile* const listed[2],
                                                   const ContentControl& control,
                                                   ContentSpan span) {
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    const Descriptor leftFile(openAt(directories[0], names[0].c_str(), listed[0]->isLink));
    if (leftFile.get() < 0) {
        return unopened(0, errno, !listed[0]->isLink);
    }
    const Descriptor rightFile(openAt(directories[1], names[1].c_str(), listed[1]->isLink));
    if (rightFile.get() < 0) {
        return unopened(1, errno, !listed[1]->isLink);
    }
    if (control.counts != nullptr) {
        control.counts->opened.fetch_add(2, std::memory_order_relaxed);
    }
    const int fds[2] = {leftFile.get(), rightFile.get()};
    // What counts is what was opened: the paths may have changed since they were looked at.
    struct stat status[2];
    for (int side = 0; side < 2; ++side) {
        if (::fstat(fds[side], &status[side]) != 0) {
            return unreadable(side, errno);
        }
    }
    for (int side = 0; side < 2; ++side) {
        const std::optional<EntryIdentity>& identity = listed[side]->identity;
        if (identity && (identity->device != static_cast<std::uint64_t>(status[side].st_dev) ||
                         identity->inode != static_cast<std::uint64_t>(status[side].st_ino))) {
            return {ContentVerdict::Unreadable, side, std::string(replacedFileText)};
        }
    }
    if (!S_ISREG(status[0].st_mode) || !S_ISREG(status[1].st_mode)) {
        return verdict(ContentVerdict::NotRegular);
    }
    if (sameFile(status[0], status[1])) {
        return verdict(ContentVerdict::Equal);
    }
    if (status[0].st_size != status[1].st_size) {
        return verdict(ContentVerdict::Different);
    }

    const auto size = static_cast<std::uint64_t>(status[0].st_size);
    std::uint64_t position = span.offset;
    // Whether the span reaches the end the status gives: it then goes on to the real end.
    const bool toEnd = span.length >= size || span.offset >= size - span.length;
    std::uint64_t remaining = toEnd ? size - std::min(size, span.offset) : span.length;
    if (remaining > blockSize) {
        for (const int fd : fds) {
            ::posix_fadvise(fd, static_cast<off_t>(span.offset),
                            toEnd ? 0 : static_cast<off_t>(span.length), POSIX_FADV_SEQUENTIAL);
        }
    }
    char* const buffers[2] = {m_buffer.get(), m_buffer.get() + blockSize + 1};
    // Set when both files turned out longer than their status said: they are read to their end.
    // A size of 0 says nothing (files under /proc have contents all the same): read to the end,
    // as cmp does.
    bool grown = toEnd && remaining == 0;
    for (;;) {
        if (cancelled()) {
            return verdict(ContentVerdict::Cancelled);
        }
        // The last block asks for one byte more, so that the read that brings it also finds the
        // end of the file.
        const bool last = toEnd && !grown && remaining <= blockSize;
        const std::size_t least =
            grown ? blockSize
                  : static_cast<std::size_t>(std::min<std::uint64_t>(remaining, blockSize));
        if (least == 0) {
            break; // the end of a span that stops short of the files' end
        }
        const std::size_t most = last ? least + 1 : least;
        ssize_t got[2];
        for (int side = 0; side < 2; ++side) {
            got[side] = readSome(fds[side], buffers[side], least, most, position, control.counts);
            if (got[side] < 0) {
                return unreadable(side, errno);
            }
        }
        if (got[0] != got[1] ||
            std::memcmp(buffers[0], buffers[1], static_cast<std::size_t>(got[0])) != 0) {
            return verdict(ContentVerdict::Different);
        }
        if (control.bytesCompared != nullptr) {
            control.bytesCompared->fetch_add(static_cast<std::uint64_t>(got[0]),
                                             std::memory_order_relaxed);
        }
        position += static_cast<std::uint64_t>(got[0]);
        if (static_cast<std::size_t>(got[0]) < least) {
            break; // both files ended at the same place, early or as their status said
        }
        if (last) {
            if (static_cast<std::size_t>(got[0]) == least) {
                break;
            }
            grown = true;
        } else if (!grown) {
            remaining -= least;
        }
    }
    return verdict(ContentVerdict::Equal);
}

} // namespace duoscope::host
