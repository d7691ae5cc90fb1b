/*
 * Runs QuranAssetService against a small content package in a temporary folder and checks what it
 * caches, what it refuses and with which message. Gates hold a coroutine at a file read, an update
 * payload, an add-on read or a font registration, so a test can start a load, act while it is
 * suspended, then open the gate. The loads read that folder, so a test changes the fixture and
 * writes it before the load concerned. Counters in the bundle, the font loader and the add-on
 * reader show whether work was repeated or shared.
 */
#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>
#include <gtest/gtest.h>

#include "content_package_fixture.h"
#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/content/narration_fonts.h"
#include "data/content/quran_asset_service.h"
#include "engine/errors.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using nivora::test::ContentPackageFixture;

namespace {

// Holds coroutines that reach it until it is opened. Awaited through
// wait(): QCoro copies what it awaits, and the waiters must stay here.
class Gate {
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        // resume() runs a waiter on this stack up to its next suspension. The flag is set first so
        // that whoever reaches the gate meanwhile passes straight through, and the list is emptied
        // first so that a nested open() cannot resume a handle twice.
        m_open = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

    struct Awaiter {
        // A plain pointer, so a copied awaiter still registers its handle with the one gate. The
        // gate must outlive whoever waits on it.
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// The fixture's folder, with one path that can be held at a gate.
class GatedBundle : public AssetBundle {
public:
    explicit GatedBundle(const QString &root) : m_folder(root) {}
    // The path is taken by value: a read suspended at the gate outlives the caller's expression,
    // and a reference parameter could dangle by then.
    QCoro::Task<QByteArray> read(QString assetPath) override
    {
        // Counted before the gate, so a held read is already in the tally. The keys are full
        // paths, including the assets/ prefix that manifest paths lack.
        ++reads[assetPath];
        if (assetPath == gatedPath && !gate.isOpen())
            co_await gate.wait();
        co_return m_folder.readNow(assetPath);
    }

    QString gatedPath;
    Gate gate;
    std::map<QString, int> reads;

private:
    FolderAssetBundle m_folder;
};

// Records registrations and passes them on to the real loader, so the family that comes back is
// the one found in the font bytes and drawingFamily can be tested with real names.
class CountingFontLoader : public FontLoader {
public:
    QCoro::Task<QString> registerFont(QString family, QByteArray bytes) override
    {
        // Noted before the gate and before the real registration, so the list holds attempts in
        // call order, including one that is later held or fails.
        registered.push_back(family);
        if (gate && !gate->isOpen())
            co_await gate->wait();
        co_return co_await m_real.registerFont(family, bytes);
    }
    std::vector<QString> registered;
    Gate *gate = nullptr; // holds registrations when set

private:
    ApplicationFontLoader m_real;
};

template <typename T>
T await(QCoro::Task<T> task)
{
    return test::waitForTask(std::move(task));
}

// Runs the task to its end and turns the outcome into text, so that one EXPECT_EQ covers success
// and failure alike. The task's value is dropped, and an exception not derived from std::exception
// passes through.
template <typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

// The member order matters: dir comes first because the fixture and the bundle are built from its
// path. Destruction runs the other way, so the service goes before the bundle, the fonts and the
// folder.
class QuranAssetServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fixture.write();
    }

    // Replaces the service of an earlier call, which leaves references to that one dangling. The
    // bundle and the font loader stay the same, so their counts add up over all services made
    // within one test.
    QuranAssetService &service(QuranAssetService::ActivePayloadReader payloads = {},
                               QuranAssetService::AddonReader addons = {})
    {
        m_service = std::make_unique<QuranAssetService>(bundle, fonts, std::move(payloads), std::move(addons));
        return *m_service;
    }

    QTemporaryDir dir;
    ContentPackageFixture fixture{dir.path()};
    std::shared_ptr<GatedBundle> bundle = std::make_shared<GatedBundle>(dir.path());
    std::shared_ptr<CountingFontLoader> fonts = std::make_shared<CountingFontLoader>();

private:
    std::unique_ptr<QuranAssetService> m_service;
};

} // namespace

