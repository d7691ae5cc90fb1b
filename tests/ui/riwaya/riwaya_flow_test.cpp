// The narration picker and download flow against the loopback update
// server, on a small content package whose add-on narrations (warsh and
// qaloun) are test stand-ins: sizes, statuses before and after the catalog
// is known, confirm and download, cancel, an application too old for the
// catalog, and a screen closed while its download runs.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "data/bytes/sha256.h"
#include "data/content/asset_bundle.h"
#include "data/content/content_package_fixture.h"
#include "l10n/app_strings.h"
#include "screen_fixture.h"
#include "services/addons/addon_test_support.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "services/addons/riwaya_catalog_publisher.h"
#include "services/addons/test_narrations.h"
#include "state/controller/controller_release_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/home/home_screen.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/riwaya/riwaya_picker.h"
#include "ui/theme/application_font_loader.h"
#include "ui/updates/update_dialogs.h"
#include "ui/widgets/long_operation.h"

namespace nivora {
namespace {

using namespace test;


// The small content package listing the add-on files of warsh and qaloun,
// the update server publishing their catalog, and the add-on and content
// services wired as the application wires them (no content updates).
class NarrationWorld {
public:
    // The services below run as version 1.0.0, so minimumAppVersion decides whether the published
    // catalog suits this application: the default is met exactly, while 9.0.0 makes the catalog
    // too new for it.
    explicit NarrationWorld(const QString &minimumAppVersion = QStringLiteral("1.0.0"))
        : m_bundled(m_root.filePath(QStringLiteral("content")))
    {
        // The add-on files have to be in the manifest before write() is called, because the
        // catalog is published with the hash of the manifest as written.
        for (const QString &code : {warsh, qaloun}) {
            const RiwayaAddonSource addon{code, testNarrationPackage(code), testNarrationFont(code)};
            for (const Json &entry : riwayaAddonAssetManifestEntries(addon))
                m_bundled.extraManifestEntries.push_back(entry);
        }
        // The readings of the shipped catalog: two narrations each, in order.
        const char *readings[][2] = {{"asim", "عاصم"},     {"nafi", "نافع"},       {"abu-amr", "أبو عمرو"},
                                     {"ibn-kathir", "ابن كثير"}, {"ibn-amir", "ابن عامر"}, {"hamza", "حمزة"},
                                     {"kisai", "الكسائي"}, {"abu-jafar", "أبو جعفر"}, {"yaqub", "يعقوب"},
                                     {"khalaf", "خلف العاشر"}};
        // Two neighbouring entries share a row, since i / 2 is 0 for entries 0 and 1 (asim) and 1
        // for entries 2 and 3 (nafi). The table has ten rows, so it serves a catalog of at most
        // twenty entries; a longer one needs more rows.
        Json &catalog = m_bundled.common["catalog"];
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            catalog[i]["qiraa_code"] = readings[i / 2][0];
            catalog[i]["qiraa_name_ar"] = readings[i / 2][1];
        }
        m_bundled.readerDivisions["divisions"][0]["ranges"] = Json::parse("[[1, 1, 1, 6], [2, 7, 114, 6]]");
        m_bundled.write();
        // The hash is taken from the file on disk and goes into the catalog release, which ties
        // the add-ons to this exact content. A change to m_bundled after write() would not be
        // covered by it.
        const QString manifestSha256 = sha256Hex(m_bundled.read(QStringLiteral("quran/manifest.json")));
        m_server.publish(testCatalogRelease({warsh, qaloun}, QStringLiteral("1.0.0"), manifestSha256,
                                            QStringLiteral("2.0.0"), minimumAppVersion));

