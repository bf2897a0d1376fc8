// A small button filled in one colour role, full or pale, with an optional icon before its text.
#pragma once

#include "ui/look/Icons.h"
#include "ui/look/Palette.h"
#include "ui/look/Shapes.h"

#include <QToolButton>

namespace duoscope::ui {

class Appearance;

// Drawn by itself rather than by the style, so that its colours are exactly the role's in both
// schemes. Its font is the small font (0.75 of the base size). An icon-only button should get an
// accessible name from its owner.
class RoleButton final : public QToolButton {
    Q_OBJECT

public:
    RoleButton(Appearance& appearance, ColorRole role, QWidget* parent = nullptr);

    ColorRole role() const { return m_role; }
    void setRole(ColorRole role);

    bool pale() const { return m_pale; }
    void setPale(bool pale);

    // Shows the Font Awesome icon `name` before the text, tinted with the text colour.
    void setFaIcon(const QString& name, IconStyle style);
    void clearFaIcon();
    const QString& faIconName() const { return m_iconName; }
    IconStyle faIconStyle() const { return m_iconStyle; }

    JoinPosition joinPosition() const { return m_position; }
    void setJoinPosition(JoinPosition position);

    // A compact button keeps less room beside its icon and text, and an icon-only one is no
    // longer square: the last way a tight row gives way.
    void setCompact(bool compact);
    bool compact() const { return m_compact; }

    // Returns the colours the button is drawn in now.
    RoleColors colors() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    int iconHeight() const;
    QSize iconPixelSize() const;

    Appearance& m_appearance;
    ColorRole m_role;
    bool m_pale = false;
    bool m_compact = false;
    QString m_iconName;
    IconStyle m_iconStyle = IconStyle::Solid;
    JoinPosition m_position = JoinPosition::Alone;
};

} // namespace duoscope::ui