TEST_F(QuranAssetServiceTest, LoadsEveryPartOfThePackageAndCachesIt)
{
    QuranAssetService &assets = service();
    const auto common = await(assets.loadCommon());
    EXPECT_EQ(common->catalog().size(), 20u);
    EXPECT_EQ(assets.assetManifestSha256().size(), 64);
    const auto hafs = await(assets.prepareRiwaya(QStringLiteral("hafs")));
    EXPECT_EQ(static_cast<int>(hafs->ayahs().size()), fixture.hafsAyahCount());
    EXPECT_EQ(await(assets.loadReaderDivisions())->size(), 2u);
    const auto plans = await(assets.loadReadyPlans());
    EXPECT_EQ(assets.readyPlanSeedVersion(), 2);
    // The object is the raw plan document, the plan its decoded form; the seven segments are the
    // days of khatma_7_days.
    const auto [object, plan] = await(assets.loadReadyPlan(plans->front()));
    EXPECT_EQ(plan.levels.back().second.size(), 7u);
    EXPECT_EQ(await(assets.loadDefaultHafsPlan())->levels.front().first, "juz");
    EXPECT_EQ(await(assets.loadHafsBaseline())->levels().size(), 1u);

    // These compare pointers: a second load must hand back the very same object. The read count of
    // 1 then covers this repeat and the preparation of Hafs in between.
    EXPECT_EQ(await(assets.loadCommon()), common);
    EXPECT_EQ(await(assets.prepareRiwaya(QStringLiteral("hafs"))), hafs);
    EXPECT_EQ(bundle->reads[QStringLiteral("assets/quran/common.json.gz")], 1);
}

TEST_F(QuranAssetServiceTest, GenerationPayloadSharesTheCachedDocuments)
{
    QuranAssetService &assets = service();
    const GenerationPayload payload = await(assets.generationPayloadFor(QStringLiteral("hafs")));
    EXPECT_EQ(payload.common, assets.common().raw());
    EXPECT_EQ(payload.common.get(), assets.generationPayload(QStringLiteral("hafs")).common.get());
    EXPECT_EQ((*payload.riwaya)["riwaya"]["code"], "hafs");
    // The serialised form must carry the narration under the "riwaya" key with its content
    // unchanged, here compared by value after a round trip.
    EXPECT_EQ(Json::parse(payload.dump())["riwaya"], *payload.riwaya);

    assets.clearCaches();
    try {
        assets.generationPayload(QStringLiteral("hafs"));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "Riwaya is not loaded: hafs");
    }
    // The payload from before the clear still holds its old document, so the new one cannot sit at
    // the same address. Unequal pointers therefore prove that the document was built again.
    EXPECT_NE(await(assets.generationPayloadFor(QStringLiteral("hafs"))).common, payload.common);
}

TEST_F(QuranAssetServiceTest, ChangedByteFailsTheChecksumOfThatFile)
{
    QByteArray bytes = fixture.read(QStringLiteral("quran/common.json.gz"));
    // Flips one bit in the middle and keeps the length. The expected message is the checksum's,
    // not a gzip error, so the digest must be checked before the bytes are decompressed.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    fixture.overwrite(QStringLiteral("quran/common.json.gz"), bytes);
    QuranAssetService &assets = service();
    EXPECT_EQ(failureOf(assets.loadCommon()), "Asset checksum failed: assets/quran/common.json.gz");
    // A failed load must leave nothing behind in the cache.
    EXPECT_THROW(assets.common(), StateError);
}

// One wrong count is enough for a refusal: with page_count at 603 instead of 604 and everything
// else valid, loadManifest already fails.
TEST_F(QuranAssetServiceTest, ManifestOutsideItsCountsIsRefused)
{
    for (const auto &[key, value] : std::vector<std::pair<std::string, int>>{{"page_count", 603},
                                                                              {"schema_version", 2},
                                                                              {"complete_riwaya_count", 7}}) {
        ContentPackageFixture changed(dir.path());
        changed.manifestCounts[key] = value;
        changed.write();
        // A fresh service for each case, so that no manifest cached by the case before can answer.
        EXPECT_EQ(failureOf(service().loadManifest()), "Unsupported or incomplete asset manifest.") << key;
    }
}

