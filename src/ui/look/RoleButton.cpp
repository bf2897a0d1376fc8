/*
 * Draws a tool button entirely from its role's colours and measures it to match. The setters store
 * a value and then ask for what that value affects: a new icon tint, a repaint, a new layout, or
 * several of these. The tint is baked into the icon, so whatever changes the foreground colour or
 * the font has to pass through refresh(), while the painting reads the colours afresh each time.
 * Size hint and painting work out icon, gap and text width by the same formulas, and these must be
 * changed together.
 */
#include "ui/look/RoleButton.h"

#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <cmath>

namespace duoscope::ui {
namespace {

// With 12 percent, 0xf5f5f5 has lightness 245 and gets darker(112), while 0x363636 has lightness
// 54 and gets lighter(124).
QColor shade(const QColor& color, int percent) {
    // Darken light fills and lighten dark ones, so hover and press show on both schemes.
    return color.lightness() > 128 ? color.darker(100 + percent) : color.lighter(100 + 2 * percent);
}

} // namespace

RoleButton::RoleButton(Appearance& appearance, ColorRole role, QWidget* parent)
    : QToolButton(parent)
    , m_appearance(appearance)
    , m_role(role) {
    setFont(smallFont());
    setAutoRaise(false);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the mouse enters or leaves it; the hover shade in
    // paintEvent() depends on that.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Passing `this` as context ends the connection with the button, so the lambda can't run on a
    // destroyed one.
    connect(&m_appearance, &Appearance::darkModeChanged, this, [this] { refresh(); });
}

void RoleButton::setRole(ColorRole role) {
    if (role == m_role)
        return;
    m_role = role;
    refresh();
}

void RoleButton::setPale(bool pale) {
    if (pale == m_pale)
        return;
    m_pale = pale;
    refresh();
}

void RoleButton::setFaIcon(const QString& name, IconStyle style) {
    if (name == m_iconName && style == m_iconStyle)
        return;
    m_iconName = name;
    m_iconStyle = style;
    refresh();
    // The icon's width is part of sizeHint(), so the layout has to ask for the size again.
    updateGeometry();
}

void RoleButton::clearFaIcon() {
    if (m_iconName.isEmpty())
        return;
    m_iconName.clear();
    refresh();
    updateGeometry();
}

void RoleButton::setJoinPosition(JoinPosition position) {
    if (position == m_position)
        return;
    m_position = position;
    // The position only decides which corners are round, so neither the icon nor the size needs
    // renewing.
    update();
}

RoleColors RoleButton::colors() const {
    return roleColors(m_role, m_pale, m_appearance.darkMode());
}

// Rebuilds the icon in the current foreground colour and schedules a repaint. Without an icon the
// old icon size stays set, which has no effect as there is nothing to draw.
void RoleButton::refresh() {
    const QSize size = iconPixelSize();
    setIcon(m_iconName.isEmpty() ? QIcon() : faIcon(m_iconName, m_iconStyle, colors().foreground));
    if (!size.isEmpty())
        setIconSize(size);
    update();
}

int RoleButton::iconHeight() const {
    return QFontInfo(font()).pixelSize();
}

QSize RoleButton::iconPixelSize() const {
    if (m_iconName.isEmpty())
        return {};
    return faSizeForHeight(m_iconName, m_iconStyle, iconHeight());
}

void RoleButton::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
}

QSize RoleButton::sizeHint() const {
    const int fontPixels = QFontInfo(font()).pixelSize();
    // In a 12 pixel font the height is 30, the padding on each side is 11, or 5 when compact, and
    // the gap is 6.
    const int height = static_cast<int>(std::lround(fontPixels * 2.5));
    const int padding = static_cast<int>(std::lround(fontPixels * (m_compact ? 0.4 : 0.9)));
    const QSize icon = iconPixelSize();
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    const int gap = (!icon.isEmpty() && textWidth > 0) ? fontPixels / 2 : 0;
    int width = 2 * padding + icon.width() + gap + textWidth;
    // Without text the button is at least as wide as it is high, so a narrow icon still gets a
    // square.
    if (textWidth == 0 && !m_compact)
        width = std::max(width, height);
    return {width, height};
}

QSize RoleButton::minimumSizeHint() const {
    return sizeHint();
}

void RoleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RoleColors role = colors();
    QColor fill = role.background;
    // Pressed or checked takes precedence over hover, so a checked button doesn't change shade
    // under the mouse.
    if (isDown() || (isCheckable() && isChecked()))
        fill = shade(fill, 12);
    else if (isEnabled() && underMouse())
        fill = shade(fill, 5);
    if (!isEnabled())
        painter.setOpacity(0.5);

    // The half pixel inset puts the one pixel outline on pixel centres, where it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = QFontInfo(font()).pixelSize() * 0.33;
    const QPainterPath shape = joinedRoundedRect(box, radius, m_position);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(role.border.isValid() ? role.border : fill, 1, Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.drawPath(shape);
    if (hasFocus()) {
        QColor ring = role.foreground;
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1, Qt::DotLine));
        painter.drawPath(joinedRoundedRect(box.adjusted(2, 2, -2, -2), radius, m_position));
    }

    const QSize iconSize = iconPixelSize();
    const int fontPixels = QFontInfo(font()).pixelSize();
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    const int gap = (!iconSize.isEmpty() && textWidth > 0) ? fontPixels / 2 : 0;
    const int contentWidth = iconSize.width() + gap + textWidth;
    int x = (width() - contentWidth) / 2;
    if (!iconSize.isEmpty()) {
        const QRect iconRect(QPoint(x, (height() - iconSize.height()) / 2), iconSize);
        // Normal mode is used even for a disabled button: the painter's opacity already fades it,
        // and the disabled mode would fade it a second time.
        icon().paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal);
        x += iconSize.width() + gap;
    }
    if (textWidth > 0) {
        painter.setPen(role.foreground);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}

// Icon height follows the font's pixel size, so a new font needs a new icon size.
void RoleButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

} // namespace duoscope::ui
