// Content updates and narrations against the loopback update server: the
// offer shown once, put off with "Later", found again by a check from the
// settings, installed and shown in the reader, rolled back; then a
// narration downloaded from the home screen's narration button and read;
// and a damaged installed narration read from its backup at the next start.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "data/addons/riwaya_catalog.h"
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

// Opens the narration picker from the home screen; the option of `code`
// is shown, its reading's group opened when needed.
QDialog *openNarrationPicker(RunningNivora &nivora, const QString &code)
{
    click(named(nivora.shell()->navigationRail(), en("home")));
    click(object(nivora.window(), QStringLiteral("home-riwaya-button")));
    QDialog *picker = theDialog();
    if (!picker)
        throw std::runtime_error("the narration picker did not open");
    QWidget *option = picker->findChild<QWidget *>(QStringLiteral("riwaya-option-") + code);
    if (!option)
        throw std::runtime_error("the picker has no option " + code.toStdString());
    if (!option->isVisible()) {
        const QString qiraa = QString::fromStdString(nivora.controller().common().riwaya(code.toStdString()).qiraaCode);
        click(object(picker, QStringLiteral("riwaya-group-toggle-") + qiraa));
    }
    return picker;
}

// Chooses the narration on the home screen and confirms its download, as
// a person does the first time; waits until it is selected.
void downloadFromHome(RunningNivora &nivora, const QString &code)
{
    QDialog *picker = openNarrationPicker(nivora, code);
    QWidget *option = object(picker, QStringLiteral("riwaya-option-") + code);
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    click(object(picker, QStringLiteral("riwaya-dialog-confirm")));
    QWidget *confirmation = object(nullptr, QStringLiteral("riwaya-download-dialog"));
    click(object(confirmation, QStringLiteral("riwaya-download-accept")));
}

// What the picker says of the narration: its status line.
QString narrationStatus(RunningNivora &nivora, const QString &code)
{
    QDialog *picker = openNarrationPicker(nivora, code);
    const QString status = object<QLabel>(picker, QStringLiteral("riwaya-status-") + code)->text();
    click(object(picker, QStringLiteral("riwaya-dialog-cancel")));
    eventually([] { return shownDialogs().isEmpty(); });
    return status;
}

// The slot a pointer file of an installed narration names, or "" without
// the file.
QString slotNamedBy(const QString &narrationDirectory, const QString &pointerFile)
{
    QFile file(QDir(narrationDirectory).filePath(pointerFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("active_slot")).toString();
}

// Spoils the middle of the font an installation of the narration keeps, as
// a failing disk or a careless hand would.
void damageFontOf(const QString &narrationDirectory, const QString &slot, const QString &code)
{
    const QString path = QDir(narrationDirectory)
                             .filePath(QStringLiteral("slots/") + slot + QStringLiteral("/packages/")
                                       + riwayaFontPackageId(code) + QStringLiteral(".package"));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open " + path.toStdString());
    QByteArray bytes = file.readAll();
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    file.seek(0);
    file.write(bytes);
}

RunningNivora::Setup setupOn(const ControllerWorld &world)
{
    RunningNivora::Setup setup;
    setup.content = world.content;
    setup.addons = world.addons;
    setup.updates = world.updates;
    setup.options = world.options();
    setup.useOptions = true;
    return setup;
}

void writeEnglishSession(const ControllerWorld &world)
{
    AppSessionState session;
    session.hasLaunched = true;
    session.hasSelectedLocale = true;
    session.localeCode = "en";
    session.readyPlansSeedVersion = 1000;
    writeStore(world.storeDirectory(), session);
}

TEST(UpdatesJourney, OfferLaterCheckInstallReadRollBackThenANarrationDownloaded)
{
    ControllerWorld world;
    world.publishRelease(QStringLiteral("1.1.0"));
    writeEnglishSession(world);

    JourneyProfile profile;
    RunningNivora nivora(profile, setupOn(world));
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
    downloadFromHome(nivora, QStringLiteral("warsh"));
    ASSERT_TRUE(eventually([&] { return nivora.controller().session().riwayaCode == "warsh"; }));
    ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("riwayaDownloadComplete"); }));
    EXPECT_TRUE(nivora.controller().isRiwayaInstalled(QStringLiteral("warsh")));

    // Read in Warsh: the reader shows the narration's own text.
    click(named(nivora.shell()->navigationRail(), en("reader")));
    const QuranAyah &first = nivora.controller().runtimeRiwaya()->ayahs().front();
    EXPECT_EQ(nivora.controller().runtimeRiwaya()->riwaya().code, "warsh");
    EXPECT_TRUE(readerShows(nivora, first.text)) << readerText(nivora).toStdString();
}

