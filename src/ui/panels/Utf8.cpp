/*
 * Turns byte strings into Qt texts in two ways: fromUtf8() repairs invalid bytes, while
 * exactText() escapes them when isPlainText() finds something a reader could not see or tell
 * apart.
 */
#include "ui/panels/Utf8.h"

#include "host/JsonText.h"
#include "host/PrintableText.h"

namespace duoscope::ui {

namespace {

bool isPlainText(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Tab and newline are below 0x20 too, so a name holding one is shown escaped.
        if (byte < 0x20 || byte == 0x7f)
            return false;
        const std::size_t length = host::utf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        // U+0080 to U+009F, the C1 controls.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
            return false;
        // Steps over the whole sequence, so its continuation bytes are not tested as lead bytes.
        i += length;
    }
    return true;
}

} // namespace

QString fromUtf8(std::string_view text) {
    if (host::isValidUtf8(text))
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const std::string repaired = host::toValidUtf8(text);
    return QString::fromUtf8(repaired.data(), static_cast<qsizetype>(repaired.size()));
}

QString exactText(std::string_view bytes) {
    return isPlainText(bytes) ? fromUtf8(bytes) : fromUtf8(host::printable(bytes));
}

} // namespace duoscope::ui
