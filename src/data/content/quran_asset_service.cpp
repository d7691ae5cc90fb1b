/*
 * Loads the content package on demand through coroutines, decodes it and caches the results. A
 * content file comes either from the active payload reader, already decompressed, or from the
 * bundle, where its digest is checked against the manifest before unpacking. prepareRiwaya joins
 * the common data, one narration's text and its fonts, and makes that narration the current one,
 * which generationPayload hands out. These loads note m_generation at the start and compare it
 * after waiting; clearCaches raises it, so a load caught in between fails instead of filling the
 * new caches. Font records outlive clearCaches.
 */
#include "data/content/quran_asset_service.h"

#include <exception>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/content/narration_fonts.h"
#include "data/content/package_ids.h"
#include "data/content/riwaya_text.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"

namespace nivora {

namespace {

const QString kManifestPath = QStringLiteral("assets/quran/manifest.json");
const QString kCommonPath = QStringLiteral("assets/quran/common.json.gz");
const QString kHafsTextPath = QStringLiteral("assets/quran/riwaya_hafs.json.gz");
const QString kReaderDivisionsPath = QStringLiteral("assets/quran/reader_divisions.json");
const QString kReadyPlansPath = QStringLiteral("assets/quran/ready_plans.json");
const QString kDefaultPlanPath = QStringLiteral("assets/quran/default_plan_hafs.json.gz");
const QString kBaselinePath = QStringLiteral("assets/quran/baseline_hafs.json.gz");

// The view borrows the array's memory, so the array must outlive it. The size is passed along, so
// a zero byte inside the data does not end the text.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Parses UTF-8 JSON that must be an object. The parser refuses malformed
// UTF-8 rather than replacing it.
Json parseObject(const QByteArray &bytes, const QString &what)
{
    return json::parseObject(view(bytes), what.toStdString());
}

// GCC 12 moves from a data member named in co_return; return copies of the
// cached pointers explicitly so the caches stay filled.
template <typename T>
T copyOf(const T &value)
{
    return value;
}

// Compares as a double, so both 1 and 1.0 equal 1. A missing key or a value that is not a number
// gives false.
bool hasNumberEqualTo(const Json &object, std::string_view key, double expected)
{
    const Json *value = json::find(object, key);
    return value && value->is_number() && value->get<double>() == expected;
}

} // namespace

QuranAssetService::QuranAssetService(std::shared_ptr<AssetBundle> bundle, std::shared_ptr<FontLoader> fontLoader,
                                     ActivePayloadReader activePayloadReader, AddonReader addonReader)
    : m_bundle(std::move(bundle)),
      m_fontLoader(std::move(fontLoader)),
      m_activePayloadReader(std::move(activePayloadReader)),
      m_addonReader(std::move(addonReader))
{
}

// clearCaches may run while a coroutine is suspended, so this is called again after a wait and
// before cached members are used. A load that started at generation 3 and resumes at 4 ends here
// with a StateError.
void QuranAssetService::requireCurrentGeneration(int generation, const QString &what) const
{
    if (generation != m_generation)
        throw StateError("Quran asset load was invalidated by clearCaches: " + what.toStdString());
}

// Nothing means "use the bundled file": there is no reader, updates never replace this path, or
// the reader has no payload for it.
QCoro::Task<std::optional<QByteArray>> QuranAssetService::loadActivePayload(QString assetPath)
{
    const std::optional<QString> packageId = packageIdForAssetPath(assetPath);
    if (!m_activePayloadReader || !packageId)
        co_return std::nullopt;
    co_return co_await m_activePayloadReader(*packageId);
}

QCoro::Task<std::shared_ptr<const Json>> QuranAssetService::loadManifest()
{
    co_return co_await loadManifestAt(m_generation);
}

// The generation is the caller's, not read afresh here. A larger load can thus pass one number
// through all its steps, and a clearCaches between two of them fails the whole load.
QCoro::Task<std::shared_ptr<const Json>> QuranAssetService::loadManifestAt(int generation)
{
    const QString what = QStringLiteral("asset manifest");
    requireCurrentGeneration(generation, what);
    if (m_manifest)
        co_return m_manifest->object();

    std::optional<QByteArray> bytes = co_await loadActivePayload(kManifestPath);
    requireCurrentGeneration(generation, what);
    if (!bytes) {
        // The bundled manifest is the root of the checks: nothing to prove it against.
        bytes = co_await m_bundle->read(kManifestPath);
        requireCurrentGeneration(generation, what);
    }
    AssetManifest manifest = AssetManifest::fromBytes(*bytes);
    // Another caller may have filled the cache during the waits above. The first manifest stays,
    // so overlapping loads end up with the same object.
    if (!m_manifest)
        m_manifest = std::move(manifest);
    co_return m_manifest->object();
}

// The reference points into the cached manifest's document. clearCaches drops the cache's hold on
// it, so keep the pointer from loadManifest where the document must last longer.
const Json &QuranAssetService::manifest() const
{
    if (!m_manifest)
        throw StateError("Asset manifest is not loaded.");
    return *m_manifest->object();
}

const QString &QuranAssetService::assetManifestSha256() const
{
    if (!m_manifest)
        throw StateError("Asset manifest is not loaded.");
    return m_manifest->sha256();
}

// The manifest is loaded first because the digest comes from it. The check after the read matters
// as well: clearCaches empties m_manifest, which is dereferenced just below.
QCoro::Task<QByteArray> QuranAssetService::loadBundledVerifiedBytes(QString assetPath, int generation)
{
    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, assetPath);
    QByteArray bytes = co_await m_bundle->read(assetPath);
    requireCurrentGeneration(generation, assetPath);
    // Manifest keys lack the "assets/" prefix, so "assets/quran/common.json.gz" is looked up as
    // "quran/common.json.gz". A file the manifest does not list fails like one whose digest
    // differs. The comparison is case-sensitive, and sha256Hex gives lower-case digits.
    const std::optional<QString> digest = m_manifest->digestOf(manifestPathOf(assetPath));
    if (!digest || sha256Hex(bytes) != *digest)
        throw FormatError("Asset checksum failed: " + assetPath.toStdString());
    co_return bytes;
}

