/*
 * Draws one line of text, shortened only when it is painted to whatever width the layout grants;
 * the full string stays stored, so a wider label shows more of it again.
 */
#include "ui/panels/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace duoscope::ui {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent) {
    // Ignored makes the layout disregard the hinted width, so a long text cannot push its
    // neighbours aside; the height stays fixed at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(m_text, m_elideMode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText());
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both size hints come from the font metrics, so a new font must make the layout ask for them
    // again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace duoscope::ui
