// The narration texts and fonts of the King Fahd Complex: how a verse of
// their JSON becomes a verse of the package's narration format, the licence
// agreement read from a font's naming table, the word alignment that decides
// which verse ends every counting shares, and the add-ons the package
// describes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "content_builder.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/errors.h"
#include "gzip_writer.h"
#include "kfgqpc_narrations.h"
#include "package_files.h"
#include "support/test_paths.h"
#include "temporary_directory.h"
#include "verse_end_alignment.h"

namespace nivora::content {
namespace {

namespace fs = std::filesystem;

// Hand-written verses exercise the narration reader and the verse-end alignment, a real font
// exercises the licence lookup, and one real build of the add-ons is then checked from several
// sides. This helper puts a JSON string into a file because the reader takes a path, and the fixed
// file name reappears in the error messages the refusal test compares. The ComplexAddons tests
// share a single build made before the first of them runs, so they must only read its folder and
// report. The first three of those tests loop over one table of expected values.
fs::path writeNarration(const fs::path &dir, const std::string &json)
{
    const fs::path file = dir / "narration.json";
    writeFileBytes(file, json);
    return file;
}

TEST(KfgqpcNarration, VerseLosesItsNumberAndKeepsItsTextWithNormalSpaces)
{
    const fs::path dir = makeTemporaryDirectory();
    const fs::path file = writeNarration(
        dir, R"([{"id":1,"jozz":1,"page":"85-86","sura_no":2,"aya_no":12,"aya_text":" ۞ أَلَآ\u00a0إِنَّهُمۡ  هُمُ\u00a0١٢"},
                 {"id":2,"jozz":2,"sora":2,"page":"86","aya_no":13,"aya_text":"وَإِذَا ١٣"}])");
    const std::vector<KfgqpcVerse> verses = readKfgqpcNarration(file);
    ASSERT_EQ(verses.size(), 2u);
    EXPECT_EQ(verses[0].surah, 2);
    EXPECT_EQ(verses[0].ayah, 12);
    EXPECT_EQ(verses[0].juz, 1);
    EXPECT_EQ(verses[0].page, 85) << "a verse across two pages belongs to the first";
    // The leading space goes, the no-break space after the second word becomes a plain one, the
    // doubled space shrinks to one, and the final no-break space leaves together with the number
    // 12.
    EXPECT_EQ(verses[0].text, "۞ أَلَآ إِنَّهُمۡ هُمُ");
    EXPECT_EQ(verses[1].text, "وَإِذَا");
    fs::remove_all(dir);
}

TEST(KfgqpcNarration, VerseWhoseNumberIsNotItsOwnIsRefused)
{
    const fs::path dir = makeTemporaryDirectory();
    // Each row claims to be verse 3. The texts end in 2, in no number, in the right number with
    // nothing before it, and in the right number beside the page "x", so each message comes from a
    // different flaw.
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {R"([{"jozz":1,"page":"1","sura_no":1,"aya_no":3,"aya_text":"مَلِكِ ٢"}])",
         "KFGQPC verse 1:3 of narration.json does not end with its number"},
        {R"([{"jozz":1,"page":"1","sura_no":1,"aya_no":3,"aya_text":"مَلِكِ"}])",
         "KFGQPC verse 1:3 of narration.json does not end with its number"},
        {R"([{"jozz":1,"page":"1","sura_no":1,"aya_no":3,"aya_text":" ٣"}])",
         "KFGQPC verse 1:3 of narration.json has no text"},
        {R"([{"jozz":1,"page":"x","sura_no":1,"aya_no":3,"aya_text":"مَلِكِ ٣"}])",
         "KFGQPC verse 1:3 of narration.json has an unreadable page \"x\""},
    };
    for (const auto &testCase : cases) {
        const fs::path file = writeNarration(dir, testCase.json);
        try {
            readKfgqpcNarration(file);
            // Reached only when the reader accepts the row. An exception of another type is not
            // caught here and ends the test, so the remaining rows would not run.
            ADD_FAILURE() << testCase.json;
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), testCase.message);
        }
    }
    fs::remove_all(dir);
}

TEST(KfgqpcNarration, FontLicenceIsTheNamingTablesDescription)
{
    const std::string font = readFileBytes(test::contentSourcesDir() / "kfgqpc/warsh/font/warsh.10.ttf");
    const std::string licence = fontLicenseDescription(font);
    EXPECT_TRUE(licence.starts_with("ELECTRONIC END-USER LICENSE AGREEMENT\n")) << licence.substr(0, 80);
    EXPECT_NE(licence.find("King Fahd Glorious Quran Printing Complex"), std::string::npos);
    // Carriage returns must not survive, or the line endings would carry over into a licence text
    // built from this string.
    EXPECT_EQ(licence.find('\r'), std::string::npos);

    // A file that is no font has no naming table.
    EXPECT_THROW(fontLicenseDescription(std::string(64, '\0')), FormatError);
}