TEST_F(QuranAssetServiceTest, UpdatePayloadReplacesTheBundledFile)
{
    Json updated = fixture.common;
    updated["common_boundary_keys"] = Json::array({"2:255"});
    // Junk in the folder makes sure the bundled file is not used: had it been read, the load would
    // fail instead of returning the updated keys.
    fixture.overwrite(QStringLiteral("quran/common.json.gz"), "not even gzip");
    QStringList asked;
    // The captures belong to the closure, not to the coroutine's frame, so the closure and the
    // locals it refers to must live until the load has ended.
    QuranAssetService &assets = service([&](QString packageId) -> QCoro::Task<std::optional<QByteArray>> {
        asked << packageId;
        // An update payload is plain JSON; the bundled file of the same package is gzip.
        if (packageId == QLatin1String("common"))
            co_return QByteArray::fromStdString(updated.dump());
        co_return std::nullopt;
    });
    EXPECT_TRUE(await(assets.loadCommon())->commonBoundaryKeys().contains("2:255"));
    // The order is part of the check: the manifest's own update is asked for first, since it
    // decides which digests apply to the rest.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("asset-manifest"), QStringLiteral("common")}));
}

TEST_F(QuranAssetServiceTest, NewManifestFromAnUpdateIsTheRootForBundledFiles)
{
    Json manifest = Json::parse(fixture.read(QStringLiteral("quran/manifest.json")).toStdString());
    for (Json &entry : manifest["files"]) {
        // The file in the folder is untouched and just the updated manifest disagrees with it, so
        // a checksum failure proves that the updated manifest was used.
        if (entry["path"] == "quran/common.json.gz")
            entry["sha256"] = std::string(64, 'a');
        if (entry["path"] == "quran/riwaya_hafs.json.gz")
            entry["bytes"] = 1; // bundled files are proved by digest alone
    }
    QuranAssetService &assets = service([&](QString packageId) -> QCoro::Task<std::optional<QByteArray>> {
        if (packageId == QLatin1String("asset-manifest"))
            co_return QByteArray::fromStdString(manifest.dump());
        co_return std::nullopt;
    });
    EXPECT_EQ(failureOf(assets.loadCommon()), "Asset checksum failed: assets/quran/common.json.gz");
    // The baseline's entry was left as it was. Its load succeeds although common.json.gz has just
    // failed, so a wrong digest stops the loads that need that file and not the others.
    EXPECT_EQ(failureOf(assets.loadHafsBaseline()), "no failure");
}

TEST_F(QuranAssetServiceTest, ClearCachesInvalidatesALoadInFlightAndTheNextLoadSucceeds)
{
    bundle->gatedPath = QStringLiteral("assets/quran/common.json.gz");
    QuranAssetService &assets = service();
    // A QCoro task starts running when it is called. It loads the manifest and then stops at the
    // gated read, so clearCaches strikes in the middle of the load.
    auto stale = assets.loadCommon();
    assets.clearCaches();
    bundle->gate.open();
    EXPECT_EQ(failureOf(std::move(stale)),
              "Quran asset load was invalidated by clearCaches: assets/quran/common.json.gz");
    EXPECT_THROW(assets.common(), StateError);
    // The gate stays open once opened, so this load reads the file without being held.
    EXPECT_EQ(await(assets.loadCommon())->surahs().size(), 114u);
}

// Adds an installable Warsh narration to the package. The gate starts closed, so a test that does
// not want to hold the add-on read must open it before awaiting a preparation.
class AddonServiceTest : public QuranAssetServiceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must come before write(), because it adds the manifest entries that write() then puts
        // into the manifest. The base class's SetUp is not called, as its write() would come too
        // early.
        addon = fixture.addWarshAddon();
        fixture.write();
    }

    QuranAssetService::AddonReader reader()
    {
        return [this](QString code) -> QCoro::Task<std::optional<QuranRiwayaAddon>> {
            // Counted on arrival, before the gate, so a call that is still waiting is included.
            ++addonReads;
            if (!addonGate.isOpen())
                co_await addonGate.wait();
            // Looked up after the gate, so a test can still change installed or addon while the
            // read is held. The add-on is returned as a copy, which keeps the member intact for
            // the next call.
            if (code == QLatin1String("warsh") && installed)
                co_return QuranRiwayaAddon(addon);
            co_return std::nullopt;
        };
    }

    QuranRiwayaAddon addon;
    bool installed = true;
    int addonReads = 0;
    Gate addonGate;
};