        // All add-on requests go through this wrapper, so a test can hold those for a given path
        // and let them go later. That keeps a catalog request or a download pending for as long as
        // the test needs to look at it.
        transport = std::make_shared<HeldTransport>(testTransport());
        addons = std::make_shared<RiwayaAddonService>(
            m_server.key().publicKey, SemanticVersion::parse(QStringLiteral("1.0.0")),
            std::make_shared<IoRiwayaAddonStorage>(m_root.filePath(QStringLiteral("addons"))), m_server.catalogUri(),
            RiwayaAddonServiceOptions{transport, std::chrono::milliseconds(5)});
        // The content service and the reader need each other: the service takes the reader's
        // callback when it is built, and the reader gets the service through attach() afterwards.
        // The two steps cannot be swapped, because content does not exist until its constructor
        // has run.
        auto reader = std::make_shared<InstalledRiwayaAddonReader>(addons, InstalledRiwayaAddonReader::ActiveReleaseVersion{},
                                                                   SemanticVersion::parse(QStringLiteral("1.0.0")));
        content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(m_bundled.root()),
                                                      std::make_shared<ApplicationFontLoader>(),
                                                      QuranAssetService::ActivePayloadReader{}, reader->callback());
        reader->attach(content.get());
    }

    // A controller on these services; with `settled`, after its own catalog
    // request has ended.
    AppController &start(const AppSessionState &session, bool settled = true)
    {
        // The session is stored first, so that initialize() starts from it as it would from the
        // state left by an earlier run.
        writeStore(storeDirectory(), session);
        controller = std::make_unique<AppController>(content, addons, nullptr, controllerOptions(storeDirectory()));
        waitForTask(controller->initialize());
        // An error during startup is kept by the controller rather than thrown from initialize().
        // Throwing it again here makes the test fail with the real cause instead of at some later
        // expectation.
        if (controller->startupError())
            std::rethrow_exception(controller->startupError());
        // A test that holds the catalog request has to pass settled = false, because that request
        // cannot end before release() and the wait here would fail.
        if (settled && !settle(*controller))
            throw std::runtime_error("the catalog request did not end");
        return *controller;
    }

    ~NarrationWorld()
    {
        // No controller exists when start() was not reached, and then there is nothing to wind
        // down.
        if (!controller)
            return;
        // The order matters. A request still held, for instance after an assertion ended the test
        // early, would never let settle() succeed, so it is released first. dispose() then
        // finishes while the server and the temporary folder still exist; as later members they
        // are destroyed before the controller.
        transport->release();
        settle(*controller);
        waitForTask(controller->dispose());
    }

    QString storeDirectory() const { return m_root.filePath(QStringLiteral("store")); }

    std::shared_ptr<HeldTransport> transport;
    std::shared_ptr<RiwayaAddonService> addons;
    std::shared_ptr<QuranAssetService> content;
    // Declared after the services it uses, so it is destroyed before them.
    std::unique_ptr<AppController> controller;

private:
    // Must stay ahead of m_bundled, whose constructor argument is a path inside this folder.
    // Members are initialised in the order of declaration, whatever the initialiser list says.
    QTemporaryDir m_root;
    ContentPackageFixture m_bundled;
    AddonTestServer m_server;
};

// The visible top-level dialog with that object name, once it is shown.
QWidget *waitForDialog(const QString &name)
{
    // The assignment inside the condition keeps the dialog found by the last poll. After ten
    // seconds without one the result is null, so callers assert on it before use. The pointer is
    // only borrowed.
    QWidget *found = nullptr;
    waitUntil([&] { return (found = openDialog(name)) != nullptr; }, std::chrono::seconds(10));
    return found;
}

bool longOperationShown()
{
    // Recognises the progress dialog by its type, not by an object name, and counts it only while
    // visible, so one that is hidden but not yet deleted is taken as gone.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<LongOperationDialog *>(widget))
            return true;
    return false;
}

