/*
 * Converts a Listing to a compact string and back. packListing writes a flag byte, the listing's
 * own fields and then the entries one after another; unpackListing reads them through Reader in
 * exactly the same order and rebuilds each entry with Listing::add. Nothing in the string marks
 * field boundaries, so any change to the order or to a condition must be made on both sides.
 */
#include "host/PackedListing.h"

#include <cstdint>
#include <stdexcept>

namespace duoscope::host {

namespace {

// These values, the entry flags below and the numeric values of EntryKind are all part of the
// packed form.
constexpr std::uint8_t keepsAttributesFlag = 1;
constexpr std::uint8_t identifiesFilesFlag = 2;

// An entry's first byte: its kind in the low bits, then what follows it.
constexpr std::uint8_t kindMask = 0x0f;
constexpr std::uint8_t isLinkFlag = 0x10;
constexpr std::uint8_t hasIdentityFlag = 0x20;

// Seven bits per byte, lowest first, with the high bit set on all but the last byte: 300 becomes
// AC 02, while values below 128 take one byte.
void putNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void putSigned(std::string& out, std::int64_t value) {
    // Zig-zag, so that small negative numbers stay short.
    const auto bits = static_cast<std::uint64_t>(value);
    // Maps 0, -1, 1, -2 to 0, 1, 2, 3. Shifting the unsigned copy keeps the step defined for the
    // whole range.
    putNumber(out, (bits << 1) ^ (value < 0 ? ~std::uint64_t(0) : 0));
}

void putText(std::string& out, std::string_view text) {
    putNumber(out, text.size());
    out.append(text);
}

// Consumes the packed bytes from the front, checking before each read that enough remain and
// throwing std::runtime_error otherwise. Text is returned as a view into the input, so the packed
// bytes must outlive it.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : m_rest(bytes) {}

    std::uint8_t byte() {
        need(1);
        const auto value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }
    std::uint64_t number() {
        std::uint64_t value = 0;
        // Shifts run from 0 to 63, so a number has at most ten bytes; if the tenth still has its
        // high bit set, the loop ends and the error below is thrown.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t next = byte();
            value |= std::uint64_t(next & 0x7f) << shift;
            if ((next & 0x80) == 0) {
                return value;
            }
        }
        throw std::runtime_error("a packed listing holds a number that does not end");
    }
    std::int64_t signedNumber() {
        const std::uint64_t bits = number();
        // Undoes putSigned: the low bit expands to all zeros or all ones. For 3 that is 1 xor all
        // ones, which is -2.
        return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
    }
    std::string_view text() {
        const std::uint64_t length = number();
        need(length);
        const std::string_view value = m_rest.substr(0, length);
        m_rest.remove_prefix(length);
        return value;
    }

private:
    void need(std::uint64_t count) const {
        if (m_rest.size() < count) {
            throw std::runtime_error("a packed listing ends early");
        }
    }

    std::string_view m_rest;
};

} // namespace

std::string packListing(const Listing& listing) {
    std::string out;
    const auto entries = listing.entries();
    out.reserve(8 + entries.size() * 16 + listing.byteCount());
    out.push_back(static_cast<char>((listing.keepsAttributes() ? keepsAttributesFlag : 0) |
                                    (listing.identifiesFiles ? identifiesFilesFlag : 0)));
    // Going through 32 bits keeps even a negative value to five bytes at most.
    putNumber(out, static_cast<std::uint32_t>(listing.statusError));
    putNumber(out, listing.identity.device);
    putNumber(out, listing.identity.inode);
    putNumber(out, entries.size());
    std::uint64_t lastTime = 0;
    for (const ListedEntry& entry : entries) {
        const EntryIdentity identity = listing.identityOf(entry);
        // An unknown identity is left out instead of written as zeros; on unpacking, the default
        // one gives the same zero identity.
        const bool hasIdentity = !(identity == EntryIdentity{});
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(entry.kind) |
                                        (entry.isLink ? isLinkFlag : 0) |
                                        (hasIdentity ? hasIdentityFlag : 0)));
        putText(out, listing.nameOf(entry));
        putSigned(out, entry.size);
        // Wrapping arithmetic, so that unknownTime and the latest times need no special case.
        const auto time = static_cast<std::uint64_t>(entry.time);
        // Times 1000, 1003 and 998 are stored as 1000, 3 and -5, so entries must be read back in
        // sequence.
        putSigned(out, static_cast<std::int64_t>(time - lastTime));
        lastTime = time;
        if (entry.isLink) {
            putText(out, listing.targetOf(entry));
        }
        if (hasIdentity) {
            putNumber(out, identity.device);
            putNumber(out, identity.inode);
        }
        if (listing.keepsAttributes()) {
            const EntryAttributes attributes = listing.attributesOf(entry);
            putNumber(out, attributes.permissions);
            putNumber(out, attributes.owner);
            putNumber(out, attributes.group);
        }
    }
    return out;
}

void unpackListing(std::string_view packed, Listing& out) {
    Reader in(packed);
    const std::uint8_t flags = in.byte();
    // The flags come first because clear() needs to know, before any entry is added, whether
    // attributes are kept. If the input ends early, the exception leaves `out` with the entries
    // read so far.
    out.clear((flags & keepsAttributesFlag) != 0);
    out.identifiesFiles = (flags & identifiesFilesFlag) != 0;
    out.statusError = static_cast<int>(in.number());
    out.identity.device = in.number();
    out.identity.inode = in.number();
    std::uint64_t lastTime = 0;
    for (std::uint64_t count = in.number(); count > 0; --count) {
        const std::uint8_t head = in.byte();
        ListedEntry entry;
        entry.kind = static_cast<EntryKind>(head & kindMask);
        entry.isLink = (head & isLinkFlag) != 0;
        const std::string_view name = in.text();
        entry.size = in.signedNumber();
        // Unsigned addition wraps just as the subtraction in packListing does, so each time comes
        // back exactly.
        lastTime += static_cast<std::uint64_t>(in.signedNumber());
        entry.time = static_cast<std::int64_t>(lastTime);
        const std::string_view target = entry.isLink ? in.text() : std::string_view();
        EntryIdentity identity;
        if ((head & hasIdentityFlag) != 0) {
            identity.device = in.number();
            identity.inode = in.number();
        }
        EntryAttributes attributes;
        if (out.keepsAttributes()) {
            attributes.permissions = static_cast<std::uint32_t>(in.number());
            attributes.owner = static_cast<std::uint32_t>(in.number());
            attributes.group = static_cast<std::uint32_t>(in.number());
        }
        // The name and target are still views into `packed`; add() copies them into the listing's
        // own store.
        out.add(name, entry, target, identity, attributes);
    }
}

} // namespace duoscope::host