TEST_F(AddonServiceTest, InstalledNarrationIsPreparedWithItsOwnFont)
{
    addonGate.open();
    QuranAssetService &assets = service({}, reader());
    // Before the preparation the plain family name is returned. Afterwards it carries a suffix of
    // 12 characters taken from the digest of the font bytes.
    EXPECT_EQ(assets.fontFamilyForRiwaya(QStringLiteral("warsh")), "UthmanicWarsh");
    const auto warsh = await(assets.prepareRiwaya(QStringLiteral("warsh")));
    EXPECT_EQ(warsh->ayahs().size(), 610u);
    EXPECT_EQ(warsh->riwaya().code, "warsh");
    const QString family = assets.fontFamilyForRiwaya(QStringLiteral("warsh"));
    EXPECT_TRUE(family.startsWith(QLatin1String("UthmanicWarsh_")));
    EXPECT_EQ(family.size(), QStringLiteral("UthmanicWarsh_").size() + 12);
    EXPECT_EQ(assets.drawingFamily(family), "Amiri");

    try {
        // Preparing Warsh must not make a Hafs payload available; each narration has to be loaded
        // itself.
        assets.generationPayload(QStringLiteral("hafs"));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "Riwaya is not loaded: hafs");
    }

    // The same bytes again register nothing, even after the caches are gone.
    assets.clearCaches();
    await(assets.prepareRiwaya(QStringLiteral("warsh")));
    // The count stays at 1, so the memory of registered fonts outlives clearCaches, unlike the
    // loaded documents.
    EXPECT_EQ(fonts->registered.size(), 1u);
}

TEST_F(AddonServiceTest, TwoPreparationsOfOneNarrationShareOneFlight)
{
    QuranAssetService &assets = service({}, reader());
    // Both calls are made while the gate is closed. Opening it earlier would let the first one
    // finish, and the second would then test the cache instead of joining a load still under way.
    auto first = assets.prepareRiwaya(QStringLiteral("warsh"));
    auto second = assets.prepareRiwaya(QStringLiteral("warsh"));
    addonGate.open();
    EXPECT_EQ(await(std::move(first)), await(std::move(second)));
    EXPECT_EQ(addonReads, 1);
}

TEST_F(AddonServiceTest, FailedPreparationIsRetriedByTheNextCall)
{
    installed = false;
    addonGate.open();
    QuranAssetService &assets = service({}, reader());
    // The failure must not be remembered: the next call asks the reader again, which gives two
    // reads in the end, one for each call.
    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("warsh"))), "RiwayaNotInstalledException: warsh");
    installed = true;
    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("warsh"))), "no failure");
    EXPECT_EQ(addonReads, 2);
}

TEST_F(AddonServiceTest, AddonProblemsAreReportedInCheckOrder)
{
    addonGate.open();
    // Each case spoils one thing in an otherwise valid add-on or manifest. The add-on's entries
    // are the last two of the manifest's files: the text at size - 2 and the font at size - 1.
    struct Case {
        const char *name;
        std::function<void(QuranRiwayaAddon &, Json &)> change;
        const char *message;
    };
    const std::vector<Case> cases{
        {"family", [](QuranRiwayaAddon &a, Json &) { a.fontFamily = QStringLiteral("UthmanicHafs"); },
         "Riwaya add-on identity mismatch: warsh"},
        {"manifest entry", [](QuranRiwayaAddon &, Json &m) { m["files"].erase(m["files"].size() - 1); },
         "Riwaya add-on does not match manifest: warsh"},
        {"wrong bytes entry", [](QuranRiwayaAddon &, Json &m) { m["files"][m["files"].size() - 2]["bytes"] = 5; },
         "Asset checksum failed: quran/riwaya_warsh.json.gz"},
        {"no bytes entry", [](QuranRiwayaAddon &, Json &m) { m["files"][m["files"].size() - 1].erase("bytes"); },
         "Asset checksum failed: fonts/UthmanicWarsh.ttf"},
    };
    const Json originalManifest = Json::parse(fixture.read(QStringLiteral("quran/manifest.json")).toStdString());
    const QuranRiwayaAddon originalAddon = addon;
    for (const Case &c : cases) {
        // Both are restored first, so the change of one case does not carry over into the next.
        addon = originalAddon;
        Json manifest = originalManifest;
        c.change(addon, manifest);
        fixture.overwrite(QStringLiteral("quran/manifest.json"), QByteArray::fromStdString(manifest.dump()));
        // The manifest is cached by a service, so each case needs a new one to see its own
        // version. For add-on files the bytes entry counts: a wrong size and a missing one both
        // end as a checksum failure.
        EXPECT_EQ(failureOf(service({}, reader()).prepareRiwaya(QStringLiteral("warsh"))), c.message) << c.name;
    }
}