// The manifest's digest covers the compressed file, so the bundled bytes are checked before
// gunzip. An active payload must not be unpacked a second time and is returned as it is.
QCoro::Task<QByteArray> QuranAssetService::loadGzipText(QString assetPath, int generation)
{
    requireCurrentGeneration(generation, assetPath);
    std::optional<QByteArray> payload = co_await loadActivePayload(assetPath);
    requireCurrentGeneration(generation, assetPath);
    if (payload)
        co_return *payload; // already verified and decompressed by the update side
    const QByteArray compressed = co_await loadBundledVerifiedBytes(assetPath, generation);
    requireCurrentGeneration(generation, assetPath);
    co_return gunzip(compressed);
}

QCoro::Task<Json> QuranAssetService::loadGzipJson(QString assetPath, int generation)
{
    const QByteArray text = co_await loadGzipText(assetPath, generation);
    requireCurrentGeneration(generation, assetPath);
    co_return parseObject(text, assetPath);
}

// The counterpart of loadGzipText for files stored uncompressed, such as the two JSON catalogs:
// the same choice of source and the same checks, without gunzip.
QCoro::Task<QByteArray> QuranAssetService::loadVerifiedText(QString assetPath, int generation)
{
    requireCurrentGeneration(generation, assetPath);
    std::optional<QByteArray> payload = co_await loadActivePayload(assetPath);
    requireCurrentGeneration(generation, assetPath);
    if (payload)
        co_return *payload;
    QByteArray bytes = co_await loadBundledVerifiedBytes(assetPath, generation);
    requireCurrentGeneration(generation, assetPath);
    co_return bytes;
}

QCoro::Task<std::shared_ptr<const QuranCommonData>> QuranAssetService::loadCommon()
{
    co_return co_await loadCommonAt(m_generation);
}

// The manifest is loaded even if the common data then comes from an active payload. So whenever
// m_common is set, m_manifest is set too, and clearCaches drops both together; prepareRiwayaAt
// depends on this.
QCoro::Task<std::shared_ptr<const QuranCommonData>> QuranAssetService::loadCommonAt(int generation)
{
    const QString what = QStringLiteral("common Quran data");
    requireCurrentGeneration(generation, what);
    if (m_common)
        co_return copyOf(m_common);
    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, what);
    Json document = co_await loadGzipJson(kCommonPath, generation);
    auto object = std::make_shared<const Json>(std::move(document));
    requireCurrentGeneration(generation, what);
    auto common = std::make_shared<const QuranCommonData>(QuranCommonData::fromJson(std::move(object)));
    // Two overlapping calls may both decode the file. The one that finishes first fills the cache,
    // and the other drops its own result and returns the cached one.
    if (!m_common)
        m_common = std::move(common);
    co_return copyOf(m_common);
}

