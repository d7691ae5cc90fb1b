/*
 * Compares the light and dark colour schemes with the JSON they were generated from, checks the
 * colours the light theme fixes for itself, and then looks at what applying a mode does to the
 * application. A table pairs JSON keys with members of the scheme, so one loop can compare both
 * schemes. The first two tests just read the schemes. The last one changes the palette, style
 * sheet and font of the whole process, so it returns to light mode and puts the style sheet back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyle>

#include "support/test_paths.h"
#include "ui/theme/app_theme.h"

namespace nivora {
namespace {

// Reads the JSON from the source tree. If the file can't be opened, the failure is recorded and
// the result is an empty object, so the comparisons that follow fail as well.
QJsonObject generatedSchemes()
{
    QFile file(QString::fromStdString((test::sourceDir() / "src/ui/theme/color_schemes.json").string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The JSON holds colours as hexadecimal AARRGGBB text. fromRgba() keeps the alpha byte, which the
// QColor constructor for a QRgb would ignore. A missing role parses to 0, a fully transparent
// black, and so can't match an opaque colour.
QColor generated(const QJsonObject &scheme, const char *role)
{
    return QColor::fromRgba(scheme.value(QLatin1String(role)).toString().toUInt(nullptr, 16));
}

// Ties a JSON key to the scheme member that must hold its colour; the pointer to member lets the
// same entry read the light and the dark scheme.
struct Role {
    const char *name;
    QColor AppColorScheme::*member;
};

// Every generated role the schemes take over unchanged (the light theme
// replaces surface and background with its fixed colour).
const Role generatedRoles[] = {
    {"primary", &AppColorScheme::primary},
    {"onPrimary", &AppColorScheme::onPrimary},
    {"primaryContainer", &AppColorScheme::primaryContainer},
    {"onPrimaryContainer", &AppColorScheme::onPrimaryContainer},
    {"secondary", &AppColorScheme::secondary},
    {"onSecondary", &AppColorScheme::onSecondary},
    {"secondaryContainer", &AppColorScheme::secondaryContainer},
    {"onSecondaryContainer", &AppColorScheme::onSecondaryContainer},
    {"tertiary", &AppColorScheme::tertiary},
    {"onTertiary", &AppColorScheme::onTertiary},
    {"tertiaryContainer", &AppColorScheme::tertiaryContainer},
    {"onTertiaryContainer", &AppColorScheme::onTertiaryContainer},
    {"error", &AppColorScheme::error},
    {"onError", &AppColorScheme::onError},
    {"errorContainer", &AppColorScheme::errorContainer},
    {"onErrorContainer", &AppColorScheme::onErrorContainer},
    {"onBackground", &AppColorScheme::onBackground},
    {"onSurface", &AppColorScheme::onSurface},
    {"surfaceVariant", &AppColorScheme::surfaceVariant},
    {"onSurfaceVariant", &AppColorScheme::onSurfaceVariant},
    {"outline", &AppColorScheme::outline},
    {"outlineVariant", &AppColorScheme::outlineVariant},
    {"inverseSurface", &AppColorScheme::inverseSurface},
    {"inverseOnSurface", &AppColorScheme::inverseOnSurface},
    {"inversePrimary", &AppColorScheme::inversePrimary},
    {"surfaceContainerLowest", &AppColorScheme::surfaceContainerLowest},
    {"surfaceContainerLow", &AppColorScheme::surfaceContainerLow},
    {"surfaceContainer", &AppColorScheme::surfaceContainer},
    {"surfaceContainerHigh", &AppColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &AppColorScheme::surfaceContainerHighest},
};

TEST(AppTheme, SchemesAreTheTonalSpotSchemesGeneratedFromTheSeed)
{
    const QJsonObject document = generatedSchemes();
    // Seed and variant are pinned, so a file generated from other inputs fails here even if the
    // schemes were updated along with it.
    EXPECT_EQ(document.value(QLatin1String("seed")).toString(), QStringLiteral("FF1F6B54"));
    EXPECT_EQ(document.value(QLatin1String("variant")).toString(), QStringLiteral("tonalSpot"));
    const QJsonObject light = document.value(QLatin1String("light")).toObject();
    const QJsonObject dark = document.value(QLatin1String("dark")).toObject();
    for (const Role &role : generatedRoles) {
        // The rgba() values are compared because QColor's own equality also depends on how the
        // colour is stored.
        EXPECT_EQ((AppTheme::light().*role.member).rgba(), generated(light, role.name).rgba()) << role.name;
        EXPECT_EQ((AppTheme::dark().*role.member).rgba(), generated(dark, role.name).rgba()) << role.name;
    }
    // Surface and background are compared for the dark scheme alone, as the light one has its own.
    EXPECT_EQ(AppTheme::dark().surface.rgba(), generated(dark, "surface").rgba());
    EXPECT_EQ(AppTheme::dark().background.rgba(), generated(dark, "background").rgba());
    // The seed's hue survives in the primary colours: green, darker in the
    // light scheme than in the dark one.
    EXPECT_NEAR(AppTheme::light().primary.hslHue(), QColor::fromRgba(0xFF1F6B54).hslHue(), 6);
    // Lightness is the HSL value from 0 to 255.
    EXPECT_LT(AppTheme::light().primary.lightness(), AppTheme::dark().primary.lightness());
}

TEST(AppTheme, LightThemeHasItsFixedSurfaceCardAndFieldColours)
{
    const AppColorScheme &light = AppTheme::light();
    EXPECT_EQ(light.surface.rgba(), 0xFFFFFBF0u);
    EXPECT_EQ(light.background.rgba(), 0xFFFFFBF0u);
    EXPECT_EQ(light.card.rgba(), 0xFFFFFEF8u);
    // rgb() leaves the alpha out: the border is the outline colour made translucent, so its alpha
    // is checked separately.
    EXPECT_EQ(light.cardBorder.rgb(), light.outline.rgb());
    // 0.65 × 255 = 165.75, rounded to 166.
    EXPECT_EQ(light.cardBorder.alpha(), 166); // 65 %
    EXPECT_EQ(light.field.rgb(), QColor(Qt::white).rgb());
    // 0.72 × 255 = 183.6, rounded to 184.
    EXPECT_EQ(light.field.alpha(), 184); // 72 %
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(AppTheme::dark().dark);
    EXPECT_EQ(AppTheme::dark().cardBorder.alpha(), 166);
}

TEST(AppTheme, ApplyPutsPaletteStyleSheetAndFontsOnTheApplication)
{
    // Dark comes first, so the light checks further down also show that a second apply() replaces
    // the first.
    AppTheme::apply(AppThemeMode::dark);
    EXPECT_TRUE(AppTheme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::dark().surface);
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), AppTheme::dark().onSurface);
    EXPECT_TRUE(qApp->styleSheet().contains(AppTheme::css(AppTheme::dark().card)));
    // The order counts: Qt tries Roboto first and turns to Amiri for characters that Roboto lacks.
    EXPECT_EQ(QApplication::font().families(), (QStringList{QStringLiteral("Roboto"), QStringLiteral("Amiri")}));

    AppTheme::apply(AppThemeMode::light);
    EXPECT_FALSE(AppTheme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFBF0u);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("border-radius: 20px")));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("border-radius: 14px")));

    // System mode follows the desktop palette seen before the first apply(),
    // not the palette the theme itself set.
    AppTheme::apply(AppThemeMode::system);
    // Compared with the detected preference and not with a fixed value, so the test holds on a
    // light and on a dark desktop.
    EXPECT_EQ(AppTheme::isDark(), AppTheme::systemPrefersDark());
    // The mode stays "system" and is not replaced by the light or dark it resolved to.
    EXPECT_EQ(AppTheme::mode(), AppThemeMode::system);
    AppTheme::apply(AppThemeMode::light);

    // Under the style sheet lies the Fusion style.
    const QString sheet = qApp->styleSheet();
    // While a style sheet is set, Qt wraps the application's style in one of its own. The sheet is
    // removed to reach the style beneath and put back afterwards.
    qApp->setStyleSheet(QString());
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    qApp->setStyleSheet(sheet);
}

} // namespace
} // namespace nivora
