/*
 * Opens the requested directory, by full path or relative to an open one, and has listDirectory
 * fill the listing from the descriptor.
 */
#include "host/ListingSource.h"

#include "host/PathWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace duoscope::host {

ListingOutcome HostListingSource::list(const ListingRequest& request, Listing& out) {
    out.clear();
    int fd = -1;
    if (request.at == AT_FDCWD) {
        fd = openDirectory(request.path);
    } else if (request.path.find('\0') != std::string_view::npos) {
        errno = EINVAL;
    } else {
        // The view need not end in a NUL, hence the temporary string.
        fd = ::openat(request.at, std::string(request.path).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0)
        return {errno, -1};
    const int error = listDirectory(fd, out, request.detail);
    if (error != 0 || !request.keepOpen) {
        ::close(fd);
        // `error` was saved before the close, which may change errno.
        return {error, -1};
    }
    return {0, fd};
}

} // namespace duoscope::host
