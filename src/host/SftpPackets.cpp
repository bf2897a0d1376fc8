/*
 * Turns requests into SFTP packets and received bytes into replies. The append functions add whole
 * packets to the caller's buffer; readReply() takes one packet from the front of the input and
 * decodes it with a Fields cursor. A failed read in Fields sticks and later ones give zero or
 * empty values, so decoders read field after field and check once at the end. Nothing is kept
 * between calls: the caller drops the bytes used and matches replies to requests by id.
 */
#include "host/SftpPackets.h"

namespace duoscope::host::sftp {

namespace {

constexpr std::uint32_t protocolVersion = 3;
// OpenSSH's server sends at most 256 KiB in a packet; more than this is not a reply.
constexpr std::uint32_t largestPacket = 4 * 1024 * 1024;

// Bits of the word that opens an attribute block: a field is in the packet only when its bit is
// set.
constexpr std::uint32_t hasSizeFlag = 0x1;
constexpr std::uint32_t hasOwnersFlag = 0x2;
constexpr std::uint32_t hasPermissionsFlag = 0x4;
constexpr std::uint32_t hasTimesFlag = 0x8;
constexpr std::uint32_t hasExtendedFlag = 0x80000000;

// Most significant byte first, as the protocol has it: 258 is written as 0, 0, 1, 2.
void appendNumber(std::string& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// Reads the fields of a packet's body in order; any read past its end leaves it failed.
class Fields {
public:
    explicit Fields(std::string_view body)
        : m_rest(body) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_rest.empty(); }
    std::string_view rest() {
        const std::string_view rest = m_rest;
        m_rest = {};
        return rest;
    }

    std::uint8_t byte() {
        if (!take(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(m_taken[0]);
    }
    std::uint32_t number() {
        if (!take(4)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (const char c : m_taken) {
            // The cast matters where char is signed: a byte of 0xFF would otherwise set all the
            // higher bits.
            value = value << 8 | static_cast<std::uint8_t>(c);
        }
        return value;
    }
    std::uint64_t wideNumber() {
        // Read in a statement of its own, because the operands of | may be evaluated in either
        // order.
        const std::uint64_t high = number();
        return high << 32 | number();
    }
    // The view points into the packet's bytes, so what must outlive them is copied by the caller.
    std::string_view text() {
        const std::uint32_t length = number();
        if (!take(length)) {
            return {};
        }
        return m_taken;
    }
    // Fields follow one another in this fixed order without tags, so the unwanted ones must be
    // read too, to step over them. Flags 0xD (size, permissions, times) mean 4 + 8 + 4 + 8 = 24
    // bytes in all.
    Attributes attributes() {
        Attributes attributes;
        const std::uint32_t flags = number();
        if ((flags & hasSizeFlag) != 0) {
            attributes.hasSize = true;
            attributes.size = wideNumber();
        }
        if ((flags & hasOwnersFlag) != 0) {
            number();
            number();
        }
        if ((flags & hasPermissionsFlag) != 0) {
            attributes.hasPermissions = true;
            attributes.permissions = number();
        }
        if ((flags & hasTimesFlag) != 0) {
            number(); // access time
            attributes.hasTime = true;
            attributes.time = timeOf(number());
        }
        if ((flags & hasExtendedFlag) != 0) {
            // The count comes from the server; the test for failure ends the loop as soon as the
            // packet runs out.
            for (std::uint32_t count = number(); count > 0 && !m_failed; --count) {
                text();
                text();
            }
        }
        return attributes;
    }

private:
    bool take(std::size_t count) {
        if (m_failed || count > m_rest.size()) {
            m_failed = true;
            m_taken = {};
            return false;
        }
        m_taken = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return true;
    }

    std::string_view m_rest;
    std::string_view m_taken;
    bool m_failed = false;
};

} // namespace

std::int64_t timeOf(std::uint32_t seconds) {
    // One second before 1970 arrives as 0xFFFFFFFF, for example, and becomes unknownTime.
    return seconds >= 0x80000000u ? unknownTime : static_cast<std::int64_t>(seconds);
}

void appendInit(std::string& out) {
    // One byte of type and four of version. The length does not count its own four bytes, and this
    // packet has no id.
    appendNumber(out, 5);
    out += static_cast<char>(Type::Init);
    appendNumber(out, protocolVersion);
}

void appendRequest(std::string& out, Type type, std::uint32_t id, std::string_view argument) {
    // Type, id and the argument's own length, then the argument: "." gives 10, and 14 bytes are
    // appended.
    appendNumber(out, static_cast<std::uint32_t>(1 + 4 + 4 + argument.size()));
    out += static_cast<char>(type);
    appendNumber(out, id);
    appendNumber(out, static_cast<std::uint32_t>(argument.size()));
    out.append(argument);
}

std::optional<Limits> limitsOf(const Reply& reply) {
    // A server that declines the request answers with a Status reply, which ends here.
    if (reply.type != Type::ExtendedReply) {
        return std::nullopt;
    }
    Fields fields(reply.text);
    Limits limits;
    limits.packetLength = fields.wideNumber();
    limits.readLength = fields.wideNumber();
    limits.writeLength = fields.wideNumber();
    limits.openHandles = fields.wideNumber();
    if (fields.failed()) {
        return std::nullopt;
    }
    return limits;
}

// A return of 0 means "wait for more" only while `error` is empty. It is not cleared here, so it
// must be empty on entry.
std::size_t readReply(std::string_view bytes, Reply& reply, std::string& error) {
    if (bytes.size() < 4) {
        return 0;
    }
    Fields header(bytes.substr(0, 4));
    const std::uint32_t length = header.number();
    // Checked before the body is waited for, so that a senseless length does not make the caller
    // gather bytes without end.
    if (length == 0 || length > largestPacket) {
        error = "the SFTP server sent a packet of " + std::to_string(length) + " bytes";
        return 0;
    }
    if (bytes.size() - 4 < length) {
        return 0;
    }
    Fields fields(bytes.substr(4, length));
    // The caller may pass the same object each time; names or text of the last reply must not
    // remain.
    reply = Reply();
    reply.type = static_cast<Type>(fields.byte());
    if (reply.type == Type::Version) {
        reply.id = fields.number(); // the server's version
        // The rest of the packet: pairs of extension name and data.
        while (!fields.atEnd() && !fields.failed()) {
            const std::string_view name = fields.text();
            fields.text();
            reply.extensions.emplace_back(name);
        }
    } else {
        reply.id = fields.number();
        switch (reply.type) {
        case Type::Status:
            // Type, id and code take 1 + 4 + 4 = 9 bytes, so only a longer packet has a message to
            // read.
            reply.status = static_cast<StatusCode>(fields.number());
            // Servers of early versions end the packet after the code.
            if (length > 9) {
                reply.text = std::string(fields.text());
            }
            break;
        case Type::Handle:
            reply.text = std::string(fields.text());
            break;
        case Type::Name: {
            // The least entry is two empty strings and a flags word, 4 + 4 + 4 bytes: a packet of
            // 120 bytes can hold 10. The check comes before the count is used to reserve memory.
            std::uint32_t count = fields.number();
            // Each entry takes at least 12 bytes: no count beyond that is believed.
            if (count > length / 12) {
                error = "the SFTP server sent a listing of " + std::to_string(count) +
                        " entries in a packet of " + std::to_string(length) + " bytes";
                return 0;
            }
            reply.names.reserve(count);
            for (; count > 0 && !fields.failed(); --count) {
                NameEntry entry;
                entry.name = std::string(fields.text());
                fields.text(); // the long form, as ls -l would print it
                entry.attributes = fields.attributes();
                reply.names.push_back(std::move(entry));
            }
            break;
        }
        case Type::Attrs:
            reply.attributes = fields.attributes();
            break;
        case Type::ExtendedReply:
            reply.text = std::string(fields.rest());
            break;
        default:
            error = "the SFTP server sent a packet of unknown type " +
                    std::to_string(static_cast<unsigned>(reply.type));
            return 0;
        }
    }
    if (fields.failed()) {
        error = "the SFTP server sent a packet that ends too early";
        return 0;
    }
    // The whole packet counts as used, even bytes left unread at its end, so the next one starts
    // at the right place.
    return 4 + std::size_t(length);
}

} // namespace duoscope::host::sftp
