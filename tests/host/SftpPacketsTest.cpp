// The SFTP packets a walk reads: replies built byte by byte as a server sends them.
#include "host/SftpPackets.h"

#include <gtest/gtest.h>

namespace duoscope::host::sftp {
namespace {

// Puts the highest byte first, as the protocol does: 1000 becomes 00 00 03 e8. The braces build
// the string from a list of characters, so zero bytes are kept.
std::string number(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A string on the wire is its length and then its bytes, with no terminator: text("sub") takes 4 +
// 3 = 7 bytes.
std::string text(std::string_view bytes) {
    return number(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes);
}

// The leading length counts the type byte and the body but not its own four bytes, hence the + 1.
std::string packet(Type type, const std::string& body) {
    return number(static_cast<std::uint32_t>(body.size() + 1)) + static_cast<char>(type) + body;
}

// Attributes with size, owners, permissions and times, as OpenSSH's server sends them.
std::string attributes(std::uint64_t size, std::uint32_t mode, std::uint32_t time) {
    // The four low flag bits announce size, owners, permissions and times, and the fields have to
    // follow in that order. The size goes as two halves: 5000000000 is sent as 1 and 705032704.
    // The time goes twice, for access and modification.
    return number(0xf) + number(static_cast<std::uint32_t>(size >> 32)) +
           number(static_cast<std::uint32_t>(size)) + number(1000) + number(1000) + number(mode) +
           number(time) + number(time);
}

TEST(SftpPackets, TimesThatMayHaveWrappedAreUnknown) {
    struct Case {
        std::uint32_t sent;
        std::int64_t read;
    };
    // The border is the top bit: 0x7fffffff is still read as a time, while 0x80000000 and above
    // give unknownTime. The 1960 time arrives as 3979348096, far above the border.
    for (const Case c : {Case{0, 0}, Case{1700000000, 1700000000}, Case{0x7fffffff, 0x7fffffff},
                         // 1960-01-01 as the server wraps it, and the first second of 2038 it
                         // could not be told from.
                         Case{static_cast<std::uint32_t>(-315619200), unknownTime},
                         Case{0x80000000u, unknownTime}, Case{0xffffffffu, unknownTime}}) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(timeOf(c.sent), c.read);
    }
}

TEST(SftpPackets, AListingIsReadOnceWholeWithItsEntriesBytesAndKinds) {
    const std::string body = number(7) + number(2) + text("a\nb\xff") + text("-rw-r--r-- ...") +
                             attributes(5000000000, 0100644, 1700000000) + text("sub") +
                             text("drwxr-xr-x ...") + attributes(4096, 040755, 0xf0000000u);
    // The four extra bytes stand for the start of a following packet; readReply must leave them,
    // so it returns four less than the whole.
    const std::string bytes = packet(Type::Name, body) + "next";
    Reply reply;
    std::string error;
    // Any part of a packet waits for the rest.
    EXPECT_EQ(readReply(std::string_view(bytes).substr(0, 3), reply, error), 0u);
    // Five bytes less cuts off "next" and the packet's own last byte.
    EXPECT_EQ(readReply(std::string_view(bytes).substr(0, bytes.size() - 5), reply, error), 0u);
    // A result of 0 has two meanings: with an empty error it asks for more bytes, with a message
    // it is a failure.
    EXPECT_EQ(error, "");
    ASSERT_EQ(readReply(bytes, reply, error), bytes.size() - 4);
    EXPECT_EQ(reply.type, Type::Name);
    EXPECT_EQ(reply.id, 7u);
    ASSERT_EQ(reply.names.size(), 2u);
    EXPECT_EQ(reply.names[0].name, "a\nb\xff");
    EXPECT_EQ(reply.names[0].attributes.size, 5000000000u);
    EXPECT_TRUE(reply.names[0].attributes.isRegular());
    EXPECT_EQ(reply.names[0].attributes.time, 1700000000);
    EXPECT_TRUE(reply.names[1].attributes.isDirectory());
    EXPECT_EQ(reply.names[1].attributes.time, unknownTime);
}

TEST(SftpPackets, TheServersVersionNamesItsExtensions) {
    const std::string bytes =
        packet(Type::Version, number(3) + text("limits@openssh.com") + text("1") +
                                  text("posix-rename@openssh.com") + text(""));
    Reply reply;
    std::string error;
    ASSERT_EQ(readReply(bytes, reply, error), bytes.size());
    EXPECT_EQ(reply.type, Type::Version);
    // A version packet carries the version where other replies carry their id, so it is read into
    // the same field.
    EXPECT_EQ(reply.id, 3u);
    EXPECT_EQ(reply.extensions,
              (std::vector<std::string>{"limits@openssh.com", "posix-rename@openssh.com"}));
    // A name without its data is not the protocol's.
    const std::string cut = packet(Type::Version, number(3) + text("limits@openssh.com"));
    EXPECT_EQ(readReply(cut, reply, error), 0u);
    EXPECT_NE(error.find("ends too early"), std::string::npos) << error;
}

TEST(SftpPackets, TheLimitsTheServerTellsAreRead) {
    // Sends a 64-bit number as two 32-bit halves, the high one first.
    const auto wide = [](std::uint64_t value) {
        return number(static_cast<std::uint32_t>(value >> 32)) +
               number(static_cast<std::uint32_t>(value));
    };
    const std::string bytes = packet(Type::ExtendedReply, number(4) + wide(262144) + wide(261120) +
                                                              wide(261120) + wide(0x100000010));
    Reply reply;
    std::string error;
    ASSERT_EQ(readReply(bytes, reply, error), bytes.size()) << error;
    EXPECT_EQ(reply.id, 4u);
    const std::optional<Limits> limits = limitsOf(reply);
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->packetLength, 262144u);
    // Needs more than 32 bits: if the high half were lost, 16 would be left.
    EXPECT_EQ(limits->openHandles, 0x100000010u);
    // A reply too short for the four numbers tells none.
    const std::string cut = packet(Type::ExtendedReply, number(4) + wide(262144));
    // The packet itself is still read whole and without error; only limitsOf finds its body too
    // short.
    ASSERT_EQ(readReply(cut, reply, error), cut.size()) << error;
    EXPECT_FALSE(limitsOf(reply).has_value());
}

TEST(SftpPackets, PacketsThatAreNotTheProtocolsAreErrors) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The first two cases hold nothing but a length, so a bad length has to be refused at once and
    // not taken for a packet still on its way. The listing of 1000 entries has no bytes behind its
    // count, and the one after it stops after the first name.
    const std::vector<Case> cases = {
        {number(0), "a packet of 0 bytes"},
        {number(0x7fffffff), "a packet of 2147483647 bytes"},
        {packet(Type::Name, number(1) + number(1000)), "a listing of 1000 entries"},
        {packet(Type::Name, number(1) + number(1) + text("x")), "ends too early"},
        {packet(static_cast<Type>(200), number(1)), "unknown type 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Reply reply;
        std::string error;
        EXPECT_EQ(readReply(c.bytes, reply, error), 0u);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(SftpPackets, RequestsCarryTheirIdAndArgumentBytes) {
    std::string out;
    appendInit(out);
    appendRequest(out, Type::Opendir, 9, std::string("a\0b", 3));
    // The lengths are 1 + 4 = 5 for the init packet and 1 + 4 + 4 + 3 = 12 for the request: type,
    // id, string length and the three bytes of "a\0b". '\13' is octal, so the type byte is 11.
    EXPECT_EQ(out, number(5) + '\1' + number(3) + number(12) + '\13' + number(9) +
                       text(std::string("a\0b", 3)));
}

} // namespace
} // namespace duoscope::host::sftp
