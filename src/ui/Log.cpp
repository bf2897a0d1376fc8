/*
 * Defines the log category and escapes path bytes before decoding them as UTF-8.
 */
#include "ui/Log.h"

#include "host/PrintableText.h"

// Debug messages stay off unless a logging rule enables them.
Q_LOGGING_CATEGORY(lcDuoscope, "duoscope", QtInfoMsg)

namespace duoscope::ui {

QString printablePath(std::string_view bytes) {
    const std::string printable = host::printable(bytes);
    return QString::fromUtf8(printable.data(), static_cast<qsizetype>(printable.size()));
}

QString printablePath(const QByteArray& bytes) {
    // Passing the size keeps bytes after an embedded null.
    return printablePath(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace duoscope::ui
