// Content updates and narrations against the loopback update server: the
// offer shown once, put off with "Later", found again by a check from the
// settings, installed and shown in the reader, rolled back; then a
// narration downloaded from the home screen's narration button and read.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "l10n/app_strings.h"
#include "state/controller/controller_release_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

using namespace test;

QList<QDialog *> shownDialogs()
{
    QList<QDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    return dialogs;
}

// The one dialog shown, once it shows; none when another number shows.
QDialog *theDialog()
{
    if (!eventually([] { return !shownDialogs().isEmpty(); }, std::chrono::seconds(20)))
        return nullptr;
    return shownDialogs().size() == 1 ? shownDialogs().constFirst() : nullptr;
}

// The text of the reader's current page, as its text views hold it.
QString readerText(RunningNivora &nivora)
{
    auto *reader = qobject_cast<ReaderScreen *>(nivora.shell()->currentScreen());
    if (!reader)
        return QStringLiteral("(no reader)");
    QuranPageWidget *page = reader->pageWidget(nivora.controller().session().unitIndex);
    if (!page)
        return QStringLiteral("(no page)");
    QString text;
    for (AyahRunView *run : page->findChildren<AyahRunView *>())
        text += run->toPlainText();
    return text;
}

bool readerShows(RunningNivora &nivora, const std::string &verse)
{
    return eventually([&] { return readerText(nivora).contains(QString::fromStdString(verse)); },
                      std::chrono::seconds(20));
}

TEST(UpdatesJourney, OfferLaterCheckInstallReadRollBackThenANarrationDownloaded)
{
    ControllerWorld world;
    world.publishRelease(QStringLiteral("1.1.0"));
    AppSessionState session;
    session.hasLaunched = true;
    session.hasSelectedLocale = true;
    session.localeCode = "en";
    session.readyPlansSeedVersion = 1000;
    writeStore(world.storeDirectory(), session);

    JourneyProfile profile;
    RunningNivora::Setup setup;
    setup.content = world.content;
    setup.addons = world.addons;
    setup.updates = world.updates;
    setup.options = world.options();
    setup.useOptions = true;
    RunningNivora nivora(profile, setup);
    ASSERT_EQ(nivora.root()->page(), AppRoot::Page::shell);

    // The check after start-up finds the release and offers it once.
    QDialog *offer = theDialog();
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(settle(nivora.controller()));
    EXPECT_EQ(shownDialogs().size(), 1);
    click(named(offer, en("later")));
    ASSERT_TRUE(eventually([&] { return shownDialogs().isEmpty() && !nivora.controller().availableUpdate(); }));

    // The bundled text in the reader.
    click(named(nivora.shell()->navigationRail(), en("reader")));
    ASSERT_TRUE(readerShows(nivora, ControllerWorld::firstVerseOf(QStringLiteral("bundled"))));

    // A check from the settings offers it again; installing it shows the
    // release's text in the reader.
    click(named(nivora.shell()->navigationRail(), en("settings")));
    click(object(nivora.window(), QStringLiteral("check-for-updates")));
    offer = theDialog();
    ASSERT_NE(offer, nullptr);
    click(named(offer, en("downloadAndInstall")));
    ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("updateInstalled"); }));
    EXPECT_EQ(world.activeRelease(), QStringLiteral("1.1.0"));
    click(named(nivora.shell()->navigationRail(), en("reader")));
    EXPECT_TRUE(readerShows(nivora, ControllerWorld::firstVerseOf(QStringLiteral("1.1.0"))))
        << readerText(nivora).toStdString();

    // Rolled back from the settings: the bundled text again.
    click(named(nivora.shell()->navigationRail(), en("settings")));
    click(object(nivora.window(), QStringLiteral("rollback-data")));
    ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("rollbackSucceeded"); }));
    EXPECT_EQ(world.activeRelease(), QStringLiteral("bundled"));
    click(named(nivora.shell()->navigationRail(), en("reader")));
    EXPECT_TRUE(readerShows(nivora, ControllerWorld::firstVerseOf(QStringLiteral("bundled"))));
    // The check that follows the rollback may offer the release again.
    ASSERT_TRUE(settle(nivora.controller()));
    for (QDialog *dialog : shownDialogs())
        click(named(dialog, en("later")));
    ASSERT_TRUE(eventually([] { return shownDialogs().isEmpty(); }));

    // Warsh, downloaded from the home screen's narration button.
    click(named(nivora.shell()->navigationRail(), en("home")));
    click(object(nivora.window(), QStringLiteral("home-riwaya-button")));
    QDialog *picker = theDialog();
    ASSERT_NE(picker, nullptr);
    QWidget *warsh = picker->findChild<QWidget *>(QStringLiteral("riwaya-option-warsh"));
    ASSERT_NE(warsh, nullptr);
    if (!warsh->isVisible()) {
        const QString qiraa = QString::fromStdString(nivora.controller().common().riwaya("warsh").qiraaCode);
        click(object(picker, QStringLiteral("riwaya-group-toggle-") + qiraa));
    }
    QTest::mouseClick(object(picker, QStringLiteral("riwaya-option-warsh")), Qt::LeftButton, {},
                      QPoint(8, warsh->height() / 2));
    click(object(picker, QStringLiteral("riwaya-dialog-confirm")));
    QWidget *confirmation = object(nullptr, QStringLiteral("riwaya-download-dialog"));
    click(object(confirmation, QStringLiteral("riwaya-download-accept")));
    ASSERT_TRUE(eventually([&] { return nivora.controller().session().riwayaCode == "warsh"; }));
    ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("riwayaDownloadComplete"); }));
    EXPECT_TRUE(nivora.controller().isRiwayaInstalled(QStringLiteral("warsh")));

    // Read in Warsh: the reader shows the narration's own text.
    click(named(nivora.shell()->navigationRail(), en("reader")));
    const QuranAyah &first = nivora.controller().runtimeRiwaya()->ayahs().front();
    EXPECT_EQ(nivora.controller().runtimeRiwaya()->riwaya().code, "warsh");
    EXPECT_TRUE(readerShows(nivora, first.text)) << readerText(nivora).toStdString();

    // A damaged installed narration falling back to its backup at the next
    // start is not walked here: the services of this loopback world are
    // made once and closed with the first run's controller, so a second run
    // on the same installation needs services made anew from the same keys.
}

} // namespace
} // namespace nivora