// In the open narration dialog: opens the reading of `code` when it is
// closed, chooses `code` and confirms.
void chooseInDialog(const QString &code, const QString &qiraaCode)
{
    // A failed ASSERT in this helper leaves only the helper, not the test that called it. The
    // caller carries on, and its next wait or expectation then fails as well.
    QWidget *dialog = waitForDialog(QStringLiteral("riwaya-dialog"));
    ASSERT_TRUE(dialog);
    auto *option = child<QRadioButton>(*dialog, QStringLiteral("riwaya-option-") + code);
    // The toggle is clicked only while the option is hidden, since a click on an open group would
    // close it. Callers may therefore open the group themselves beforehand, or choose from the
    // group that is open from the start.
    if (!option->isVisible())
        QTest::mouseClick(child<QToolButton>(*dialog, QStringLiteral("riwaya-group-toggle-") + qiraaCode),
                          Qt::LeftButton);
    ASSERT_TRUE(option->isVisible());
    // Without a position the click would land in the middle of the widget, which in a wide row can
    // lie outside the part of a radio button that reacts. Eight pixels from the left, at half
    // height, aims at the indicator.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    ASSERT_TRUE(option->isChecked());
    // The click only answers the dialog. What follows runs in the event loop, so callers wait for
    // the next dialog, notice or state.
    QTest::mouseClick(child<QPushButton>(*dialog, "riwaya-dialog-confirm"), Qt::LeftButton);
}

QString nafiQiraa(const AppController &controller)
{
    // Read from the loaded catalog instead of being written out, so the object names of the group
    // toggles match whatever reading code the content in use gives warsh.
    return QString::fromStdString(controller.common().riwaya("warsh").qiraaCode);
}

QString text(const AppController &controller, const char *key)
{
    // Looks the text up in the language of the session, so expectations follow the locale the test
    // has chosen.
    return AppStrings::forLocale(QString::fromStdString(controller.session().localeCode)).t(QString::fromLatin1(key));
}

TEST(RiwayaDownloadSize, IsWrittenInBytesKilobytesOrMegabytes)
{
    // The cases sit on the borders. Up to 1023 the count stays in bytes, and 1024 becomes 1.0 KB.
    // Below 100 of a unit there is one decimal, and from 100 on none: 101888 / 1024 gives 99.5 KB,
    // 102400 / 1024 gives 100 KB. 3565158 / 1048576 is about 3.4 MB.
    struct Case {
        qint64 bytes;
        QString text;
    };
    for (const Case &c : {Case{0, "0 B"}, Case{512, "512 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"},
                          Case{153600, "150 KB"}, Case{102400, "100 KB"}, Case{101888, "99.5 KB"},
                          Case{1048576, "1.0 MB"}, Case{3565158, "3.4 MB"}, Case{157286400, "150 MB"}})
        EXPECT_EQ(formatRiwayaDownloadSize(c.bytes), c.text) << c.bytes;
    // Only the digits follow the numeral system; the decimal point and the unit stay as they are.
    EXPECT_EQ(formatRiwayaDownloadSize(3565158, AppNumerals(NumeralSystem::indian)), QStringLiteral("٣.٤ MB"));
}

TEST(RiwayaPicker, WithoutTheAddOnServiceSaysNothingCanBeDownloaded)
{
    // ScreenWorld has no add-on service: a narration that is not included
    // cannot be had, and the line says so rather than "Download required".
    ScreenWorld world(launchedSession("en"));
    // Checks the premise: with a service present the line would have a different reason to give.
    ASSERT_FALSE(world.controller().hasAddonService());
    ScreenWindow window(world.controller());
    RiwayaPicker *picker = window.show(new RiwayaPicker(world.controller(), QStringLiteral("hafs"), {}));
    const QString text = child<QLabel>(*picker, QStringLiteral("riwaya-status-") + warsh)->text();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" • Not included: downloads are not available in this build")))
        << text.toStdString();
}