// Gives every row juz 1 and page 1, since the alignment tests look only at verse numbers and
// words.
std::vector<KfgqpcVerse> verses(std::initializer_list<std::tuple<int, int, const char *>> rows)
{
    std::vector<KfgqpcVerse> result;
    for (const auto &[surah, ayah, text] : rows)
        result.push_back({surah, ayah, 1, 1, text});
    return result;
}

// Every surah needs words; surahs 2 to 114 get one verse of one word.
std::vector<KfgqpcVerse> withOtherSurahs(std::vector<KfgqpcVerse> first)
{
    for (int surah = 2; surah <= 114; ++surah)
        first.push_back({surah, 1, 1, 1, "كلمة"});
    return first;
}

TEST(VerseEndAlignment, EndIsCommonWhenEveryTextEndsAVerseAfterTheSameWord)
{
    // These verses hold 1, 2, 2 and 2 words, so the Hafs ends fall after words 1, 3, 5 and 7. The
    // Madinan ends below fall after its words 3, 5, 6 and 8. Its words 4 and 5 together are Hafs
    // word 4, so in Hafs words those ends are 3, 4, 5 and 7.
    const std::vector<KfgqpcVerse> hafs = withOtherSurahs(verses({
        {1, 1, "الٓمٓ"},
        {1, 2, "ذَٰلِكَ ٱلۡكِتَٰبُ"},
        {1, 3, "لَّوۡمَا تَأۡتِينَا"},
        {1, 4, "مَا نُنَزِّلُ"},
    }));
    // Joins the opening letters to the next verse, writes one word as two
    // and ends a verse where Hafs does not.
    const std::vector<KfgqpcVerse> madani = withOtherSurahs(verses({
        {1, 1, "الٓمٓ ذَٰلِكَ ٱلْكِتَٰبُ"},
        {1, 2, "لَّوْ مَا"},
        {1, 3, "تَاتِينَا"},
        {1, 4, "مَا تَنَزَّلُ"},
    }));
    const std::vector<KfgqpcVerse> kufi = hafs;
    // The texts are passed by address, so both vectors must outlive the call.
    const VerseEndAlignment alignment = alignVerseEnds(hafs, {{"madani", &madani}, {"kufi", &kufi}});

    // The Kufi copy does end a verse here, but one text without the end is enough to make it
    // uncommon.
    EXPECT_EQ(alignment.commonHafsEnds.count("1:1"), 0u);
    EXPECT_EQ(alignment.commonHafsEnds.count("1:2"), 1u);
    EXPECT_EQ(alignment.commonHafsEnds.count("1:3"), 1u) << "after the word written as two";
    EXPECT_EQ(alignment.commonHafsEnds.count("1:4"), 1u) << "the surah's end";
    EXPECT_EQ(alignment.commonHafsEnds.count("114:1"), 1u);
    EXPECT_EQ(alignment.missingHafsEnds.at("madani"), std::vector<std::string>{"1:1"});
    // A text that shares every Hafs end gets no entry at all, rather than an empty list.
    EXPECT_EQ(alignment.missingHafsEnds.count("kufi"), 0u);
    // Each verse of the Madinan text carries the Hafs verse that ends with
    // it, 0 where Hafs has none.
    const std::vector<int> &numbers = alignment.hafsAyahAtEnd.at("madani");
    // Only surah 1 is compared; 113 further entries follow for the filler surahs. The 0 belongs to
    // the Madinan 1:2, which stops inside Hafs 1:3.
    EXPECT_EQ((std::vector<int>(numbers.begin(), numbers.begin() + 4)), (std::vector<int>{2, 0, 3, 4}));
}

TEST(VerseEndAlignment, SkeletonIgnoresMarksHamzaSeatsAndTheDotlessYeh)
{
    EXPECT_EQ(letterSkeleton("يُؤۡمِنُونَ"), letterSkeleton("يُومِنُونَ"));
    EXPECT_EQ(letterSkeleton("ٱلَّذِي"), letterSkeleton("اَ۬لذِے"));
    EXPECT_EQ(letterSkeleton("۞"), U"");
    // Letters told apart only by their dots must stay different, otherwise two distinct words
    // would align as one.
    EXPECT_NE(letterSkeleton("تَعۡمَلُونَ"), letterSkeleton("يَعْمَلُونَ"));
}

