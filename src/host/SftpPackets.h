// The packets of the SSH file transfer protocol, version 3, that a tree walk needs: requests
// written into one growing buffer, replies read from the bytes the server sends.
#pragma once

#include "host/NativeListing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host::sftp {

enum class Type : std::uint8_t {
    Init = 1,
    Version = 2,
    Close = 4,
    Opendir = 11,
    Readdir = 12,
    Realpath = 16,
    Stat = 17,
    Readlink = 19,
    Extended = 200,
    Status = 101,
    Handle = 102,
    Name = 104,
    Attrs = 105,
    ExtendedReply = 201,
};

enum class StatusCode : std::uint32_t {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
};

// A time the protocol cannot carry: its times are unsigned 32-bit seconds, so a time before
// 1970 arrives wrapped into the years after 2038. Every time from 2^31 seconds on (2038-01-19)
// may be such a wrapped time and is read as host::unknownTime, never as a date near 2100.
std::int64_t timeOf(std::uint32_t seconds);

struct Attributes {
    bool hasSize = false;
    bool hasPermissions = false;
    bool hasTime = false;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0; // with the file type bits, as in st_mode
    std::int64_t time = 0;         // see timeOf

    bool isDirectory() const { return (permissions & 0170000) == 0040000; }
    bool isRegular() const { return (permissions & 0170000) == 0100000; }
    bool isLink() const { return (permissions & 0170000) == 0120000; }
};

struct NameEntry {
    std::string name;
    Attributes attributes;
};

// One reply of the server.
struct Reply {
    Type type = Type::Status;
    std::uint32_t id = 0;
    StatusCode status = StatusCode::Ok; // a Status reply's code
    std::string text; // a Status reply's message, a Handle reply's handle, an Extended reply's body
    std::vector<NameEntry> names;        // a Name reply's entries
    Attributes attributes;               // an Attrs reply's
    std::vector<std::string> extensions; // the names of a Version reply's extensions
};

// Appends requests to `out`.
void appendInit(std::string& out);
// A request whose one argument is a path or a handle (Opendir, Readdir, Close, Stat,
// Realpath, Readlink), or the name of an extension without arguments (Extended).
void appendRequest(std::string& out, Type type, std::uint32_t id, std::string_view argument);

// The limits OpenSSH's server tells in its reply to "limits@openssh.com" (0: none told).
struct Limits {
    std::uint64_t packetLength = 0;
    std::uint64_t readLength = 0;
    std::uint64_t writeLength = 0;
    std::uint64_t openHandles = 0;
};
constexpr std::string_view limitsExtension = "limits@openssh.com";
std::optional<Limits> limitsOf(const Reply& reply);

// Reads one whole packet from the front of `bytes`: returns how many bytes it took (0 when more
// are needed) and fills `reply`; sets `error` when the bytes are not such a packet.
std::size_t readReply(std::string_view bytes, Reply& reply, std::string& error);

} // namespace duoscope::host::sftp