const QuranCommonData &QuranAssetService::common() const
{
    if (!m_common)
        throw StateError("Quran assets are not loaded.");
    return *m_common;
}

// The manifest must already be loaded, with no wait between the caller's generation check and this
// call, since m_manifest is used unguarded. The path is the manifest's own form, without
// "assets/". An entry that gives no size fails, and a wrong size fails before anything is hashed.
void QuranAssetService::verifyExactAssetBytes(const QString &manifestPath, const QByteArray &bytes) const
{
    const std::optional<QString> digest = m_manifest->digestOf(manifestPath);
    const std::optional<qint64> size = m_manifest->sizeOf(manifestPath);
    if (!digest || !size || *size != bytes.size() || sha256Hex(bytes) != *digest)
        throw FormatError("Asset checksum failed: " + manifestPath.toStdString());
}

// Hafs takes the ordinary route of an update or the bundle; any other code must come from the
// add-on reader. The font bytes are left empty for Hafs, which tells prepareRiwayaAt to use the
// bundled font instead.
QCoro::Task<QuranAssetService::RiwayaDocument> QuranAssetService::loadRiwayaJson(QString code, int generation)
{
    if (code == kHafsCode) {
        Json document = co_await loadGzipJson(kHafsTextPath, generation);
        requireCurrentGeneration(generation, QStringLiteral("riwaya ") + code);
        co_return RiwayaDocument{std::nullopt, std::make_shared<const Json>(std::move(document))};
    }

    std::optional<QuranRiwayaAddon> addon;
    if (m_addonReader)
        addon = co_await m_addonReader(code);
    // An absent reader and a reader that finds nothing end alike, as "not installed". The
    // generation is checked first, so an invalidated load is not reported as a missing add-on.
    requireCurrentGeneration(generation, QStringLiteral("riwaya ") + code);
    if (!addon)
        throw RiwayaNotInstalledException(code);
    // What the add-on says of itself is compared first, then the manifest's entries for that code,
    // and last the size and digest of both files. Nothing is unpacked or parsed until all of these
    // agree.
    if (addon->riwayaCode != code || addon->fontFamily != quranFontFamily(code))
        throw FormatError("Riwaya add-on identity mismatch: " + code.toStdString());

    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, QStringLiteral("riwaya ") + code);
    m_manifest->validateAddonIdentity(code, addon->fontFamily);
    verifyExactAssetBytes(QStringLiteral("quran/riwaya_") + code + QStringLiteral(".json.gz"), addon->textBytes);
    verifyExactAssetBytes(QStringLiteral("fonts/") + riwayaFontFileName(code), addon->fontBytes);

    QByteArray text;
    // Only decompression errors are wrapped. A JSON error from parseObject below leaves the method
    // as it was thrown.
    try {
        text = gunzip(addon->textBytes);
    } catch (const NivoraError &) {
        // The decoder's error stays attached as the nested cause.
        std::throw_with_nested(FormatError("Invalid riwaya gzip payload: " + code.toStdString()));
    }
    co_return RiwayaDocument{addon->fontBytes, std::make_shared<const Json>(parseObject(text, code))};
}

// There are three outcomes: the narration is already current and is returned at once, a
// preparation of the same code is running and is joined, or a new one starts. Calls for different
// codes run side by side, and the one that finishes last becomes current.
QCoro::Task<std::shared_ptr<const RiwayaData>> QuranAssetService::prepareRiwaya(QString code)
{
    if (m_current && m_current->code == code && m_current->data)
        co_return m_current->data;

    if (auto running = m_preparations.find(code); running != m_preparations.end())
        co_return co_await running->second.flight;

    // The flight forgets itself when it ends, unless clearCaches or a newer
    // flight replaced it meanwhile, so that a failed preparation is retried.
    const quint64 id = ++m_lastPreparationId;
    auto flight = SharedFlight<std::shared_ptr<const RiwayaData>>::start(
        prepareRiwayaAt(code, m_generation), [this, code, id] {
            // The id tells flights of the same code apart. If flight 5 is running when clearCaches
            // empties the map and flight 6 then starts, the end of flight 5 finds id 6 and leaves
            // the entry alone.
            auto it = m_preparations.find(code);
            if (it != m_preparations.end() && it->second.id == id)
                m_preparations.erase(it);
        });
    // A flight that has already finished will not call back again to remove its entry. Storing it
    // would make later calls join the old result, even a failed one.
    if (!flight.isFinished())
        m_preparations.emplace(code, Preparation{id, flight});
    co_return co_await flight;
}

