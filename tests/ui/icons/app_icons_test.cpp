/*
 * Loads the compiled-in icon font straight from its resource and checks that each icon number
 * leads to a glyph with an outline, then renders a few icons to images and judges them by their
 * pixels. The pixel checks share one counter, which also hands back a sample colour, so they test
 * colour, faintness and ink coverage without fixing an exact shape.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>

#include "ui/icons/app_icons.h"

namespace nivora {
namespace {

// Counts the pixels with alpha above 128, which leaves out most soft edges. The sample ends as the
// last such pixel in row order and stays untouched when there is none.
int paintedPixels(const QImage &image, QRgb *sample = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                ++count;
                if (sample)
                    *sample = image.pixel(x, y);
            }
    return count;
}

TEST(AppIcons, EveryIconHasItsGlyphInTheCompiledInFont)
{
    QFile file(appIconFontResource());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont font(file.readAll(), 24);
    ASSERT_TRUE(font.isValid());
    for (int i = 0; i < appIconCount; ++i) {
        // The cast needs the enumerators to run from 0 to appIconCount - 1 without gaps.
        const char32_t codePoint = appIconCodePoint(static_cast<AppIcon>(i));
        EXPECT_TRUE(font.supportsCharacter(codePoint)) << "icon " << i << " U+" << std::hex << quint32(codePoint);
        const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
        ASSERT_EQ(glyphs.size(), 1);
        // A font can map a character to a blank glyph, so the outline is checked as well as the
        // mapping.
        EXPECT_FALSE(font.pathForGlyph(glyphs.first()).isEmpty()) << "icon " << i;
    }
    EXPECT_FALSE(appIconFontFamily().isEmpty());
}

TEST(AppIcons, IconsAreDrawnInTheirColourAndOutlinesAreLighter)
{
    const QImage check = appIcon(AppIcon::check, QColor(200, 0, 0)).pixmap(48, 48).toImage();
    QRgb sample = 0;
    EXPECT_GT(paintedPixels(check, &sample), 40);
    EXPECT_NEAR(qRed(sample), 200, 4);
    EXPECT_LT(qGreen(sample), 4);
    EXPECT_EQ(qAlpha(check.pixel(0, 0)), 0);

    // The disabled icon is drawn faintly.
    const QImage disabled = appIcon(AppIcon::check, QColor(200, 0, 0)).pixmap(QSize(48, 48), QIcon::Disabled).toImage();
    EXPECT_EQ(paintedPixels(disabled), 0);

    const int filled = paintedPixels(appIcon(AppIcon::home, Qt::black).pixmap(48, 48).toImage());
    const int outlined = paintedPixels(appIcon(AppIcon::homeOutline, Qt::black).pixmap(48, 48).toImage());
    EXPECT_GT(outlined, 40);
    // Integer arithmetic: with 1000 filled pixels the outline must stay below 750.
    EXPECT_LT(outlined, filled * 3 / 4);
}

} // namespace
} // namespace nivora
