// The look's widgets, offscreen: role buttons, joined groups, tags and the scheme switch.
#include "ui/look/Appearance.h"
#include "ui/look/ButtonGroup.h"
#include "ui/look/Metrics.h"
#include "ui/look/RoleButton.h"
#include "ui/look/Tag.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// Counts the pixels whose red, green and blue each lie within the tolerance of the colour. Alpha
// is ignored, so a transparent pixel counts by whatever colour it holds.
int countPixels(const QImage& image, const QColor& color, int tolerance = 4) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance &&
                std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

TEST(AppearanceTest, AppliesFusionAndSwitchesTheApplicationPalette) {
    // Creating an Appearance already sets the style and the light palette for the whole
    // application, before any call to setDarkMode.
    Appearance appearance;
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_FALSE(appearance.darkMode());
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), schemeColors(false).background);

    QSignalSpy changed(&appearance, &Appearance::darkModeChanged);
    appearance.setDarkMode(true);
    // Setting the mode that is already on must not signal again, so the two calls leave one
    // recorded change.
    appearance.setDarkMode(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), schemeColors(true).background);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);

    appearance.setDarkMode(false);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), schemeColors(false).background);
}

TEST(RoleButtonTest, IsSmallAndDrawsItsRoleWithATintedIconBeforeTheText) {
    Appearance appearance;
    // The button is declared after the appearance, so it is destroyed first and never outlives the
    // object it was built with.
    RoleButton button(appearance, ColorRole::Info);
    button.setText(QStringLiteral("Size"));
    button.setFaIcon(QStringLiteral("ruler"), IconStyle::Solid);
    EXPECT_EQ(QFontInfo(button.font()).pixelSize(), emPixels(0.75));
    // The button is never shown, so no layout gives it a size. grab() paints whatever size it has,
    // and the pixel counts below depend on that.
    button.resize(button.sizeHint());

    const RoleColors full = roleColors(ColorRole::Info, false, false);
    EXPECT_EQ(button.colors(), full);
    QImage image = button.grab().toImage();
    // A third of the area leaves room for the text, the icon and the rounded corners, yet is too
    // much for a border alone.
    EXPECT_GT(countPixels(image, full.background), image.width() * image.height() / 3);
    // The icon stands left of the text: in the left third, foreground pixels are the icon's.
    const QImage left = image.copy(0, 0, image.width() / 3, image.height());
    EXPECT_GT(countPixels(left, full.foreground), 10);

    button.setPale(true);
    const RoleColors pale = roleColors(ColorRole::Info, true, false);
    EXPECT_EQ(button.colors(), pale);
    image = button.grab().toImage();
    EXPECT_GT(countPixels(image, pale.background), image.width() * image.height() / 3);
    // Not one pixel may keep the full colour, which shows that the pale state repaints the whole
    // background and not just the text.
    EXPECT_EQ(countPixels(image, full.background), 0);
    // The icon is a picture already tinted in one colour, so it has to be made again when the text
    // colour changes. The check reads it from the button, not from the grabbed image.
    const QImage icon = button.icon().pixmap(QSize(24, 24)).toImage();
    EXPECT_GT(countPixels(icon, pale.foreground), 20) << "the icon follows the pale text colour";

    // Nothing is called on the button here: the switch alone must reach it, change its colours for
    // the dark scheme and keep it pale.
    appearance.setDarkMode(true);
    EXPECT_EQ(button.colors(), roleColors(ColorRole::Info, true, true));
    const QImage darkIcon = button.icon().pixmap(QSize(24, 24)).toImage();
    EXPECT_GT(countPixels(darkIcon, roleColors(ColorRole::Info, true, true).foreground), 20);
}

TEST(RoleButtonTest, IconOnlyButtonKeepsTheIconsAspect) {
    Appearance appearance;
    RoleButton button(appearance, ColorRole::Primary);
    button.setFaIcon(QStringLiteral("eye"), IconStyle::Regular);
    // The icon is as high as the text, and its width follows from the drawing. At a height of 32
    // the eye would be 36 wide and the xmark 24, hence the opposite comparisons below.
    const int height = QFontInfo(button.font()).pixelSize();
    EXPECT_EQ(button.iconSize(),
              faSizeForHeight(QStringLiteral("eye"), IconStyle::Regular, height));
    EXPECT_GT(button.iconSize().width(), button.iconSize().height());
    EXPECT_GE(button.sizeHint().width(), button.sizeHint().height());
    button.setFaIcon(QStringLiteral("xmark"), IconStyle::Solid);
    EXPECT_LT(button.iconSize().width(), button.iconSize().height());
}

