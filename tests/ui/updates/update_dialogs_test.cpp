/*
 * Drives the update dialogs as a user would and checks what their coroutines return. The offer
 * yields true for installing and false for any of the ways tested to turn it down. The
 * installation dialog stays open until the work it was given ends, then passes on the result, or
 * none if the work threw. Sample manifests are built in memory and parsed like real ones, so
 * nothing is downloaded. Each show or run call hands back a task; the test finds the open dialog
 * among the top-level widgets, acts on it and then waits for the task.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "data/updates/update_exception.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/app_theme.h"
#include "ui/updates/update_dialogs.h"
#include "ui/widgets/one_shot_gate.h"

namespace nivora {
namespace {

// Only the id, the size and the required flag vary. The path follows from the id: "common" gives
// common.json.gz.
Json package(const char *id, qint64 bytes, bool required)
{
    Json p = Json::object();
    p["id"] = id;
    p["role"] = "common";
    p["path"] = std::string(id) + ".json.gz";
    p["bytes"] = bytes;
    p["sha256"] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    p["compression"] = "gzip";
    p["required"] = required;
    return p;
}

// A release of 12,582,912 required bytes (and an optional package that is
// never downloaded). A manifest must carry notes in all three languages; the
// fallbacks for other languages are the manifest's own.
VerifiedNivoraUpdate sampleUpdate(qint64 requiredBytes = 12582912)
{
    Json manifest = Json::object();
    manifest["schema_version"] = 1;
    manifest["app_id"] = "nivora";
    manifest["release_version"] = "1.2.0";
    manifest["published_at"] = "2025-03-01T08:30:00Z";
    manifest["minimum_app_version"] = "0.1.0";
    manifest["notes"] = {{"ar", "تحسين بيانات الوقف"}, {"en", "Better stopping data"}, {"fr", "Données d’arrêt améliorées"}};
    // The optional 5,000,000 bytes would show if they were counted: 17,582,912 bytes come to 17
    // MiB, not the 12 MiB that the tests expect.
    manifest["packages"] = Json::array({package("common", requiredBytes, true), package("extra", 5000000, false)});
    return VerifiedNivoraUpdate{UpdateManifest::fromJson(manifest), QUrl(QStringLiteral("https://example.org/latest.json"))};
}

// A missing label gives a marker text instead of a null access, so the failed comparison says what
// was wrong.
QString labelText(QWidget *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Turns the event loop until an offer is visible. The result of the wait is dropped because a null
// pointer already tells the caller that it timed out.
UpdateOfferDialog *openOffer()
{
    UpdateOfferDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<UpdateOfferDialog *>(widget); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// A mebibyte is 1,048,576 bytes, so 12,582,912 is exactly 12 and 1,572,864 is 1.5. The case of
// 10.5 pins the rounding: rounding half to even would give 10. With the other numerals the digits
// change, but the point and the unit stay.
TEST(FormatDownloadSize, OneDecimalBelowTenMebibytesNoneAbove)
{
    const AppNumerals arabic;
    EXPECT_EQ(formatDownloadSize(12582912, arabic), QStringLiteral("12 MiB"));
    EXPECT_EQ(formatDownloadSize(1572864, arabic), QStringLiteral("1.5 MiB"));
    EXPECT_EQ(formatDownloadSize(0, arabic), QStringLiteral("0.0 MiB"));
    EXPECT_EQ(formatDownloadSize(10 * 1048576 + 524288, arabic), QStringLiteral("11 MiB")); // half away from zero
    EXPECT_EQ(formatDownloadSize(1572864, AppNumerals(NumeralSystem::indian)), QStringLiteral("١.٥ MiB"));
}

// The texts are written out in full as UTF-8, so a changed translation or label layout shows up
// here; the locale is UTF-16 because it is passed on as a QStringView.
struct OfferCase {
    const char16_t *locale;
    NumeralSystem numerals;
    const char *version;
    const char *size;
    const char *notes;
    const char *later;
};

class UpdateOfferTexts : public ::testing::TestWithParam<OfferCase> {};

TEST_P(UpdateOfferTexts, ShowVersionSizeAndNotesOfTheInterfaceLanguage)
{
    const OfferCase &c = GetParam();
    const AppStrings strings = AppStrings::forLocale(QStringView(c.locale));
    // The dialog is never shown: its texts have to be in place once it is constructed.
    UpdateOfferDialog dialog(sampleUpdate(), strings, AppNumerals(c.numerals));
    // The title and the install button are compared with the string table, the remaining texts
    // with literals.
    EXPECT_EQ(dialog.windowTitle(), strings.t(QStringLiteral("updateAvailableTitle")));
    EXPECT_EQ(labelText(&dialog, "dataVersion"), QString::fromUtf8(c.version));
    EXPECT_EQ(labelText(&dialog, "downloadSize"), QString::fromUtf8(c.size));
    EXPECT_EQ(labelText(&dialog, "releaseNotes"), QString::fromUtf8(c.notes));
    EXPECT_EQ(dialog.laterButton()->text(), QString::fromUtf8(c.later));
    EXPECT_EQ(dialog.installButton()->text(), strings.t(QStringLiteral("downloadAndInstall")));
}

// The Arabic case pairs its language with the other numerals, so the version is converted as well
// as the size: 1.2.0 reads ١.٢.٠.
INSTANTIATE_TEST_SUITE_P(
    Languages, UpdateOfferTexts,
    ::testing::Values(
        OfferCase{u"fr", NumeralSystem::arabic, "Version des données: 1.2.0", "Taille du téléchargement: 12 MiB",
                  "Données d’arrêt améliorées", "Plus tard"},
        OfferCase{u"en", NumeralSystem::arabic, "Data version: 1.2.0", "Download size: 12 MiB", "Better stopping data",
                  "Later"},
        OfferCase{u"ar", NumeralSystem::indian, "إصدار البيانات: ١.٢.٠", "حجم التنزيل: ١٢ MiB", "تحسين بيانات الوقف",
                  "لاحقًا"}));

TEST(UpdateOfferDialog, DownloadAndInstallYieldsTrue)
{
    QWidget window;
    window.show();
    // The coroutine starts when it is called and stops at the open dialog, so the task is kept and
    // awaited after the click.
    QCoro::Task<bool> offer =
        showUpdateOfferDialog(&window, sampleUpdate(), AppStrings::forLocale(QStringView(u"en")), AppNumerals());
    UpdateOfferDialog *dialog = openOffer();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    // A task can be moved but not copied, hence the std::move.
    EXPECT_TRUE(test::waitForTask(std::move(offer)));
}

TEST(UpdateOfferDialog, LaterAndEscapeYieldFalse)
{
    QWidget window;
    window.show();
    const AppStrings strings = AppStrings::forLocale(QStringView(u"en"));
    QCoro::Task<bool> later = showUpdateOfferDialog(&window, sampleUpdate(), strings, AppNumerals());
    UpdateOfferDialog *dialog = openOffer();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(later)));

    // A second offer on the same window also shows that the first one left nothing behind to block
    // it. The dialog pointer is fetched anew, since the old one belongs to the answered offer.
    QCoro::Task<bool> escaped = showUpdateOfferDialog(&window, sampleUpdate(), strings, AppNumerals());
    dialog = openOffer();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(test::waitForTask(std::move(escaped)));
}

TEST(UpdateOfferDialog, AWindowThatGoesAwayDeclinesTheOffer)
{
    // Held by a pointer so that the window can be destroyed while the offer is still open.
    auto window = std::make_unique<QWidget>();
    window->show();
    QCoro::Task<bool> offer =
        showUpdateOfferDialog(window.get(), sampleUpdate(), AppStrings::forLocale(QStringView(u"en")), AppNumerals());
    ASSERT_NE(openOffer(), nullptr);
    // The coroutine is waiting at this point. It has to finish with false, neither hanging nor
    // touching the window that is gone.
    window.reset();
    EXPECT_FALSE(test::waitForTask(std::move(offer)));
}

// Like openOffer(), but passes over a dialog that has finished and is still visible, so a run that
// is already over is not taken for the open one.
UpdateInstallDialog *openInstallDialog()
{
    UpdateInstallDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<UpdateInstallDialog *>(widget);
                dialog && dialog->isVisible() && !dialog->isFinished())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Stands in for the real installation and waits until the test opens the gate, which keeps the
// dialog open as long as the test needs it. The gate is shared and taken by value, so the
// coroutine's frame holds its own reference across the suspension.
QCoro::Task<std::optional<UpdateInstallResult>> installation(std::shared_ptr<OneShotGate> gate, bool fail)
{
    OneShotGate::Awaiter released{gate};
    co_await released;
    // Two kinds of failure: an exception leaves the dialog without a result, while a returned
    // result with status "failed" is an outcome like any other.
    if (fail)
        throw UpdateException(UpdateFailureCode::offline, QStringLiteral("connection reset"));
    co_return UpdateInstallResult::failed(UpdateException(UpdateFailureCode::packageHashMismatch, QStringLiteral("digest")));
}

TEST(UpdateInstallDialog, CannotBeClosedAndClosesItselfWithTheResult)
{
    QWidget window;
    window.show();
    auto gate = std::make_shared<OneShotGate>();
    QCoro::Task<std::optional<UpdateInstallResult>> run =
        runUpdateInstallDialog(&window, installation(gate, false), QStringLiteral("Downloading and verifying the update…"));
    // A QPointer, because the dialog may be deleted when it closes; it then turns null instead of
    // dangling.
    QPointer<UpdateInstallDialog> dialog = openInstallDialog();
    ASSERT_TRUE(dialog);
    // With no button to press, Escape and close() are the ways left to try, and both must be
    // refused while the work runs.
    EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());

    gate->open();
    const std::optional<UpdateInstallResult> result = test::waitForTask(std::move(run));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status(), UpdateInstallStatus::failed);
    // Deleted or merely hidden, either is accepted.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

// The exception from the installation must not reach the caller of the dialog: it arrives as an
// empty optional, unlike the failed result in the test above.
TEST(UpdateInstallDialog, AFailedInstallationYieldsNone)
{
    QWidget window;
    window.show();
    auto gate = std::make_shared<OneShotGate>();
    QCoro::Task<std::optional<UpdateInstallResult>> run =
        runUpdateInstallDialog(&window, installation(gate, true), QStringLiteral("Downloading"));
    ASSERT_NE(openInstallDialog(), nullptr);
    gate->open();
    EXPECT_FALSE(test::waitForTask(std::move(run)).has_value());
}

// Screenshots of the offer: set NIVORA_SCREENSHOT_DIR to write them.
TEST(UpdateOfferScreenshots, LightAndDarkInEnglishAndArabic)
{
    const QString dir = qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    QDir().mkpath(dir);
    struct Look {
        const char *name;
        const char16_t *locale;
        NumeralSystem numerals;
        AppThemeMode theme;
    };
    for (const Look &look : {Look{"light-en", u"en", NumeralSystem::arabic, AppThemeMode::light},
                             Look{"dark-en", u"en", NumeralSystem::arabic, AppThemeMode::dark},
                             Look{"light-ar", u"ar", NumeralSystem::indian, AppThemeMode::light},
                             Look{"dark-ar", u"ar", NumeralSystem::indian, AppThemeMode::dark}}) {
        // Theme and layout direction are set before the dialog is built, so it takes its colours
        // and its mirroring from the start.
        AppTheme::apply(look.theme);
        const AppStrings strings = AppStrings::forLocale(QStringView(look.locale));
        QApplication::setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
        // 1,572,864 bytes make the pictures show a size with a decimal, 1.5 MiB.
        UpdateOfferDialog dialog(sampleUpdate(1572864), strings, AppNumerals(look.numerals));
        dialog.show();
        QApplication::processEvents();
        const QString path = QDir(dir).filePath(QStringLiteral("update-offer-%1.png").arg(QLatin1String(look.name)));
        EXPECT_TRUE(dialog.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0));
    }
    // Direction and theme are application-wide, so the last look, dark and right to left, would
    // otherwise stay for later tests.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::apply(AppThemeMode::light);
}

} // namespace
} // namespace nivora
