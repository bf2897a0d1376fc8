// One line of text that never asks for more width than it gets: what does not fit is elided.
#pragma once

#include <QColor>
#include <QWidget>

namespace duoscope::ui {

class ElidedLabel final : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // The text colour; an invalid colour means the palette's window text.
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);

    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    // Returns the text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

} // namespace duoscope::ui
