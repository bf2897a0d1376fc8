// The colour roles: readable in both schemes, pale variants distinct, style tokens mapped.
#include "ui/look/Palette.h"

#include <cmath>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// This list is kept by hand, so a role added to ColorRole is tested only once it is added here
// too.
const ColorRole allRoles[] = {ColorRole::Primary, ColorRole::Info,   ColorRole::Success,
                              ColorRole::Warning, ColorRole::Danger, ColorRole::Dark,
                              ColorRole::Light,   ColorRole::White};

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The three weights add up
// to 1, and green counts most because the eye is most sensitive to it.
double luminance(const QColor& color) {
    // Undoes the sRGB curve, since the weights apply to linear light. Very dark values lie on its
    // straight part, the others on the power part.
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

// The WCAG contrast ratio, the same whichever colour comes first. It runs from 1 for equal colours
// to 1.05 / 0.05 = 21 for black on white, and the added 0.05 keeps black from dividing by zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PaletteTest, EveryRoleIsReadableInBothSchemesFullAndPale) {
    for (bool dark : {false, true}) {
        for (ColorRole role : allRoles) {
            for (bool pale : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "role " << static_cast<int>(role) << " pale "
                                                  << pale << " dark " << dark);
                const RoleColors colors = roleColors(role, pale, dark);
                // An invalid QColor reads as black in the luminance sum and could pass the
                // contrast check, so validity has to be settled first.
                ASSERT_TRUE(colors.background.isValid());
                ASSERT_TRUE(colors.border.isValid());
                EXPECT_GE(contrast(colors.background, colors.foreground), 3.0);
            }
            // A toggle button shows its state by switching between full and pale, so the two must
            // differ for every role in both schemes.
            EXPECT_NE(roleColors(role, false, dark), roleColors(role, true, dark));
            // Text and icons in the role colour must show on the scheme's background.
            EXPECT_GE(contrast(roleTextColor(role, dark), schemeColors(dark).background), 1.6);
        }
    }
}

TEST(PaletteTest, WarningCarriesDarkTextAndTheSchemesDiffer) {
    // Lightness runs from 0 to 255. Warning keeps dark text even in the dark scheme, whereas Info
    // carries light text.
    EXPECT_LT(roleColors(ColorRole::Warning, false, false).foreground.lightness(), 80);
    EXPECT_LT(roleColors(ColorRole::Warning, false, true).foreground.lightness(), 80);
    EXPECT_GT(roleColors(ColorRole::Info, false, false).foreground.lightness(), 200);
    // Pale variants are light tints on a light page and dark tints on a dark one.
    for (ColorRole role : {ColorRole::Info, ColorRole::Success, ColorRole::Warning}) {
        EXPECT_GT(roleColors(role, true, false).background.lightness(), 200);
        EXPECT_LT(roleColors(role, true, true).background.lightness(), 80);
    }
    EXPECT_LT(schemeColors(true).background.lightness(), 50);
    EXPECT_GT(schemeColors(false).background.lightness(), 240);
}

TEST(PaletteTest, StyleTokensMapToTheirRoles) {
    struct Case {
        std::string_view token;
        std::optional<ColorRole> role;
    };
    // The last four tokens give no role: the match is exact, so a missing prefix, another letter
    // case or a trailing space is enough to miss.
    const Case cases[] = {
        {"is-white", ColorRole::White},
        {"is-warning", ColorRole::Warning},
        {"is-success", ColorRole::Success},
        {"is-info", ColorRole::Info},
        {"is-danger", ColorRole::Danger},
        {"is-primary", ColorRole::Primary},
        {"is-dark", ColorRole::Dark},
        {"is-light", ColorRole::Light},
        {"", std::nullopt},
        {"white", std::nullopt},
        {"is-White", std::nullopt},
        {"is-white ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roleForStyleToken(c.token), c.role) << c.token;
}

} // namespace
} // namespace duoscope::ui