// m_current is set last, once the text is decoded and the fonts are dealt with, so a failure at
// any step leaves the previous narration current.
QCoro::Task<std::shared_ptr<const RiwayaData>> QuranAssetService::prepareRiwayaAt(QString code, int generation)
{
    const QString what = QStringLiteral("riwaya ") + code;
    // This local pointer keeps the common data alive through the waits below. The entry reference
    // points into it and would dangle if clearCaches released the last owner.
    const std::shared_ptr<const QuranCommonData> common = co_await loadCommonAt(generation);
    requireCurrentGeneration(generation, what);
    const RiwayaCatalogEntry &entry = common->riwaya(code.toStdString());
    if (!entry.hasFullText)
        throw UnsupportedOperationError("Riwaya is not bundled yet: " + code.toStdString());

    RiwayaDocument document = co_await loadRiwayaJson(code, generation);
    requireCurrentGeneration(generation, what);
    // The manifest's ayah count is handed to the decoder as the expected one. m_manifest can be
    // used here because the common data was loaded and the generation has just been checked.
    auto data = std::make_shared<const RiwayaData>(
        decodeRiwaya(entry, *document.object, m_manifest->expectedRiwayaAyahCount(code)));
    if (document.fontBytes)
        co_await ensureFontLoaded(code, *document.fontBytes, generation);
    else
        co_await ensureBundledFontLoaded(quranFontFamily(code), generation);
    co_await ensureBundledFontLoaded(kMarkerFontFamily, generation);
    requireCurrentGeneration(generation, what);
    m_current = CurrentRiwaya{code, document.object, data};
    co_return data;
}

QCoro::Task<void> QuranAssetService::ensureFontLoaded(QString code, QByteArray fontBytes, int generation)
{
    const QString what = QStringLiteral("font for riwaya ") + code;
    requireCurrentGeneration(generation, what);
    const QString digest = sha256Hex(fontBytes);
    // The name carries the first 12 digits of the digest, so another font file for the same
    // narration gets a name of its own. A digest starting 0a1b2c3d4e5f77 adds "_0a1b2c3d4e5f" to
    // the base family.
    const QString family = quranFontFamily(code) + QLatin1Char('_') + digest.left(12);
    if (m_registeredFonts.value(family) == digest)
        co_return;
    const QString drawingFamily = co_await m_fontLoader->registerFont(family, fontBytes);
    requireCurrentGeneration(generation, what);
    m_registeredFonts.insert(family, digest);
    m_narrationFonts.insert(code, family);
    m_drawingFamilies.insert(family, drawingFamily);
}

QCoro::Task<void> QuranAssetService::ensureBundledFontLoaded(QString family, int generation)
{
    const QString what = QStringLiteral("font ") + family;
    requireCurrentGeneration(generation, what);
    // This map is not emptied by clearCaches, so a family is not registered again after a reload.
    if (m_drawingFamilies.contains(family))
        co_return;
    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, what);
    // With no path, nothing is recorded for the family, and drawingFamily then returns the family
    // name unchanged.
    const std::optional<QString> path = m_manifest->appFontPathOf(family);
    if (!path)
        co_return; // a package that names no file leaves the family to the toolkit
    const QByteArray bytes = co_await loadBundledVerifiedBytes(QStringLiteral("assets/") + *path, generation);
    requireCurrentGeneration(generation, what);
    const QString drawingFamily = co_await m_fontLoader->registerFont(family, bytes);
    // Registered with the toolkit for good, whatever happened meanwhile.
    m_registeredFonts.insert(family, sha256Hex(bytes));
    m_drawingFamilies.insert(family, drawingFamily);
    // The check comes after the records are written. An invalidated load still fails, but a retry
    // finds the family known and skips the registration.
    requireCurrentGeneration(generation, what);
}

// Gives the application's own name for the font: the one with the digest suffix once an add-on
// font is recorded, otherwise the base family. Pass it through drawingFamily to get the name the
// toolkit draws with.
QString QuranAssetService::fontFamilyForRiwaya(const QString &code) const
{
    return m_narrationFonts.value(code, quranFontFamily(code));
}

