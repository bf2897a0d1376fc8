// Conversion of the UTF-8 texts of the layers below (names, paths, the identity) to Qt's.
#pragma once

#include <QString>
#include <string_view>

namespace duoscope::ui {

// Returns `text`, UTF-8, as a QString (invalid sequences become U+FFFD).
inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace duoscope::ui