TEST_F(AddonServiceTest, ATextThatIsNotGzipFailsWithItsCodeAndTheDecoderErrorAsCause)
{
    addonGate.open();
    addon.textBytes = QByteArrayLiteral("not a gzip stream");
    Json &textEntry = fixture.extraManifestEntries.front();
    ASSERT_EQ(textEntry["path"], "quran/riwaya_warsh.json.gz");
    // The manifest is made to agree with the junk in digest and size. Otherwise the checksum would
    // fail first and the decoder would not be reached.
    textEntry["sha256"] = sha256Hex(addon.textBytes).toStdString();
    textEntry["bytes"] = addon.textBytes.size();
    fixture.write();

    std::exception_ptr failure;
    try {
        await(service({}, reader()).prepareRiwaya(QStringLiteral("warsh")));
    } catch (...) {
        // Kept and thrown again below, so that a preparation which does not fail is caught by the
        // ASSERT instead of passing unnoticed.
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError &error) {
        EXPECT_STREQ(error.what(), "Invalid riwaya gzip payload: warsh");
        // std::throw_with_nested throws a type derived from both the given error and
        // std::nested_exception, which is why this cast can find the cause. The cause must be the
        // decoder's own message, not the outer one repeated.
        const auto *nested = dynamic_cast<const std::nested_exception *>(&error);
        ASSERT_NE(nested, nullptr);
        ASSERT_TRUE(nested->nested_ptr());
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const FormatError &cause) {
            EXPECT_NE(std::string(cause.what()), "") << "the decoder's error";
            EXPECT_EQ(std::string(cause.what()).find("Invalid riwaya gzip payload"), std::string::npos);
        }
    }
}

TEST_F(QuranAssetServiceTest, BundledFilesAreProvedByTheirDigestAloneWhateverTheirBytesEntry)
{
    Json manifest = Json::parse(fixture.read(QStringLiteral("quran/manifest.json")).toStdString());
    for (Json &entry : manifest["files"]) {
        // These entries claim a size of 1 and the one below has no size at all, yet the loads
        // succeed. An add-on file with the same entries would fail its checksum.
        if (entry["path"] == "quran/riwaya_hafs.json.gz" || entry["path"] == "quran/common.json.gz")
            entry["bytes"] = 1;
        if (entry["path"] == "quran/reader_divisions.json")
            entry.erase("bytes");
    }
    fixture.overwrite(QStringLiteral("quran/manifest.json"), QByteArray::fromStdString(manifest.dump()));
    QuranAssetService &assets = service();
    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("hafs"))), "no failure");
    EXPECT_EQ(failureOf(assets.loadReaderDivisions()), "no failure");
}

