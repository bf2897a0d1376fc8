/*
 * Builds the outline clockwise from the top left as one closed path, replacing each corner on a
 * joined side with a plain right angle.
 */
#include "ui/look/Shapes.h"

#include <algorithm>

namespace duoscope::ui {

QPainterPath joinedRoundedRect(const QRectF& rect, qreal radius, JoinPosition position) {
    const bool roundLeft = position == JoinPosition::Alone || position == JoinPosition::First;
    const bool roundRight = position == JoinPosition::Alone || position == JoinPosition::Last;
    // Limits the radius to half the shorter side so that arcs can't overlap: 10 on a 30 by 12
    // rectangle becomes 6.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const qreal left = roundLeft ? r : 0;
    const qreal right = roundRight ? r : 0;

    QPainterPath path;
    path.moveTo(rect.left() + left, rect.top());
    path.lineTo(rect.right() - right, rect.top());
    // Qt counts arc angles counter-clockwise from three o'clock, so a start of 90 with a sweep of
    // -90 runs from the top to the right.
    if (right > 0)
        path.arcTo(QRectF(rect.right() - 2 * right, rect.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - right);
    if (right > 0)
        path.arcTo(
            QRectF(rect.right() - 2 * right, rect.bottom() - 2 * right, 2 * right, 2 * right), 0,
            -90);
    path.lineTo(rect.left() + left, rect.bottom());
    if (left > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(rect.left(), rect.top() + left);
    if (left > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace duoscope::ui
