/*
 * Turns numeric ids into account names through the system's reentrant user and group look-ups.
 * Both public functions pass their look-up and the record's name field to one shared template, so
 * a failed look-up and an unknown id end alike, with no name.
 */
#include "host/AccountNames.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace duoscope::host {

namespace {

// The reentrant look-ups want a buffer; one that is too small is grown and the look-up retried.
template <typename Record, typename LookUp>
std::optional<std::string> nameOf(LookUp lookUp, char* Record::*field) {
    std::vector<char> buffer(1024);
    for (;;) {
        Record record{};
        Record* found = nullptr;
        const int error = lookUp(&record, buffer.data(), buffer.size(), &found);
        // Doubling from 1024 ends at 1 MiB (1u << 20); an ERANGE at that size falls through to the
        // check below.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->*field == nullptr) {
            return std::nullopt;
        }
        // Copied because the field points into `buffer`, which is freed on return.
        return std::string(found->*field);
    }
}

} // namespace

std::optional<std::string> userName(std::uint32_t uid) {
    return nameOf<passwd>(
        [uid](passwd* record, char* buffer, std::size_t size, passwd** found) {
            return ::getpwuid_r(static_cast<uid_t>(uid), record, buffer, size, found);
        },
        &passwd::pw_name);
}

std::optional<std::string> groupName(std::uint32_t gid) {
    return nameOf<group>(
        [gid](group* record, char* buffer, std::size_t size, group** found) {
            return ::getgrgid_r(static_cast<gid_t>(gid), record, buffer, size, found);
        },
        &group::gr_name);
}

} // namespace duoscope::host