TEST_F(AddonServiceTest, NewFontBytesForANarrationGiveANewFamily)
{
    addonGate.open();
    QuranAssetService &assets = service({}, reader());
    await(assets.prepareRiwaya(QStringLiteral("warsh")));
    const QString first = assets.fontFamilyForRiwaya(QStringLiteral("warsh"));

    // A later add-on release with other font bytes, for new content.
    QFile bold(QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Bold.ttf"));
    ASSERT_TRUE(bold.open(QIODevice::ReadOnly));
    addon.fontBytes = bold.readAll();
    Json &fontEntry = fixture.extraManifestEntries.back();
    ASSERT_EQ(fontEntry["path"], "fonts/UthmanicWarsh.ttf");
    // The digest and the size follow the new font, since an add-on file must match both. The
    // caches are cleared after write() so that the service reads the new manifest.
    fontEntry["sha256"] = sha256Hex(addon.fontBytes).toStdString();
    fontEntry["bytes"] = addon.fontBytes.size();
    fixture.write();
    assets.clearCaches();
    await(assets.prepareRiwaya(QStringLiteral("warsh")));

    const QString second = assets.fontFamilyForRiwaya(QStringLiteral("warsh"));
    EXPECT_NE(second, first);
    // The suffix is the first 12 hex digits of the font's digest, so other bytes give another name
    // and both families can stay registered side by side.
    EXPECT_EQ(second, QStringLiteral("UthmanicWarsh_") + sha256Hex(addon.fontBytes).left(12));
    EXPECT_EQ(fonts->registered, (std::vector<QString>{first, second}));
}

TEST_F(AddonServiceTest, PayloadsOfDifferentNarrationsShareOneCommonObject)
{
    addonGate.open();
    QuranAssetService &assets = service({}, reader());
    const GenerationPayload hafs = await(assets.generationPayloadFor(QStringLiteral("hafs")));
    const GenerationPayload warsh = await(assets.generationPayloadFor(QStringLiteral("warsh")));
    // Compared by address: loading a second narration must reuse the common document and must not
    // replace it, which the repeated Hafs payload at the end confirms.
    EXPECT_EQ(warsh.common.get(), hafs.common.get());
    EXPECT_NE(warsh.riwaya.get(), hafs.riwaya.get());
    EXPECT_EQ((*warsh.riwaya)["riwaya"]["code"], "warsh");
    EXPECT_EQ(await(assets.generationPayloadFor(QStringLiteral("hafs"))).common.get(), hafs.common.get());
}

TEST_F(QuranAssetServiceTest, NarrationWithoutFullTextIsNotBundled)
{
    QuranAssetService &assets = service();
    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("idris"))), "Riwaya is not bundled yet: idris");
}

TEST_F(QuranAssetServiceTest, ReadyPlanMustEndAtTheLastVerseWithItsSegmentCount)
{
    // The plan still has its seven segments and write() gives it a matching digest, so the end at
    // 114:5 instead of 114:6 is the one thing left to find.
    fixture.readyPlan["levels"]["day"].back()["end"] = Json{{"surah", 114}, {"ayah", 5}};
    fixture.write();
    QuranAssetService &assets = service();
    const auto plans = await(assets.loadReadyPlans());
    EXPECT_EQ(failureOf(assets.loadReadyPlan(plans->front())), "Ready plan is incomplete: khatma_7_days");
    // Everything but the id comes from a valid template, so the refusal rests on the id not being
    // in the catalog.
    ReadyPlanTemplate unknown = plans->front();
    unknown.id = QStringLiteral("other");
    EXPECT_THROW(await(assets.loadReadyPlan(unknown)), ArgumentError);
}

TEST_F(QuranAssetServiceTest, CatalogsMustMatchTheManifest)
{
    // A missing count must fail as a mismatch, not be skipped. The manifest itself is still
    // accepted without it; the error comes from the catalog load that needs the count.
    fixture.manifestCounts.erase("available_reader_division_count");
    fixture.manifestCounts["ready_plan_seed_version"] = 3;
    fixture.write();
    QuranAssetService &assets = service();
    EXPECT_EQ(failureOf(assets.loadReaderDivisions()), "Reader-division catalog does not match manifest.");
    EXPECT_EQ(failureOf(assets.loadReadyPlans()), "Ready-plan catalog does not match manifest.");
}

namespace {

// One kind of load, started while the update payload of its own file is held
// at a gate.
struct GatedLoad {
    const char *name;
    const char *packageId;
    const char *manifestPath;
    // A plain function pointer: the lambdas in the table capture nothing, so their coroutines do
    // not depend on a closure that may be gone.
    QCoro::Task<> (*load)(QuranAssetService &);
    const char *what; // the step that notices the invalidation
};

} // namespace