TEST(RiwayaPicker, SizeAppearsOnceTheCatalogIsKnown)
{
    NarrationWorld world;
    // Set before start(), because the controller requests the catalog on its own as it starts.
    // start() is then told not to wait for that request.
    world.transport->hold(QStringLiteral("/riwayat/latest.json"));
    AppController &controller = world.start(launchedSession("en"), false);
    ASSERT_FALSE(controller.riwayaCatalog());
    ScreenWindow window(controller);
    RiwayaPicker *picker = window.show(new RiwayaPicker(controller, QStringLiteral("hafs"), {}));

    // Finds the label anew on each call, so the check does not depend on the picker keeping the
    // same label when its texts change.
    const auto status = [&](const QString &code) {
        return child<QLabel>(*picker, QStringLiteral("riwaya-status-") + code)->text();
    };
    const QString adad = AppStrings::forLocale(QStringLiteral("en")).adadName(controller.common().riwaya("warsh"));
    EXPECT_EQ(status(warsh), adad + QStringLiteral(" • Download required"));

    // Nothing in the test tells the picker to refresh. The same instance has to notice the
    // arriving catalog and add the size to its line.
    world.transport->release();
    ASSERT_TRUE(waitUntil([&] { return controller.riwayaCatalog().has_value(); }));
    const std::optional<qint64> bytes = controller.riwayaDownloadBytes(warsh);
    ASSERT_TRUE(bytes);
    // The size offered to the user is the sum of both add-on files, the narration package and its
    // font.
    EXPECT_EQ(*bytes, testNarrationPackage(warsh).size() + testNarrationFont(warsh).size());
    EXPECT_EQ(status(warsh), adad + QStringLiteral(" • Download required • ") + formatRiwayaDownloadSize(*bytes));
    EXPECT_TRUE(status(QStringLiteral("hafs")).endsWith(QStringLiteral(" • Included and available offline")));

    // A narration without full text is shown but cannot be chosen.
    for (const RiwayaCatalogEntry &narration : controller.common().catalog()) {
        auto *option = child<QRadioButton>(*picker, QStringLiteral("riwaya-option-") + QString::fromStdString(narration.code));
        EXPECT_EQ(option->isEnabled(), narration.hasFullText) << narration.code;
        if (!narration.hasFullText) {
            EXPECT_TRUE(status(QString::fromStdString(narration.code)).endsWith(QStringLiteral(" • In preparation")));
        }
    }
    // Groups by reading, the selected one open.
    EXPECT_TRUE(child<QRadioButton>(*picker, "riwaya-option-hafs")->isVisible());
    // Warsh belongs to another reading than the selected hafs, so its option exists but stays
    // hidden in a closed group. This is why chooseInDialog() may have to open the group first.
    EXPECT_FALSE(child<QRadioButton>(*picker, "riwaya-option-warsh")->isVisible());
    EXPECT_EQ(child<QToolButton>(*picker, "riwaya-group-toggle-" + nafiQiraa(controller))->text(),
              QStringLiteral("Reading: ")
                  + AppStrings::forLocale(QStringLiteral("en")).qiraaName(controller.common().riwaya("warsh")));
}

// A screen reader checks a radio button through its toggle action, which
// sends no click: the picker must take it as the choice all the same.
TEST(RiwayaPicker, ChoosingThroughTheAccessibleToggleActionSelects)
{
    ScreenWorld world(launchedSession("en"));
    ScreenWindow window(world.controller());
    // Collects every call of the picker's callback. Comparing the whole list also catches a choice
    // that is reported twice.
    QStringList chosen;
    RiwayaPicker *picker = window.show(new RiwayaPicker(world.controller(), QStringLiteral("hafs"),
                                                        [&](const QString &code) { chosen.append(code); }));
    QAccessibleInterface *option =
        QAccessible::queryAccessibleInterface(child<QRadioButton>(*picker, QStringLiteral("riwaya-option-shuba")));
    ASSERT_TRUE(option && option->actionInterface());
    option->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("shuba")});
    // What the picker checks itself chooses nothing.
    picker->setSelectedCode(QStringLiteral("hafs"));
    // The list still has its single entry, so setting the selection from code did not run the
    // callback. Otherwise an owner that updates the picker would set off a choice nobody made.
    EXPECT_EQ(chosen, QStringList{QStringLiteral("shuba")});
}

