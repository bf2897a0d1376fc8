/*
 * Paints a text tag in given colours, and wraps that painting in a widget that looks its colours
 * up by role. The widget takes its size from tagSize() and its drawing from paintTag(), both with
 * its own font, so the text fits the box it asked for. The dark mode is read at each paint, and a
 * scheme change therefore needs only a repaint.
 */
#include "ui/look/Tag.h"

#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace duoscope::ui {

void paintTag(QPainter& painter, const QRect& rect, const QString& text, const RoleColors& colors,
              JoinPosition position) {
    // The painter belongs to the caller, so the pen and render hint changed here are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::max(2.0, QFontInfo(painter.font()).pixelSize() * 0.33);
    const QPainterPath shape = joinedRoundedRect(box, radius, position);
    painter.fillPath(shape, colors.background);
    // A border equal to the fill is skipped, as for the full Primary role, where both are
    // 0x009e86.
    if (colors.border.isValid() && colors.border != colors.background) {
        painter.setPen(QPen(colors.border, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPath(shape);
    }
    painter.setPen(colors.foreground);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSize tagSize(const QFont& font, const QString& text) {
    const int fontPixels = QFontInfo(font).pixelSize();
    const int padding = static_cast<int>(std::lround(fontPixels * 0.75));
    // For a 12 pixel font this is 24 high, with 9 pixels on each side of the text.
    return {QFontMetrics(font).horizontalAdvance(text) + 2 * padding, 2 * fontPixels};
}

TagLabel::TagLabel(Appearance& appearance, ColorRole role, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_role(role)
    , m_text(text) {
    setFont(smallFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_appearance, &Appearance::darkModeChanged, this, [this] { update(); });
}

void TagLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // The text decides the width, so the layout must be told; role, paleness and join position
    // only need a repaint.
    updateGeometry();
    update();
}

void TagLabel::setRole(ColorRole role) {
    m_role = role;
    update();
}

void TagLabel::setPale(bool pale) {
    m_pale = pale;
    update();
}

void TagLabel::setJoinPosition(JoinPosition position) {
    m_position = position;
    update();
}

RoleColors TagLabel::colors() const {
    return roleColors(m_role, m_pale, m_appearance.darkMode());
}

QSize TagLabel::sizeHint() const {
    return tagSize(font(), m_text);
}

QSize TagLabel::minimumSizeHint() const {
    return sizeHint();
}

void TagLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    paintTag(painter, rect(), m_text, colors(), m_position);
}

} // namespace duoscope::ui
