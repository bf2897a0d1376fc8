// Tags: small labels on a background of their colour role, painted or as a widget.
#pragma once

#include "ui/look/Palette.h"
#include "ui/look/Shapes.h"

#include <QFont>
#include <QWidget>

class QPainter;

namespace duoscope::ui {

class Appearance;

// Paints a tag filling `rect` with `text` centred in the painter's font. Used by table delegates.
void paintTag(QPainter& painter, const QRect& rect, const QString& text, const RoleColors& colors,
              JoinPosition position = JoinPosition::Alone);

// Returns the natural size of a tag showing `text` in `font`: 2 font sizes high, 0.75 on each side.
QSize tagSize(const QFont& font, const QString& text);

// A tag as a widget, for status bars; in the small font unless given another.
class TagLabel final : public QWidget {
    Q_OBJECT

public:
    TagLabel(Appearance& appearance, ColorRole role, const QString& text = {},
             QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    ColorRole role() const { return m_role; }
    void setRole(ColorRole role);

    bool pale() const { return m_pale; }
    void setPale(bool pale);

    void setJoinPosition(JoinPosition position);

    // Returns the colours the tag is drawn in now.
    RoleColors colors() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Appearance& m_appearance;
    ColorRole m_role;
    bool m_pale = false;
    QString m_text;
    JoinPosition m_position = JoinPosition::Alone;
};

} // namespace duoscope::ui
