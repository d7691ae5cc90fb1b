// Renders the reader screen and its dialogs to PNG files for looking at
// them: set NIVORA_SCREENSHOT_DIR to a folder to write them; otherwise these
// tests are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "page_fixture.h"
#include "reader_screen_fixture.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/position_pickers.h"
#include "ui/theme/app_theme.h"

namespace nivora {
namespace {

using namespace test;

// Runs the reader fixture only when a folder for the pictures is set. Most tests here check
// nothing about the picture; they bring the screen into a state and save it.
class ReaderScreenshots : public ReaderScreenTest {
protected:
    void SetUp() override
    {
        // Skipping leaves this method before the base SetUp, so no controller or screen exists.
        // TearDown still runs and copes with both being null.
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
        ReaderScreenTest::SetUp();
    }
    void use(const QString &language, AppThemeMode theme) { useInterface(language, theme); }
};

TEST_F(ReaderScreenshots, MushafPages)
{
    // Two languages times two themes give four files, such as reader-mushaf-en-light. The index is
    // set in each pass because use() makes a new screen.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const AppThemeMode theme : {AppThemeMode::light, AppThemeMode::dark}) {
            use(language, theme);
            controller->setReaderIndex(49);
            settle();
            save(*screen, QStringLiteral("reader-mushaf-%1-%2")
                              .arg(language, theme == AppThemeMode::dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light")));
        }
    }
}

TEST_F(ReaderScreenshots, FocusMode)
{
    use(QStringLiteral("ar"), AppThemeMode::light);
    controller->setReaderIndex(2);
    controller->toggleReaderFocusMode();
    settle();
    save(*screen, QStringLiteral("reader-focus-ar"));
}

TEST_F(ReaderScreenshots, PlanSectionWithLevels)
{
    use(QStringLiteral("en"), AppThemeMode::light);
    openPlan(QStringLiteral("ready_plan_ramadan_29x8"));
    controller->setReaderIndex(21);
    // There is no settle() between the two jumps, so the picture shows index 22 at rest.
    controller->setReaderIndex(22);
    settle();
    save(*screen, QStringLiteral("reader-plan-levels-en"));
}

TEST_F(ReaderScreenshots, EighthHizbSelector)
{
    use(QStringLiteral("ar"), AppThemeMode::light);
    controller->setReaderMode(ReaderDisplayMode::traditional);
    // Index 17 is the second eighth of the third hizb.
    controller->setReaderIndex(17);
    settle();
    save(*screen, QStringLiteral("reader-eighth-hizb-ar"));
}

TEST_F(ReaderScreenshots, PageNumberDialogWithItsError)
{
    use(QStringLiteral("en"), AppThemeMode::light);
    // The dialog lives on the stack with the screen as its parent, so it is gone before TearDown
    // destroys the screen. It is opened with show(), because exec() would block the typing below.
    PageNumberDialog dialog(12, 604, AppStrings::forLocale(u"en"), AppNumerals(), screen.get());
    dialog.show();
    settle();
    // Emptied first so that 605 is not added to a number already there. 605 is one above the limit
    // of 604, which brings up the error.
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("605"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("reader-position-confirm")), Qt::LeftButton);
    settle();
    save(dialog, QStringLiteral("reader-page-dialog-error-en"));
}

TEST_F(ReaderScreenshots, SurahPicker)
{
    use(QStringLiteral("ar"), AppThemeMode::light);
    SurahPickerDialog dialog(18, controller->common().surahs(), AppStrings::forLocale(u"ar"),
                             AppNumerals(NumeralSystem::indian), screen->height(), screen.get());
    dialog.show();
    settle();
    save(dialog, QStringLiteral("reader-surah-picker-ar"));
}

} // namespace
} // namespace nivora
