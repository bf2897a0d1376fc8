/*
 * Turns sizes counted in base font units into logical pixels and builds fonts from them, so a
 * change to the one base of 16 rescales everything derived from it.
 */
#include "ui/look/Metrics.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace duoscope::ui {

int baseUnit() {
    return 16;
}

qreal em(qreal units) {
    return units * baseUnit();
}

int emPixels(qreal units) {
    return static_cast<int>(std::lround(em(units)));
}

QFont scaledFont(qreal units, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // QFont does not accept a pixel size of zero or less, so very small units end at 1.
    font.setPixelSize(std::max(1, emPixels(units)));
    font.setWeight(weight);
    return font;
}

QFont baseFont() {
    return scaledFont(1.0);
}

QFont smallFont() {
    return scaledFont(0.75);
}

} // namespace duoscope::ui
