/*
 * Splits a generation payload into the data shared by all narrations and the verses of one
 * narration, then hands the verses out as units measured in one metric. The fromPayload overloads
 * differ in how they obtain the common document (copied, moved out or shared) and meet in the same
 * narration decoder. Lookups by code go through getRiwaya, which ties them to the single loaded
 * narration.
 */
#include "engine/corpus/asset_quran_repository.h"

#include "engine/errors.h"

namespace nivora {

// Surah 2 with boundaryAyah 255 gives "2:255". The number comes from boundaryAyah, not from ref,
// and the spelling must match the common boundary keys exactly.
std::string AyahUnit::boundaryKey() const
{
    return std::to_string(ref.surah) + ":" + std::to_string(boundaryAyah);
}

AssetQuranRepository::AssetQuranRepository(QuranCommonData common, RiwayaData riwaya)
    : m_common(std::move(common)), m_riwaya(std::move(riwaya))
{
}

namespace {

RiwayaData riwayaFromDocument(const Json &riwayaDocument)
{
    // The descriptor is a "riwaya" object inside the narration document, beside "ayahs", so in a
    // JSON payload it sits at riwaya.riwaya.
    RiwayaCatalogEntry entry = RiwayaCatalogEntry::fromJson(json::requireObject(riwayaDocument, "riwaya"));
    const Json &rows = json::requireArray(riwayaDocument, "ayahs");
    std::vector<QuranAyah> ayahs;
    ayahs.reserve(rows.size());
    for (const Json &row : rows)
        ayahs.push_back(QuranAyah::fromCompact(row));
    return RiwayaData(std::move(ayahs), std::move(entry));
}

RiwayaData riwayaFromPayload(const Json &payload)
{
    return riwayaFromDocument(json::requireObject(payload, "riwaya"));
}

const Json &payloadDocument(const std::shared_ptr<const Json> &document, const std::string &name)
{
    if (!document)
        throw JsonTypeError("Missing required member " + name);
    return json::toObject(*document, name);
}

} // namespace

AssetQuranRepository AssetQuranRepository::fromPayload(const Json &payload)
{
    json::toObject(payload, "assets");
    QuranCommonData common = QuranCommonData::fromJson(json::requireObject(payload, "common"));
    return AssetQuranRepository(std::move(common), riwayaFromPayload(payload));
}

AssetQuranRepository AssetQuranRepository::fromPayload(Json &&payload)
{
    json::toObject(payload, "assets");
    // Both checks run before the move, so a payload that fails them is left intact; afterwards
    // only "riwaya" is still read from it.
    json::requireObject(payload, "common");
    QuranCommonData common =
        QuranCommonData::fromJson(std::make_shared<const Json>(std::move(payload["common"])));
    return AssetQuranRepository(std::move(common), riwayaFromPayload(payload));
}

AssetQuranRepository AssetQuranRepository::fromPayload(const GenerationPayload &payload)
{
    payloadDocument(payload.common, "common");
    QuranCommonData common = QuranCommonData::fromJson(payload.common);
    return AssetQuranRepository(std::move(common), riwayaFromDocument(payloadDocument(payload.riwaya, "riwaya")));
}

RiwayaInfo AssetQuranRepository::getRiwaya(std::string_view code) const
{
    if (code != m_riwaya.riwaya().code)
        throw ArgumentError("Riwaya is not loaded: " + std::string(code));
    return m_riwaya.riwaya().toEngineInfo();
}

std::vector<AyahUnit> AssetQuranRepository::loadAyahs(std::string_view code, QuantityMetric metric) const
{
    // Called for its exception alone: an unknown code stops here, before a unit is built.
    getRiwaya(code);
    std::vector<AyahUnit> units;
    units.reserve(m_riwaya.ayahs().size());
    for (const QuranAyah &ayah : m_riwaya.ayahs()) {
        // Token count is the fallback for every metric other than words and letters.
        std::int64_t quantity = ayah.tokenCount;
        if (metric == QuantityMetric::words)
            quantity = ayah.wordCount;
        else if (metric == QuantityMetric::letters)
            quantity = ayah.letterCount;
        units.push_back({ayah.ref, ayah.index, ayah.boundaryAyah, quantity, ayah.text});
    }
    return units;
}

} // namespace nivora
