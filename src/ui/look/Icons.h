// Font Awesome icons from the embedded resources, tinted to a colour, drawn with their own aspect.
#pragma once

#include <QColor>
#include <QIcon>
#include <QSizeF>
#include <QString>

namespace duoscope::ui {

enum class IconStyle { Regular, Solid };

// Returns the icon `name` in `style` filled with `tint`. It is drawn centred in whatever size it is
// asked for, scaled to fit without changing its aspect ratio; the disabled mode is drawn faded.
// An unknown name gives a null icon.
QIcon faIcon(const QString& name, IconStyle style, const QColor& tint);

// Returns the width / height of the icon's drawing (1.125 for "eye"), or 0 for an unknown name.
qreal faAspect(const QString& name, IconStyle style);

// Returns the size of the icon at `height` logical pixels, its width following its aspect ratio.
QSize faSizeForHeight(const QString& name, IconStyle style, int height);

} // namespace duoscope::ui
