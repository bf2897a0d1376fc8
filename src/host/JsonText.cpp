/*
 * Turns arbitrary bytes into valid UTF-8, either bare or as a quoted JSON string. Both public
 * functions run the same loop, appendRepaired, whose template flag decides whether quotes,
 * backslashes and control characters are escaped. The loop copies runs of ordinary bytes in one
 * go, guided by a class table built at compile time, and consults utf8SequenceLength only at a
 * non-ASCII byte.
 */
#include "host/JsonText.h"

#include <array>
#include <cstdint>

namespace duoscope::host {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Byte classes for the fast path: plain ASCII that is copied as it stands, ASCII that needs an
// escape, and the start of a multi-byte (or invalid) sequence.
enum ByteClass : std::uint8_t { Plain, Escape, NonAscii };

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    // The counter is an int because a byte-sized one would wrap from 255 to 0 and never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte == '"' || byte == '\\')
            classes[byte] = Escape;
        else if (byte >= 0x80)
            classes[byte] = NonAscii;
        else
            classes[byte] = Plain;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> byteClasses = makeByteClasses();

// Returns the length of the well-formed UTF-8 sequence at `pos`, or 0 when it is ill-formed; in
// that case `subpart` receives the length of its maximal subpart (at least 1), which one U+FFFD
// replaces.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos, std::size_t& subpart) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // C0 and C1 could only start overlong forms, and F5 to FF only code points above U+10FFFF, so
    // they fall to the last branch with the stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed to exclude overlong forms (E0, F0), surrogates (ED)
        // and values above U+10FFFF (F4).
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        subpart = 1;
        return 0;
    }
    std::size_t valid = 1;
    for (; valid < length; ++valid) {
        if (pos + valid >= bytes.size())
            break;
        const unsigned char next = byte(pos + valid);
        const unsigned char low = valid == 1 ? secondLow : 0x80;
        const unsigned char high = valid == 1 ? secondHigh : 0xBF;
        if (next < low || next > high)
            break;
    }
    if (valid == length)
        return length;
    // For E2 82 41 the loop stops at 41 with `valid` 2, so one replacement covers E2 82 and the
    // 'A' is read afresh.
    subpart = valid;
    return 0;
}

template <bool Escaping>
void appendRepaired(std::string& out, std::string_view bytes) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::size_t pos = 0;
    const std::size_t size = bytes.size();
    while (pos < size) {
        std::size_t runEnd = pos;
        while (runEnd < size &&
               (byteClasses[static_cast<unsigned char>(bytes[runEnd])] == Plain ||
                (!Escaping && byteClasses[static_cast<unsigned char>(bytes[runEnd])] == Escape)))
            ++runEnd;
        out.append(bytes.data() + pos, runEnd - pos);
        pos = runEnd;
        if (pos == size)
            break;
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        // Reached only when Escaping is true; otherwise the run above has already taken these
        // bytes.
        if (byteClasses[byte] == Escape) {
            out.push_back('\\');
            switch (byte) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\t':
                out.push_back('t');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\r':
                out.push_back('r');
                break;
            default:
                out.append("u00");
                out.push_back(hexDigits[byte >> 4]);
                out.push_back(hexDigits[byte & 0xF]);
            }
            ++pos;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = utf8SequenceLength(bytes, pos, subpart);
        if (length != 0) {
            out.append(bytes.data() + pos, length);
            pos += length;
        } else {
            out.append(replacementCharacter);
            // `subpart` is at least 1 here, so the loop always advances.
            pos += subpart;
        }
    }
}

} // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    appendRepaired<true>(out, bytes);
    out.push_back('"');
}

std::string toValidUtf8(std::string_view bytes) {
    std::string out;
    // Only a first guess: a single invalid byte grows to three.
    out.reserve(bytes.size());
    appendRepaired<false>(out, bytes);
    return out;
}

} // namespace duoscope::host