// clearCaches runs while a load waits for its update payload (every update
// installation and rollback clears the caches). The payload then arrives;
// the stale load must fail with the invalidation instead of reading the
// emptied manifest or filling the new caches, and the next load succeeds.
TEST_F(QuranAssetServiceTest, ClearCachesDuringEachKindOfLoadInvalidatesIt)
{
    const std::vector<GatedLoad> loads{
        {"manifest", "asset-manifest", "quran/manifest.json",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadManifest(); }, "asset manifest"},
        {"common", "common", "quran/common.json.gz",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadCommon(); }, "assets/quran/common.json.gz"},
        {"hafs text", "riwaya-hafs", "quran/riwaya_hafs.json.gz",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.prepareRiwaya(QStringLiteral("hafs")); },
         "assets/quran/riwaya_hafs.json.gz"},
        {"reader divisions", "reader-divisions", "quran/reader_divisions.json",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadReaderDivisions(); },
         "assets/quran/reader_divisions.json"},
        {"ready plans", "ready-plans", "quran/ready_plans.json",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadReadyPlans(); }, "assets/quran/ready_plans.json"},
        {"ready plan", "ready-plan-khatma-7-days", "quran/ready_plan_khatma_7_days.json.gz",
         [](QuranAssetService &a) -> QCoro::Task<> {
             // The list has another package id and passes ungated, so this load is held at the
             // plan's own file, with manifest and list already cached.
             const auto plans = co_await a.loadReadyPlans();
             const ReadyPlanTemplate plan = plans->front();
             co_await a.loadReadyPlan(plan);
         },
         "assets/quran/ready_plan_khatma_7_days.json.gz"},
        {"default plan", "default-plan-hafs", "quran/default_plan_hafs.json.gz",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadDefaultHafsPlan(); },
         "assets/quran/default_plan_hafs.json.gz"},
        {"baseline", "baseline-hafs", "quran/baseline_hafs.json.gz",
         [](QuranAssetService &a) -> QCoro::Task<> { co_await a.loadHafsBaseline(); },
         "assets/quran/baseline_hafs.json.gz"},
    };
    for (const GatedLoad &load : loads) {
        SCOPED_TRACE(load.name);
        QByteArray payload = fixture.read(QString::fromLatin1(load.manifestPath));
        if (QString::fromLatin1(load.manifestPath).endsWith(QLatin1String(".gz")))
            payload = gunzip(payload); // update payloads come decompressed
        Gate gate;
        // Refers to the gate and payload of this pass, so the service must not load after the pass
        // ends; the next pass replaces it.
        QuranAssetService &assets = service([&](QString packageId) -> QCoro::Task<std::optional<QByteArray>> {
            if (packageId != QLatin1String(load.packageId))
                co_return std::nullopt;
            if (!gate.isOpen())
                co_await gate.wait();
            co_return QByteArray(payload); // a copy: co_return would move from the captured one
        });

        // Runs up to the gate before it returns, so the clear on the next line meets a load in
        // progress.
        QCoro::Task<> stale = load.load(assets);
        assets.clearCaches();
        gate.open();
        EXPECT_EQ(failureOf(std::move(stale)),
                  std::string("Quran asset load was invalidated by clearCaches: ") + load.what);
        // The stale load has ended by now and must not have put the manifest back. The seed
        // version must be 0 too, even where the list of plans had been loaded before the clear.
        EXPECT_THROW(assets.manifest(), StateError);
        EXPECT_EQ(assets.readyPlanSeedVersion(), 0);
        EXPECT_EQ(failureOf(load.load(assets)), "no failure");
    }
}

