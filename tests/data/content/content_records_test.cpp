/*
 * Checks the record parsers and validators directly, with no service and no files on disk. The
 * rejection checks start from a valid JSON document, damage one part of it and compare the
 * exception's exact text or type. failureOf() turns a throw into a string, so acceptance and
 * refusal can be compared the same way. The narration text tests share a fixture that holds a
 * catalogue entry and a text made from it.
 */
#include <gtest/gtest.h>

#include "content_package_fixture.h"
#include "data/content/narration_fonts.h"
#include "data/content/package_ids.h"
#include "data/content/reader_division.h"
#include "data/content/ready_plan_template.h"
#include "data/content/riwaya_text.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// Any result of the call is dropped. A call that returns normally gives "no failure", and an
// exception not derived from std::exception passes through and fails the test.
template <typename F>
std::string failureOf(F &&call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

// Parsed anew on each call, so damage done by one check cannot reach the next.
Json division()
{
    return Json::parse(R"({"availability": "complete", "id": "taj_rukus_558", "name_ar": "ر", "name_en": "R",
        "unit": "ruku", "expected_count": 2, "ranges": [[1, 1, 1, 7], [2, 1, 2, 20]], "source": "s",
        "note_ar": "ع", "note_en": "English note"})");
}

} // namespace

TEST(PackageIds, FixedNamesAndSluggedNarrationAndPlanFiles)
{
    // The leading assets/ is optional and underscores in the slug become hyphens. The last path
    // has no id because it lacks .gz, although its stem is that of a known narration file.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("assets/quran/manifest.json"), QStringLiteral("asset-manifest")},
        {QStringLiteral("quran/common.json.gz"), QStringLiteral("common")},
        {QStringLiteral("assets/quran/riwaya_hafs.json.gz"), QStringLiteral("riwaya-hafs")},
        {QStringLiteral("assets/quran/riwaya_douri_abu_amr.json.gz"), QStringLiteral("riwaya-douri-abu-amr")},
        {QStringLiteral("assets/quran/ready_plan_khatma_7_days.json.gz"), QStringLiteral("ready-plan-khatma-7-days")},
        {QStringLiteral("assets/quran/default_plan_hafs.json.gz"), QStringLiteral("default-plan-hafs")},
        {QStringLiteral("assets/licenses/UI_FONT_OFL.txt"), std::nullopt},
        {QStringLiteral("assets/quran/riwaya_hafs.json"), std::nullopt},
    };
    for (const auto &[path, id] : cases)
        EXPECT_EQ(packageIdForAssetPath(path), id) << path.toStdString();
}

TEST(NarrationFonts, FamiliesAndFileNames)
{
    EXPECT_EQ(quranFontFamily(QStringLiteral("douri_abu_amr")), "UthmanicDouri");
    // An unknown code falls back to the Hafs family for the family name, but the file name lookup
    // below throws for the same code.
    EXPECT_EQ(quranFontFamily(QStringLiteral("unknown")), "UthmanicHafs");
    EXPECT_EQ(riwayaFontFileName(QStringLiteral("warsh")), "UthmanicWarsh.ttf");
    EXPECT_THROW(riwayaFontFileName(QStringLiteral("unknown")), ArgumentError);
    EXPECT_EQ(completeNarrationCodes().size(), 8);
}

TEST(ReaderDivision, CompleteDivisionNeedsExactlyItsCountOfRanges)
{
    EXPECT_EQ(ReaderDivision::fromJson(division()).ranges[1], (ReaderDivisionRange{{2, 1}, {2, 20}}));
    Json changed = division();
    changed["expected_count"] = 3;
    EXPECT_EQ(failureOf([&] { ReaderDivision::fromJson(changed); }),
              "Reader division taj_rukus_558 has 2 of 3 ranges.");
    // Starts from a fresh document so that the count of 3 from the step before cannot be the cause
    // of the failure.
    changed = division();
    changed["availability"] = "documented_count_only";
    EXPECT_EQ(failureOf([&] { ReaderDivision::fromJson(changed); }),
              "Unavailable reader division taj_rukus_558 must not contain ranges.");
    // Goes on from the refused document: once its ranges are emptied, a count of 540 with nothing
    // to match it is accepted, because the count rule applies to complete divisions only.
    changed["ranges"] = Json::array();
    changed["expected_count"] = 540;
    EXPECT_EQ(ReaderDivision::fromJson(changed).expectedCount, 540);
}

TEST(ReaderDivision, MalformedRangesAndAvailability)
{
    Json changed = division();
    // A range is exactly four numbers, start surah and verse, then end surah and verse; a fifth is
    // refused and not ignored.
    changed["ranges"][0] = Json::array({1, 1, 1, 7, 8});
    EXPECT_EQ(failureOf([&] { ReaderDivision::fromJson(changed); }), "Invalid reader-division range.");
    changed = division();
    changed["availability"] = "partial";
    EXPECT_EQ(failureOf([&] { ReaderDivision::fromJson(changed); }), "Unknown reader-division availability: partial");
    changed = division();
    // An absent member fails as a JSON type error, a different exception path from the division's
    // own messages.
    changed.erase("unit");
    EXPECT_THROW(ReaderDivision::fromJson(changed), JsonTypeError);
}