TEST(ButtonGroupTest, JoinsItsShownButtons) {
    Appearance appearance;
    ButtonGroup group;
    auto* first = new RoleButton(appearance, ColorRole::Dark);
    auto* second = new RoleButton(appearance, ColorRole::Warning);
    auto* third = new RoleButton(appearance, ColorRole::Success);
    for (RoleButton* button : {first, second, third}) {
        button->setText(QStringLiteral("x"));
        group.addButton(button);
    }
    // Showing the group lays the buttons out, so their geometry can be compared. Join positions
    // count only shown buttons.
    group.show();
    EXPECT_EQ(first->joinPosition(), JoinPosition::First);
    EXPECT_EQ(second->joinPosition(), JoinPosition::Middle);
    EXPECT_EQ(third->joinPosition(), JoinPosition::Last);
    // No gap between neighbours.
    EXPECT_EQ(first->geometry().right() + 1, second->geometry().left());
    EXPECT_EQ(second->geometry().right() + 1, third->geometry().left());

    // Hiding or showing a button must update its neighbours without a call to the group. At the
    // end the second is still hidden, so first and third join directly across it.
    third->hide();
    EXPECT_EQ(second->joinPosition(), JoinPosition::Last);
    second->hide();
    EXPECT_EQ(first->joinPosition(), JoinPosition::Alone);
    third->show();
    EXPECT_EQ(first->joinPosition(), JoinPosition::First);
    EXPECT_EQ(third->joinPosition(), JoinPosition::Last);
}

TEST(ButtonGroupTest, InnerCornersAreSquare) {
    // The joined edge of a first button is filled right into its corner; the outer one is round.
    Appearance appearance;
    RoleButton button(appearance, ColorRole::Danger);
    button.setText(QStringLiteral("Close"));
    button.resize(button.sizeHint());
    const QColor fill = roleColors(ColorRole::Danger, false, false).background;
    button.setJoinPosition(JoinPosition::First);
    QImage image = button.grab().toImage();
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // Each copy is a single pixel, so the count is 1 when the corner is filled and 0 when it is
    // cut off. The wide tolerance of 60 allows for a corner pixel blended with the border.
    EXPECT_EQ(countPixels(image.copy(right, 0, 1, 1), fill, 60), 1);
    EXPECT_EQ(countPixels(image.copy(right, bottom, 1, 1), fill, 60), 1);
    EXPECT_EQ(countPixels(image.copy(0, 0, 1, 1), fill, 60), 0);
    // The same right corner is filled while joined and empty once the button stands alone, so the
    // shape follows the position.
    button.setJoinPosition(JoinPosition::Alone);
    image = button.grab().toImage();
    EXPECT_EQ(countPixels(image.copy(right, 0, 1, 1), fill, 60), 0);
}

TEST(TagTest, PaintsItsRoleAndFollowsTheScheme) {
    Appearance appearance;
    TagLabel tag(appearance, ColorRole::Warning, QStringLiteral("Dirs: 3"));
    // tagSize() must agree with the widget, so that code can measure a tag from a font and a text
    // without creating one.
    EXPECT_EQ(tag.sizeHint(), tagSize(tag.font(), QStringLiteral("Dirs: 3")));
    EXPECT_EQ(tag.sizeHint().height(), 2 * emPixels(0.75));
    tag.resize(tag.sizeHint());
    const RoleColors light = roleColors(ColorRole::Warning, false, false);
    QImage image = tag.grab().toImage();
    EXPECT_GT(countPixels(image, light.background), image.width() * image.height() / 2);
    // Smoothed letters are mostly blends of text and background, so few pixels match exactly. The
    // tolerance of 40 accepts the nearly solid ones.
    EXPECT_GT(countPixels(image, light.foreground, 40), 5) << "the text is drawn";

    // As with the buttons, the tag is not touched: the next grab has to paint in the colours of
    // the new scheme.
    appearance.setDarkMode(true);
    const RoleColors dark = roleColors(ColorRole::Warning, false, true);
    image = tag.grab().toImage();
    EXPECT_GT(countPixels(image, dark.background), image.width() * image.height() / 2);
}

} // namespace
} // namespace duoscope::ui
