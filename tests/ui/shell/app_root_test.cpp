// The root's pages: loading card, start-up failure, onboarding, shell.

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "data/content/asset_bundle.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/controller_log.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_fixture.h"
#include "ui/theme/application_font_loader.h"

namespace nivora {
namespace {

using test::ShellWorld;

// Looks up a string in an explicitly named locale, independent of the session, so one test can
// expect Arabic before start-up and English after it.
QString text(const char *localeCode, const char *key)
{
    return AppStrings::forLocale(QString::fromLatin1(localeCode)).t(QString::fromLatin1(key));
}

// The root is built and shown before start(), the only moment at which the loading page can be
// observed; the same root must then change to the shell by itself.
TEST(AppRootTest, ShowsTheLoadingCardUntilStartUpEndsThenTheShell)
{
    ShellWorld world;
    AppRoot root(world.controller());
    root.resize(1000, 700);
    root.show();

    // Before start-up the session is the default one: Arabic.
    EXPECT_EQ(root.page(), AppRoot::Page::loading);
    EXPECT_TRUE(test::showsText(&root, text("ar", "loading")));
    EXPECT_NE(root.findChild<QWidget *>(QStringLiteral("loadingCard")), nullptr);
    // The card stays narrow on purpose: its maximum width may not exceed 520 although the window
    // is 1000 wide.
    EXPECT_LE(root.findChild<QWidget *>(QStringLiteral("loadingCard"))->maximumWidth(), 520);

    world.start();
    EXPECT_EQ(root.page(), AppRoot::Page::shell);
    ASSERT_NE(root.shell(), nullptr);
    // showsText counts visible labels only, so a loading label that is kept but hidden would not
    // fail this.
    EXPECT_FALSE(test::showsText(&root, text("en", "loading")));
}

// A package whose common data is not gzip fails start-up.
class DamagedPackage {
public:
    // Copies the shipped package into a temporary directory and then overwrites one file. The rest
    // stays intact, so start-up fails because of that file and not because of missing ones. The
    // directory is deleted with this object, which must outlive any controller reading from it.
    DamagedPackage()
    {
        const QString source = QString::fromStdString(test::sourceDir().string()) + QStringLiteral("/assets/quran");
        QDir().mkpath(m_root.filePath(QStringLiteral("assets/quran")));
        for (const QString &name : QDir(source).entryList(QDir::Files))
            QFile::copy(source + u'/' + name, m_root.filePath(QStringLiteral("assets/quran/") + name));
        QFile common(m_root.filePath(QStringLiteral("assets/quran/common.json.gz")));
        // Throws because googletest's fatal assertions cannot be used in a constructor.
        if (!common.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot damage the package");
        common.write("not a gzip stream 2024");
    }
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

TEST(AppRootTest, ShowsTheStartupFailureWithTheErrorInTheSessionsNumerals)
{
    DamagedPackage package;
    QTemporaryDir store;
    AppSessionState session = test::launchedSession("en");
    // Stored before the controller exists, so the numerals on the failure page have to come from
    // the loaded session. This also shows that the session is read even when the content cannot be
    // opened.
    session.numeralSystem = NumeralSystem::indian;
    test::writeStore(store.path(), session);
    auto content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(package.root()),
                                                       std::make_shared<ApplicationFontLoader>());
    // Built directly instead of through ShellWorld, which uses the shipped content service and
    // would start normally.
    AppController controller(content, nullptr, nullptr, test::controllerOptions(store.path()));
    AppRoot root(controller);
    root.resize(900, 600);
    root.show();
    test::waitForTask(controller.initialize());

    // The failure is kept by the controller, where both the root and this test read it once
    // initialisation has ended.
    ASSERT_TRUE(controller.startupError());
    EXPECT_EQ(root.page(), AppRoot::Page::startupFailure);
    auto *message = root.findChild<QLabel *>(QStringLiteral("startupErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Could not open the Quran data"));
    auto *detail = root.findChild<QLabel *>(QStringLiteral("startupErrorDetail"));
    ASSERT_NE(detail, nullptr);
    const QString error = failureText(controller.startupError());
    EXPECT_FALSE(error.isEmpty());
    // The expected text is the controller's own error put through the same numeral formatter, so
    // the test does not depend on how the error is worded.
    EXPECT_EQ(detail->text(), AppNumerals(NumeralSystem::indian).format(error));
    EXPECT_EQ(root.shell(), nullptr);
}

TEST(AppRootTest, OnboardingComesFirstOnANewProfileThenTheShell)
{
    // Without a session ShellWorld writes no store, which is what makes the profile a new one.
    ShellWorld world(std::nullopt);
    AppRoot root(world.controller());
    root.resize(1000, 700);
    root.show();
    world.start();

    ASSERT_EQ(root.page(), AppRoot::Page::onboarding);
    // The cast checks that the page widget really is the onboarding screen, beyond what page()
    // reports.
    auto *onboarding = qobject_cast<OnboardingScreen *>(root.pageWidget());
    ASSERT_NE(onboarding, nullptr);
    auto *proceed = onboarding->findChild<QPushButton *>(QStringLiteral("onboarding-continue"));
    ASSERT_NE(proceed, nullptr);
    QTest::mouseClick(proceed, Qt::LeftButton);

    // The shell need not appear within the click itself, so the test waits for the page to change
    // before it looks at the session and the section.
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == AppRoot::Page::shell; }));
    EXPECT_TRUE(world.controller().session().hasLaunched);
    EXPECT_EQ(root.shell()->section(), world.controller().session().section);
}

} // namespace
} // namespace nivora