TEST(RiwayaFlow, ConfirmDownloadsInstallsAndSelects)
{
    NarrationWorld world;
    AppController &controller = world.start(launchedSession("en"));
    ASSERT_TRUE(controller.riwayaCatalog());
    ScreenWindow window(controller);
    HomeScreen *home = window.show(new HomeScreen(controller));

    // Holds the package files only after start() has settled, so the catalog and its sizes are
    // known while the download itself stays pending.
    world.transport->hold(QStringLiteral("/packages/warsh/"));
    QTest::mouseClick(child<QPushButton>(*home, "home-riwaya-button"), Qt::LeftButton);
    chooseInDialog(warsh, nafiQiraa(controller));

    QWidget *confirmation = waitForDialog(QStringLiteral("riwaya-download-dialog"));
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(child<QLabel>(*confirmation, "riwaya-download-size")->text(),
              QStringLiteral("Download size: ") + formatRiwayaDownloadSize(*controller.riwayaDownloadBytes(warsh)));
    EXPECT_EQ(child<QLabel>(*confirmation, "riwaya-download-name")->text(),
              AppStrings::forLocale(QStringLiteral("en")).riwayaName(controller.common().riwaya("warsh")));
    EXPECT_EQ(confirmation->windowTitle(), "Download this narration?");
    QTest::mouseClick(child<QPushButton>(*confirmation, "riwaya-download-accept"), Qt::LeftButton);

    // With the transfer held this state lasts, so the progress dialog and the code being installed
    // can be observed together without a race against a fast local download.
    ASSERT_TRUE(waitUntil([&] { return longOperationShown() && controller.installingRiwayaCode() == warsh; }));
    world.transport->release();
    // The selection is the last step of the flow to wait for: once the session names warsh, the
    // add-on has to be installed and the running narration switched, which the next lines check
    // without further waiting.
    ASSERT_TRUE(waitUntil([&] { return controller.session().riwayaCode == "warsh"; }));
    EXPECT_TRUE(controller.isRiwayaInstalled(warsh));
    EXPECT_EQ(controller.runtimeRiwaya()->riwaya().code, "warsh");
    EXPECT_TRUE(waitUntil([] { return !longOperationShown(); }));
    // Comparing the whole list shows that the success notice came once and that no other notice
    // came with it.
    EXPECT_EQ(window.noticesShown(), QStringList{text(controller, "riwayaDownloadComplete")});
    EXPECT_TRUE(child<QPushButton>(*home, "home-riwaya-button")
                    ->text()
                    .startsWith(AppStrings::forLocale(QStringLiteral("en")).riwayaName(controller.common().riwaya("warsh"))));

    // Installed now: choosing it again needs no confirmation.
    QCoro::Task<bool> again = selectRiwayaWithDownload(home, controller, QStringLiteral("hafs"));
    // Hafs is included in the content, so moving there and back to the installed warsh has to
    // finish without anyone clicking. A confirmation would leave the task waiting for an answer.
    EXPECT_TRUE(waitForTask(std::move(again)));
    QCoro::Task<bool> back = selectRiwayaWithDownload(home, controller, warsh);
    EXPECT_TRUE(waitForTask(std::move(back)));
    EXPECT_FALSE(openDialog(QStringLiteral("riwaya-download-dialog")));
}

TEST(RiwayaFlow, CancellingTheConfirmationKeepsThePreviousNarration)
{
    NarrationWorld world;
    AppController &controller = world.start(launchedSession("en"));
    ScreenWindow window(controller);
    QWidget *screen = window.show(new QWidget);

    // The coroutine runs up to its first wait, with the narration dialog open, and then hands
    // control back. The test plays the user in the meantime and collects the result at the end by
    // waiting on the same task.
    QCoro::Task<bool> flow = showRiwayaSelectionFlow(screen, controller);
    chooseInDialog(warsh, nafiQiraa(controller));
    QWidget *confirmation = waitForDialog(QStringLiteral("riwaya-download-dialog"));
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(child<QPushButton>(*confirmation, "riwaya-download-cancel"), Qt::LeftButton);

    // False means that no narration was selected. Cancelling is the user's own decision, so the
    // flow adds no notice to explain it.
    EXPECT_FALSE(waitForTask(std::move(flow)));
    EXPECT_EQ(controller.session().riwayaCode, "hafs");
    EXPECT_FALSE(controller.isRiwayaInstalled(warsh));
    EXPECT_TRUE(window.noticesShown().isEmpty());

    // Cancelling the narration dialog itself ends the flow as well.
    QCoro::Task<bool> second = showRiwayaSelectionFlow(screen, controller);
    QWidget *dialog = waitForDialog(QStringLiteral("riwaya-dialog"));
    ASSERT_TRUE(dialog);
    QTest::mouseClick(child<QPushButton>(*dialog, "riwaya-dialog-cancel"), Qt::LeftButton);
    EXPECT_FALSE(waitForTask(std::move(second)));
}