// Warsh downloaded and read, then installed a second time, which keeps the
// first installation as its backup. The second one is damaged on disk while
// the application is closed: the next start reads Warsh from the backup and
// the person goes on reading as before. With the backup damaged as well, the
// start after that falls back to Hafs and offers Warsh for download again.
TEST(UpdatesJourney, ADamagedNarrationIsReadFromItsBackupAtTheNextStart)
{
    const QString warsh = QStringLiteral("warsh");
    ControllerWorld world;
    writeEnglishSession(world);
    const QString installed = world.narrationDirectory(warsh);
    JourneyProfile profile;
    std::string firstVerse;

    {
        RunningNivora nivora(profile, setupOn(world));
        ASSERT_TRUE(settle(nivora.controller()));
        downloadFromHome(nivora, warsh);
        ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("riwayaDownloadComplete"); }));
        click(named(nivora.shell()->navigationRail(), en("reader")));
        firstVerse = nivora.controller().runtimeRiwaya()->ayahs().front().text;
        ASSERT_EQ(nivora.controller().runtimeRiwaya()->riwaya().code, "warsh");
        ASSERT_TRUE(readerShows(nivora, firstVerse)) << readerText(nivora).toStdString();
        nivora.quit();
    }

    // A second installation of Warsh beside the first, as an earlier run
    // made it: the interface downloads nothing for a narration that is
    // installed and verifies. Then the newer one is damaged.
    world.installNarrationAgain(warsh);
    const QString second = slotNamedBy(installed, QStringLiteral("active.json"));
    const QString first = slotNamedBy(installed, QStringLiteral("active.backup.json"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);
    damageFontOf(installed, second, warsh);

    // The next start: Warsh from its backup, in the reader and on the home
    // screen, as if nothing had happened.
    world.renewServices();
    {
        RunningNivora nivora(profile, setupOn(world));
        ASSERT_TRUE(settle(nivora.controller()));
        EXPECT_EQ(nivora.controller().session().riwayaCode, "warsh");
        EXPECT_FALSE(nivora.controller().session().requestedRiwayaCode.has_value());
        EXPECT_TRUE(nivora.controller().isRiwayaInstalled(warsh));
        EXPECT_FALSE(nivora.controller().riwayaError());
        click(named(nivora.shell()->navigationRail(), en("reader")));
        EXPECT_TRUE(readerShows(nivora, firstVerse)) << readerText(nivora).toStdString();
        EXPECT_TRUE(narrationStatus(nivora, warsh).endsWith(en("riwayaInstalled")));
        const QString riwayaName = AppStrings::forLocale(QStringLiteral("en"))
                                       .riwayaName(nivora.controller().common().riwaya("warsh"));
        EXPECT_EQ(object<QAbstractButton>(nivora.window(), QStringLiteral("home-riwaya-button"))->text(), riwayaName);
        nivora.quit();
    }
    // The backup is the active installation now.
    EXPECT_EQ(slotNamedBy(installed, QStringLiteral("active.json")), first);

    // With no sound installation left, the start after that reads Hafs and
    // the picker offers Warsh for download; downloading it reads it again.
    damageFontOf(installed, first, warsh);
    world.renewServices();
    {
        RunningNivora nivora(profile, setupOn(world));
        ASSERT_TRUE(settle(nivora.controller()));
        EXPECT_EQ(nivora.controller().session().riwayaCode, "hafs");
        EXPECT_EQ(nivora.controller().session().requestedRiwayaCode, std::optional<std::string>("warsh"));
        EXPECT_FALSE(nivora.controller().isRiwayaInstalled(warsh));
        click(named(nivora.shell()->navigationRail(), en("reader")));
        EXPECT_TRUE(readerShows(nivora, ControllerWorld::firstVerseOf(QStringLiteral("bundled"))));
        EXPECT_TRUE(narrationStatus(nivora, warsh).contains(en("riwayaDownloadRequired")));

        downloadFromHome(nivora, warsh);
        ASSERT_TRUE(eventually([&] { return nivora.notices()->currentText() == en("riwayaDownloadComplete"); }));
        EXPECT_EQ(nivora.controller().session().riwayaCode, "warsh");
        click(named(nivora.shell()->navigationRail(), en("reader")));
        EXPECT_TRUE(readerShows(nivora, firstVerse)) << readerText(nivora).toStdString();
    }
}

} // namespace
} // namespace nivora
