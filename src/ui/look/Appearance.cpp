/*
 * Builds a palette for the light or the dark scheme and installs it on the whole application, so
 * widgets drawing from the palette follow by themselves. The constructor settles the style before
 * applying the palette; later switches replace only the palette. Widgets that paint their own
 * colours rely on the signal instead.
 */
#include "ui/look/Appearance.h"

#include "ui/look/Palette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace duoscope::ui {

Appearance::Appearance(QObject* parent)
    : QObject(parent) {
    // A style already named fusion in any letter case is kept. If the factory returns null, the
    // current style stays and still gets the palette.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    apply();
}

// Setting the current value does nothing and emits nothing. Otherwise the flag and the palette
// change before the signal, so slots already see both new.
void Appearance::setDarkMode(bool dark) {
    if (dark == m_darkMode)
        return;
    m_darkMode = dark;
    apply();
    emit darkModeChanged(m_darkMode);
}

void Appearance::apply() {
    QApplication::setPalette(schemePalette(m_darkMode));
}

QPalette Appearance::schemePalette(bool darkMode) {
    const SchemeColors scheme = schemeColors(darkMode);
    const QColor accent = roleColors(ColorRole::Info, false, darkMode).background;
    // Fusion shades frames, scroll bars and buttons from Button, Light, Mid and Dark.
    const QColor button = darkMode ? QColor::fromRgb(0x2a2e35) : QColor::fromRgb(0xf0f0f0);
    const QColor window = scheme.background;

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, scheme.text);
    palette.setColor(QPalette::Base, scheme.background);
    palette.setColor(QPalette::AlternateBase, scheme.stripe);
    palette.setColor(QPalette::Text, scheme.text);
    palette.setColor(QPalette::PlaceholderText, scheme.mutedText);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, scheme.strongText);
    palette.setColor(QPalette::BrightText,
                     darkMode ? QColor::fromRgb(0xffffff) : QColor::fromRgb(0x000000));
    // The factors are percentages of the colour's HSV value. For the light button, at 240,
    // lighter(105) gives 252, lighter(110) stops at white, and darker(125) and darker(150) give
    // 192 and 160.
    palette.setColor(QPalette::Light, button.lighter(darkMode ? 130 : 110));
    palette.setColor(QPalette::Midlight, button.lighter(darkMode ? 115 : 105));
    palette.setColor(QPalette::Mid, button.darker(darkMode ? 120 : 125));
    palette.setColor(QPalette::Dark, button.darker(darkMode ? 160 : 150));
    palette.setColor(QPalette::Shadow,
                     darkMode ? QColor::fromRgb(0x000000) : QColor::fromRgb(0x6e6e6e));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, QColor::fromRgb(0xffffff));
    // A selection where the keyboard is not: the accent faded into the background, under the
    // usual text, so the focused table's selection is the one that stands out.
    const auto mix = [](const QColor& a, const QColor& b, qreal share) {
        // The share belongs to a: at 0.3, a channel that is 0 in a and 1 in b becomes 0.7.
        return QColor::fromRgbF(a.redF() * share + b.redF() * (1 - share),
                                a.greenF() * share + b.greenF() * (1 - share),
                                a.blueF() * share + b.blueF() * (1 - share));
    };
    // The two-argument setColor writes every colour group, so the Inactive overrides must come
    // after the general Highlight and HighlightedText.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, mix(accent, scheme.background, 0.3));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, scheme.text);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase,
                     darkMode ? QColor::fromRgb(0x2a2e35) : QColor::fromRgb(0x363636));
    palette.setColor(QPalette::ToolTipText,
                     darkMode ? QColor::fromRgb(0xf2f3f5) : QColor::fromRgb(0xf5f5f5));

    const QColor disabledText = scheme.mutedText;
    // These also override a single group and so stay below the general roles; moved above them,
    // they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, scheme.mutedText);
    return palette;
}

} // namespace duoscope::ui
