// The position selector's arithmetic and its pickers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "page_fixture.h"
#include "ui/reader/position_pickers.h"
#include "ui/reader/reader_position.h"

namespace nivora {
namespace {

using namespace test;

// English strings (made on first use: the string tables are resources).
AppStrings english()
{
    return AppStrings::forLocale(u"en");
}

// One button the selector should offer. Choices count from 1 up to maximum, while target is an
// index from 0 into the whole list of units.
struct Expected {
    QString objectName;
    QString label;
    int maximum;
    // A choice and the index it moves to.
    int choice;
    int target;
};

struct SelectorCase {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char *name;
    ReaderPositionInput input;
    std::vector<Expected> buttons;
};

// The index counts from 0. Fields not set here keep their defaults; the tests that need startPage
// or unitLabel add them.
ReaderPositionInput regular(ReaderDisplayMode mode, ReaderGranularity granularity, int index, int count)
{
    ReaderPositionInput input;
    input.mode = mode;
    input.granularity = granularity;
    input.index = index;
    input.count = count;
    return input;
}

ReaderPositionInput withPlan(ReaderPositionPlan plan, int index, int count)
{
    // Mode and granularity only fill their fields: the plan rows of the table expect plan buttons
    // and no page button, so a plan takes precedence over them.
    ReaderPositionInput input = regular(ReaderDisplayMode::mushafPages, ReaderGranularity::page, index, count);
    input.plan = std::move(plan);
    return input;
}

// The level comes before days and sessions here so that those two can be left out, but last in
// ReaderPositionPlan, so the int arguments change order on the way.
ReaderPositionPlan planOf(PlanType type, std::vector<int> counts, std::vector<QString> labels, int level, int days = 0,
                          int sessions = 0)
{
    return ReaderPositionPlan{type, std::move(counts), std::move(labels), days, sessions, level};
}

class SelectorTable : public testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorTable, LabelsPickersAndTargets)
{
    const SelectorCase &c = GetParam();
    const std::vector<ReaderPositionChoice> choices = readerPositionChoices(c.input, english(), AppNumerals());
    // Must stop the test on a mismatch, as the loop reads both lists with one index.
    ASSERT_EQ(choices.size(), c.buttons.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(choices[i].objectName, c.buttons[i].objectName);
        EXPECT_EQ(choices[i].label, c.buttons[i].label);
        EXPECT_EQ(choices[i].maximum, c.buttons[i].maximum);
        // A choice changes its own level, keeps the levels above and, in the rows that show it,
        // lands on the first unit below. In the 30, 2, 4 plan at index 13, half 1 goes to 1 * 8 +
        // 0 * 4 = 8 and quarter 4 to 8 + 4 + 3 = 15.
        EXPECT_EQ(choices[i].targetFor(c.buttons[i].choice), c.buttons[i].target);
    }
}

// Labels of grouped rows follow from dividing the index by the group size. Index 17 in eighths is
// 17 / 8 = 2 with remainder 1, so hizb 3 and eighth 2; hizb 60 starts at 59 * 8 = 472, and eighth
// 8 of hizb 3 is 16 + 7 = 23. The short list leaves 478 - 472 = 6 eighths in hizb 60, which lowers
// that maximum. A plan without counts, or a khatma at level 1 without sessions, gets one button
// over the whole list.
INSTANTIATE_TEST_SUITE_P(
    ReaderPositionSelector, SelectorTable,
    testing::Values(
        SelectorCase{"eighth_hizb_480_at_17",
                     regular(ReaderDisplayMode::traditional, ReaderGranularity::eighthHizb, 17, 480),
                     {{"reader-position-primary", "Hizb 3", 60, 60, 472},
                      {"reader-position-secondary", "Eighth hizb 2 of 8", 8, 8, 23}}},
        SelectorCase{"short_last_hizb",
                     regular(ReaderDisplayMode::traditional, ReaderGranularity::eighthHizb, 475, 478),
                     {{"reader-position-primary", "Hizb 60", 60, 1, 0},
                      {"reader-position-secondary", "Eighth hizb 4 of 6", 6, 6, 477}}},
        SelectorCase{"maqari_479_of_480",
                     regular(ReaderDisplayMode::tattawiMaqari, ReaderGranularity::maqra, 479, 480),
                     {{"reader-position-primary", "Juz 30", 30, 2, 16},
                      {"reader-position-secondary", "Maqra 16 of 16", 16, 1, 464}}},
        SelectorCase{"maqari_grouped_by_juz",
                     regular(ReaderDisplayMode::tattawiMaqari, ReaderGranularity::juz, 4, 30),
                     {{"reader-position-primary", "Juz 5", 30, 30, 29}}},
        SelectorCase{"companions_are_hizbs",
                     regular(ReaderDisplayMode::companions, ReaderGranularity::hizb, 6, 7),
                     {{"reader-position-primary", "Hizb 7", 7, 1, 0}}},
        SelectorCase{"rukus", regular(ReaderDisplayMode::tajRukus, ReaderGranularity::ruku, 99, 558),
                     {{"reader-position-division", "Ruku 100", 558, 558, 557}}},
        SelectorCase{"nivora_plan_30_2_4_level_2_index_13",
                     withPlan(planOf(PlanType::nivora, {30, 2, 4}, {"Juz", "Half", "Quarter"}, 2), 13, 240),
                     {{"reader-position-plan-level-0", "Juz 2", 30, 1, 0},
                      {"reader-position-plan-level-1", "Half 2 of 2", 2, 1, 8},
                      {"reader-position-plan-level-2", "Quarter 2 of 4", 4, 4, 15}}},
        SelectorCase{"nivora_plan_without_counts",
                     withPlan(planOf(PlanType::nivora, {}, {}, 1), 13, 240),
                     {{"reader-position-plan-level-0", "Section 14", 240, 240, 239}}},
        SelectorCase{"khatma_first_level", withPlan(planOf(PlanType::khatma, {}, {}, 0, 30, 3), 4, 30),
                     {{"reader-position-plan-day", "Day 5", 30, 30, 29}}},
        SelectorCase{"prayer_night_and_rakah", withPlan(planOf(PlanType::prayer, {}, {}, 1, 29, 8), 20, 232),
                     {{"reader-position-plan-day", "Night 3", 29, 29, 224},
                      {"reader-position-plan-session", "Rakah 5 of 8", 8, 8, 23}}},
        // No sessions a day: the readings are counted one by one.
        SelectorCase{"khatma_without_sessions", withPlan(planOf(PlanType::khatma, {}, {}, 1, 30, 0), 13, 60),
                     {{"reader-position-plan-session", "Reading 14", 60, 60, 59}}}),
    [](const testing::TestParamInfo<SelectorCase> &info) { return std::string(info.param.name); });

TEST(ReaderPositionSelector, MushafPageAndSurahOpenTheirDialogs)
{
    ReaderPositionInput page = regular(ReaderDisplayMode::mushafPages, ReaderGranularity::page, 11, 604);
    // Index 11 counts from 0 and startPage from 1, so both mean page 12; the choice 604 likewise
    // moves to index 603.
    page.startPage = 12;
    const auto pageChoices = readerPositionChoices(page, english(), AppNumerals(NumeralSystem::indian));
    ASSERT_EQ(pageChoices.size(), 1u);
    EXPECT_EQ(pageChoices[0].picker, ReaderPickerKind::pageNumber);
    EXPECT_EQ(pageChoices[0].label, QStringLiteral("Page ١٢"));
    EXPECT_EQ(pageChoices[0].targetFor(604), 603);

    ReaderPositionInput surah = regular(ReaderDisplayMode::surah, ReaderGranularity::surah, 17, 114);
    surah.unitLabel = QStringLiteral("الكهف");
    const auto surahChoices = readerPositionChoices(surah, english(), AppNumerals());
    ASSERT_EQ(surahChoices.size(), 1u);
    EXPECT_EQ(surahChoices[0].picker, ReaderPickerKind::surah);
    EXPECT_EQ(surahChoices[0].label, QStringLiteral("Surah الكهف"));
    EXPECT_EQ(surahChoices[0].current, 18);
    // In Arabic the name follows "سورة", not the caption "السورة".
    surah.unitLabel = QStringLiteral("طه");
    // Only the label is checked here, so the index stays at 17 although the name has changed.
    const auto arabicChoices = readerPositionChoices(surah, AppStrings::forLocale(u"ar"), AppNumerals());
    ASSERT_EQ(arabicChoices.size(), 1u);
    EXPECT_EQ(arabicChoices[0].label, QStringLiteral("سورة طه"));
}

// ---- page-number dialog -----------------------------------------------------

QPushButton *confirmOf(QDialog &dialog)
{
    // Gives null when no button has this object name, so the name here and the dialog's must stay
    // the same.
    return dialog.findChild<QPushButton *>(QStringLiteral("reader-position-confirm"));
}

TEST(PageNumberDialog, RefusesNumbersOutsideTheRangeAndStaysOpen)
{
    PageNumberDialog dialog(5, 604, english(), AppNumerals());
    showAt(dialog, {420, 260});
    // One below and one above the range 1 to 604, and no number at all.
    for (const char *typed : {"0", "605", ""}) {
        SCOPED_TRACE(typed);
        // The field opens filled with the current page, and typed digits would be mixed with it.
        dialog.field()->clear();
        QTest::keyClicks(dialog.field(), QString::fromLatin1(typed));
        QTest::mouseClick(confirmOf(dialog), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is also the result of a dialog that was never closed, so visibility is checked
        // as well to show that it stayed open.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.value());
        EXPECT_TRUE(dialog.errorLabel()->isVisible());
        EXPECT_EQ(dialog.errorLabel()->text(), QStringLiteral("Enter a number within the available range."));
    }
    // Enter submits as well.
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("604"));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.value(), 604);
}

