// The content package under assets/: it must be exactly what the builder
// makes from the pinned sources, and every file must read with the engine's
// readers and hold the counts the application relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "arabic_text.h"
#include "content_builder.h"
#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/baseline_division.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "engine_outputs.h"
#include "gzip_writer.h"
#include "package_files.h"
#include "support/test_paths.h"
#include "temporary_directory.h"

namespace nivora::content {
namespace {

namespace fs = std::filesystem;

// One test rebuilds the package into a temporary folder and compares it with the committed assets;
// most of the others read the committed files under this path and check their counts, references
// and agreement with each other. Two conditions change what is checked. A compile-time constant
// leaves out engine-made files under the address sanitizer, and the presence of the default plan
// decides whether tests of plans and eighths apply. The tests share no state, so they can run in
// any order.
fs::path assetsDir()
{
    return test::sourceDir() / "assets";
}

Json readJson(const std::string &path)
{
    // The path is relative to assets/, and its ending alone decides whether the bytes are unzipped
    // before parsing. The same path goes to the parser as the document's label.
    const std::string bytes = readFileBytes(assetsDir() / path);
    return json::parse(path.ends_with(".gz") ? gunzip(bytes) : bytes, path);
}

// Files of the package folders, relative to the root.
std::set<std::string> packageFiles(const fs::path &root)
{
    std::set<std::string> files;
    for (const char *folder : {"quran", "fonts", "licenses"}) {
        // Iterating over a missing folder would throw, so a folder that does not exist simply adds
        // no files. The set comparison then shows what is absent.
        if (!fs::exists(root / folder))
            continue;
        // Directories themselves are left out, and generic_string() writes forward slashes on
        // every platform, so the names can be compared with the paths in the manifest.
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return files;
}

bool hasPlanFiles()
{
    // One file stands for everything the engine makes: the ready plans, the default plan and the
    // eighths in the baseline are expected together or not at all.
    return fs::exists(assetsDir() / "quran/default_plan_hafs.json.gz");
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers the engine's hundreds of plan generations take many
// minutes; the files that do not depend on the engine are still compared.
constexpr bool kRebuildEngineOutputs = false;
#else
// A constant rather than a macro in the tests, so that both branches are compiled in every build.
constexpr bool kRebuildEngineOutputs = true;
#endif

bool isPlanFile(const std::string &file)
{
    // The underscore matters: "quran/ready_plans.json" does not match the prefix, so the catalog
    // of plans is still compared when the plans themselves are left out.
    return file.starts_with("quran/ready_plan_") || file == "quran/default_plan_hafs.json.gz";
}

// Files whose bytes come from the engine, or list the digests of such files.
bool dependsOnTheEngine(const std::string &file)
{
    // Unlike the plans, the baseline and the manifest are written even without the engine, only
    // with other bytes. They therefore stay in the list of files and are skipped just in the byte
    // comparison.
    return isPlanFile(file) || file == "quran/baseline_hafs.json.gz" || file == "quran/manifest.json";
}

TEST(ContentPackage, RebuildsByteForByteFromThePinnedSources)
{
    const fs::path out = makeTemporaryDirectory();
    BuildOptions options;
    options.sourcesDir = test::sourceDir() / "content-sources";
    options.outputDir = out;
    options.engineOutputs = kRebuildEngineOutputs;
    const BuildReport report = buildContentPackage(options);

    std::set<std::string> committed = packageFiles(assetsDir());
    // Without engine outputs the rebuild makes no plans, so the committed ones must leave the
    // expected list or the sets could not match.
    if (!kRebuildEngineOutputs)
        std::erase_if(committed, isPlanFile);
    const std::set<std::string> rebuilt = packageFiles(out);
    EXPECT_EQ(rebuilt, committed) << "rerun nivora-content to refresh assets/";
    for (const std::string &file : rebuilt) {
        // A rebuilt file with no committed counterpart has already been reported by the set
        // comparison, and reading it from assets/ could not succeed.
        if (!fs::exists(assetsDir() / file) || (!kRebuildEngineOutputs && dependsOnTheEngine(file)))
            continue;
        // Comparing inside EXPECT_TRUE keeps the binary contents of both files out of the failure
        // message.
        EXPECT_TRUE(readFileBytes(out / file) == readFileBytes(assetsDir() / file))
            << file << " differs from the rebuilt file; rerun nivora-content";
    }
    if (kRebuildEngineOutputs) {
        // Ties the tree to the build: plans must be committed when the engine is there, and must
        // not be when it is not. The flag is compared only if engine outputs were asked for.
        EXPECT_EQ(report.engineAvailable, hasPlanFiles());
    }
    fs::remove_all(out);
}

TEST(ContentPackage, ManifestListsEveryFileWithItsDigestAndSize)
{
    const Json manifest = readJson("quran/manifest.json");
    EXPECT_EQ(manifest.at("schema_version"), 1);
    EXPECT_EQ(manifest.at("catalog_count"), 20);
    EXPECT_EQ(manifest.at("complete_riwaya_count"), 8);
    EXPECT_EQ(manifest.at("page_count"), 604);
    EXPECT_EQ(manifest.at("reader_division_count"), 3);
    EXPECT_EQ(manifest.at("available_reader_division_count"), 0);
    EXPECT_EQ(manifest.at("ready_plan_count"), 5);
    // The version is stored in two files, and the manifest must repeat the one in the plan
    // catalog.
    EXPECT_EQ(manifest.at("ready_plan_seed_version"), readJson("quran/ready_plans.json").at("seed_version"));

    std::set<std::string> listed;
    std::set<std::string> addons;
    for (const Json &entry : manifest.at("files")) {
        const std::string path = entry.at("path");
        // Add-ons are described, not shipped.
        if (entry.at("role") == "font" || (entry.at("role") == "riwaya" && entry.at("riwaya_code") != "hafs")) {
            addons.insert(path);
            continue;
        }
        listed.insert(path);
        const std::string bytes = readFileBytes(assetsDir() / path);
        EXPECT_EQ(entry.at("sha256"), sha256Hex(bytes)) << path;
        EXPECT_EQ(entry.at("bytes"), bytes.size()) << path;
        EXPECT_TRUE(entry.at("role").is_string()) << path;
    }
    std::set<std::string> expected = packageFiles(assetsDir());
    // The manifest cannot list itself, because writing its own digest into it would change that
    // digest.
    expected.erase("quran/manifest.json");
    // Equality works both ways: a file without an entry fails, and so does an entry without a
    // file.
    EXPECT_EQ(listed, expected);
    std::set<std::string> expectedAddons;
    for (const char *family : {"Bazzi", "Douri", "Qaloun", "Qunbul", "Shuba", "Sousi", "Warsh"})
        expectedAddons.insert(std::string("fonts/Uthmanic") + family + ".ttf");
    for (const char *code : {"bazzi", "douri_abu_amr", "qaloun", "qunbul", "shuba", "sousi", "warsh"})
        expectedAddons.insert(std::string("quran/riwaya_") + code + ".json.gz");
    EXPECT_EQ(addons, expectedAddons);

    const auto hafs = std::find_if(manifest.at("files").begin(), manifest.at("files").end(),
                                   [](const Json &entry) { return entry.at("path") == "quran/riwaya_hafs.json.gz"; });
    // Must stop the test here, since the lines below dereference the iterator.
    ASSERT_NE(hafs, manifest.at("files").end());
    EXPECT_EQ(hafs->at("role"), "riwaya");
    EXPECT_EQ(hafs->at("riwaya_code"), "hafs");
    EXPECT_EQ(hafs->at("ayah_count"), 6236);
}

TEST(ContentPackage, CommonDataReadsWithTheEngineReader)
{
    const Json document = readJson("quran/common.json.gz");
    EXPECT_EQ(document.at("schema_version"), 1);
    const QuranCommonData common = QuranCommonData::fromJson(document);
    ASSERT_EQ(common.catalog().size(), 20u);
    ASSERT_EQ(common.surahs().size(), 114u);
    EXPECT_EQ(document.at("pages").size(), 604u);

    // In catalog order, where the position gives the id: "hafs" at index 0 has id 1 and "idris" at
    // index 19 has id 20.
    const char *codes[] = {"hafs",         "shuba",      "qaloun",     "warsh",  "douri_abu_amr", "sousi",
                           "bazzi",        "qunbul",     "hisham",     "ibn_dhakwan", "khalaf_hamza", "khallad",
                           "abu_al_harith", "douri_kisai", "ibn_wardan", "ibn_jammaz", "ruways", "rawh",
                           "ishaq",        "idris"};
    // Keyed by reading, not narration, so ten rows cover the 20 entries. Some readings share a
    // counting: abu-amr and abu-jafar both use madani_first with type 6.
    const std::map<std::string, std::pair<std::string, int>> countingOfReading = {
        {"asim", {"kufi", 1}},        {"hamza", {"kufi", 1}},        {"kisai", {"kufi", 1}},
        {"khalaf", {"kufi", 1}},      {"nafi", {"madani_last", 2}},  {"abu-amr", {"madani_first", 6}},
        {"yaqub", {"basri", 3}},      {"ibn-kathir", {"makki", 4}},  {"ibn-amir", {"dimashqi", 5}},
        {"abu-jafar", {"madani_first", 6}},
    };
    for (std::size_t i = 0; i < 20; ++i) {
        const RiwayaCatalogEntry &entry = common.catalog()[i];
        EXPECT_EQ(entry.id, static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(entry.code, codes[i]);
        // The entries with a full text must come first, and their number must match the manifest's
        // complete_riwaya_count of 8.
        EXPECT_EQ(entry.hasFullText, i < 8) << entry.code;
        const auto counting = countingOfReading.find(entry.qiraaCode);
        ASSERT_NE(counting, countingOfReading.end()) << entry.qiraaCode;
        EXPECT_EQ(entry.adadCode, counting->second.first) << entry.code;
        EXPECT_EQ(entry.adadTypeId, counting->second.second) << entry.code;
        EXPECT_FALSE(entry.nameAr.empty());
    }
    // The surahs are indexed from zero, so 1 is the second surah and 113 the last.
    EXPECT_EQ(common.surahs()[1].nameEn, "Al-Baqarah (The Cow)");
    EXPECT_EQ(common.surahs()[1].revelationPlaceEn, "medinan");
    EXPECT_EQ(common.surahs()[113].revelationPlaceEn, "meccan");

    // The documented uncommon ends are left out, and so are the ends on
    // which the aligned texts of the other counts disagree with Hafs.
    EXPECT_LT(common.commonBoundaryKeys().size(), 6236u - uncommonVerseEnds().size());
    EXPECT_GT(common.commonBoundaryKeys().size(), 6000u);
    for (const std::string &key : uncommonVerseEnds())
        EXPECT_EQ(common.commonBoundaryKeys().count(key), 0u) << key;
    for (const char *key : {"1:2", "1:7", "2:5", "114:6"})
        EXPECT_EQ(common.commonBoundaryKeys().count(key), 1u) << key;
    // Madinan and Basran counts end no verse after 2:200's "min khalaq",
    // nor Basran and Makkan after 2:197.
    for (const char *key : {"2:197", "2:200", "3:48"})
        EXPECT_EQ(common.commonBoundaryKeys().count(key), 0u) << key;

    // One decision per verse end but the last; the first surah's end is preferred.
    EXPECT_EQ(common.semantic().decisions().size(), 6235u);
    // Surah 1 has seven verses, so this is the decision after its last one.
    const BoundaryDecisionRecord *end = common.semantic().boundaryDecisionFor({1, 7});
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->boundaryStatus, BoundaryDecisionStatus::preferred);
    EXPECT_EQ(end->decisionReason, "surah_end");
}

TEST(ContentPackage, HafsTextIsCompleteAndReadsWithTheEngineReader)
{
    const Json document = readJson("quran/riwaya_hafs.json.gz");
    EXPECT_EQ(document.at("schema_version"), 1);
    EXPECT_EQ(document.at("page_count"), 604);
    EXPECT_EQ(document.at("ayah_count"), 6236);
    const RiwayaCatalogEntry entry = RiwayaCatalogEntry::fromJson(document.at("riwaya"));
    EXPECT_EQ(entry.code, "hafs");

    std::vector<QuranAyah> ayahs;
    for (const Json &row : document.at("ayahs")) {
        // Checked before decoding, as a row is an array read by position and the verse text sits
        // at index 9.
        ASSERT_GE(row.size(), 10u);
        ayahs.push_back(QuranAyah::fromCompact(row));
    }
    const RiwayaData data(ayahs, entry);
    ASSERT_EQ(data.ayahs().size(), 6236u);
    EXPECT_EQ(data.ayahs().front().ref, (AyahRef{1, 1}));
    EXPECT_EQ(data.ayahs().front().page, 1);
    EXPECT_EQ(data.ayahs().back().ref, (AyahRef{114, 6}));
    EXPECT_EQ(data.ayahs().back().page, 604);
    // The seven verses of surah 1 and the 254 before this one in surah 2 put 2:255 at index 261.
    EXPECT_EQ(data.indexOf({2, 255}), 7 + 254);

    std::set<int> pages;
    long tokens = 0;
    for (std::size_t i = 0; i < ayahs.size(); ++i) {
        const QuranAyah &ayah = ayahs[i];
        ASSERT_EQ(ayah.index, static_cast<int>(i));
        // Hafs is the numbering other narrations refer to, so here each verse must point to
        // itself.
        ASSERT_EQ(ayah.boundaryAyah, ayah.ref.ayah);
        ASSERT_FALSE(ayah.text.empty());
        ASSERT_GT(ayah.tokenCount, 0);
        // A token can hold several words, such as a conjunction written together with its noun,
        // but never less than one.
        ASSERT_GE(ayah.wordCount, ayah.tokenCount);
        ASSERT_GT(ayah.letterCount, ayah.tokenCount);
        if (i > 0) {
            // Page and juz may repeat from verse to verse but must not go back. The first verse
            // has no predecessor to compare with.
            ASSERT_GE(ayah.page, ayahs[i - 1].page);
            ASSERT_GE(ayah.juz, ayahs[i - 1].juz);
        }
        pages.insert(ayah.page);
        tokens += ayah.tokenCount;
    }
    // Together with the first page 1, the last page 604 and the rising order, 604 different values
    // mean that no page is skipped.
    EXPECT_EQ(pages.size(), 604u);
    EXPECT_EQ(ayahs.back().juz, 30);
    // The total over the whole text shows a change in how tokens are split that the checks on
    // single verses would let pass.
    EXPECT_EQ(tokens, 77430);
}

TEST(ContentPackage, EveryRubElHizbSignStartsAQuarter)
{
    const Json riwaya = readJson("quran/riwaya_hafs.json.gz");
    const BaselineDivision baseline = BaselineDivision::decode(gunzip(readFileBytes(assetsDir() / "quran/baseline_hafs.json.gz")));
    const std::vector<AyahRef> *quarters = baseline.level("quarter_hizb");
    ASSERT_NE(quarters, nullptr);
    // The baseline stores where quarters end, so each start is the verse after an end. The first
    // quarter has no end before it and is entered by hand.
    std::set<std::string> quarterStarts = {"1:1"};
    const Json &rows = riwaya.at("ayahs");
    std::map<std::string, std::size_t> indexOf;
    // Dumping the two numbers gives "surah:ayah", which must have the same form as AyahRef::key()
    // for the lookup below to find it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        indexOf[rows[i][0].dump() + ":" + rows[i][1].dump()] = i;
    for (const AyahRef &end : *quarters) {
        const std::size_t next = indexOf.at(end.key()) + 1;
        // The last quarter ends at 114:6, after which no verse follows. The 240 ends thus give 239
        // starts, and 1:1 makes 240.
        if (next < rows.size())
            quarterStarts.insert(rows[next][0].dump() + ":" + rows[next][1].dump());
    }
    int signs = 0;
    for (const Json &row : rows) {
        if (row[9].get<std::string>().find("۞") != std::string::npos) {
            ++signs;
            EXPECT_EQ(quarterStarts.count(row[0].dump() + ":" + row[1].dump()), 1u) << row[0] << ":" << row[1];
        }
    }
    // Fewer signs than the 240 quarters, so the check runs one way: a sign must open a quarter,
    // but a quarter may open without one.
    EXPECT_EQ(signs, 199);
    EXPECT_EQ(quarterStarts.count("15:49"), 1u);
    EXPECT_EQ(quarterStarts.count("15:50"), 0u);
}

TEST(ContentPackage, BaselineHoldsTheTraditionalLevels)
{
    const BaselineDivision baseline = BaselineDivision::decode(gunzip(readFileBytes(assetsDir() / "quran/baseline_hafs.json.gz")));
    std::vector<std::pair<std::string, std::size_t>> expected = {
        {"page", 604}, {"juz", 30}, {"hizb", 60}, {"half_hizb", 120}, {"quarter_hizb", 240},
        {"eighth_hizb", 480}, {"ruku", 556}, {"surah", 114},
    };
    // Index 5 is "eighth_hizb", counted from "page" at 0; a level added before it in the list
    // would shift this position.
    if (!hasPlanFiles())
        expected.erase(expected.begin() + 5); // the eighths come from the engine
    // Stops the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(baseline.levels().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &[name, ends] = baseline.levels()[i];
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(ends.size(), expected[i].second) << name;
        // Sorted with no equal neighbours means strictly rising, so no level has an empty part or
        // the same end twice.
        EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()) && std::adjacent_find(ends.begin(), ends.end()) == ends.end())
            << name;
        EXPECT_EQ(ends.back(), (AyahRef{114, 6})) << name;
    }
    // Coarser levels end where finer ones do.
    const auto endsOf = [&](const char *name) {
        // The result is dereferenced unchecked, so this helper may only be given names of levels
        // that exist in the baseline.
        const std::vector<AyahRef> *level = baseline.level(name);
        return std::set<AyahRef>(level->begin(), level->end());
    };
    // Each level halves the one before, 30, 60, 120 and 240 parts, so every coarse end must also
    // be a fine one. Pages, rukus and surahs are not part of this chain.
    const std::pair<const char *, const char *> nested[] = {
        {"juz", "hizb"}, {"hizb", "half_hizb"}, {"half_hizb", "quarter_hizb"}};
    for (const auto &[coarse, fine] : nested) {
        const std::set<AyahRef> fineEnds = endsOf(fine);
        for (const AyahRef &end : endsOf(coarse))
            EXPECT_EQ(fineEnds.count(end), 1u) << coarse << " " << end.key();
    }
    // Without the plans the baseline has no eighths, and the helper must not be asked for them.
    if (hasPlanFiles()) {
        const std::set<AyahRef> eighths = endsOf("eighth_hizb");
        for (const AyahRef &end : endsOf("quarter_hizb"))
            EXPECT_EQ(eighths.count(end), 1u) << end.key();
    }
}

TEST(ContentPackage, ReaderDivisionsClaimNoListTheyDoNotHave)
{
    const Json catalog = readJson("quran/reader_divisions.json");
    EXPECT_EQ(catalog.at("schema_version"), 1);
    EXPECT_EQ(catalog.at("riwaya_code"), "hafs");
    EXPECT_EQ(catalog.at("adad_code"), "kufi");
    const std::map<std::string, int> counts = {
        {"bukhara_historical_540", 540}, {"taj_rukus_558", 558}, {"tattawi_maqari_480", 480}};
    ASSERT_EQ(catalog.at("divisions").size(), counts.size());
    for (const Json &division : catalog.at("divisions")) {
        const std::string id = division.at("id");
        // An unknown id has to stop here, since the lookup in the next check would throw.
        ASSERT_EQ(counts.count(id), 1u) << id;
        EXPECT_EQ(division.at("expected_count"), counts.at(id));
        EXPECT_EQ(division.at("availability"), "documented_count_only");
        // The catalog states how many parts a division has without listing them, which agrees with
        // the manifest's count of 0 available divisions.
        EXPECT_TRUE(division.at("ranges").empty());
        for (const char *key : {"name_ar", "name_en", "unit", "source", "note_ar", "note_en"})
            EXPECT_FALSE(division.at(key).get<std::string>().empty()) << id << " " << key;
    }
}

TEST(ContentPackage, ReadyPlansEndAtTheLastVerseWithTheirSegmentCounts)
{
    if (!hasPlanFiles())
        GTEST_SKIP() << "the plans come from the division engine, which is not built";
    const Json catalog = readJson("quran/ready_plans.json");
    EXPECT_EQ(catalog.at("schema_version"), 1);
    // Days and sessions per day for each plan. Their product is the number of segments, for
    // example 29 x 20 = 580.
    const std::map<std::string, std::pair<int, int>> expected = {
        {"khatma_7_days", {7, 1}},   {"ramadan_29x8", {29, 8}},   {"ramadan_29x10", {29, 10}},
        {"ramadan_29x12", {29, 12}}, {"ramadan_29x20", {29, 20}},
    };
    ASSERT_EQ(catalog.at("plans").size(), expected.size());
    for (const Json &plan : catalog.at("plans")) {
        const std::string id = plan.at("id");
        ASSERT_EQ(expected.count(id), 1u) << id;
        const auto [days, sessions] = expected.at(id);
        EXPECT_EQ(plan.at("days"), days);
        EXPECT_EQ(plan.at("sessions_per_day"), sessions);
        EXPECT_EQ(plan.at("expected_segments"), days * sessions);
        EXPECT_EQ(plan.at("type"), id == "khatma_7_days" ? "khatma" : "prayer");
        EXPECT_EQ(plan.at("asset"), "quran/ready_plan_" + id + ".json.gz");

        const Json document = readJson(plan.at("asset"));
        // The time is a fixed constant. A clock reading would give the file new bytes in each
        // rebuild and break the byte-for-byte comparison.
        EXPECT_EQ(document.at("generated_at"), kShippedPlanTime);
        const NivoraPlan decoded = NivoraPlanCodec::fromJson(document);
        // The first level holds the days and the last one the sessions. With one session a day, as
        // in the seven-day plan, both have the same number of segments.
        ASSERT_EQ(decoded.levels.size(), 2u) << id;
        EXPECT_EQ(decoded.levels[0].second.size(), static_cast<std::size_t>(days)) << id;
        const std::vector<NivoraSegment> &last = decoded.levels.back().second;
        EXPECT_EQ(last.size(), static_cast<std::size_t>(days * sessions)) << id;
        EXPECT_EQ(last.back().end, (AyahRef{114, 6})) << id;
        EXPECT_EQ(last.front().start, (AyahRef{1, 1})) << id;
    }
}

TEST(ContentPackage, DefaultPlanDividesIntoThirtyTwoAndEight)
{
    if (!hasPlanFiles())
        GTEST_SKIP() << "the plans come from the division engine, which is not built";
    const NivoraPlan plan = NivoraPlanCodec::decode(gunzip(readFileBytes(assetsDir() / "quran/default_plan_hafs.json.gz")));
    ASSERT_EQ(plan.levels.size(), 3u);
    // The levels multiply: 30 parts, each divided in two, give 60, and each of those divided in
    // eight gives 480.
    const std::pair<const char *, std::size_t> levels[] = {{"juz", 30}, {"hizb", 60}, {"eighth_hizb", 480}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plan.levels[i].first, levels[i].first);
        EXPECT_EQ(plan.levels[i].second.size(), levels[i].second);
        EXPECT_EQ(plan.levels[i].second.back().end, (AyahRef{114, 6}));
    }
    EXPECT_EQ(plan.countingPolicy, "exclude_fatiha_for_full_quran");
}

