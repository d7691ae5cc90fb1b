// Renders the long-operation dialog to PNG files for looking at them: set
// NIVORA_SCREENSHOT_DIR to a folder to write them; otherwise these tests are
// skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "ui/theme/app_theme.h"
#include "ui/widgets/long_operation.h"

namespace nivora {
namespace {

// Empty both when the variable is unset and when it is set to nothing, so either case skips the
// tests.
QString screenshotDir()
{
    return qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
}

// One combination of language, numerals and theme to render.
struct Look {
    // Goes into the file name, and with its hyphens replaced into the test name, so it has to be
    // unique among the looks.
    const char *name;
    const char16_t *locale;
    NumeralSystem numerals;
    AppThemeMode theme;
};

class WidgetScreenshots : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, but TearDown() is still called.
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    }
    void TearDown() override
    {
        // Layout direction and theme belong to the whole application, so they are put back to keep
        // one look from leaking into later tests.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::apply(AppThemeMode::light);
    }
};

TEST_P(WidgetScreenshots, LongOperationDialog)
{
    const Look &look = GetParam();
    const AppStrings strings = AppStrings::forLocale(QStringView(look.locale));
    // Theme and direction are set before the dialog is built, so that it is created under them.
    AppTheme::apply(look.theme);
    QApplication::setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    LongOperationDialog dialog(strings, AppNumerals(look.numerals),
                               {0.375, strings.t(QStringLiteral("planCreationGenerating"))},
                               strings.t(QStringLiteral("createPlan")), std::nullopt);
    // With a manual timer the animation stands at the same point in each run. Every tick types one
    // character, so the seven below leave 7 of the first phrase's 11 characters on the picture.
    auto timer = std::make_shared<ManualAnimationTimer>();
    dialog.indicator()->setAnimationTimer(timer);
    dialog.show();
    for (int i = 0; i < 7; ++i)
        timer->fire();
    QApplication::processEvents();

    const QString path = QDir(screenshotDir()).filePath(QStringLiteral("long-operation-%1.png").arg(QLatin1String(look.name)));
    // Creates missing parent folders too and accepts an existing one. Its result is not checked,
    // because saving into a missing folder fails the assertion below.
    QDir().mkpath(screenshotDir());
    // RGB32 drops the alpha channel. PNG is lossless, so quality 0 asks for the smallest file
    // without changing a pixel.
    ASSERT_TRUE(dialog.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0));
}

INSTANTIATE_TEST_SUITE_P(Looks, WidgetScreenshots,
                         ::testing::Values(Look{"light-en", u"en", NumeralSystem::arabic, AppThemeMode::light},
                                           Look{"dark-en", u"en", NumeralSystem::arabic, AppThemeMode::dark},
                                           Look{"light-ar", u"ar", NumeralSystem::indian, AppThemeMode::light},
                                           Look{"dark-ar", u"ar", NumeralSystem::indian, AppThemeMode::dark}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "light-en" becomes "light_en".
                             return QString::fromLatin1(info.param.name).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

} // namespace
} // namespace nivora