TEST(PageNumberDialog, ATwoLineErrorKeepsTheButtonsInsideTheDialog)
{
    // The French message wraps onto two lines in place of the one-line helper.
    PageNumberDialog dialog(1, 604, AppStrings::forLocale(u"fr"), AppNumerals());
    showAt(dialog, dialog.sizeHint()); // as a dialog opens: at the size its content asks for
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("900"));
    QPushButton *confirm = confirmOf(dialog);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The message changes the layout; positions read before pending events ran could be the old
    // ones.
    QApplication::processEvents();
    ASSERT_TRUE(dialog.errorLabel()->isVisible());
    QLabel *error = dialog.errorLabel();
    // The label is at least as tall as its text needs when wrapped at this width, so no line is
    // cut.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    const QRect button(confirm->mapTo(&dialog, QPoint(0, 0)), confirm->size());
    EXPECT_TRUE(dialog.rect().contains(button)) << "the buttons are pushed out of the dialog";
    EXPECT_GE(button.top(), error->geometry().bottom());
}

TEST(PageNumberDialog, WesternDigitsTypedUnderIndicDigitsAreConvertedAndAccepted)
{
    PageNumberDialog dialog(1, 604, AppStrings::forLocale(u"ar"), AppNumerals(NumeralSystem::indian));
    showAt(dialog, {420, 260});
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("١"));
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("12"));
    // The field converts the digits as they are typed, before anything is confirmed; value() then
    // gives a plain number.
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("١٢"));
    QTest::mouseClick(confirmOf(dialog), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.value(), 12);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("reader-page-helper"))->text(),
              QStringLiteral("النطاق المتاح: ١–٦٠٤"));
}

