/*
 * Builds a small but complete corpus document in memory and checks the readers that turn it into
 * common data and verse units. The fixtures nest: a payload holds the common data and one
 * narration, whose verses are compact rows read by position. Tests then remove or mistype one part
 * and check which error results. Wrong counts, wrong member types, and lookups of unknown
 * narrations or verses each have their own error.
 */
#include <gtest/gtest.h>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/corpus/common_data.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// Holds the full set of narration members; the type tests erase one of them from a catalog entry.
// The same shape serves for the narration inside the payload.
Json catalogEntry(int id, const std::string &code)
{
    return Json{{"id", id},           {"code", code},          {"name_ar", "رواية"},
                {"qiraa_code", "q"},  {"qiraa_name_ar", "قراءة"}, {"has_full_text", true},
                {"adad_type_id", 1},  {"adad_code", "kufi"},   {"adad_name_ar", "الكوفي"}};
}

// Common data with the counts the reader insists on: 20 narrations, 114
// surahs and 604 pages.
Json commonData(std::size_t catalogSize = 20)
{
    Json catalog = Json::array();
    // The first entry is "hafs" with id 1, matching the narration in payload(). The rest get
    // distinct codes and ids, beginning with "riwaya1" as id 2.
    catalog.push_back(catalogEntry(1, "hafs"));
    for (std::size_t i = 1; i < catalogSize; ++i)
        catalog.push_back(catalogEntry(static_cast<int>(i + 1), "riwaya" + std::to_string(i)));
    Json surahs = Json::array();
    for (int s = 1; s <= 114; ++s)
        surahs.push_back({{"surah_number", s},       {"name_ar", "سورة"},
                          {"name_en", "Surah"},      {"transliteration", "Surah"},
                          {"revelation_place_ar", "مكية"}, {"revelation_place_en", "Meccan"}});
    Json pages = Json::array();
    // A page is a row of six integers, and its last column is at position 5, the one a later test
    // turns into a string.
    for (int p = 1; p <= 604; ++p)
        pages.push_back(Json::array({p, 1, 1, 1, 1, 1}));
    Json semantic = Json::parse(R"({"links": [], "decisions": [], "sentence": [], "construction": [],
                                    "relation": [], "coverage": []})");
    return Json{{"schema_version", 1},
                {"catalog", catalog},
                {"surahs", surahs},
                {"pages", pages},
                {"common_boundary_keys", Json::array({"1:1", "1:2"})},
                {"semantic", semantic}};
}

// Columns are found by position, so their order matters. Positions 5, 6 and 7 hold the quantities
// for tokens, words and letters, here 3, 4 and 15, and the text comes last at position 9. The
// three numbers differ so that a mix-up of metrics shows.
Json ayahRow(int surah, int ayah, int index, const char *text)
{
    return Json::array({surah, ayah, index, 1, ayah, 3, 4, 15, 1, text});
}

Json payload()
{
    // The verse indexes run on across surahs: 1:1, 1:2 and 2:1 get 0, 1 and 2.
    Json riwaya{{"riwaya", catalogEntry(1, "hafs")},
                {"ayahs", Json::array({ayahRow(1, 1, 0, "بسم الله"), ayahRow(1, 2, 1, "الحمد لله"),
                                       ayahRow(2, 1, 2, "الم")})}};
    return Json{{"common", commonData()}, {"riwaya", riwaya}};
}

} // namespace

TEST(QuranCommonData, ReadsCatalogSurahsKeysAndKeepsTheRawDocument)
{
    const Json document = commonData();
    const QuranCommonData common = QuranCommonData::fromJson(document);
    EXPECT_EQ(common.catalog().size(), 20u);
    EXPECT_EQ(common.surahs()[113].surahNumber, 114);
    EXPECT_TRUE(common.commonBoundaryKeys().contains("1:2"));
    // The raw document is kept whole, including members that have no accessor checked here.
    EXPECT_EQ(*common.raw(), document);
    EXPECT_EQ(common.riwaya("hafs").id, 1);
    EXPECT_THROW(common.riwaya("warsh"), StateError);
}

// Dropping a single entry, which leaves 19 narrations, 113 surahs or 603 pages, is enough to
// refuse the document. The three cases share one message, so the mutation is printed to tell them
// apart.
TEST(QuranCommonData, WrongCountsAreAnIncompleteAsset)
{
    for (const char *mutation : {"catalog", "surahs", "pages"}) {
        Json document = commonData();
        document[mutation].erase(document[mutation].size() - 1);
        try {
            QuranCommonData::fromJson(document);
            FAIL() << mutation;
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), "The bundled Quran asset is incomplete.") << mutation;
        }
    }
}

// The counts stay right in these cases, so the error comes from the content of one entry. The
// document is built afresh each time to keep an earlier change from causing the next failure.
TEST(QuranCommonData, MissingOrMistypedMembersAreTypeErrors)
{
    Json document = commonData();
    document["catalog"][3].erase("adad_code");
    EXPECT_THROW(QuranCommonData::fromJson(document), JsonTypeError);

    document = commonData();
    document["surahs"][0].erase("transliteration");
    EXPECT_THROW(QuranCommonData::fromJson(document), JsonTypeError);

    document = commonData();
    document["pages"][10][5] = "1";
    EXPECT_THROW(QuranCommonData::fromJson(document), JsonTypeError);
}

// One payload is loaded under different metrics: the verses and their order stay the same, and
// only the column behind quantity changes.
TEST(AssetQuranRepository, BuildsUnitsForEachMetric)
{
    const AssetQuranRepository repository = AssetQuranRepository::fromPayload(payload());
    EXPECT_EQ(repository.getRiwaya("hafs").adadCode, "kufi");
    const auto tokens = repository.loadAyahs("hafs", QuantityMetric::tokens);
    const auto letters = repository.loadAyahs("hafs", QuantityMetric::letters);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].ref, (AyahRef{2, 1}));
    EXPECT_EQ(tokens[2].index, 2);
    EXPECT_EQ(tokens[2].boundaryKey(), "2:1");
    EXPECT_EQ(tokens[0].quantity, 3);
    EXPECT_EQ(repository.loadAyahs("hafs", QuantityMetric::words)[0].quantity, 4);
    EXPECT_EQ(letters[0].quantity, 15);
    EXPECT_EQ(letters[1].text, "الحمد لله");
}

// The catalog in the payload lists no "warsh" and the payload carries just "hafs", so the request
// must fail with the requested code in its message.
TEST(AssetQuranRepository, OtherNarrationIsNotLoaded)
{
    const AssetQuranRepository repository = AssetQuranRepository::fromPayload(payload());
    try {
        repository.loadAyahs("warsh", QuantityMetric::tokens);
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Riwaya is not loaded: warsh");
    }
}

// The result is the position of the verse in the narration, so 2:1 gives 2, after the two verses
// of surah 1. An unknown verse throws instead of returning a marker value.
TEST(RiwayaData, IndexOfUnknownVerseNamesIt)
{
    const AssetQuranRepository repository = AssetQuranRepository::fromPayload(payload());
    EXPECT_EQ(repository.riwayaData().indexOf({2, 1}), 2);
    try {
        repository.riwayaData().indexOf({2, 300});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Ayah is not in this riwaya: 2:300");
    }
}

TEST(AssetQuranRepository, ShortAyahRowIsRefused)
{
    Json document = payload();
    // Removes the text column, leaving nine of the ten values in the second row. One short row is
    // enough to refuse the whole payload.
    document["riwaya"]["ayahs"][1].erase(9);
    EXPECT_THROW(AssetQuranRepository::fromPayload(document), JsonTypeError);
}
