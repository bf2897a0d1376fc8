// Rounded shapes shared by buttons and tags, with square corners where joined to a neighbour.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace duoscope::ui {

// Where an element sits in a joined row: alone keeps all four corners round.
enum class JoinPosition { Alone, First, Middle, Last };

// Returns `rect` with `radius` on the outer corners of `position` and square inner corners.
QPainterPath joinedRoundedRect(const QRectF& rect, qreal radius, JoinPosition position);

} // namespace duoscope::ui
