// The colour roles of the look, in a light and a dark scheme, and the scheme's own colours.
#pragma once

#include <QColor>
#include <optional>
#include <string_view>

namespace duoscope::ui {

enum class ColorRole { Primary, Info, Success, Warning, Danger, Dark, Light, White };

// The colours of a filled element (button, tag, box) in one role. `border` is the outline to draw
// around it; it differs from the background where the fill is close to the page (white, light,
// pale).
struct RoleColors {
    QColor background;
    QColor foreground;
    QColor border{};
    friend bool operator==(const RoleColors&, const RoleColors&) = default;
};

// Returns the background and text colours of `role`, full or pale, for the light or dark scheme.
RoleColors roleColors(ColorRole role, bool pale, bool darkMode);

// Returns the colour in which text or an icon of `role` reads well on the scheme's background
// (for a folder icon, an error text).
QColor roleTextColor(ColorRole role, bool darkMode);

// Maps the comparison's style tokens ("is-white", "is-warning", "is-success", ...) to their role.
std::optional<ColorRole> roleForStyleToken(std::string_view token);

// The scheme's plain colours: page background, stripes, text, strong text.
struct SchemeColors {
    QColor background;
    QColor stripe;
    QColor text;
    QColor strongText;
    QColor mutedText;
};
SchemeColors schemeColors(bool darkMode);

// The thin separating lines of the panels, the same in both schemes.
inline QColor lineColor() {
    return QColor(0xd3, 0xd3, 0xd3);
}

} // namespace duoscope::ui
