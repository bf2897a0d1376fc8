/*
 * Does at most one read() for each call, so one busy pipe cannot hold up the others.
 */
#include "host/PolledRead.h"

#include <cerrno>
#include <unistd.h>

namespace duoscope::host {

std::string_view readPolled(pollfd& fd, std::span<char> buffer) {
    if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return {};
    }
    const ssize_t count = ::read(fd.fd, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return {};
    }
    if (count <= 0) {
        // poll() skips negative descriptors; nothing is closed here, so closing stays with the
        // caller.
        fd.fd = -1;
        return {};
    }
    return {buffer.data(), static_cast<std::size_t>(count)};
}

} // namespace duoscope::host