TEST(RiwayaFlow, CatalogForANewerApplicationAsksForAnUpdate)
{
    NarrationWorld world(QStringLiteral("9.0.0"));
    AppController &controller = world.start(launchedSession("en"));
    // The request has ended, yet there is no catalog: its minimum of 9.0.0 is above the running
    // 1.0.0.
    ASSERT_FALSE(controller.riwayaCatalog());
    ScreenWindow window(controller);
    QWidget *screen = window.show(new QWidget);

    QCoro::Task<bool> flow = showRiwayaSelectionFlow(screen, controller);
    // The narration can still be chosen in the dialog. The refusal comes afterwards as a notice,
    // in place of the download confirmation.
    chooseInDialog(warsh, nafiQiraa(controller));
    EXPECT_FALSE(waitForTask(std::move(flow)));
    EXPECT_EQ(window.noticesShown(), QStringList{"Update the application first to download this narration."});
    EXPECT_FALSE(openDialog(QStringLiteral("riwaya-download-dialog")));
    EXPECT_EQ(controller.session().riwayaCode, "hafs");
    EXPECT_FALSE(controller.isRiwayaInstalled(warsh));
}

TEST(RiwayaFlow, UnavailableNarrationsEndWithTheirNotices)
{
    NarrationWorld world;
    AppController &controller = world.start(launchedSession("en"));
    ScreenWindow window(controller);
    QWidget *screen = window.show(new QWidget);

    // Taken from the catalog so the test does not depend on a particular code; the last entry
    // without full text wins. An empty result would mean there is nothing to test, hence the
    // assertion.
    std::string notReady;
    for (const RiwayaCatalogEntry &narration : controller.common().catalog())
        if (!narration.hasFullText)
            notReady = narration.code;
    ASSERT_FALSE(notReady.empty());
    EXPECT_FALSE(waitForTask(ensureRiwayaAvailable(screen, controller, QString::fromStdString(notReady))));
    EXPECT_FALSE(waitForTask(ensureRiwayaAvailable(screen, controller, QStringLiteral("no-such-narration"))));
    EXPECT_TRUE(waitForTask(ensureRiwayaAvailable(screen, controller, QStringLiteral("hafs"))));
    // Three calls leave two notices, because hafs is available already and returns true silently.
    // The narration without full text and the unknown code get different texts.
    EXPECT_EQ(window.noticesShown(), (QStringList{text(controller, "riwayaCatalogUnavailable"),
                                                  text(controller, "riwayaDownloadFailed")}));
}

TEST(RiwayaFlow, ClosingTheScreenDuringTheDownloadEndsSilently)
{
    NarrationWorld world;
    AppController &controller = world.start(launchedSession("en"));
    ScreenWindow window(controller);
    // A QPointer becomes null when its widget is deleted, so nothing here keeps a dangling pointer
    // after the screen is destroyed further down.
    QPointer<QWidget> screen = window.show(new QWidget);

    world.transport->hold(QStringLiteral("/packages/warsh/"));
    QCoro::Task<bool> flow = selectRiwayaWithDownload(screen, controller, warsh);
    QWidget *confirmation = waitForDialog(QStringLiteral("riwaya-download-dialog"));
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(child<QPushButton>(*confirmation, "riwaya-download-accept"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller.installingRiwayaCode() == warsh; }));

    // Deleted while the download is still held, so the flow is certain to resume without its
    // screen. Releasing first could let it finish before the deletion.
    delete screen.data();
    world.transport->release();
    EXPECT_FALSE(waitForTask(std::move(flow)));
    // The flow and the installation end separately, so the end of the installation is awaited on
    // its own before its result is checked.
    ASSERT_TRUE(waitUntil([&] { return !controller.installingRiwayaCode(); }));
    EXPECT_TRUE(controller.isRiwayaInstalled(warsh)) << "the installation itself completes";
    // The add-on is kept, but the narration does not change: with the screen gone the flow stops
    // before selecting.
    EXPECT_EQ(controller.session().riwayaCode, "hafs");
    EXPECT_TRUE(window.noticesShown().isEmpty());
    EXPECT_TRUE(waitUntil([] { return !longOperationShown(); }));
}

