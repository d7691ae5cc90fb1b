/*
 * Starts a real controller in a temporary profile, puts a reader screen on it and feeds that
 * screen input. The input helpers end in settle(), which runs the event loop and waits for the
 * pager to rest, so a test can read the result on its next line. Setup builds the controller
 * before the screen, and teardown takes them apart in the opposite order.
 */
#include "reader_screen_fixture.h"

#include <QApplication>
#include <QTest>

#include "page_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/reader_pager.h"

namespace nivora::test {

using namespace std::chrono_literals;

void ReaderScreenTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    pageFonts(); // the interface families
    controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                 controllerOptions(m_dir.path(), QLocale(QLocale::English), 50ms));
    waitForTask(controller->initialize());
    ASSERT_FALSE(controller->startupError());
    waitForTask(controller->setLocale(QStringLiteral("en")));
    screen = std::make_unique<ReaderScreen>(*controller);
    screen->resize(1000, 800);
    screen->show();
    settle();
}

void ReaderScreenTest::TearDown()
{
    screen.reset();
    // TearDown also runs when SetUp stopped early, and then there may be no controller to dispose.
    if (controller)
        waitForTask(controller->dispose());
    if (m_themed) {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        qApp->setStyleSheet(QString());
        m_themed = false;
    }
}

void ReaderScreenTest::useInterface(const QString &language, AppThemeMode theme, QSize size)
{
    // Set before anything global changes, so TearDown restores the application even if a later
    // step fails.
    m_themed = true;
    AppTheme::apply(theme);
    QApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    waitForTask(controller->setLocale(language));
    controller->setNumeralSystem(language == QStringLiteral("ar") ? NumeralSystem::indian : NumeralSystem::arabic);
    screen = std::make_unique<ReaderScreen>(*controller);
    screen->setLayoutDirection(QApplication::layoutDirection());
    screen->resize(size);
    screen->show();
    settle();
}

void ReaderScreenTest::settle()
{
    for (int pass = 0; pass < 4; ++pass)
        QApplication::processEvents();
    // A timeout records a failure and leaves settle() only; the calling test goes on.
    ASSERT_TRUE(waitUntil([this] { return !screen->pager()->isMoving(); }));
    for (int pass = 0; pass < 4; ++pass)
        QApplication::processEvents();
}

void ReaderScreenTest::openPlan(const QString &id)
{
    waitForTask(controller->openPlan(id.toStdString(), false));
    settle();
}

void ReaderScreenTest::click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
}

void ReaderScreenTest::key(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    // With no focused widget the key goes to the pager.
    QTest::keyClick(target ? target : screen->pager(), key);
    settle();
}

} // namespace nivora::test
