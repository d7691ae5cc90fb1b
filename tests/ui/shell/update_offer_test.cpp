// The root offers a content update that the controller's check found: once
// per release, cleared by "Later", offered again by a later check, and
// installed with a notice.

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "l10n/app_strings.h"
#include "state/controller/controller_log.h"
#include "state/controller/controller_release_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/shell/app_root.h"
#include "ui/shell/shell_fixture.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

class UpdateOfferTest : public testing::Test {
protected:
    // The order matters: the release is published before the controller starts, so the start-up
    // check already finds it. The locale is set to English to match the strings that the buttons
    // are looked up by, and the root comes last, with an update waiting for it.
    void SetUp() override
    {
        world.publishRelease(QStringLiteral("1.1.0"));
        controller = world.startController();
        ASSERT_FALSE(controller->startupError()) << failureText(controller->startupError()).toStdString();
        ASSERT_TRUE(controller->availableUpdate().has_value());
        test::waitForTask(controller->setLocale(QStringLiteral("en")));
        test::waitForTask(controller->completeOnboarding(AppSection::home, QStringLiteral("hafs")));
        root = std::make_unique<AppRoot>(*controller);
        root->resize(1000, 700);
        root->show();
    }

    // SetUp can stop at a failed assertion, so both pointers are tested before use. An offer left
    // open is rejected first, because its coroutine needs an answer before it can end.
    void TearDown() override
    {
        for (QDialog *dialog : test::visibleDialogs())
            dialog->reject();
        // The offer's coroutine ends once the loop has passed on the answer.
        if (root)
            test::waitUntil([&] { return !root->isOfferShowing(); });
        // The root was built on a reference to the controller, so it has to go before the
        // controller is disposed of.
        root.reset();
        if (controller)
            test::waitForTask(controller->dispose());
    }

    // Waits for exactly one visible dialog. With none, or with two at once, the wait runs out and
    // the result is null, which callers assert on.
    QDialog *waitForOffer()
    {
        if (!test::waitUntil([] { return test::visibleDialogs().size() == 1; }))
            return nullptr;
        return test::visibleDialogs().constFirst();
    }

    // Finds the button by its translated text, so the key must be one whose text stands on a
    // button of the dialog.
    void press(QDialog *dialog, const char *key)
    {
        QAbstractButton *button = test::buttonWithText(dialog, strings.t(QString::fromLatin1(key)));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the root goes before the controller and the
    // controller before the world it came from.
    const AppStrings strings = AppStrings::forLocale(QStringLiteral("en"));
    test::ControllerWorld world;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<AppRoot> root;
};

TEST_F(UpdateOfferTest, OffersOnceLaterClearsItAndALaterCheckOffersItAgain)
{
    QDialog *offer = waitForOffer();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(root->lastOfferedVersion(), QStringLiteral("1.1.0"));
    EXPECT_TRUE(root->isOfferShowing());

    // Rebuilds while it shows do not offer it a second time.
    controller->setNumeralSystem(NumeralSystem::indian);
    controller->setNumeralSystem(NumeralSystem::arabic);
    QCoreApplication::processEvents();
    EXPECT_EQ(test::visibleDialogs().size(), 1);

    press(offer, "later");
    // Two things end separately after the press, the controller's pending update and the root's
    // offer, so the wait covers both.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->availableUpdate() && !root->isOfferShowing(); }));
    // With the remembered version gone, 1.1.0 can be offered again below.
    EXPECT_FALSE(root->lastOfferedVersion().has_value());
    EXPECT_TRUE(test::visibleDialogs().isEmpty());
    // Declining leaves the shipped content active.
    EXPECT_EQ(world.activeRelease(), QStringLiteral("bundled"));

    // A later check (the settings screen's) finds the same release again.
    test::waitForTask(controller->checkForDataUpdate());
    ASSERT_TRUE(controller->availableUpdate().has_value());
    ASSERT_NE(waitForOffer(), nullptr);
    EXPECT_EQ(root->lastOfferedVersion(), QStringLiteral("1.1.0"));
}

TEST_F(UpdateOfferTest, InstallingShowsTheNoticeOfTheOutcome)
{
    QDialog *offer = waitForOffer();
    ASSERT_NE(offer, nullptr);
    press(offer, "downloadAndInstall");

    // Installing runs on in the event loop after the click. The notice marks its end, so the
    // checks below need no waits of their own.
    ASSERT_TRUE(test::waitUntil(
        [&] { return root->noticeArea()->currentText() == strings.t(QStringLiteral("updateInstalled")); }));
    EXPECT_EQ(world.activeRelease(), QStringLiteral("1.1.0"));
    EXPECT_FALSE(controller->availableUpdate().has_value());
    EXPECT_TRUE(test::visibleDialogs().isEmpty());
}

} // namespace
} // namespace nivora