TEST(ContentPackage, LicenceTextsNameWhatIsShipped)
{
    const std::string ui = readFileBytes(assetsDir() / "licenses/UI_FONT_OFL.txt");
    const std::string quran = readFileBytes(assetsDir() / "licenses/KFGQPC_FONT_EULA.txt");
    const std::string data = readFileBytes(assetsDir() / "licenses/QURAN_DATA_NOTICES.txt");
    // Only the presence of each name or phrase is checked, so the wording around them can change
    // freely. A renamed font file needs its notice updated too.
    for (const char *text : {"Roboto-Regular.ttf", "Apache License", "Amiri-Regular.ttf", "SIL OPEN FONT LICENSE"})
        EXPECT_NE(ui.find(text), std::string::npos) << text;
    for (const char *text : {"hafs.18.ttf", "AmiriQuran.ttf", "UthmanicHafs", "UthmanTN", "ELECTRONIC END-USER LICENSE AGREEMENT",
                             "UthmanicWarsh", "UthmanicQaloun", "UthmanicShuba", "UthmanicDouri", "UthmanicSousi",
                             "UthmanicBazzi", "UthmanicQunbul", "doori.9.ttf", "qumbul.7.ttf",
                             "281dbbe8eed1370daa5a023b6cd81655cbfd6473"})
        EXPECT_NE(quran.find(text), std::string::npos) << text;
    for (const char *text : {"risan/quran-json", "quran-center/quran-meta", "Attribution-ShareAlike 4.0",
                             "MIT License", "15:49", "37:164", "eighths of a hizb"})
        EXPECT_NE(data.find(text), std::string::npos) << text;
}

