/*
 * Holds one table of role colours per scheme and answers colour queries from them. A query picks
 * the table by the dark mode flag and the row by the numeric value of the role, then takes the
 * full pair, the pale pair or the text colour from that row. The flag comes in with each call and
 * nothing is remembered between calls, so a widget has to ask again after the scheme changes.
 */
#include "ui/look/Palette.h"

#include <array>

namespace duoscope::ui {
namespace {

// One table row. `full` and `pale` are written with two colours each, so their own `border` stays
// invalid until roleColors() fills it in; the `border` here belongs to the full variant only.
struct RoleScheme {
    RoleColors full;
    RoleColors pale;
    QColor text;
    QColor border;
};

// fromRgb() ignores the alpha bits of the value, so a literal such as 0x009e86, whose top byte is
// zero, still gives an opaque colour.
QColor rgb(unsigned value) {
    return QColor::fromRgb(value);
}

// Indexed by ColorRole. Light: strong fills on a white page, pale tints with deep text.
const std::array<RoleScheme, 8> lightScheme = {{
    {{rgb(0x009e86), rgb(0xffffff)}, {rgb(0xebfffc), rgb(0x00947e)}, rgb(0x00a38b), rgb(0x009e86)},
    {{rgb(0x3e8ed0), rgb(0xffffff)}, {rgb(0xeff5fb), rgb(0x296fa8)}, rgb(0x3e8ed0), rgb(0x3e8ed0)},
    {{rgb(0x2f9e6c), rgb(0xffffff)}, {rgb(0xeffaf5), rgb(0x257953)}, rgb(0x3ab27c), rgb(0x2f9e6c)},
    {{rgb(0xffe08a), rgb(0x3d3000)}, {rgb(0xfffaeb), rgb(0x946c00)}, rgb(0xf2c230), rgb(0xffe08a)},
    {{rgb(0xf14668), rgb(0xffffff)}, {rgb(0xfeecf0), rgb(0xcc0f35)}, rgb(0xe3294e), rgb(0xf14668)},
    {{rgb(0x363636), rgb(0xf5f5f5)}, {rgb(0xe4e4e4), rgb(0x363636)}, rgb(0x363636), rgb(0x363636)},
    {{rgb(0xf5f5f5), rgb(0x363636)}, {rgb(0xfafafa), rgb(0x7a7a7a)}, rgb(0x7a7a7a), rgb(0xdbdbdb)},
    {{rgb(0xffffff), rgb(0x0a0a0a)}, {rgb(0xffffff), rgb(0x7a7a7a)}, rgb(0x7a7a7a), rgb(0xdbdbdb)},
}};

// Dark: the same hues, a little deeper so white text stays readable; pale variants are dark tints
// with light text in the role's hue.
const std::array<RoleScheme, 8> darkScheme = {{
    {{rgb(0x009e86), rgb(0xffffff)}, {rgb(0x0b2e29), rgb(0x5ce6d1)}, rgb(0x2fd9bf), rgb(0x009e86)},
    {{rgb(0x3080c2), rgb(0xffffff)}, {rgb(0x10263a), rgb(0x8ec0ea)}, rgb(0x66aee8), rgb(0x3080c2)},
    {{rgb(0x2f9e6c), rgb(0xffffff)}, {rgb(0x0f2e21), rgb(0x7fdcb2)}, rgb(0x5fd49f), rgb(0x2f9e6c)},
    {{rgb(0xf5c842), rgb(0x2b2200)}, {rgb(0x332a0d), rgb(0xf2d27a)}, rgb(0xf5c842), rgb(0xf5c842)},
    {{rgb(0xd93659), rgb(0xffffff)}, {rgb(0x3a1119), rgb(0xf58fa4)}, rgb(0xf26685), rgb(0xd93659)},
    {{rgb(0x4a505a), rgb(0xf5f5f5)}, {rgb(0x23262c), rgb(0xa9aeb6)}, rgb(0xc8ccd2), rgb(0x6b717c)},
    {{rgb(0xdfe2e6), rgb(0x1e2126)}, {rgb(0x2a2e35), rgb(0x9ea3ab)}, rgb(0xdfe2e6), rgb(0x3d424b)},
    {{rgb(0xf2f3f5), rgb(0x14161a)}, {rgb(0x2a2e35), rgb(0xc4c8ce)}, rgb(0xf2f3f5), rgb(0x3d424b)},
}};

// The rows must stand in the order of the ColorRole enumerators: Warning is 3 and reads the fourth
// row. A role added to the enum without a row in both tables makes at() throw std::out_of_range.
const RoleScheme& schemeFor(ColorRole role, bool darkMode) {
    const auto index = static_cast<std::size_t>(role);
    return darkMode ? darkScheme.at(index) : lightScheme.at(index);
}

} // namespace

RoleColors roleColors(ColorRole role, bool pale, bool darkMode) {
    const RoleScheme& scheme = schemeFor(role, darkMode);
    RoleColors colors = pale ? scheme.pale : scheme.full;
    if (pale) {
        // A pale fill is close to the page: outline it in a soft shade of its text colour.
        colors.border = colors.foreground;
        // Only the outline becomes translucent, since it is a copy; the text keeps its full
        // strength.
        colors.border.setAlphaF(0.35f);
    } else {
        colors.border = scheme.border;
    }
    return colors;
}

QColor roleTextColor(ColorRole role, bool darkMode) {
    return schemeFor(role, darkMode).text;
}

std::optional<ColorRole> roleForStyleToken(std::string_view token) {
    struct Entry {
        std::string_view token;
        ColorRole role;
    };
    // The match is exact and case-sensitive, so a token with extra text or several tokens in one
    // string find no role.
    static constexpr std::array<Entry, 8> entries = {{
        {"is-primary", ColorRole::Primary},
        {"is-info", ColorRole::Info},
        {"is-success", ColorRole::Success},
        {"is-warning", ColorRole::Warning},
        {"is-danger", ColorRole::Danger},
        {"is-dark", ColorRole::Dark},
        {"is-light", ColorRole::Light},
        {"is-white", ColorRole::White},
    }};
    for (const Entry& entry : entries) {
        if (entry.token == token)
            return entry.role;
    }
    return std::nullopt;
}

SchemeColors schemeColors(bool darkMode) {
    if (darkMode)
        return {rgb(0x14161a), rgb(0x1c1f24), rgb(0xd4d7dc), rgb(0xf2f3f5), rgb(0x8a9099)};
    return {rgb(0xffffff), rgb(0xf5f5f5), rgb(0x4a4a4a), rgb(0x363636), rgb(0x7a7a7a)};
}

} // namespace duoscope::ui
