// The window's light or dark look: the Fusion style with one application-wide palette per scheme.
#pragma once

#include <QObject>
#include <QPalette>

namespace duoscope::ui {

// Owned by the main window; widgets that paint role colours read darkMode() and repaint on
// darkModeChanged. Scroll bars, dialogs and message boxes follow through the application palette.
class Appearance final : public QObject {
    Q_OBJECT

public:
    // Applies the Fusion style and the light palette at once, so that nothing is ever drawn in the
    // platform's own colours.
    explicit Appearance(QObject* parent = nullptr);

    bool darkMode() const { return m_darkMode; }
    void setDarkMode(bool dark);

    // Returns the application palette of the light or dark scheme.
    static QPalette schemePalette(bool darkMode);

signals:
    void darkModeChanged(bool dark);

private:
    void apply();

    bool m_darkMode = false;
};

} // namespace duoscope::ui
