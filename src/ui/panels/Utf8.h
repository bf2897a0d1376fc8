// Conversion between the byte strings of the layers below (names, paths, the identity) and Qt's
// texts: the text a person reads, and the exact bytes where they matter.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace duoscope::ui {

// Returns `text`, UTF-8, as a QString. Invalid sequences are repaired as the host repairs them
// (one U+FFFD per maximal invalid part), so the window shows what the JSON and the notes say.
QString fromUtf8(std::string_view text);
inline QString fromUtf8(const QByteArray& text) {
    return fromUtf8(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// Returns the bytes of a path or name held in a QByteArray.
inline std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}
inline QByteArray toBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Returns `bytes` as a person can read them exactly: unchanged when they are valid UTF-8 without
// control characters, else escaped as host::printable() does ("\xHH" for every invalid byte and
// control, "\\" for a backslash), so that no U+FFFD hides which bytes they are.
QString exactText(std::string_view bytes);

} // namespace duoscope::ui
