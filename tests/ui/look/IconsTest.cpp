// The embedded Font Awesome icons: present, tinted to the asked colour, drawn in their own aspect.
#include "ui/look/Icons.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// One icon with the width its drawing should have. The tests derive aspect, fitted size and size
// for a height from viewWidth / 512.
struct IconCase {
    const char* name;
    IconStyle style;
    int viewWidth; // of a 512-high drawing
};

const IconCase iconCases[] = {
    {"eye", IconStyle::Regular, 576},       {"eye-slash", IconStyle::Regular, 576},
    {"clock", IconStyle::Regular, 512},     {"folder-open", IconStyle::Regular, 576},
    {"sun", IconStyle::Regular, 576},       {"moon", IconStyle::Regular, 512},
    {"circle-up", IconStyle::Regular, 512}, {"file-zipper", IconStyle::Solid, 384},
    {"folder", IconStyle::Solid, 512},      {"arrow-up", IconStyle::Solid, 384},
    {"house", IconStyle::Solid, 512},       {"ruler", IconStyle::Solid, 576},
    {"xmark", IconStyle::Solid, 384},       {"arrows-rotate", IconStyle::Solid, 512},
};

// Returns how many pixels are drawn at all, and fails when a drawn pixel is not the tint.
int coveredPixelsInTint(const QImage& drawn, const QColor& tint) {
    // This format stores colours that are not multiplied by alpha, so a half covered pixel can
    // still be compared with the plain tint.
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels less than about half opaque are edge pixels. Their colour is too imprecise to
            // compare after blending, so they are neither checked nor counted.
            if (pixel.alpha() < 128)
                continue;
            ++covered;
            EXPECT_NEAR(pixel.red(), tint.red(), 3) << x << "," << y;
            EXPECT_NEAR(pixel.green(), tint.green(), 3) << x << "," << y;
            EXPECT_NEAR(pixel.blue(), tint.blue(), 3) << x << "," << y;
            // One wrong pixel is enough, and going on could report thousands. HasFailure also sees
            // earlier failures of the same test, so after one of those the returned count is only
            // partial.
            if (::testing::Test::HasFailure())
                return covered;
        }
    }
    return covered;
}

TEST(IconsTest, EveryIconIsEmbeddedTintedAndKeepsItsAspect) {
    const QColor tint(0x3e, 0x8e, 0xd0);
    for (const IconCase& icon : iconCases) {
        SCOPED_TRACE(icon.name);
        const QString name = QString::fromLatin1(icon.name);
        const QIcon drawn = faIcon(name, icon.style, tint);
        ASSERT_FALSE(drawn.isNull());

        // Asked for a square, the icon fills its height and keeps its proportions.
        const QSize fitted = drawn.actualSize(QSize(512, 512));
        // An icon wider than high is limited by the width instead: 576 x 512 becomes 512 x 455 in
        // the square, while 384 x 512 fits unchanged.
        EXPECT_EQ(fitted, QSize(icon.viewWidth, 512).scaled(512, 512, Qt::KeepAspectRatio));
        EXPECT_NEAR(faAspect(name, icon.style), icon.viewWidth / 512.0, 1e-9);
        // The drawing is 512 high, so a height of 32 divides both sides by 16: 576 gives 36 and
        // 384 gives 24.
        EXPECT_EQ(faSizeForHeight(name, icon.style, 32), QSize(icon.viewWidth / 16, 32));

        const int covered = coveredPixelsInTint(drawn.pixmap(QSize(64, 64)).toImage(), tint);
        // A twentieth of the 4096 pixels is 204, low enough for thin outlines but out of reach for
        // a blank pixmap.
        EXPECT_GT(covered, 64 * 64 / 20) << "the shape is drawn, not an empty image";
    }
}

TEST(IconsTest, DrawingIsNotStretchedIntoAWideBox) {
    // The eye in a 64 x 32 box: as high as the box, 36 wide, centred; the sides stay empty.
    const QImage image =
        faIcon(QStringLiteral("eye"), IconStyle::Regular, Qt::red).pixmap(QSize(64, 32)).toImage();
    ASSERT_EQ(image.size(), QSize(64, 32));
    // The start values are an inverted range. If nothing is drawn, the width below is -1 - 64 + 1
    // = -64 and the last check fails, although the first two would pass.
    int left = 64;
    int right = -1;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // An icon 36 wide and centred in 64 covers columns 14 to 49. The bounds allow one pixel more
    // on either side for soft edges, and the width check allows two fewer.
    EXPECT_GE(left, 13);
    EXPECT_LE(right, 50);
    EXPECT_GE(right - left + 1, 34);
}

TEST(IconsTest, DisabledModeIsFadedAndUnknownNamesGiveNothing) {
    const QIcon icon = faIcon(QStringLiteral("house"), IconStyle::Solid, Qt::black);
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    // The most opaque pixel decides: above 0 shows that something is drawn, and below 200 shows
    // that even the solid parts, 255 in a full black icon, are faded.
    int maxAlpha = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            maxAlpha = std::max(maxAlpha, disabled.pixelColor(x, y).alpha());
    EXPECT_GT(maxAlpha, 0);
    EXPECT_LT(maxAlpha, 200);

    EXPECT_TRUE(faIcon(QStringLiteral("no-such-icon"), IconStyle::Solid, Qt::black).isNull());
    EXPECT_TRUE(faIcon(QStringLiteral("house"), IconStyle::Regular, Qt::black).isNull())
        << "house is embedded in its solid style only";
    // An unknown name gives the aspect 0, so a caller that divides by it has to check first.
    EXPECT_EQ(faAspect(QStringLiteral("no-such-icon"), IconStyle::Solid), 0);
}

} // namespace
} // namespace duoscope::ui
