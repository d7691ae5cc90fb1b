// Night prayer in focus mode: a prayer plan of eight rakahs a night read
// with the keyboard, the rakah band and the prompt after each rakah, and
// the next night starting again at the first rakah.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "l10n/app_strings.h"
#include "support/qt/qt_printers.h"
#include "support/qt/type_text.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"

namespace nivora {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Ctrl+A selects what the field holds, so the typed text replaces it: 30 typed over a 7 gives 30,
// not 730.
void typeInto(QWidget *builder, const char *field, const QString &text)
{
    auto *edit = object<QLineEdit>(builder, QString::fromLatin1(field));
    click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    typeText(edit, text);
}

TEST(PrayerFocusJourney, EightRakahsThroughANightAndTheNextNightStartsAtOne)
{
    JourneyProfile profile;
    RunningNivora nivora(profile, {.systemLocale = QLocale(QLocale::English, QLocale::UnitedKingdom)});
    click(named(nivora.window(), en("createPlan")));
    click(named(nivora.window(), en("continue")));
    QWidget *builder = object(nivora.window(), QStringLiteral("plan-builder"));

    // Thirty nights of eight rakahs.
    click(object(builder, QStringLiteral("plan-type-prayer")));
    typeInto(builder, "plan-days", QStringLiteral("30"));
    typeInto(builder, "plan-sessions", QStringLiteral("8"));
    for (int step = 1; step <= 4; ++step)
        click(object(builder, QStringLiteral("step-primary")));
    ASSERT_TRUE(eventually(
        [&] {
            return nivora.controller().session().section == AppSection::reader
                   && !nivora.window()->findChild<QWidget *>(QStringLiteral("plan-builder"));
        },
        120s));
    ASSERT_EQ(nivora.controller().readerUnits().size(), 240u);
    auto *reader = qobject_cast<ReaderScreen *>(nivora.shell()->currentScreen());
    ASSERT_NE(reader, nullptr);

    // Outside focus mode there is no rakah band.
    EXPECT_EQ(reader->findChild<QWidget *>(QStringLiteral("reader-prayer-rakah")), nullptr);

    // F11: only the pages remain.
    press(Qt::Key_F11, reader->pager());
    ASSERT_TRUE(eventually([&] { return nivora.shell()->isFocusMode(); }));
    EXPECT_FALSE(nivora.shell()->navigationRail()->isVisible());
    EXPECT_FALSE(reader->navigationBar()->isVisible());

    const QStringList prompts{
        en("prayerStandForNextRakah"), en("prayerTaslim"), en("prayerStandForNextRakah"), en("prayerTaslimAndRest"),
        en("prayerStandForNextRakah"), en("prayerTaslim"), en("prayerStandForNextRakah"), en("prayerNightComplete")};
    auto bandOf = [&](int unit, const char *name) -> QString {
        QuranPageWidget *page = reader->pageWidget(unit);
        if (!page)
            return QStringLiteral("(no page %1)").arg(unit);
        return object<QLabel>(page, QString::fromLatin1(name))->text();
    };
    for (int unit = 0; unit <= 8; ++unit) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(eventually([&] { return nivora.controller().session().unitIndex == unit; }));
        const int rakah = unit % 8 + 1;
        EXPECT_EQ(bandOf(unit, "reader-prayer-rakah"),
                  en("rakah") + QStringLiteral(" %1 ").arg(rakah) + en("of") + QStringLiteral(" 8"));
        EXPECT_EQ(bandOf(unit, "reader-prayer-prompt"), prompts[rakah - 1]);
        press(Qt::Key_Left, reader->pager());
    }

    // A rakah read is a section read; Escape leaves focus mode.
    ASSERT_TRUE(eventually([&] { return nivora.controller().session().unitIndex == 9; }));
    EXPECT_EQ(nivora.controller().readerPlan()->progress().completedIndexes.size(), 9u);
    press(Qt::Key_Escape, reader->pager());
    ASSERT_TRUE(eventually([&] { return !nivora.shell()->isFocusMode(); }));
    // The rail is back once the window system has given the window its size
    // from before full screen.
    EXPECT_TRUE(eventually([&] { return nivora.shell()->navigationRail()->isVisible(); }));
}

} // namespace
} // namespace nivora