TEST(RiwayaFlow, OnboardingCancelledDownloadKeepsThePage)
{
    NarrationWorld world;
    // A language is set but the session has not launched yet, which is the state in which
    // onboarding is still to be completed.
    AppController &controller =
        world.start(AppSessionState{}.copyWith({.localeCode = std::string("en"), .hasSelectedLocale = true}));
    ScreenWindow window(controller, {900, 1300});
    OnboardingScreen *screen = window.show(new OnboardingScreen(controller));

    QTest::mouseClick(child<QToolButton>(*screen, "riwaya-group-toggle-" + nafiQiraa(controller)), Qt::LeftButton);
    QApplication::processEvents(); // the opened card takes its place
    auto *option = child<QRadioButton>(*screen, "riwaya-option-warsh");
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    // Choosing on this page only records the wish; the download flow starts with the continue
    // button.
    EXPECT_EQ(screen->chosenNarration(), warsh);
    auto *proceed = child<QPushButton>(*screen, "onboarding-continue");
    QTest::mouseClick(proceed, Qt::LeftButton);
    // The button is disabled as soon as the click has been handled, so a second click cannot start
    // another flow while the first is waiting for its answer.
    EXPECT_FALSE(proceed->isEnabled());

    QWidget *confirmation = waitForDialog(QStringLiteral("riwaya-download-dialog"));
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(child<QPushButton>(*confirmation, "riwaya-download-cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return proceed->isEnabled(); }));
    // Onboarding counts as done only once the chosen narration can be used, so after a cancelled
    // download the user is still on the page with the button enabled again.
    EXPECT_FALSE(controller.session().hasLaunched);
    EXPECT_TRUE(window.noticesShown().isEmpty());
}

TEST(RiwayaFlow, Screenshots)
{
    if (!screenshotsWanted())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    NarrationWorld world;
    AppController &controller = world.start(launchedSession("en"));
    ScreenWindow window(controller, {900, 700});
    QWidget *screen = window.show(new QWidget);

    QCoro::Task<bool> flow = showRiwayaSelectionFlow(screen, controller);
    QWidget *dialog = waitForDialog(QStringLiteral("riwaya-dialog"));
    ASSERT_TRUE(dialog);
    // Opened by hand so that the picture shows the group unfolded. chooseInDialog() then finds the
    // option visible and leaves the toggle alone.
    QTest::mouseClick(child<QToolButton>(*dialog, "riwaya-group-toggle-" + nafiQiraa(controller)), Qt::LeftButton);
    saveScreenshot(*dialog, QStringLiteral("riwaya-dialog-en"));
    chooseInDialog(warsh, nafiQiraa(controller));
    QWidget *confirmation = waitForDialog(QStringLiteral("riwaya-download-dialog"));
    ASSERT_TRUE(confirmation);
    saveScreenshot(*confirmation, QStringLiteral("riwaya-download-confirm-en"));
    // Answers the last dialog so the flow ends before the screen and the services it uses are
    // destroyed.
    QTest::mouseClick(child<QPushButton>(*confirmation, "riwaya-download-cancel"), Qt::LeftButton);
    EXPECT_FALSE(waitForTask(std::move(flow)));
}

} // namespace
} // namespace nivora

