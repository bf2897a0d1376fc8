// Conversion of the trees layer's UTF-8 texts to Qt's.
#pragma once

#include <QString>
#include <string_view>

namespace duoscope::ui {

inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace duoscope::ui
