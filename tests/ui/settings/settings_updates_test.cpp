// The data-updates card of the settings screen against the loopback update
// server: an offline check leaves the card without a status line while the
// notice tells it, and both buttons stay disabled while an installation
// runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "data/updates/io_update_storage.h"
#include "l10n/app_strings.h"
#include "services/transport/http_update_transport.h"
#include "services/updates/signed_release_fixture.h"
#include "state/controller/controller_release_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/builder/screen_fixture.h"
#include "ui/settings/settings_screen.h"
#include "settings_fixture.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Expected texts come from the English string table by key, so rewording a string does not break
// these tests.
QString english(const char *key) { return AppStrings::forLocale(u"en").t(QString::fromLatin1(key)); }

// The order matters here: SetUp writes the stored session, the test then prepares `world` with an
// update service or a release, and open() starts the controller on both.
class SettingsUpdates : public testing::Test {
protected:
    void SetUp() override
    {
        useInterfaceFonts();
        // Written before any controller exists, so the controller starts as one launched before
        // with English already chosen.
        writeStore(world.storeDirectory(), AppSessionState{}.copyWith({.hasLaunched = true,
                                                                        .localeCode = std::string("en"),
                                                                        .hasSelectedLocale = true}));
    }
    void TearDown() override
    {
        screen.reset();
        // Null when a test ends before open(). Otherwise running work is given time to settle
        // before the controller is disposed of, with the screen already gone.
        if (controller) {
            EXPECT_TRUE(settle(*controller));
            waitForTask(controller->dispose());
        }
    }

    // Starts the controller as well as the screen, so changes to `world` have to come before it.
    // Call it once per test: a second call would replace the controller under the screen that
    // still refers to it.
    SettingsScreen &open()
    {
        controller = world.startController();
        screen = showSettingsScreen(*controller, messages);
        return *screen;
    }
    template <typename T = QWidget>
    T *get(const char *name)
    {
        return child<T>(screen.get(), QString::fromLatin1(name));
    }

    // Declared first, so it outlives the controller that it started.
    ControllerWorld world;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<SettingsScreen> screen;
    QStringList messages;
};

TEST_F(SettingsUpdates, OfflineCheckShowsTheNoticeButNoStatusLine)
{
    // The update service asks a port on which nothing listens.
    QTcpServer closed;
    // Without a port argument the system picks a free one. Closing the server right after reading
    // the number leaves a port that refuses connections, so the check fails quickly and needs no
    // outside network.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QTemporaryDir keys;
    const SignedReleaseWriter signer(keys.path());
    QTemporaryDir storage;
    world.updates = std::make_shared<NivoraUpdateService>(
        SemanticVersion::parse(QStringLiteral("1.0.0")), SemanticVersion::parse(ControllerWorld::bundledVersion),
        signer.publicKey(), QUrl(QStringLiteral("https://127.0.0.1:%1/v1/apps/nivora/latest.json").arg(port)),
        std::make_unique<IoUpdateStorage>(storage.path()), std::make_unique<HttpUpdateTransport>());

    open();
    ASSERT_TRUE(controller->hasUpdateService());
    QTest::mouseClick(get<QPushButton>("check-for-updates"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !messages.isEmpty(); }));
    // Compares the whole list, so a second message for the same failure would fail the test too.
    EXPECT_EQ(messages, QStringList{english("updateCheckFailed")});
    EXPECT_EQ(controller->updateCheckStatus(), UpdateCheckStatus::offline);
    // The label still exists and is merely hidden; get() finds it by name.
    EXPECT_FALSE(get<QLabel>("update-status")->isVisible());
    EXPECT_TRUE(get<QPushButton>("check-for-updates")->isEnabled());
    EXPECT_EQ(get<QPushButton>("check-for-updates")->text(), english("checkForUpdates"));
}

TEST_F(SettingsUpdates, BothButtonsAreDisabledWhileAnInstallationRuns)
{
    // Published before open(), because the status is expected to be updateAvailable as soon as the
    // screen is up, without a click.
    world.publishRelease(QStringLiteral("1.1.0"));
    open();
    ASSERT_EQ(controller->updateCheckStatus(), UpdateCheckStatus::updateAvailable);
    auto *check = get<QPushButton>("check-for-updates");
    auto *rollback = get<QPushButton>("rollback-data");
    EXPECT_TRUE(check->isEnabled());
    // A new profile runs on the build's own data: nothing to restore yet.
    EXPECT_FALSE(rollback->isEnabled());

    // A QCoro task starts running when it is called and returns at its first suspension. The
    // installation is therefore under way here, and the checks below see it before the event loop
    // runs again.
    QCoro::Task<std::optional<UpdateInstallResult>> installing = controller->installAvailableDataUpdate();
    ASSERT_TRUE(controller->isInstallingUpdate());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(rollback->isEnabled());
    EXPECT_EQ(get<QLabel>("update-status")->text(), english("installingUpdate"));

    // Runs the event loop until the installation has finished; the task is moved because it cannot
    // be copied.
    const std::optional<UpdateInstallResult> result = waitForTask(std::move(installing));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), UpdateInstallStatus::installed);
    // Now the build's own data are there to go back to.
    ASSERT_TRUE(waitUntil([&] { return check->isEnabled() && rollback->isEnabled(); }));
    EXPECT_EQ(get<QLabel>("data-version")->text(), english("dataVersion") + QStringLiteral(": 1.1.0"));
}

} // namespace
