// The controller's content updates and narrations against the loopback
// update server: releases of a small content package are found, installed
// and made the content in use, undone when their content fails to load, and
// rolled back; narration add-ons are installed from the verified catalog and
// selected; the long operations keep out of each other's way.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "data/content/asset_bundle.h"
#include "data/content/riwaya_addon.h"
#include "data/updates/update_exception.h"
#include "engine/division/cancellation.h"
#include "engine/errors.h"
#include "engine/documents/plan_codec.h"
#include "services/addons/riwaya_addon_exception.h"
#include "services/addons/test_narrations.h"
#include "state/controller/controller_log.h"
#include "state/controller/controller_release_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

const QString hafs = QStringLiteral("hafs");

std::string verseOf(const char *release)
{
    return ControllerWorld::firstVerseOf(QString::fromLatin1(release));
}

// The first verse the reader shows.
std::string shownVerse(const AppController &controller)
{
    // The unit is held in a local while its first verse is copied out. Without a unit the result
    // is a text that matches no verse, so a comparison fails with a readable message and nothing
    // is dereferenced.
    const std::optional<ReaderUnit> unit = controller.currentUnit();
    return unit ? unit->ayahs().front().text : std::string("no unit");
}

QString dataVersionOf(const AppController &controller)
{
    return controller.dataVersion() ? controller.dataVersion()->toString() : QStringLiteral("none");
}

// Gives "none" when there is no offer, so that tests can compare the offer with a version in one
// expression.
QString offeredRelease(const AppController &controller)
{
    return controller.availableUpdate() ? controller.availableUpdate()->manifest.releaseVersion().toString()
                                        : QStringLiteral("none");
}

// The error as "<kind>: <message>" for the kinds callers tell apart.
std::string describe(const std::exception_ptr &failure)
{
    if (!failure)
        return "no failure";
    // The exception is thrown again to find its type. The handlers run from the specific kinds to
    // std::exception, which has to stay last: placed earlier it would catch the others and drop
    // their kind from the text.
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException &error) {
        return error.toString().toStdString();
    } catch (const RiwayaAddonException &error) {
        return error.toString().toStdString();
    } catch (const ArgumentError &error) {
        return "ArgumentError(" + error.argumentName() + "): " + error.what();
    } catch (const UnsupportedOperationError &error) {
        return std::string("UnsupportedOperationError: ") + error.what();
    } catch (const std::exception &error) {
        return error.what(); // RiwayaNotInstalledException names itself
    }
}

// Runs the task to its end and turns the outcome into text, discarding any value. Starting a task
// is part of the caller's expression, so failureOf(c.selectRiwaya(warsh)) covers both the call and
// the wait, and a success gives "no failure".
template <typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return describe(std::current_exception());
    }
    return "no failure";
}

// The installed release's version, or what went wrong.
QString installedVersion(const std::optional<UpdateInstallResult> &result)
{
    // An empty result means that the controller refused to begin, which is different from an
    // installation that began and failed. Both texts differ from any version, so one comparison
    // with "1.1.0" covers all three outcomes.
    if (!result)
        return QStringLiteral("not started");
    if (result->status() != UpdateInstallStatus::installed)
        return result->failure() ? result->failure()->toString() : QStringLiteral("failed");
    return result->release()->manifest.releaseVersion().toString();
}

// Each test gets its own world, with its own server, update storage and store directory, and
// starts a controller over it when its preparations are done. The controller is declared last and
// so is destroyed first, while the world it works with and the log that catches its lines still
// exist.
class ControllerUpdates : public testing::Test {
protected:
    void TearDown() override { stop(); }

    AppController &start(bool withAddons = true)
    {
        controller = world->startController(withAddons);
        return *controller;
    }

    // Lets the controller's own work end, then disposes of it.
    void stop()
    {
        // A test may call this itself to read what was stored; the call from TearDown then finds
        // no controller and does nothing. References to the controller are dead after it.
        if (!controller)
            return;
        // An expectation and not an assertion, so that the controller is disposed of even when its
        // work does not settle.
        EXPECT_TRUE(settle(*controller));
        waitForTask(controller->dispose());
        controller.reset();
    }

    // Checks, expecting `release` to be offered, and installs it.
    std::optional<UpdateInstallResult> checkAndInstall(const char *release)
    {
        // The check has to come first, because an installation takes the release that the last
        // check offered. Failed expectations are recorded and the installation is still tried, so
        // the caller's own checks show what came of it.
        const std::optional<UpdateCheckResult> checked = waitForTask(controller->checkForDataUpdate());
        EXPECT_TRUE(checked && checked->status() == UpdateCheckStatus::updateAvailable);
        EXPECT_EQ(offeredRelease(*controller), QString::fromLatin1(release));
        return waitForTask(controller->installAvailableDataUpdate());
    }

    std::unique_ptr<ControllerWorld> world = std::make_unique<ControllerWorld>();
    ControllerLog log;
    std::unique_ptr<AppController> controller;
};

} // namespace