QString QuranAssetService::drawingFamily(const QString &family) const
{
    return m_drawingFamilies.value(family, family);
}

// Needs no manifest and takes no part in the generation checks, so it can run before any content
// is loaded. It shares its map with ensureBundledFontLoaded: a family recorded by either is not
// registered again by the other.
QCoro::Task<QString> QuranAssetService::registerBundledFont(QString family, QString assetPath)
{
    if (auto known = m_drawingFamilies.constFind(family); known != m_drawingFamilies.cend())
        co_return *known;
    const QByteArray bytes = co_await m_bundle->read(assetPath);
    const QString drawingFamily = co_await m_fontLoader->registerFont(family, bytes);
    m_registeredFonts.insert(family, sha256Hex(bytes));
    m_drawingFamilies.insert(family, drawingFamily);
    co_return drawingFamily;
}

// Running loads are not cancelled; they fail at their next generation check. Emptying
// m_preparations makes the next prepareRiwaya start afresh instead of joining a flight bound to
// fail. The font maps stay because the toolkit keeps its registrations, and m_lastPreparationId
// stays so that ids are not reused.
void QuranAssetService::clearCaches()
{
    ++m_generation;
    m_preparations.clear();
    m_manifest.reset();
    m_common.reset();
    m_current.reset();
    m_baseline.reset();
    m_defaultPlan.reset();
    m_readyPlans.reset();
    m_seedVersion = 0;
    m_readerDivisions.reset();
}

// The catalog loaders below check the generation after every wait as the
// others do: clearCaches empties the manifest they compare against, and a
// catalog read before it must not fill the new caches.
QCoro::Task<std::shared_ptr<const std::vector<ReaderDivision>>> QuranAssetService::loadReaderDivisions()
{
    if (m_readerDivisions)
        co_return copyOf(m_readerDivisions);
    const int generation = m_generation;
    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, kReaderDivisionsPath);
    const QByteArray text = co_await loadVerifiedText(kReaderDivisionsPath, generation);
    requireCurrentGeneration(generation, kReaderDivisionsPath);
    const Json catalog = parseObject(text, kReaderDivisionsPath);
    const Json *riwaya = json::find(catalog, "riwaya_code");
    const Json *adad = json::find(catalog, "adad_code");
    if (!hasNumberEqualTo(catalog, "schema_version", 1) || !riwaya || *riwaya != kHafsCode || !adad || *adad != "kufi")
        throw FormatError("Unsupported reader-division catalog.");

    // The list is built in a local and cached only after the counts agree, so a refused catalog
    // leaves the cache empty and the next call tries again.
    auto divisions = std::make_shared<std::vector<ReaderDivision>>();
    for (const Json &division : json::requireArray(catalog, "divisions"))
        divisions->push_back(ReaderDivision::fromJson(division));
    const auto complete = std::count_if(divisions->begin(), divisions->end(), [](const ReaderDivision &division) {
        return division.availability == ReaderDivisionAvailability::complete;
    });
    // Both the total and the number of complete divisions must match. A count absent from the
    // manifest is an empty optional, which differs even from 0, so it fails too.
    if (m_manifest->integerCount("reader_division_count") != static_cast<qint64>(divisions->size())
        || m_manifest->integerCount("available_reader_division_count") != static_cast<qint64>(complete))
        throw FormatError("Reader-division catalog does not match manifest.");
    m_readerDivisions = std::move(divisions);
    co_return copyOf(m_readerDivisions);
}

QCoro::Task<std::shared_ptr<const std::vector<ReadyPlanTemplate>>> QuranAssetService::loadReadyPlans()
{
    if (m_readyPlans)
        co_return copyOf(m_readyPlans);
    const int generation = m_generation;
    co_await loadManifestAt(generation);
    requireCurrentGeneration(generation, kReadyPlansPath);
    const QByteArray text = co_await loadVerifiedText(kReadyPlansPath, generation);
    requireCurrentGeneration(generation, kReadyPlansPath);
    const Json catalog = parseObject(text, kReadyPlansPath);
    if (!hasNumberEqualTo(catalog, "schema_version", 1))
        throw FormatError("Unsupported ready-plan catalog.");

    auto plans = std::make_shared<std::vector<ReadyPlanTemplate>>();
    for (const Json &plan : json::requireArray(catalog, "plans"))
        plans->push_back(ReadyPlanTemplate::fromJson(plan));
    const qint64 seedVersion = json::requireInt(catalog, "seed_version");
    // The manifest must agree on the seed version as well as the number of plans, so a catalog
    // from another package is refused even when it holds as many plans.
    if (m_manifest->integerCount("ready_plan_count") != static_cast<qint64>(plans->size())
        || m_manifest->integerCount("ready_plan_seed_version") != seedVersion)
        throw FormatError("Ready-plan catalog does not match manifest.");
    // The plans and their seed version are set together with no wait between, so other code does
    // not see one without the other.
    m_readyPlans = std::move(plans);
    m_seedVersion = seedVersion;
    co_return copyOf(m_readyPlans);
}