TEST(ContentPackage, RefusesAnAddOnTextInPlaceOfTheComplexs)
{
    const fs::path out = makeTemporaryDirectory();
    const fs::path text = out / "riwaya.json.gz";
    const fs::path font = out / "font.ttf";
    // Placeholder bytes are enough, as the build is expected to refuse the add-on whatever its
    // font holds.
    writeFileBytes(font, "font bytes");

    BuildOptions options;
    options.sourcesDir = test::sourceDir() / "content-sources";
    options.outputDir = out / "assets";
    options.engineOutputs = false;
    // Hafs is part of the package; every other narration with a complete text
    // is built from the Complex's text, which another text may not replace.
    for (const char *code : {"hafs", "warsh", "sousi"}) {
        // The header names the narration under test while the list of verses is empty.
        writeFileBytes(text, gzipDeterministic(std::string(R"({"schema_version":1,"riwaya":{"code":")") + code
                                               + R"("},"ayah_count":6217,"ayahs":[]})"));
        options.addons = {{code, text, font}};
        // The exception type is part of the check: the add-on must be refused as a wrong argument,
        // and a FormatError from reading its content would fail the test.
        EXPECT_THROW(buildContentPackage(options), ArgumentError) << code;
    }
    fs::remove_all(out);
}

} // namespace
} // namespace nivora::content
