/*
 * Escapes bytes for display and checks UTF-8, with utf8SequenceLength() deciding what is well
 * formed. appendPrintable() and isValidUtf8() advance by the length it returns and take 0 as a bad
 * byte: the first escapes that byte and tries again at the next one, the second stops.
 * appendHexEscaped() ignores UTF-8 and works byte by byte.
 */
#include "host/PrintableText.h"

namespace duoscope::host {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    // The high half comes first: byte 0x1B gives "1" and then "B".
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
}

} // namespace

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // `pos` must be below bytes.size(), since the lead byte is read before any length check.
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    // The range allowed for the second byte, narrowed below for the lead bytes E0, ED, F0 and F4.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be an overlong form of a value under U+0800;
        // after ED, one above 9F would be a surrogate (ED A0 80 is U+D800).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs at least 90 to reach U+10000, and F4 with 8F ends at U+10FFFF, the last code
        // point.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (pos + length > bytes.size()) {
        return 0;
    }
    if (byte(pos + 1) < low || byte(pos + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendPrintable(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        // Below 0x80 only control characters are left here; length 0 sends them to the escape
        // although they are valid UTF-8.
        const std::size_t length = byte < 0x80 ? 0 : utf8SequenceLength(bytes, i);
        // U+0080 to U+009F, the C1 controls, are \xC2\x80 to \xC2\x9F.
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if (length == 0 || c1) {
            appendHex(out, byte);
            if (c1) {
                appendHex(out, static_cast<unsigned char>(bytes[i + 1]));
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
}

std::string printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendPrintable(out, bytes);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

void appendHexEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            appendHex(out, byte);
        }
    }
}

} // namespace duoscope::host
