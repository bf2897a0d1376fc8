// Sizes in units of the base font (16 logical pixels at normal scale) and the fonts built on it.
#pragma once

#include <QFont>

namespace duoscope::ui {

// Returns the base font size in logical pixels; the display's scale factor applies on top.
int baseUnit();

// Returns `units` base font sizes in logical pixels, rounded to whole pixels where laid out.
qreal em(qreal units);
int emPixels(qreal units);

// Returns the application's font family at `units` times the base size, with `weight`.
QFont scaledFont(qreal units, QFont::Weight weight = QFont::Normal);

// The window's body font (1 unit) and the small font of buttons, tables and status bars (0.75).
QFont baseFont();
QFont smallFont();

} // namespace duoscope::ui