TEST_F(ControllerUpdates, InstalledReleaseBecomesTheContentInUse)
{
    // The release is published before the start so that the controller's first check can find it.
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();

    // The check that start-up ran has found the release.
    EXPECT_EQ(c.updateCheckStatus(), UpdateCheckStatus::updateAvailable);
    EXPECT_EQ(offeredRelease(c), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.0.0");
    EXPECT_EQ(shownVerse(c), verseOf("bundled"));
    ASSERT_TRUE(c.riwayaCatalog());
    // Counters are compared with their values from before the installation, since start-up has
    // already used them.
    const int generation = c.catalogGeneration();
    const int catalogFetches = world->catalogFetches();

    // A dismissed offer cannot be installed.
    c.dismissAvailableDataUpdate();
    EXPECT_EQ(offeredRelease(c), "none");
    // The empty result says that nothing was started, and the download count below shows that the
    // server was not even asked for the release.
    EXPECT_FALSE(waitForTask(c.installAvailableDataUpdate()));
    EXPECT_EQ(world->releaseDownloads(), 0);

    // A new check brings the dismissed release back as an offer.
    const std::optional<UpdateInstallResult> result = checkAndInstall("1.1.0");
    EXPECT_EQ(installedVersion(result), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.1.0");
    EXPECT_EQ(c.currentDataVersion().toString(), "1.1.0");
    EXPECT_EQ(c.updateCheckStatus(), UpdateCheckStatus::upToDate);
    EXPECT_EQ(offeredRelease(c), "none");
    EXPECT_FALSE(c.updateFailure());
    EXPECT_FALSE(c.isInstallingUpdate());
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    // The unit shown must belong to the narration loaded from the new content. A unit left over
    // from the old content could carry the right position and still hold the old text.
    EXPECT_EQ(c.currentUnit()->riwaya(), c.runtimeRiwaya());
    // Exactly one step: the installation reloads the content once.
    EXPECT_EQ(c.catalogGeneration(), generation + 1);

    // The catalog is asked for again, for the new content; the published one
    // belongs to the bundled content.
    ASSERT_TRUE(settle(c));
    EXPECT_EQ(world->catalogFetches(), catalogFetches + 1);
    EXPECT_FALSE(c.riwayaCatalog());
    // The catalog on the server still names data release 1.0.0 while 1.1.0 is now in use, so the
    // answer is fetched, refused for that mismatch and not kept.
    EXPECT_EQ(describe(c.riwayaError()), "RiwayaAddonException(wrongDataRelease): The riwaya catalog targets data "
                                         "release 1.0.0, not 1.1.0.");

    const std::optional<UpdateCheckResult> again = waitForTask(c.checkForDataUpdate());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status(), UpdateCheckStatus::upToDate);
    EXPECT_EQ(offeredRelease(c), "none");
}

TEST_F(ControllerUpdates, ReleaseWhoseContentFailsToLoadIsUndone)
{
    // A good release is installed first, so that the update service has something other than the
    // bundled content to go back to.
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    ASSERT_TRUE(settle(c));

    // The package checks of the update service pass, but the manifest still
    // counts two reader divisions where the release has one.
    world->publishRelease(QStringLiteral("1.2.0"),
                          [](ContentPackageFixture &release) { release.readerDivisions["divisions"].erase(1); });
    // The service installs the release, the controller then fails to load it and has the service
    // undo it. What the caller receives is a failed result with the controller's own reason.
    const std::optional<UpdateInstallResult> result = checkAndInstall("1.2.0");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), UpdateInstallStatus::failed);
    ASSERT_TRUE(result->failure());
    EXPECT_EQ(result->failure()->toString(),
              "UpdateException(corpusInvariantFailed): The installed corpus could not be activated safely.");
    ASSERT_TRUE(c.updateFailure());
    EXPECT_EQ(c.updateFailure()->code(), UpdateFailureCode::corpusInvariantFailed);
    EXPECT_FALSE(c.isInstallingUpdate());

    // The service went back to the release before, and the reader shows it.
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.1.0");
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    // The refused release has one division left and 1.1.0 has two, so the count shows whose list
    // is loaded.
    EXPECT_EQ(c.readerDivisions().size(), 2u);
    const QStringList logged = log.linesStartingWith(QStringLiteral("Updated corpus failed runtime validation: "));
    // One line means one attempt: the failed load is not tried again.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().contains(QStringLiteral("Reader-division catalog does not match manifest.")));
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Failed to reload the previous corpus")).isEmpty());
    ASSERT_TRUE(settle(c));

    // Rolling back now reaches the refused release: it is undone again and
    // the rollback is reported as failed.
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    ASSERT_TRUE(c.updateFailure());
    // The wording tells the two paths apart: "retained" for a rollback, "installed" for an
    // installation.
    EXPECT_EQ(c.updateFailure()->toString(),
              "UpdateException(corpusInvariantFailed): The retained corpus could not be activated safely.");
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Rollback corpus failed runtime validation: ")).size(), 1);
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.1.0");
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    EXPECT_FALSE(c.isInstallingUpdate());
}

TEST_F(ControllerUpdates, RollbackSwapsTheTwoLatestReleases)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    world->publishRelease(QStringLiteral("1.2.0"));
    // From here 1.2.0 is active and 1.1.0 is the one retained.
    ASSERT_EQ(installedVersion(checkAndInstall("1.2.0")), "1.2.0");
    ASSERT_TRUE(settle(c));
    ASSERT_EQ(shownVerse(c), verseOf("1.2.0"));

    // Each rollback swaps the active and the retained release. The first pass goes from 1.2.0 to
    // 1.1.0, the second from 1.1.0 back to 1.2.0, so two passes end where they began.
    for (const char *expected : {"1.1.0", "1.2.0"}) {
        SCOPED_TRACE(expected);
        // A check first, so that the rollback has a status (and, on 1.1.0, an
        // offer of 1.2.0) to forget.
        const std::optional<UpdateCheckResult> checked = waitForTask(c.checkForDataUpdate());
        // Without this the later expectation that the status is gone could pass because there had
        // been none.
        ASSERT_TRUE(checked && c.updateCheckStatus());

        EXPECT_TRUE(waitForTask(c.rollbackDataUpdate()));
        EXPECT_EQ(world->activeRelease(), expected);
        EXPECT_EQ(dataVersionOf(c), expected);
        EXPECT_EQ(shownVerse(c), verseOf(expected));
        EXPECT_FALSE(c.updateFailure());
        EXPECT_FALSE(c.updateCheckStatus());
        EXPECT_EQ(offeredRelease(c), "none");
        EXPECT_FALSE(c.isInstallingUpdate());
        // The rollback starts work in the background; it has to end before the next pass begins,
        // or the two passes would mix.
        ASSERT_TRUE(settle(c));
    }
}

TEST_F(ControllerUpdates, RollbackWithNothingToRestoreOnlyForgetsTheOffer)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_EQ(offeredRelease(c), "1.1.0");
    const int generation = c.catalogGeneration();

    // Nothing was ever installed, so there is no release to return to. The call answers false but
    // reports no failure, and it still clears the offer and the check's status.
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_EQ(offeredRelease(c), "none");
    EXPECT_FALSE(c.updateCheckStatus());
    EXPECT_FALSE(c.updateFailure());
    EXPECT_FALSE(c.isInstallingUpdate());
    EXPECT_EQ(world->activeRelease(), "bundled");
    EXPECT_EQ(dataVersionOf(c), "1.0.0");
    EXPECT_EQ(shownVerse(c), verseOf("bundled"));
    // An unchanged generation shows that the content in use was left alone, which the equal verse
    // by itself could not show.
    EXPECT_EQ(c.catalogGeneration(), generation) << "nothing was reloaded";
}

TEST_F(ControllerUpdates, UpdateWorkIsRefusedWhileAPlanIsCreated)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();

    PlanCreationRequest request;
    request.name = QStringLiteral("Week");
    request.days = 7;
    request.sessionsPerDay = 1;
    // A QCoro task runs at once up to its first suspension, so the creation is already under way
    // when the call returns, although nobody awaits it yet.
    QCoro::Task<SavedPlan> creating = c.createPlan(request);
    ASSERT_TRUE(c.isCreatingPlan());

    // Both calls return an empty or false answer and do not wait for the plan. The offer and the
    // check's status must survive the refusal, since the user can still install later.
    EXPECT_FALSE(waitForTask(c.installAvailableDataUpdate()));
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_FALSE(c.isInstallingUpdate());
    EXPECT_EQ(offeredRelease(c), "1.1.0");
    EXPECT_EQ(c.updateCheckStatus(), UpdateCheckStatus::updateAvailable);
    EXPECT_EQ(dataVersionOf(c), "1.0.0");
    // Refused before the network: the server has seen no request for the release.
    EXPECT_EQ(world->releaseDownloads(), 0);

    // The task has to be awaited to its end, whatever that is, because the installation below is
    // refused for as long as the creation runs.
    try {
        waitForTask(std::move(creating));
    } catch (const std::exception &) {
        // whether this content yields a plan does not matter here
    }
    ASSERT_FALSE(c.isCreatingPlan());
    // The same call that was refused above now succeeds with the offer found at start-up, without
    // a new check.
    EXPECT_EQ(installedVersion(waitForTask(c.installAvailableDataUpdate())), "1.1.0");
}