namespace nivora {
namespace {

// The notice after the installation or rollback as the root and the
// settings screen show it.
QString afterUpdate(const AppController &controller, const char *key)
{
    const AppStrings strings = AppStrings::forLocale(QString::fromStdString(controller.session().localeCode));
    // Builds on the plain notice and adds a sentence when the update or rollback has changed the
    // narration.
    return withNarrationSwitch(strings.t(QString::fromLatin1(key)), controller, strings);
}

TEST(RiwayaFlow, NarrationThatNewDataDoNotCarryIsExplainedAndComesBack)
{
    // The English case compares whole sentences. The null texts of the Arabic case mean that only
    // the shape is checked: the usual notice, a space and something more.
    struct Case {
        const char *language;
        const char *installed;
        const char *missing;
        const char *restored;
    };
    for (const Case &c : {Case{"en",
                               "The data update was installed. The data update does not include Warsh from Nafi; the "
                               "reader now uses Hafs from Asim.",
                               "Warsh from Nafi is not available for this data version.",
                               "The previous data version was restored. Warsh from Nafi is in use again."},
                          Case{"ar", nullptr, nullptr, nullptr}}) {
        SCOPED_TRACE(c.language);
        // Each language gets a world of its own, so neither the installed add-on nor the data
        // version carries over from the case before.
        ControllerWorld world;
        std::unique_ptr<AppController> controller = world.startController();
        AppController &app = *controller;
        ASSERT_TRUE(settle(app));
        waitForTask(app.setLocale(QString::fromLatin1(c.language)));
        // Needs the catalog, which is why settle() comes first: dereferencing it before the
        // request has ended would be undefined. The add-on must also be installed before it can be
        // selected.
        waitForTask(app.installRiwayaAddon(warsh, *app.riwayaCatalog()));
        waitForTask(app.selectRiwaya(warsh));

        world.publishRelease(QStringLiteral("1.1.0"));
        ASSERT_TRUE(waitForTask(app.checkForDataUpdate()));
        const std::optional<UpdateInstallResult> installed = waitForTask(app.installAvailableDataUpdate());
        ASSERT_TRUE(installed && installed->status() == UpdateInstallStatus::installed);
        ASSERT_TRUE(settle(app));
        // Hafs is now in use although nobody chose it. The narration given up has to be
        // remembered, because the rollback below brings it back.
        ASSERT_EQ(app.session().riwayaCode, "hafs");
        const QString afterInstall = afterUpdate(app, "updateInstalled");
        if (c.installed) {
            EXPECT_EQ(afterInstall, QString::fromUtf8(c.installed));
        } else {
            EXPECT_TRUE(afterInstall.startsWith(text(app, "updateInstalled") + u' '));
            // The margin of ten characters makes sure that a real explanation follows, not just a
            // stray space or mark.
            EXPECT_GT(afterInstall.size(), text(app, "updateInstalled").size() + 10);
        }

        // Choosing it again: the host answered, so the reason is the data version.
        {
            // The inner block destroys this window and its screen before the rollback, so its
            // notices stay separate from what comes later.
            ScreenWindow window(app);
            QWidget *screen = window.show(new QWidget);
            EXPECT_FALSE(waitForTask(ensureRiwayaAvailable(screen, app, warsh)));
            ASSERT_EQ(window.noticesShown().size(), 1);
            // A notice about an unavailable catalog would suggest trying again later, which cannot
            // help while this data version stays in use.
            EXPECT_NE(window.noticesShown().front(), text(app, "riwayaCatalogUnavailable"));
            if (c.missing) {
                EXPECT_EQ(window.noticesShown().front(), QString::fromUtf8(c.missing));
            }
        }

        ASSERT_TRUE(waitForTask(app.rollbackDataUpdate()));
        // Warsh is back without being downloaded or chosen again.
        EXPECT_EQ(app.session().riwayaCode, "warsh");
        const QString afterRollback = afterUpdate(app, "rollbackSucceeded");
        if (c.restored) {
            EXPECT_EQ(afterRollback, QString::fromUtf8(c.restored));
        } else {
            EXPECT_TRUE(afterRollback.startsWith(text(app, "rollbackSucceeded") + u' '));
        }
        // The rollback may have started another catalog request, so it is allowed to end before
        // the controller is disposed of and then destroyed ahead of its world.
        ASSERT_TRUE(settle(app));
        waitForTask(app.dispose());
    }
}

} // namespace
} // namespace nivora