// The add-ons as the builder writes them for the publisher.
class ComplexAddons : public testing::Test {
protected:
    // Runs once for the whole suite, because a full build for each test would repeat the same
    // work. The results live in static members, as a static function has no fixture object to
    // store them in.
    static void SetUpTestSuite()
    {
        s_dir = new fs::path(makeTemporaryDirectory());
        BuildOptions options;
        options.sourcesDir = test::contentSourcesDir();
        options.outputDir = *s_dir / "assets";
        // A folder of its own, so that listing it yields the add-on files and nothing from the
        // package itself.
        options.addonsOutputDir = *s_dir / "addons";
        // The add-on checks need none of the files made by the division engine.
        options.engineOutputs = false;
        s_report = new BuildReport(buildContentPackage(options));
    }
    static void TearDownTestSuite()
    {
        // The folder is removed first, while the path naming it still exists.
        fs::remove_all(*s_dir);
        delete s_dir;
        delete s_report;
    }

    static inline fs::path *s_dir = nullptr;
    static inline BuildReport *s_report = nullptr;
};

// The seven narrations beside Hafs, with the family their font is drawn
// under, the Complex's font file and the verse count of their mushafs.
const struct {
    // Compared in order with the report's list, so the rows must keep the order in which the
    // builder reports the add-ons.
    const char *code;
    const char *family;
    // Relative to the content sources folder; the built font must equal this file byte for byte.
    const char *font;
    std::size_t verses;
    // 286 where the count is that of Hafs, 285 in the other rows.
    int surahTwoVerses;
    AyahRef last;  // the Makkan count makes surah 114 seven verses
} kComplexAddons[] = {
    {"shuba", "UthmanicShuba", "kfgqpc/shouba/font/shouba.8.ttf", 6236, 286, {114, 6}},
    {"qaloun", "UthmanicQaloun", "kfgqpc/qaloon/font/qaloon.10.ttf", 6214, 285, {114, 6}},
    {"warsh", "UthmanicWarsh", "kfgqpc/warsh/font/warsh.10.ttf", 6214, 285, {114, 6}},
    {"douri_abu_amr", "UthmanicDouri", "kfgqpc/doori/font/doori.9.ttf", 6217, 285, {114, 6}},
    {"sousi", "UthmanicSousi", "kfgqpc/soosi/font/soosi.9.ttf", 6217, 285, {114, 6}},
    {"bazzi", "UthmanicBazzi", "kfgqpc/bazzi/font/bazzi.7.ttf", 6220, 285, {114, 7}},
    {"qunbul", "UthmanicQunbul", "kfgqpc/qumbul/font/qumbul.7.ttf", 6220, 285, {114, 7}},
};

TEST_F(ComplexAddons, EveryNarrationButHafsIsOffered)
{
    std::vector<std::string> codes;
    std::set<std::string> expectedFiles;
    for (const auto &addon : kComplexAddons) {
        codes.push_back(addon.code);
        expectedFiles.insert(std::string("riwaya_") + addon.code + ".json.gz");
        expectedFiles.insert(std::string(addon.family) + ".ttf");
    }
    EXPECT_EQ(s_report->addons, codes);
    std::set<std::string> written;
    for (const auto &entry : fs::directory_iterator(*s_dir / "addons"))
        written.insert(entry.path().filename().string());
    // Comparing whole sets catches a stray file as well as a missing one: seven narrations with a
    // text and a font each make 14 files.
    EXPECT_EQ(written, expectedFiles);
}