TEST_F(ControllerUpdates, NarrationAndUpdateInstallationsExcludeEachOther)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    // A copy, because the controller may replace or drop its own catalog while the test still
    // installs from this one.
    const VerifiedRiwayaCatalog catalog = *c.riwayaCatalog();

    // Started and left unfinished, so that the requests below meet an installation under way.
    QCoro::Task<InstalledRiwayaAddon> installing = c.installRiwayaAddon(warsh, catalog);
    ASSERT_EQ(c.installingRiwayaCode().value_or(QString()), warsh);
    EXPECT_FALSE(waitForTask(c.installAvailableDataUpdate()));
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    // A request for another narration is answered with an error, whereas the two update calls
    // above answer quietly with nothing.
    EXPECT_EQ(failureOf(c.installRiwayaAddon(qaloun, catalog)), "Another riwaya add-on is already being installed.");
    // Asking again for the narration being installed is not refused.
    QCoro::Task<InstalledRiwayaAddon> joining = c.installRiwayaAddon(warsh, catalog);
    // Both tasks end with the same narration. They are awaited only after the second was started,
    // as otherwise there would be no running installation for it to join.
    EXPECT_EQ(waitForTask(std::move(installing)).entry.code(), warsh);
    EXPECT_EQ(waitForTask(std::move(joining)).entry.code(), warsh);
    EXPECT_FALSE(c.installingRiwayaCode());
    EXPECT_TRUE(c.installedRiwayaCodes().contains(warsh));
    EXPECT_FALSE(c.installedRiwayaCodes().contains(qaloun));
    EXPECT_EQ(offeredRelease(c), "1.1.0");
    EXPECT_EQ(c.updateCheckStatus(), UpdateCheckStatus::updateAvailable);
    // The refused update left no trace: no download, the offer intact and the bundled content
    // active.
    EXPECT_EQ(world->releaseDownloads(), 0);
    EXPECT_EQ(world->activeRelease(), "bundled");

    // And the other way round.
    QCoro::Task<std::optional<UpdateInstallResult>> updating = c.installAvailableDataUpdate();
    ASSERT_TRUE(c.isInstallingUpdate());
    EXPECT_EQ(failureOf(c.installRiwayaAddon(qaloun, catalog)), "A core data update is already being installed.");
    // The refusal came before the narration was marked as being installed; a mark left behind
    // would block later installations.
    EXPECT_FALSE(c.installingRiwayaCode());
    EXPECT_FALSE(waitForTask(c.checkForDataUpdate()));
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_EQ(installedVersion(waitForTask(std::move(updating))), "1.1.0");
    // The add-on was installed for the content that has just been replaced.
    EXPECT_EQ(c.installedRiwayaCodes(), QSet<QString>{hafs});
}

TEST_F(ControllerUpdates, CatalogRequestsAtOnceShareOneFetch)
{
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    const int catalogFetches = world->catalogFetches();

    // Both requests are started before either is awaited. Awaiting the first at once would finish
    // it, and the second would rightly make a fetch of its own.
    QCoro::Task<std::optional<VerifiedRiwayaCatalog>> first = c.refreshRiwayaCatalog();
    QCoro::Task<std::optional<VerifiedRiwayaCatalog>> second = c.refreshRiwayaCatalog();
    const std::optional<VerifiedRiwayaCatalog> firstCatalog = waitForTask(std::move(first));
    const std::optional<VerifiedRiwayaCatalog> secondCatalog = waitForTask(std::move(second));
    ASSERT_TRUE(firstCatalog && secondCatalog);
    EXPECT_EQ(firstCatalog->catalogBytes, secondCatalog->catalogBytes);
    // Two requests, one fetch more than start-up made.
    EXPECT_EQ(world->catalogFetches(), catalogFetches + 1);
    ASSERT_TRUE(c.riwayaCatalog());
    // The catalog kept must be the one for the content in use, which is recognised by the digest
    // of its asset manifest.
    EXPECT_EQ(c.riwayaCatalog()->manifest.assetManifestSha256(), world->bundledManifestSha256());
    EXPECT_FALSE(c.riwayaError());

    // The size shown to the user is the sum of the text package and the font. The fallback of -1
    // cannot equal a sum of sizes, so a missing entry fails the comparison.
    EXPECT_EQ(c.riwayaDownloadBytes(warsh).value_or(-1),
              testNarrationPackage(warsh).size() + testNarrationFont(warsh).size());
    EXPECT_FALSE(c.riwayaDownloadBytes(QStringLiteral("duri_k"))) << "not in the catalog";
}

TEST_F(ControllerUpdates, CatalogForReplacedContentIsDroppedAndFetchedAgain)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    const int catalogFetches = world->catalogFetches();

    // The catalog for the bundled content is served, but reaches the
    // controller only after the release was installed.
    world->addonTransport->hold(QStringLiteral("/riwayat/latest.json"));
    QCoro::Task<std::optional<VerifiedRiwayaCatalog>> refresh = c.refreshRiwayaCatalog();
    // The refresh must have reached the point where its answers are held before the content is
    // replaced. If it had not, it might ask only afterwards and there would be no stale catalog to
    // drop.
    ASSERT_TRUE(waitUntil([this] { return world->addonTransport->waitingAnswers() == 2; }));
    ASSERT_EQ(installedVersion(waitForTask(c.installAvailableDataUpdate())), "1.1.0");
    // The new catalog names the release's version and the digest of the manifest now loaded, so it
    // can be made only after the installation. It has to be published before the old answers are
    // let go, because the controller asks again as soon as it sees that they belong to replaced
    // content.
    world->publishCatalog(QStringLiteral("1.1.0"), c.services().content->assetManifestSha256(), QStringLiteral("2.1.0"));
    world->addonTransport->release();

    // The caller who asked before the installation receives the catalog of the new content: the
    // waiting task carries on through the second fetch.
    const std::optional<VerifiedRiwayaCatalog> catalog = waitForTask(std::move(refresh));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->manifest.catalogVersion().toString(), "2.1.0");
    EXPECT_EQ(catalog->manifest.dataReleaseVersion().toString(), "1.1.0");
    ASSERT_TRUE(settle(c));
    ASSERT_TRUE(c.riwayaCatalog());
    EXPECT_EQ(c.riwayaCatalog()->manifest.catalogVersion().toString(), "2.1.0");
    EXPECT_FALSE(c.riwayaError());
    // The held fetch and a fresh one; the refresh that the reload started
    // shared them.
    EXPECT_EQ(world->catalogFetches(), catalogFetches + 2);
}