// ---- surah picker -------------------------------------------------------------

TEST(SurahPickerDialog, OpensWithTheCurrentSurahAsTheThirdRow)
{
    const auto &surahs = commonData()->surahs();
    // Expected scroll positions: 52 for each surah past the second, so 18 gives 16 * 52 = 832,
    // while 1 and 2 stay at the top of the list.
    for (const auto &[current, offset] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 52}, {18, 16 * 52}}) {
        SCOPED_TRACE(current);
        SurahPickerDialog dialog(current, surahs, english(), AppNumerals(), 1000);
        showAt(dialog, dialog.size());
        EXPECT_EQ(dialog.size(), QSize(380, 520));
        EXPECT_EQ(dialog.list()->verticalScrollBar()->value(), offset);
        EXPECT_EQ(dialog.list()->currentRow(), current - 1);
    }
    SurahPickerDialog small(1, surahs, english(), AppNumerals(), 600);
    // 390 is 65 % of the 600 given as last argument. The same share of 1000 would be 650, but the
    // dialogs above are 520 tall, which fits an upper limit.
    EXPECT_EQ(small.height(), 390);
}

TEST(SurahPickerDialog, ActivatingARowChoosesItsSurah)
{
    SurahPickerDialog dialog(18, commonData()->surahs(), english(), AppNumerals(), 800);
    showAt(dialog, dialog.size());
    QListWidget *list = dialog.list();
    // Rows count from 0, so row 18 is surah 19, next to the one the dialog opened on, and the
    // click has to change the choice. The rectangle is in viewport coordinates, so the click goes
    // to the viewport, and the row must be scrolled into view.
    const QRect row = list->visualItemRect(list->item(18));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.value(), 19);
}

} // namespace
} // namespace nivora