TEST_F(ComplexAddons, ShippedManifestDescribesExactlyTheBuiltFiles)
{
    // The manifest comes from the source tree while the files come from this run's build, so a
    // change in the builder or the sources fails here until the shipped manifest is regenerated.
    const Json manifest = json::parse(readFileBytes(test::sourceDir() / "assets/quran/manifest.json"), "manifest");
    std::map<std::string, Json> byPath;
    for (const Json &entry : manifest.at("files"))
        byPath[entry.at("path")] = entry;
    for (const auto &addon : kComplexAddons) {
        const std::string text = std::string("riwaya_") + addon.code + ".json.gz";
        const std::string font = std::string(addon.family) + ".ttf";
        // The manifest places texts and fonts in separate folders, whereas the add-ons folder is
        // flat, so each manifest path is paired with its plain file name.
        const std::map<std::string, std::string> files = {{"quran/" + text, text}, {"fonts/" + font, font}};
        for (const auto &[path, file] : files) {
            ASSERT_EQ(byPath.count(path), 1u) << path;
            const std::string bytes = readFileBytes(*s_dir / "addons" / file);
            EXPECT_EQ(byPath.at(path).at("sha256"), sha256Hex(bytes)) << path;
            EXPECT_EQ(byPath.at(path).at("bytes"), bytes.size()) << path;
        }
        EXPECT_EQ(byPath.at("quran/" + text).at("ayah_count"), addon.verses) << addon.code;
        EXPECT_EQ(byPath.at("fonts/" + font).at("font_family"), addon.family) << addon.code;
        // The fonts travel unmodified.
        EXPECT_EQ(readFileBytes(*s_dir / "addons" / font), readFileBytes(test::contentSourcesDir() / addon.font))
            << addon.code;
    }
}

TEST_F(ComplexAddons, EveryVerseReadsWithTheEngineReaderInItsOwnCount)
{
    for (const auto &addon : kComplexAddons) {
        const std::string code = addon.code;
        const std::size_t count = addon.verses;
        const Json document =
            json::parseObject(gunzip(readFileBytes(*s_dir / "addons" / ("riwaya_" + code + ".json.gz"))), code);
        EXPECT_EQ(document.at("ayah_count"), count) << code;
        EXPECT_EQ(RiwayaCatalogEntry::fromJson(document.at("riwaya")).code, code);
        std::vector<QuranAyah> ayahs;
        std::set<int> pages;
        int surahTwo = 0;
        for (const Json &row : document.at("ayahs")) {
            ayahs.push_back(QuranAyah::fromCompact(row));
            pages.insert(ayahs.back().page);
            surahTwo += ayahs.back().ref.surah == 2 ? 1 : 0;
            // The index counts from zero across all surahs: after the first push the size is 1 and
            // the index must be 0.
            EXPECT_EQ(ayahs.back().index, static_cast<int>(ayahs.size()) - 1);
            ASSERT_FALSE(ayahs.back().text.empty());
        }
        ASSERT_EQ(ayahs.size(), count) << code;
        EXPECT_EQ(surahTwo, addon.surahTwoVerses) << code;
        EXPECT_EQ(pages.size(), 604u) << code;
        EXPECT_EQ(ayahs.back().ref, addon.last) << code;
    }

    const Json warsh = json::parseObject(gunzip(readFileBytes(*s_dir / "addons/riwaya_warsh.json.gz")), "warsh");
    const Json &first = warsh.at("ayahs").at(0);
    // The source's text of 1:1 without " ١" (a no-break space and the number).
    const Json source = json::parse(readFileBytes(test::contentSourcesDir() / "kfgqpc/warsh/data/warshData_v10.json"), "warsh");
    std::string expected = source.at(0).at("aya_text");
    ASSERT_TRUE(expected.ends_with("\u00a0\u0661"));
    // The size is in bytes, not characters: the no-break space and the digit take two UTF-8 bytes
    // each, so four bytes are cut.
    expected.resize(expected.size() - std::string("\u00a0\u0661").size());
    EXPECT_EQ(first.at(9).get<std::string>(), expected);
    // Warsh's 1:1 ends where Hafs's 1:2 ends; 2:1 joins the opening letters
    // to what Hafs counts as 2:2.
    EXPECT_EQ(first.at(4), 2);
    int surahOne = 0;
    for (const Json &row : warsh.at("ayahs"))
        surahOne += row.at(0) == 1 ? 1 : 0;
    EXPECT_EQ(surahOne, 7);
    // Rows 0 to 6 are the seven verses of surah 1, so row 7 is 2:1. This lookup holds only while
    // the count above is 7.
    EXPECT_EQ(warsh.at("ayahs").at(7).at(4), 2);
}

TEST_F(ComplexAddons, CommonKeysLeaveOutEveryEndACountDoesNotShare)
{
    // Beyond 1:1 and the opening letters, the counts differ at many ends.
    EXPECT_GT(s_report->otherUncommonVerseEnds.size(), 50u);
    // The three groups must add up to all Hafs verses, which also means that the documented ends
    // and the other uncommon ends may not overlap.
    EXPECT_EQ(s_report->commonBoundaryKeys + static_cast<int>(s_report->otherUncommonVerseEnds.size())
                  + static_cast<int>(uncommonVerseEnds().size()),
              6236);
}

} // namespace
} // namespace nivora::content