TEST_F(AddonServiceTest, ClearCachesWhileTheAddonOrItsFontIsAwaitedInvalidatesThePreparation)
{
    QuranAssetService &assets = service({}, reader());
    auto stale = assets.prepareRiwaya(QStringLiteral("warsh"));
    assets.clearCaches();
    addonGate.open();
    EXPECT_EQ(failureOf(std::move(stale)), "Quran asset load was invalidated by clearCaches: riwaya warsh");
    EXPECT_THROW(assets.manifest(), StateError);

    Gate fontGate;
    fonts->gate = &fontGate;
    // The add-on gate is open from here on, so this preparation gets past the add-on and stops at
    // the font registration. The message then names that later step.
    auto staleFont = assets.prepareRiwaya(QStringLiteral("warsh"));
    assets.clearCaches();
    fontGate.open();
    EXPECT_EQ(failureOf(std::move(staleFont)),
              "Quran asset load was invalidated by clearCaches: font for riwaya warsh");
    EXPECT_THROW(assets.generationPayload(QStringLiteral("warsh")), StateError);
    // The family of the invalidated registration must not be taken over: the name is the plain one
    // again, without a suffix.
    EXPECT_EQ(assets.fontFamilyForRiwaya(QStringLiteral("warsh")), "UthmanicWarsh");

    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("warsh"))), "no failure");
    EXPECT_TRUE(assets.fontFamilyForRiwaya(QStringLiteral("warsh")).startsWith(QLatin1String("UthmanicWarsh_")));
}

namespace {

// Declares the marker family in the fixture's manifest with a real font file.
QByteArray addMarkerFont(ContentPackageFixture &fixture)
{
    QFile font(QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/AmiriQuran.ttf"));
    // Throws because the gtest ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    if (!font.open(QIODevice::ReadOnly))
        throw std::runtime_error("the Amiri Quran font (fonts-hosny-amiri) is needed");
    const QByteArray bytes = font.readAll();
    fixture.extraManifestEntries.push_back(Json{{"path", "fonts/markers.ttf"},
                                                {"sha256", sha256Hex(bytes).toStdString()},
                                                {"bytes", bytes.size()},
                                                {"role", "app_font"},
                                                {"font_families", Json::array({"UthmanTN"})}});
    fixture.write();
    // write() has put the entry into the manifest; this puts the font under the path it names. The
    // entry's digest was taken from the same bytes, so the two agree until a test changes one.
    fixture.overwrite(QStringLiteral("fonts/markers.ttf"), bytes);
    return bytes;
}

} // namespace

TEST_F(AddonServiceTest, EveryNarrationRegistersTheDeclaredMarkerFontOnce)
{
    addMarkerFont(fixture);
    addonGate.open();
    QuranAssetService &assets = service({}, reader());
    // Without a registration drawingFamily returns the declared name unchanged. Afterwards the
    // same call gives the name found in the font file.
    EXPECT_EQ(assets.drawingFamily(kMarkerFontFamily).toStdString(), "UthmanTN");

    // Warsh comes twice and Hafs between, so the marker font is wanted by a different narration
    // and by a repeat; neither may read or register it again.
    for (const char *code : {"warsh", "hafs", "warsh"})
        await(assets.prepareRiwaya(QString::fromLatin1(code)));
    EXPECT_EQ(assets.drawingFamily(kMarkerFontFamily).toStdString(), "Amiri Quran");
    // The package names no file for the Hafs family: nothing is registered for it.
    EXPECT_EQ(assets.drawingFamily(assets.fontFamilyForRiwaya(QStringLiteral("hafs"))).toStdString(), "UthmanicHafs");
    EXPECT_EQ(std::count(fonts->registered.begin(), fonts->registered.end(), kMarkerFontFamily), 1);
    EXPECT_EQ(fonts->registered.size(), 2u); // the markers' and Warsh's
    EXPECT_EQ(bundle->reads[QStringLiteral("assets/fonts/markers.ttf")], 1);
}

TEST_F(QuranAssetServiceTest, ADeclaredFontWhoseBytesChangedFailsItsChecksum)
{
    QByteArray bytes = addMarkerFont(fixture);
    // One flipped bit at an unchanged length, which the digest alone can reveal.
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    fixture.overwrite(QStringLiteral("fonts/markers.ttf"), bytes);
    QuranAssetService &assets = service();
    EXPECT_EQ(failureOf(assets.prepareRiwaya(QStringLiteral("hafs"))), "Asset checksum failed: assets/fonts/markers.ttf");
    // The check must come before the registration: bytes that fail it do not reach the font
    // loader, and the marker family keeps its declared name.
    EXPECT_TRUE(fonts->registered.empty());
    EXPECT_EQ(assets.drawingFamily(kMarkerFontFamily).toStdString(), "UthmanTN");
}
