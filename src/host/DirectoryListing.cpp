#include "host/DirectoryListing.h"

#include "host/JsonText.h"
#include "host/NativeListing.h"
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

constexpr std::size_t entrySlack = 4096;

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string failureText(int errorNumber) {
    std::string out;
    appendJsonString(out, "Failed to read directory: " + osErrorText(errorNumber));
    return out;
}

} // namespace

std::string readDirectory(std::string_view path) {
    const int fd = openDirectory(path);
    if (fd < 0)
        return failureText(errno);
    Listing listing;
    const int error = listDirectory(fd, listing);
    ::close(fd);
    // A listing that broke off part-way would look complete to the reader: report the failure.
    if (error != 0)
        return failureText(error);

    std::string out;
    out.reserve(entrySlack * 2);
    out.push_back('[');
    bool first = true;
    for (const ListedEntry& entry : listing.entries()) {
        // Described with links followed: a link that cannot be followed has no status here.
        if (entry.kind == EntryKind::BrokenLink)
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
        appendJsonString(out, listing.nameOf(entry));
        out.append(entry.kind == EntryKind::Directory ? R"(,"is_directory":true,"size":)"
                                                      : R"(,"is_directory":false,"size":)");
        appendNumber(out, static_cast<std::uint64_t>(entry.size));
        out.append(R"(,"time_modified":)");
        appendNumber(out, entry.time < 0 ? 0 : static_cast<std::uint64_t>(entry.time));
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

} // namespace duoscope::host