TEST_F(ControllerUpdates, InstalledNarrationIsSelectedInTheReader)
{
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    // A mode that only Hafs has is chosen first, so that the change of narration has something to
    // correct.
    c.setReaderMode(ReaderDisplayMode::tajRukus);
    ASSERT_EQ(c.session().displayMode, ReaderDisplayMode::tajRukus);

    // Selecting needs an installed add-on; the refusal here is what makes the success below
    // meaningful.
    EXPECT_EQ(failureOf(c.selectRiwaya(warsh)), "RiwayaNotInstalledException: warsh");
    const InstalledRiwayaAddon addon = waitForTask(c.installRiwayaAddon(warsh, *c.riwayaCatalog()));
    EXPECT_EQ(addon.entry.code(), warsh);
    EXPECT_TRUE(c.installedRiwayaCodes().contains(warsh));
    EXPECT_FALSE(c.installingRiwayaCode());
    EXPECT_FALSE(c.riwayaError());
    EXPECT_EQ(c.session().riwayaCode, "hafs") << "installing does not select";

    waitForTask(c.selectRiwaya(warsh));
    EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "warsh");
    // The expected count and text come from the document the add-on was made from, so a reader
    // still showing Hafs cannot pass.
    EXPECT_EQ(c.runtimeRiwaya()->ayahs().size(), testNarrationDocument(warsh)["ayahs"].size());
    EXPECT_EQ(c.session().riwayaCode, "warsh");
    EXPECT_FALSE(c.session().requestedRiwayaCode);
    // The ruku division is Hafs's own.
    EXPECT_EQ(c.session().displayMode, ReaderDisplayMode::mushafPages);
    EXPECT_EQ(c.session().granularity, ReaderGranularity::page);
    // So is the traditional division: asking for it changes nothing.
    {
        // Session and units are both compared with copies from before the call, because a refused
        // mode must change neither what is stored nor what is shown.
        const AppSessionState before = c.session();
        const std::vector<ReaderUnit> units = c.readerUnits();
        c.setReaderMode(ReaderDisplayMode::traditional);
        EXPECT_EQ(c.session(), before);
        EXPECT_EQ(c.readerUnits(), units);
    }
    EXPECT_EQ(c.currentUnit()->riwaya(), c.runtimeRiwaya());
    // The comparison takes the value at index 9 of the document's first verse as its text.
    EXPECT_EQ(shownVerse(c), testNarrationDocument(warsh)["ayahs"][0][9].get<std::string>());
    EXPECT_EQ(c.selectedRiwayaOrNull().value_or(RiwayaCatalogEntry{}).code, "warsh");

    // The page draws the add-on's own font, under the name Qt gave it.
    const NarrationFontFamilies fonts = c.fontFamiliesFor(warsh);
    // The family in the content is only a name to look up; the name used for drawing comes from
    // the font loader, so the expected value goes through both steps.
    EXPECT_EQ(fonts.text, world->content->drawingFamily(world->content->fontFamilyForRiwaya(warsh)));
    EXPECT_NE(fonts.text, c.fontFamiliesFor(hafs).text);
    // The verse marker is shared: the narration changes the font of the text alone.
    EXPECT_EQ(fonts.marker, c.fontFamiliesFor(hafs).marker);

    // The controller is stopped first, so that the session read next is the final one in the file
    // and not one still waiting for its delayed save. From here on, c refers to a controller that
    // is gone.
    stop();
    EXPECT_EQ(readStore(world->storeDirectory()).session.riwayaCode, "warsh");
}

TEST_F(ControllerUpdates, RefusedNarrationRequestsLeaveTheReaderAsItWas)
{
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    const VerifiedRiwayaCatalog catalog = *c.riwayaCatalog();
    const std::vector<ReaderUnit> units = c.readerUnits();

    struct Refusal {
        const char *what;
        // The attempts are functions because the tasks would otherwise all start while the table
        // is built. As it is, each begins in its own turn, after the checks on the one before.
        std::function<std::string()> attempt;
        std::string failure;
    };
    const Refusal refusals[] = {
        {"installing Hafs", [&] { return failureOf(c.installRiwayaAddon(hafs, catalog)); },
         "ArgumentError(code): Hafs is already bundled"},
        {"selecting a narration that is not installed", [&] { return failureOf(c.selectRiwaya(qaloun)); },
         "RiwayaNotInstalledException: qaloun"},
        {"selecting a narration without its full text",
         [&] { return failureOf(c.selectRiwaya(QStringLiteral("duri_k"))); },
         "UnsupportedOperationError: Riwaya is still being prepared: duri_k"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // The state is compared after each attempt and not once at the end, so a trace names the
        // attempt that disturbed it.
        EXPECT_EQ(refusal.attempt(), refusal.failure);
        EXPECT_EQ(c.session().riwayaCode, "hafs");
        EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "hafs");
        EXPECT_EQ(c.readerUnits(), units);
        EXPECT_FALSE(c.installingRiwayaCode());
        EXPECT_EQ(c.installedRiwayaCodes(), QSet<QString>{hafs});
    }
}

TEST_F(ControllerUpdates, WithoutTheAddonServiceNarrationDownloadsAreUnavailable)
{
    AppController &c = start(false);
    // Without the service start-up has nobody to ask, and neither has the explicit refresh that
    // follows.
    EXPECT_EQ(world->catalogFetches(), 0) << "start-up asked for no catalog";
    EXPECT_FALSE(waitForTask(c.refreshRiwayaCatalog()));
    EXPECT_EQ(world->catalogFetches(), 0);
    EXPECT_FALSE(c.riwayaDownloadBytes(warsh));

    // The catalog is taken from the world's own add-on service, which the controller was not
    // given. It is valid for the bundled data, so the refusal below can only come from the
    // controller's missing service.
    const VerifiedRiwayaCatalog catalog = waitForTask(world->addons->fetchVerifiedCatalog(
        world->bundledManifestSha256(), SemanticVersion::parse(ControllerWorld::bundledVersion)));
    EXPECT_EQ(failureOf(c.installRiwayaAddon(warsh, catalog)),
              "RiwayaAddonException(unavailableRiwaya): Riwaya downloads are unavailable on this installation.");
    EXPECT_EQ(c.installedRiwayaCodes(), QSet<QString>{hafs});
}

TEST_F(ControllerUpdates, NarrationThatFailsToLoadAtStartUpFallsBackToHafsWithoutARollback)
{
    // The content names a verse count for warsh that its add-on text does
    // not have; the add-on itself verifies.
    world = std::make_unique<ControllerWorld>([](ContentPackageFixture &content) {
        for (Json &entry : content.extraManifestEntries) {
            if (entry["riwaya_code"] == "warsh" && entry["role"] == "riwaya")
                entry["ayah_count"] = entry["ayah_count"].get<int>() - 1;
        }
    });
    // A release over the bundled content, so that there is something a
    // rollback could go back to.
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    // Catalog and add-on are bound to the digest of the active content, which is known only once
    // its manifest is loaded. The caches are cleared afterwards so that the controller's start
    // reads the content anew.
    waitForTask(world->content->loadManifest());
    const QString identity = world->content->assetManifestSha256();
    world->content->clearCaches();
    const SemanticVersion dataVersion = SemanticVersion::parse(QStringLiteral("1.1.0"));
    world->publishCatalog(dataVersion.toString(), identity, QStringLiteral("2.1.0"));
    const VerifiedRiwayaCatalog catalog = waitForTask(world->addons->fetchVerifiedCatalog(identity, dataVersion));
    // Installed through the service itself, since no controller exists yet: start-up must find the
    // narration already there.
    waitForTask(world->addons->install(warsh, identity, dataVersion, catalog));

    // A session of an earlier run with warsh selected, which makes start-up try to prepare it.
    AppSessionState stored;
    stored.hasLaunched = true;
    stored.riwayaCode = "warsh";
    writeStore(world->storeDirectory(), stored);

    AppController &c = start();
    ASSERT_FALSE(c.startupError()) << describe(c.startupError());
    // The session names two narrations: the one in use and the one the user asked for. Hafs takes
    // over the first while warsh stays in the second, so the user's choice is not lost.
    EXPECT_EQ(c.session().riwayaCode, "hafs");
    EXPECT_EQ(c.session().requestedRiwayaCode, std::optional<std::string>("warsh"));
    EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "hafs");
    EXPECT_EQ(c.installedRiwayaCodes(), QSet<QString>{hafs});
    // A narration's failure is not the content's failure. Going back from 1.1.0 would leave the
    // user with older data and would not mend the add-on.
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.1.0");
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Installed riwaya warsh failed runtime preparation; falling back "
                                                   "to Hafs without rolling back the core corpus: "))
                  .size(),
              1);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Active corpus failed startup validation")).isEmpty());
    // For the rest of the run the narration counts as not installed.
    EXPECT_EQ(failureOf(c.selectRiwaya(warsh)), "RiwayaNotInstalledException: warsh");

    stop();
    // The store is read after the controller has closed it. The fallback was written, and so was
    // the wish for warsh.
    const StoredState saved = readStore(world->storeDirectory());
    EXPECT_EQ(saved.session.riwayaCode, "hafs");
    EXPECT_EQ(saved.session.requestedRiwayaCode, std::optional<std::string>("warsh"));
}

