// Pictures of the shell for the documentation: light and dark, 1200 and
// 800 px, Arabic (right to left) and English. They are written to the folder
// named by NIVORA_SCREENSHOT_DIR when it is set (docs/screenshots in the
// repository); otherwise the windows are still built and grabbed.

#include <algorithm>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/interface_fonts.h"
#include "ui/shell/nivora_app.h"
#include "ui/shell/shell_fixture.h"

namespace nivora {
namespace {

// The name serves twice: with its hyphens in the file name, as in shell-en-light-1200.png, and
// with underscores in the test's name.
struct ScreenshotCase {
    const char *name;
    const char *localeCode;
    AppThemeMode theme;
    int width;
    int height;
};

class ShellScreenshotTest : public testing::TestWithParam<ScreenshotCase> {};

TEST_P(ShellScreenshotTest, GrabsTheShell)
{
    // Static, so the fonts are registered once per process and later cases reuse the count.
    static const int fonts = registerInterfaceFonts(QString::fromStdString(test::sourceDir().string()));
    EXPECT_EQ(fonts, 4);
    const ScreenshotCase shot = GetParam();
    AppSessionState session = test::launchedSession(shot.localeCode);
    // The theme goes into the stored session before the controller exists, so the shell is built
    // from saved state and not switched afterwards.
    session.themeMode = shot.theme;
    test::ShellWorld world(session);
    world.start();
    {
        // The inner scope ends the app while the world's controller is still alive, and before the
        // layout direction is put back below.
        NivoraApp app(world.controller());
        app.window()->resize(shot.width, shot.height);
        app.show();
        QCoreApplication::processEvents();
        ASSERT_NE(app.root()->shell(), nullptr);
        EXPECT_EQ(QGuiApplication::layoutDirection(),
                  QLatin1String(shot.localeCode) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        const QImage image = app.window()->grab().toImage();
        // grab() yields device pixels, so this equality holds at a device pixel ratio of 1.
        EXPECT_EQ(image.width(), shot.width);

        const QString directory = qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
        if (!directory.isEmpty()) {
            QDir().mkpath(directory);
            EXPECT_TRUE(image.save(directory + QStringLiteral("/shell-") + QLatin1String(shot.name)
                                   + QStringLiteral(".png")));
        }
    }
    // The layout direction belongs to the whole application; without this an Arabic case would
    // leave later tests mirrored.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

INSTANTIATE_TEST_SUITE_P(
    Shots, ShellScreenshotTest,
    testing::Values(ScreenshotCase{"en-light-1200", "en", AppThemeMode::light, 1200, 800},
                    ScreenshotCase{"en-dark-1200", "en", AppThemeMode::dark, 1200, 800},
                    ScreenshotCase{"en-light-800", "en", AppThemeMode::light, 800, 700},
                    ScreenshotCase{"ar-light-1200", "ar", AppThemeMode::light, 1200, 800},
                    ScreenshotCase{"ar-dark-800", "ar", AppThemeMode::dark, 800, 700},
                    ScreenshotCase{"ar-light-800", "ar", AppThemeMode::light, 800, 700}),
    [](const testing::TestParamInfo<ScreenshotCase> &info) {
        // Test names may hold just letters, digits and underscores, so en-light-1200 becomes
        // en_light_1200.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace nivora
