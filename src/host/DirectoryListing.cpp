#include "host/DirectoryListing.h"

#include "host/JsonText.h"
#include "host/OsError.h"
#include "host/PathWalk.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

constexpr std::size_t batchSize = 64 * 1024;
constexpr std::size_t entrySlack = 4096;

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The listing format counts whole seconds from 1970 without a sign, so an earlier time (which the
// system reports as negative seconds) has no value there: it is written as the epoch itself.
std::uint64_t secondsSinceEpoch(const struct timespec& time) {
    return time.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(time.tv_sec);
}

std::string failureText(int errorNumber) {
    std::string out;
    appendJsonString(out, "Failed to read directory: " + osErrorText(errorNumber));
    return out;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

std::string readDirectory(std::string_view path) {
    const int fd = openDirectory(path);
    if (fd < 0)
        return failureText(errno);

    // Entries are read in large batches straight from the kernel: no DIR stream to set up per
    // listing, and one buffer per thread reused by every listing on it.
    thread_local const std::unique_ptr<char[]> batch(new char[batchSize]);
    std::string out;
    out.reserve(entrySlack * 2);
    out.push_back('[');
    bool first = true;
    int readError = 0;
    struct stat status;
    for (;;) {
        const ssize_t count = ::getdents64(fd, batch.get(), batchSize);
        if (count <= 0) {
            if (count < 0)
                readError = errno;
            break;
        }
        for (ssize_t offset = 0; offset < count;) {
            const auto* const entry =
                reinterpret_cast<const struct dirent64*>(batch.get() + offset);
            offset += entry->d_reclen;
            if (isDotOrDotDot(entry->d_name))
                continue;
            // Status through the open directory, links followed; never opens the entry itself.
            if (::fstatat(fd, entry->d_name, &status, 0) != 0)
                continue;
            // Growing fourfold copies and touches much less memory than doubling on big
            // directories; the slack holds any one entry (a name is at most 255 bytes, 6 when
            // escaped).
            if (out.capacity() - out.size() < entrySlack)
                out.reserve(out.capacity() * 4);
            if (!first)
                out.push_back(',');
            first = false;
            out.append(R"({"name":)");
            appendJsonString(out, std::string_view(entry->d_name));
            out.append(S_ISDIR(status.st_mode) ? R"(,"is_directory":true,"size":)"
                                               : R"(,"is_directory":false,"size":)");
            appendNumber(out, static_cast<std::uint64_t>(status.st_size));
            out.append(R"(,"time_modified":)");
            appendNumber(out, secondsSinceEpoch(status.st_mtim));
            out.push_back('}');
        }
    }
    ::close(fd);
    // A listing that broke off part-way would look complete to the reader: report the failure.
    if (readError != 0)
        return failureText(readError);
    out.push_back(']');
    return out;
}

} // namespace duoscope::host