TEST_F(ControllerUpdates, ActiveReleaseThatFailsAtStartUpIsRolledBackOnce)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    world->publishRelease(QStringLiteral("1.2.0"),
                          [](ContentPackageFixture &release) { release.readerDivisions["divisions"].erase(1); });
    // The update service accepts the release, because the division count is checked only when the
    // content is loaded. That puts a release that cannot be loaded in use before the controller
    // starts.
    world->installPublishedRelease();
    ASSERT_EQ(world->activeRelease(), "1.2.0");

    AppSessionState stored;
    stored.hasLaunched = true;
    // Two values chosen to be recognised afterwards: the stored choices must come through the
    // failed load and the rollback, not be replaced by those of a first start.
    stored.section = AppSection::surahs;
    stored.numeralSystem = NumeralSystem::indian;
    writeStore(world->storeDirectory(), stored);

    AppController &c = start();
    ASSERT_FALSE(c.startupError()) << describe(c.startupError());
    // Start-up loads 1.2.0, fails, goes back to 1.1.0 and loads again. It ends without an error,
    // since the second load succeeded.
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(dataVersionOf(c), "1.1.0");
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    EXPECT_EQ(c.readerDivisions().size(), 2u);
    EXPECT_EQ(c.session().section, AppSection::surahs);
    EXPECT_EQ(c.session().numeralSystem, NumeralSystem::indian);
    const QStringList logged =
        log.linesStartingWith(QStringLiteral("Active corpus failed startup validation; rolling back once: "));
    // One line, because the rollback is tried once. A loop over bad releases would log more.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().contains(QStringLiteral("Reader-division catalog does not match manifest.")));
}

namespace {

// Warsh installed and shown in tadabbur mode, for which no default plan
// exists yet.
void showWarshInTadabbur(AppController &c)
{
    ASSERT_TRUE(c.riwayaCatalog());
    waitForTask(c.installRiwayaAddon(warsh, *c.riwayaCatalog()));
    waitForTask(c.selectRiwaya(warsh));
    c.setReaderMode(ReaderDisplayMode::tadabbur);
    ASSERT_EQ(c.session().displayMode, ReaderDisplayMode::tadabbur);
    ASSERT_EQ(c.session().riwayaCode, "warsh");
}

} // namespace

// The executor with a worker that answers a plan of two eighths: the small
// content of these tests cannot be divided by the engine.
std::shared_ptr<PlanGenerationExecutor> twoEighthsExecutor()
{
    // The worker ignores its request and answers at once. The plan is decoded while the document
    // is still whole, and only then are both moved into the result, so the two describe the same
    // plan.
    return std::make_shared<PlanGenerationExecutor>([](const PlanGenerationRequest &, const Cancellation &) {
        Json document = makePlanDocument(2, "eighth_hizb");
        NivoraPlan plan = NivoraPlanCodec::fromJson(document);
        return GeneratedPlan{std::move(document), std::move(plan)};
    });
}

TEST_F(ControllerUpdates, DefaultTadabburPlanIsGeneratedStoredAndShown)
{
    AppController::Options options = world->options();
    options.executor = twoEighthsExecutor();
    // Built here by hand and not by start(), because the executor has to be in the options before
    // the controller is made.
    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, options);
    waitForTask(controller->initialize());
    // The catalog arrives in the background, so the helper below may run only when that work has
    // ended.
    ASSERT_TRUE(settle(*controller));
    AppController &c = *controller;
    showWarshInTadabbur(c);
    // No default plan for warsh is stored, and the mode has no units of its own to fall back on; a
    // screen would offer to generate one.
    EXPECT_TRUE(c.needsDefaultTadabburPlan());
    EXPECT_TRUE(c.readerUnits().empty()) << "no units before the plan exists";

    waitForTask(c.generateDefaultTadabbur());
    EXPECT_FALSE(c.needsDefaultTadabburPlan());
    EXPECT_FALSE(c.isCreatingPlan());
    ASSERT_TRUE(c.defaultPlans().contains("warsh"));
    // One unit for each of the two eighths in the worker's document.
    EXPECT_EQ(c.readerUnits().size(), 2u);
    EXPECT_EQ(c.currentUnit()->riwaya(), c.runtimeRiwaya());

    stop();
    // The store is opened for itself after the controller has closed it, which proves that the
    // plan reached the file and was not only held in memory.
    std::unique_ptr<LocalStore> store = waitForTask(LocalStore::open(world->storeDirectory()));
    EXPECT_TRUE(waitForTask(store->loadDefaultPlans()).contains("warsh"));
    waitForTask(store->close());
}

TEST_F(ControllerUpdates, DefaultTadabburPlanPastItsLimitTimesOutLikeAnyPlan)
{
    AppController::Options options = world->options();
    // The worker waits until it is cancelled and then reports that, so the time limit is the only
    // thing that can end this job.
    auto executor = std::make_shared<PlanGenerationExecutor>(
        [](const PlanGenerationRequest &, const Cancellation &cancellation) -> GeneratedPlan {
            cancellation.wait();
            throw CancelledError();
        });
    options.executor = executor;
    // Short enough to keep the test quick. The limit has to be set before the controller is made,
    // as it is part of the options.
    options.limits.generatingPlan = 100ms;
    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, options);
    waitForTask(controller->initialize());
    ASSERT_TRUE(settle(*controller));
    AppController &c = *controller;
    showWarshInTadabbur(c);

    // The user is told about the time limit and not about the cancellation that followed from it.
    EXPECT_EQ(failureOf(c.generateDefaultTadabbur()), "Generating the plan timed out.");
    // A job that timed out leaves things as before: the plan is still needed, and the creating
    // flag is cleared so that another attempt can begin.
    EXPECT_TRUE(c.needsDefaultTadabburPlan());
    EXPECT_FALSE(c.isCreatingPlan());
    // The executor is kept in a local so that the test can stop it and see that the timed-out job
    // has really ended and left no worker waiting.
    waitForTask(executor->stop());
    EXPECT_EQ(executor->runningJobs(), 0);
}

TEST_F(ControllerUpdates, DefaultTadabburPlanWhoseWriteFailsIsStillShown)
{
    AppController::Options options = world->options();
    options.executor = twoEighthsExecutor();
    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, options);
    waitForTask(controller->initialize());
    ASSERT_TRUE(settle(*controller));
    AppController &c = *controller;
    showWarshInTadabbur(c);
    // Only now, because the start, the installation and the selection above write to the store
    // themselves. From here on the generated plan cannot be saved.
    breakStoreWrites(world->storeDirectory());

    // The failed write is reported to the caller, whatever its text, which differs from system to
    // system.
    EXPECT_NE(failureOf(c.generateDefaultTadabbur()), "no failure");
    // The plan was made and is used for this run in spite of the failed write: two units are shown
    // and nothing needs to be generated again.
    EXPECT_FALSE(c.needsDefaultTadabburPlan());
    EXPECT_FALSE(c.isCreatingPlan());
    EXPECT_EQ(c.readerUnits().size(), 2u);
    EXPECT_EQ(c.currentUnit()->riwaya(), c.runtimeRiwaya());
}