// The result is not cached: each call reads and decodes the plan again. The generation is taken
// before the catalog is loaded, so one number covers both steps.
QCoro::Task<std::pair<Json, NivoraPlan>> QuranAssetService::loadReadyPlan(ReadyPlanTemplate plan)
{
    const int generation = m_generation;
    const QString assetPath = QStringLiteral("assets/") + plan.asset;
    const auto catalog = co_await loadReadyPlans();
    requireCurrentGeneration(generation, assetPath);
    const bool known = std::any_of(catalog->begin(), catalog->end(),
                                   [&](const ReadyPlanTemplate &entry) { return entry.id == plan.id; });
    if (!known)
        throw ArgumentError("Unknown ready plan: " + plan.id.toStdString(), "template");

    Json object = co_await loadGzipJson(assetPath, generation);
    requireCurrentGeneration(generation, assetPath);
    NivoraPlan decoded = NivoraPlanCodec::fromJson(object);
    // The last level must hold exactly the expected number of segments and finish at kLastAyah:
    // with 30 expected, 29 fail, and so do 30 that stop short. The emptiness tests come before the
    // back() calls they guard, and they refuse an empty level even if 0 segments are expected.
    const bool complete = !decoded.levels.empty()
        && static_cast<int>(decoded.levels.back().second.size()) == plan.expectedSegments
        && !decoded.levels.back().second.empty() && decoded.levels.back().second.back().end == kLastAyah;
    if (!complete)
        throw FormatError("Ready plan is incomplete: " + plan.id.toStdString());
    // The raw document goes back with the decoded plan. It is moved only here, after the decoder
    // has read it.
    co_return std::pair{std::move(object), std::move(decoded)};
}

// No manifest load is needed up front: loadGzipText reaches for the manifest only when it falls
// back to the bundled file.
QCoro::Task<std::shared_ptr<const NivoraPlan>> QuranAssetService::loadDefaultHafsPlan()
{
    if (m_defaultPlan)
        co_return copyOf(m_defaultPlan);
    const int generation = m_generation;
    const QByteArray text = co_await loadGzipText(kDefaultPlanPath, generation);
    requireCurrentGeneration(generation, kDefaultPlanPath);
    m_defaultPlan = std::make_shared<const NivoraPlan>(NivoraPlanCodec::decode(view(text)));
    co_return copyOf(m_defaultPlan);
}

QCoro::Task<std::shared_ptr<const BaselineDivision>> QuranAssetService::loadHafsBaseline()
{
    if (m_baseline)
        co_return copyOf(m_baseline);
    const int generation = m_generation;
    const QByteArray text = co_await loadGzipText(kBaselinePath, generation);
    requireCurrentGeneration(generation, kBaselinePath);
    // The view borrows from the local text, which lives until the decoder returns.
    m_baseline = std::make_shared<const BaselineDivision>(BaselineDivision::decode(view(text)));
    co_return copyOf(m_baseline);
}

// Never loads anything: it serves only the current narration, so a code prepared earlier fails
// once another has taken its place.
GenerationPayload QuranAssetService::generationPayload(const QString &code) const
{
    if (!m_current || m_current->code != code || !m_current->object)
        throw StateError("Riwaya is not loaded: " + code.toStdString());
    if (!m_common)
        throw StateError("Quran assets are not loaded.");
    return {m_common->raw(), m_current->object};
}

QCoro::Task<GenerationPayload> QuranAssetService::generationPayloadFor(QString code)
{
    if (!m_current || m_current->code != code || !m_current->object)
        co_await prepareRiwaya(code);
    // Checks again after the wait, since clearCaches or the end of another preparation may have
    // changed m_current meanwhile. That ends in a StateError, not in another narration's text.
    co_return generationPayload(code);
}

} // namespace nivora