TEST(ReaderDivision, NotesFollowTheLanguage)
{
    ReaderDivision taj = ReaderDivision::fromJson(division());
    EXPECT_EQ(taj.localizedNote(QStringLiteral("ar")), "ع");
    // This French text is not in the document; it is found by the division's id. Once the id
    // changes below, French falls back to the English note, as German does here.
    EXPECT_EQ(taj.localizedNote(QStringLiteral("fr")), "Liste complète et vérifiée de 558 rukūʿ.");
    EXPECT_EQ(taj.localizedNote(QStringLiteral("de")), "English note");
    taj.id = QStringLiteral("other");
    EXPECT_EQ(taj.localizedNote(QStringLiteral("fr")), "English note");
}

TEST(ReadyPlanTemplate, DefaultsAndLocalizedNames)
{
    const Json object = Json::parse(R"({"id": "ramadan_29x8", "asset": "quran/ready_plan_ramadan_29x8.json.gz",
        "name_ar": "قيام", "name_en": "Ramadan night prayer", "riwaya_code": "hafs", "days": 29,
        "sessions_per_day": 8, "expected_segments": 232})");
    const ReadyPlanTemplate plan = ReadyPlanTemplate::fromJson(object);
    EXPECT_EQ(plan.type, PlanType::khatma);
    // Neither type nor seed version is in the document, so these two checks pin the defaults.
    EXPECT_EQ(plan.introducedInSeedVersion, 1);
    EXPECT_EQ(plan.localizedName(QStringLiteral("fr")), "Prière nocturne du Ramadan : 29 nuits, 8 rakʿas");
    EXPECT_EQ(plan.localizedName(QStringLiteral("de")), "Ramadan night prayer");
    Json typed = object;
    typed["type"] = "prayer";
    typed["id"] = "custom";
    EXPECT_EQ(ReadyPlanTemplate::fromJson(typed).type, PlanType::prayer);
    // The French name also depends on the id: with the id now "custom" there is no translation and
    // the English name is returned.
    EXPECT_EQ(ReadyPlanTemplate::fromJson(typed).localizedName(QStringLiteral("fr")), "Ramadan night prayer");
    // An unknown plan type is read as khatma without an error, unlike an unknown division
    // availability, which throws.
    typed["type"] = "weekly";
    EXPECT_EQ(ReadyPlanTemplate::fromJson(typed).type, PlanType::khatma);
}

class RiwayaTextValidation : public testing::Test {
protected:
    RiwayaCatalogEntry entry = RiwayaCatalogEntry::fromJson(Json::parse(R"({"id": 4, "code": "warsh",
        "name_ar": "ورش", "qiraa_code": "nafi", "qiraa_name_ar": "نافع", "has_full_text": true, "adad_type_id": 2,
        "adad_code": "madani_last", "adad_name_ar": "المدني الأخير"})"));
    // Declared after entry because its initialiser reads entry; swapping the two would use an
    // object not yet constructed. Building the text from the same entry makes the codes agree.
    Json text = test::makeNarrationText("warsh", entry.toJson(), 604);

    // The count plays the part of the manifest's ayah_count, which the document must match.
    std::string failure(const Json &document, qint64 count = 604)
    {
        return failureOf([&] { validateRiwayaJson(entry, document, count); });
    }
};

TEST_F(RiwayaTextValidation, AcceptsACompleteTextEndingAtSixOrSeven)
{
    EXPECT_EQ(failure(text), "no failure");
    // The generated text ends at 114:6; both 6 and 7 are accepted as the last verse number, while
    // 5 is refused below.
    text["ayahs"].back()[1] = 7;
    EXPECT_EQ(failure(text), "no failure");
    EXPECT_EQ(decodeRiwaya(entry, text, 604).riwaya().adadCode, "madani_last");
}

TEST_F(RiwayaTextValidation, RefusesEachKindOfDamage)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> damage;
        std::string message;
    };
    // Positions in the messages count from 0 and name the first bad row. The surah case writes
    // 1.0, so a whole number stored as a real is refused by its type. In the last case row 300
    // held page 301 and now repeats page 300: each page is still in range, but 301 has no row, so
    // the endpoint check fails.
    const std::vector<Case> cases{
        {"count differs from manifest", [](Json &t) { t["ayah_count"] = 603; }, "Riwaya asset is incomplete: warsh"},
        {"other code", [](Json &t) { t["riwaya"]["code"] = "hafs"; }, "Riwaya asset is incomplete: warsh"},
        {"rows counted from 1", [](Json &t) { for (Json &row : t["ayahs"]) row[2] = row[2].get<int>() + 1; },
         "Riwaya asset has an invalid ayah at 0: warsh"},
        {"empty text", [](Json &t) { t["ayahs"][5][9] = ""; }, "Riwaya asset has an invalid ayah at 5: warsh"},
        {"real surah number", [](Json &t) { t["ayahs"][9][0] = 1.0; }, "Riwaya asset has an invalid ayah at 9: warsh"},
        {"page 605", [](Json &t) { t["ayahs"][3][8] = 605; }, "Riwaya asset has an out-of-range ayah at 3: warsh"},
        {"ends at 5", [](Json &t) { t["ayahs"].back()[1] = 5; }, "Riwaya asset endpoints are incomplete: warsh"},
        {"page missing", [](Json &t) { t["ayahs"][300][8] = t["ayahs"][299][8]; },
         "Riwaya asset endpoints are incomplete: warsh"},
    };
    for (const Case &c : cases) {
        // Each case damages its own copy, so exactly one fault is present at a time.
        Json damaged = text;
        c.damage(damaged);
        EXPECT_EQ(failure(damaged), c.message) << c.name;
    }
}