TEST_F(ControllerUpdates, NarrationWhoseUnitsCannotBeBuiltLeavesTheReaderAsItWas)
{
    // A cached tadabbur plan of warsh whose one section ends on a verse
    // the text does not have.
    const Json end{{"surah", 2}, {"ayah", 999}};
    // The section runs from 1:1 to 2:999. Its form is complete, so it can be stored and read back
    // as a plan; the missing verse matters only when units are made from it.
    Json section{{"level", "eighth_hizb"},
                 {"index", 1},
                 {"start", Json{{"surah", 1}, {"ayah", 1}}},
                 {"end", end},
                 {"quantity_count", 10},
                 {"target_quantity_count", 10.0},
                 {"end_boundary_score", Json{{"after", end}}}};
    const Json plan{{"schema_version", 10},
                    {"riwaya", Json{{"id", 4}, {"code", "warsh"}}},
                    {"settings", Json::object()},
                    {"levels", Json{{"eighth_hizb", Json::array({section})}}}};
    {
        // The block closes the store before the controller opens the same directory for itself.
        std::unique_ptr<LocalStore> store = waitForTask(LocalStore::open(world->storeDirectory()));
        waitForTask(store->saveDefaultPlan("warsh", plan));
        waitForTask(store->close());
    }
    AppController &c = start();
    ASSERT_TRUE(c.defaultPlans().contains("warsh"));
    waitForTask(c.installRiwayaAddon(warsh, *c.riwayaCatalog()));
    // Set while Hafs is still selected, so the change of narration below happens in tadabbur mode
    // and takes up the stored plan.
    c.setReaderMode(ReaderDisplayMode::tadabbur);
    ASSERT_EQ(c.session().displayMode, ReaderDisplayMode::tadabbur);
    // Copies from before the attempt, to compare with afterwards.
    const AppSessionState session = c.session();
    const std::vector<ReaderUnit> units = c.readerUnits();

    // Selecting loads the text and then builds units from the broken plan. When that fails, the
    // session, the units and the narration in use must all be the old ones: a mixture would pair
    // positions of one text with another.
    EXPECT_NE(failureOf(c.selectRiwaya(warsh)), "no failure");
    EXPECT_EQ(c.session(), session);
    EXPECT_EQ(c.readerUnits(), units);
    EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "hafs");
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Failed to build the reader's units: ")).size(), 1);
}

namespace {

// The directory is taken by value because a coroutine's reference parameters may be dead when it
// resumes after the await.
QCoro::Task<std::unique_ptr<LocalStore>> openStoreThenBreakWrites(QString directory)
{
    std::unique_ptr<LocalStore> store = co_await LocalStore::open(directory);
    // After the open and not before: the store has to read its records from the real file first.
    breakStoreWrites(directory);
    co_return store;
}

} // namespace

TEST_F(ControllerUpdates, RepairedSessionThatCannotBeWrittenKeepsTheRelease)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    AppSessionState stored;
    stored.hasLaunched = true;
    // A narration that no content knows. Start-up has to replace it, and that makes it want to
    // write the session.
    stored.riwayaCode = "no_such_riwaya";
    stored.readyPlansSeedVersion = 2; // nothing to seed
    writeStore(world->storeDirectory(), stored);

    // The store opens, then refuses every write: the repair of the session
    // cannot be written.
    AppController::Options options = world->options();
    // A copy held by the lambda, and used again below once the store is mended.
    const QString directory = world->storeDirectory();
    options.openStore = [directory] { return openStoreThenBreakWrites(directory); };
    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, options);
    waitForTask(controller->initialize());
    ASSERT_TRUE(settle(*controller));

    EXPECT_FALSE(controller->startupError()) << describe(controller->startupError());
    // A session that cannot be written says nothing about the content, so the release stays
    // active. Treating it as a failed load would roll 1.1.0 back for no reason.
    EXPECT_EQ(world->activeRelease(), "1.1.0");
    EXPECT_EQ(shownVerse(*controller), verseOf("1.1.0"));
    // The repair holds in memory even though the file still has the unknown narration.
    EXPECT_EQ(controller->session().riwayaCode, "hafs");
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Failed to save the application session: ")).size(), 1);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Active corpus failed startup validation")).isEmpty());

    // Once the disk takes writes again, the next save writes the repair.
    mendStoreWrites(directory);
    // The repaired session is still waiting to be saved. Flushing asks for the write now, and it
    // succeeds because the folders in the way are gone.
    waitForTask(controller->flush());
    stop();
    EXPECT_EQ(readStore(directory).session.riwayaCode, "hafs");
}

TEST_F(ControllerUpdates, ScreensReadTheControllerSafelyWhileTheContentIsReloaded)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_TRUE(c.isContentReady());
    ASSERT_TRUE(c.commonOrNull());

    // What a screen reads when it repaints on a notification.
    int notReady = 0;
    // Counted and not thrown on, since an exception must not pass through Qt's signal delivery.
    int failures = 0;
    QObject scope; // ends the connection with the locals it reads
    QObject::connect(&c, &AppController::changedParts, &scope, [&](ControllerChanges parts) {
        try {
            const bool ready = c.isContentReady();
            // The state is read once and the other queries are held against it within the same
            // notification, which is what a screen does in one repaint.
            EXPECT_EQ(c.hasReadableContent(), ready);
            const std::shared_ptr<const QuranCommonData> common = c.commonOrNull();
            const std::optional<RiwayaCatalogEntry> entry = c.selectedRiwayaOrNull();
            // The results of these four do not matter; a screen calls them at any time, so they
            // must not throw even while there is no content.
            c.fontFamiliesFor(hafs);
            c.currentUnit();
            c.readerModeAvailable(ReaderDisplayMode::tajRukus);
            c.readerDivisionForMode(ReaderDisplayMode::tajRukus);
            if (ready) {
                EXPECT_TRUE(common);
                EXPECT_TRUE(entry);
            } else {
                ++notReady;
                // The moment without content has to be announced as a change of content, or a
                // screen that listens for that part alone would keep showing what is gone.
                EXPECT_TRUE(parts.testFlag(ControllerChange::content));
                EXPECT_FALSE(common);
                EXPECT_FALSE(entry);
                // The two ways to the same data differ here: commonOrNull() answers with null,
                // while common() insists on loaded content and throws.
                EXPECT_THROW(c.common(), StateError);
            }
        } catch (...) {
            ++failures;
        }
    });
    EXPECT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    // The listener sees the gap once in an installation, and the content is back when the task
    // ends. Zero would mean that the other branch was not tested at all.
    EXPECT_EQ(notReady, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(c.isContentReady());
    EXPECT_TRUE(c.hasReadableContent());
    ASSERT_TRUE(c.commonOrNull());
    // Both ways must lead to the same object, not to equal copies.
    EXPECT_EQ(c.commonOrNull().get(), &c.common());
    EXPECT_EQ(c.selectedRiwayaOrNull().value_or(RiwayaCatalogEntry{}).code, "hafs");
}

TEST_F(ControllerUpdates, RollbackThatFailsAfterAFailedReloadLeavesTheReloadsFailureReported)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    ASSERT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    ASSERT_TRUE(settle(c));
    world->publishRelease(QStringLiteral("1.2.0"),
                          [](ContentPackageFixture &release) { release.readerDivisions["divisions"].erase(1); });

    // Once a reload has begun, the disk refuses the rollback's changes.
    bool armed = true;
    QObject scope; // ends the connection with the locals it reads
    QObject::connect(&c, &AppController::changed, &scope, [&] {
        // The moment matters. Installing 1.2.0 itself changes the update files and must succeed,
        // so the disk refuses only when the content has been taken down for the reload, just
        // before the rollback needs it.
        if (armed && c.isInstallingUpdate() && !c.isContentReady())
            world->updateFiles->refuseChanges = true;
    });
    const QString reloadFailure = QStringLiteral("Reader-division catalog does not match manifest.");
    const QString rollbackFailed = QStringLiteral("Failed to roll back the content data: ");

    const std::optional<UpdateInstallResult> result = checkAndInstall("1.2.0");
    ASSERT_TRUE(result && result->failure());
    // Two things fail here, the reload and then the rollback. The caller is told of the first,
    // which is the cause, and the rollback's failure goes to the log alone.
    EXPECT_EQ(result->failure()->toString(),
              "UpdateException(corpusInvariantFailed): The installed corpus could not be activated safely.");
    EXPECT_TRUE(failureText(result->failure()->cause()).contains(reloadFailure));
    ASSERT_TRUE(c.updateFailure());
    EXPECT_EQ(c.updateFailure()->toString(), result->failure()->toString());
    EXPECT_EQ(log.linesStartingWith(rollbackFailed).size(), 1);
    EXPECT_FALSE(c.isInstallingUpdate());
    // Neither release can be used: the active one does not load and the good one could not be made
    // active. The controller says so and does not show old content as current.
    EXPECT_FALSE(c.isContentReady()) << "the refused release is still the active one";

    // With the disk back, a rollback restores the good release.
    armed = false;
    world->updateFiles->refuseChanges = false;
    // The active 1.2.0 was never undone, so this rollback leads to 1.1.0 and succeeds.
    EXPECT_TRUE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_TRUE(c.isContentReady());
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
    ASSERT_TRUE(settle(c));

    // Rolling back again reaches the refused release, and undoing that fails.
    armed = true;
    // The rollback makes 1.2.0 active and begins to load it, at which point the listener makes the
    // disk refuse again. The load fails, and so does the way back to 1.1.0.
    EXPECT_FALSE(waitForTask(c.rollbackDataUpdate()));
    ASSERT_TRUE(c.updateFailure());
    EXPECT_EQ(c.updateFailure()->toString(),
              "UpdateException(corpusInvariantFailed): The retained corpus could not be activated safely.");
    EXPECT_TRUE(failureText(c.updateFailure()->cause()).contains(reloadFailure));
    // The count covers the whole test: one from the installation and one from this rollback.
    EXPECT_EQ(log.linesStartingWith(rollbackFailed).size(), 2);
    EXPECT_FALSE(c.isInstallingUpdate());

    // And the disk back once more: the good release returns.
    armed = false;
    world->updateFiles->refuseChanges = false;
    EXPECT_TRUE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_EQ(shownVerse(c), verseOf("1.1.0"));
}

TEST_F(ControllerUpdates, StartUpReportsTheLoadsFailureWhenItsRollbackFails)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    world->publishRelease(QStringLiteral("1.2.0"),
                          [](ContentPackageFixture &release) { release.readerDivisions["divisions"].erase(1); });
    world->installPublishedRelease();
    // Set after both installations, which need to write, and before the start, whose rollback must
    // not be able to.
    world->updateFiles->refuseChanges = true;

    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, world->options());
    waitForTask(controller->initialize());
    ASSERT_TRUE(controller->startupError());
    // The error of the first load is kept. If the rollback's error took its place, the user would
    // read about a disk and not learn that the content is at fault.
    EXPECT_TRUE(failureText(controller->startupError())
                    .contains(QStringLiteral("Reader-division catalog does not match manifest.")))
        << describe(controller->startupError());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Failed to roll back the content data: ")).size(), 1);
    // The rollback changed nothing, so the release that cannot be loaded is still active and there
    // is no content to read.
    EXPECT_EQ(world->activeRelease(), "1.2.0");
    EXPECT_FALSE(controller->isContentReady());
    EXPECT_FALSE(controller->commonOrNull());
    world->updateFiles->refuseChanges = false;
}

TEST_F(ControllerUpdates, QuittingDuringTheCatalogRefreshWaitsForItToEnd)
{
    // The catalog's answers are held: start-up's refresh is still waiting
    // for them when the application quits.
    world->addonTransport->hold(QStringLiteral("/riwayat/latest.json"));
    controller = std::make_unique<AppController>(world->content, world->addons, world->updates, world->options());
    waitForTask(controller->initialize());
    // The refresh has to be under way, with a request already out, or the disposal would have
    // nothing to wait for.
    ASSERT_TRUE(waitUntil([this] { return world->addonTransport->waitingAnswers() >= 1; }));
    EXPECT_TRUE(controller->hasBackgroundWork());
    // The task is taken before the disposal and must end with it: whoever waits for the background
    // work may not be left waiting.
    QCoro::Task<> done = controller->backgroundWorkDone();
    EXPECT_FALSE(done.isReady());

    // The answers are still held and are not let go anywhere in this test, so the disposal has to
    // end the refresh by itself and cannot rely on the server.
    waitForTask(controller->dispose());
    EXPECT_FALSE(controller->hasBackgroundWork());
    waitForTask(std::move(done));
    EXPECT_FALSE(controller->riwayaCatalog());
    // Nothing of the controller is used after this.
    controller.reset();
    // Events still queued for the destroyed controller would be delivered here, where a late use
    // of it would show.
    QCoreApplication::processEvents();
}

TEST_F(ControllerUpdates, DivisionKeptByAScreenOutlivesTheReload)
{
    world->publishRelease(QStringLiteral("1.1.0"));
    AppController &c = start();
    // The shared pointer stands for a screen that holds on to a division while the content below
    // it changes.
    const std::shared_ptr<const ReaderDivision> kept = c.readerDivisionForMode(ReaderDisplayMode::tajRukus);
    ASSERT_TRUE(kept);
    // A copy of its own, as comparing the division with itself after the reload would prove
    // nothing.
    const std::vector<ReaderDivisionRange> ranges = kept->ranges;
    ASSERT_EQ(ranges.size(), 2u);

    ASSERT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    const std::shared_ptr<const ReaderDivision> current = c.readerDivisionForMode(ReaderDisplayMode::tajRukus);
    ASSERT_TRUE(current);
    // Addresses can be compared because the old division is still held, so its memory cannot have
    // been given to the new one.
    EXPECT_NE(current.get(), kept.get()) << "the reload replaced the list";
    EXPECT_EQ(kept->id, QStringLiteral("taj_rukus_558"));
    // The reload makes a new division and does not write into the old one, so a screen can finish
    // its drawing with consistent ranges.
    EXPECT_EQ(kept->ranges, ranges);
}

TEST_F(ControllerUpdates, CatalogRefreshAnnouncesOnlyNarrations)
{
    AppController &c = start();
    std::vector<ControllerChanges> parts;
    QObject::connect(&c, &AppController::changedParts, &c,
                     [&](ControllerChanges named) { parts.push_back(named); });
    ASSERT_TRUE(waitForTask(c.refreshRiwayaCatalog()));
    ASSERT_TRUE(settle(c));
    // Without a notification the loop below would check nothing and pass.
    ASSERT_FALSE(parts.empty());
    // Equality and not a test for one flag: a further part would make screens repaint the content
    // for a mere catalog.
    for (const ControllerChanges named : parts)
        EXPECT_EQ(named, ControllerChanges(ControllerChange::narrations));
}

TEST_F(ControllerUpdates, FailedStartUpStartsNothingInTheBackground)
{
    // An empty folder has no content to load, so start-up fails at its first step, and there is no
    // release to go back to.
    QTemporaryDir empty;
    auto content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(empty.path()),
                                                       std::make_shared<ApplicationFontLoader>());
    // Taken before the start, as the world may have made requests of its own.
    const int requests = world->requests();
    controller = std::make_unique<AppController>(content, world->addons, world->updates, world->options());
    waitForTask(controller->initialize());
    ASSERT_TRUE(controller->startupError());
    EXPECT_FALSE(controller->hasBackgroundWork());
    EXPECT_FALSE(controller->isCheckingForUpdate());
    // Disposed of before the requests are counted, so that work begun late would be part of the
    // count.
    waitForTask(controller->dispose());
    EXPECT_EQ(world->requests(), requests) << "neither an update check nor a catalog request";
    EXPECT_FALSE(controller->riwayaCatalog());
    EXPECT_FALSE(controller->updateCheckStatus());
}

TEST_F(ControllerUpdates, PlanWhoseInstalledNarrationCannotBePreparedLeavesTheReaderAsItWas)
{
    // The content counts one verse of warsh more than its add-on has: the
    // add-on installs, but its text cannot be prepared.
    world = std::make_unique<ControllerWorld>([](ContentPackageFixture &content) {
        for (Json &entry : content.extraManifestEntries) {
            if (entry["riwaya_code"] == "warsh" && entry["role"] == "riwaya")
                entry["ayah_count"] = entry["ayah_count"].get<int>() + 1;
        }
    });
    const SavedPlan warshPlan(SavedPlan::Fields{.id = "77",
                                                .name = "Warsh",
                                                .type = PlanType::khatma,
                                                .riwayaCode = "warsh",
                                                .days = 7,
                                                .sessionsPerDay = 1,
                                                .createdAt = currentUtcTime(),
                                                .settings = PlanSettings{}.toJson(),
                                                .plan = makePlanDocument(7),
                                                .levelCounts = {},
                                                .levelLabels = {},
                                                .progress = {}});
    // Only the plan is stored and no session, so the controller begins with Hafs while the plan
    // asks for warsh.
    writeStore(world->storeDirectory(), std::nullopt, {warshPlan});
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    waitForTask(c.installRiwayaAddon(warsh, *c.riwayaCatalog()));
    // Installed but not yet prepared: the installation does not hold the text against the
    // content's count.
    ASSERT_TRUE(c.isRiwayaInstalled(warsh));

    const AppSessionState session = c.session();
    const std::vector<ReaderUnit> units = c.readerUnits();
    // Opening the plan first has to change the narration, and that fails. The reader must not be
    // left with the plan opened over the wrong text.
    EXPECT_NE(failureOf(c.openPlan("77", true)), "no failure");
    EXPECT_EQ(c.session(), session);
    EXPECT_EQ(c.readerUnits(), units);
    EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "hafs");
    // The failure is kept for the screens, and the narration no longer counts as installed, so it
    // is not offered for selection again in this run.
    EXPECT_TRUE(c.riwayaError());
    EXPECT_FALSE(c.isRiwayaInstalled(warsh));
}

TEST_F(ControllerUpdates, NarrationTheNewDataDoNotCarryIsLeftWithAReasonAndComesBackOnRollback)
{
    AppController &c = start();
    ASSERT_TRUE(c.riwayaCatalog());
    waitForTask(c.installRiwayaAddon(warsh, *c.riwayaCatalog()));
    waitForTask(c.selectRiwaya(warsh));
    ASSERT_EQ(c.session().riwayaCode, "warsh");
    // False while the narration is in use; the query is about data that lack it.
    EXPECT_FALSE(c.riwayaMissingFromDataVersion(warsh));

    // The narration was installed for the bundled data; the release has no
    // add-on of it and the host's catalog is for the bundled data only.
    world->publishRelease(QStringLiteral("1.1.0"));
    ASSERT_EQ(installedVersion(checkAndInstall("1.1.0")), "1.1.0");
    // The reader changes to Hafs by itself because 1.1.0 has no warsh. The wish is kept in the
    // requested narration, which is what later brings it back.
    EXPECT_EQ(c.session().riwayaCode, "hafs");
    EXPECT_EQ(c.session().requestedRiwayaCode, std::optional<std::string>("warsh"));
    ASSERT_TRUE(c.narrationSwitch());
    // The switch names both sides so that a screen can tell the user what was replaced by what.
    EXPECT_EQ(c.narrationSwitch()->previous, warsh);
    EXPECT_EQ(c.narrationSwitch()->current, hafs);
    // Whether warsh is missing is known only when the catalog's answer is in, and that fetch runs
    // in the background after the installation.
    ASSERT_TRUE(settle(c));
    // The host answered: the narration is missing from these data, which
    // is not the same as a catalog that cannot be reached.
    EXPECT_TRUE(c.riwayaMissingFromDataVersion(warsh));
    EXPECT_FALSE(c.isRiwayaInstalled(warsh));

    // Back to the data it was installed for: the reader uses it again.
    EXPECT_TRUE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_EQ(dataVersionOf(c), "1.0.0");
    EXPECT_EQ(c.session().riwayaCode, "warsh");
    EXPECT_EQ(c.session().requestedRiwayaCode, std::nullopt);
    EXPECT_EQ(c.runtimeRiwaya()->riwaya().code, "warsh");
    ASSERT_TRUE(c.narrationSwitch());
    // The same record in the other direction, from Hafs to warsh.
    EXPECT_EQ(c.narrationSwitch()->previous, hafs);
    EXPECT_EQ(c.narrationSwitch()->current, warsh);
    ASSERT_TRUE(settle(c));
    EXPECT_FALSE(c.riwayaMissingFromDataVersion(warsh));
    // Read while the controller still runs, through a second store opened for reading only.
    EXPECT_EQ(readStore(world->storeDirectory()).session.riwayaCode, "warsh");

    // Once the user chose Hafs, a rollback keeps it and reports no switch.
    world->publishRelease(QStringLiteral("1.2.0"));
    ASSERT_EQ(installedVersion(checkAndInstall("1.2.0")), "1.2.0");
    ASSERT_TRUE(settle(c));
    // Choosing Hafs by hand settles the matter: the wish for warsh that the change to 1.2.0 had
    // left open no longer stands. The rollback therefore finds nothing to bring back, although the
    // add-on for the bundled data still exists.
    waitForTask(c.selectRiwaya(hafs));
    EXPECT_TRUE(waitForTask(c.rollbackDataUpdate()));
    EXPECT_FALSE(c.narrationSwitch());
    EXPECT_EQ(c.session().riwayaCode, "hafs");
}
