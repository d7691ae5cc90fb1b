/*
 * Turns pinned source texts, lists and fonts into the content package: compressed JSON, fonts,
 * licence notices and a manifest with hashes. The sources are loaded and checked against one
 * another first; then come the semantic data, the common data and the Hafs rows, which together
 * feed the engine, and after that the baseline and the plans. Files pass through a writer that
 * keeps their bytes, so the manifest is computed from what was written. The tables at the top are
 * joined by code strings, from narration to reading to counting. Inconsistent input stops the
 * build with an exception.
 */
#include "content_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "arabic_text.h"
#include "engine/corpus/common_data.h"
#include "engine/documents/riwaya_info.h"
#include "engine/errors.h"
#include "engine_outputs.h"
#include "gzip_writer.h"
#include "kfgqpc_narrations.h"
#include "package_files.h"
#include "pinned_sources.h"
#include "verse_end_alignment.h"
#include "verse_key.h"

namespace nivora::content {

namespace {

// The page loop in buildContentPackage indexes the page starts with this number, so that list must
// hold at least as many entries. It also goes into both text formats and the manifest.
constexpr int kPageCount = 604;
// Written to both the ready-plan catalog and the manifest, which keeps the two in agreement.
constexpr int kReadyPlanSeedVersion = 1;
constexpr const char *kContentVersion = "1.0.0";

// Readings refer to a counting by its code; the id is what catalog entries publish, so an existing
// id has to keep its meaning when a row is added.
struct Counting {
    int id;
    const char *code;
    const char *nameAr;
};

// In the order of their ids.
constexpr std::array<Counting, 6> kCountings = {{
    {1, "kufi", "العد الكوفي"},
    {2, "madani_last", "العد المدني الأخير"},
    {3, "basri", "العد البصري"},
    {4, "makki", "العد المكي"},
    {5, "dimashqi", "العد الدمشقي"},
    {6, "madani_first", "العد المدني الأول"},
}};

// The middle link of the chain: Narration::reading names a code here, and counting names a code in
// kCountings. A code without a match makes catalogEntry throw while the catalog is built.
struct Reading {
    const char *code;
    const char *nameAr;
    const char *counting;
};

constexpr std::array<Reading, 10> kReadings = {{
    {"asim", "عاصم", "kufi"},
    {"nafi", "نافع", "madani_last"},
    // Abu Amr in the First Madinan count, as the Complex's mushafs of his
    // narrators number their verses (the Basran count is Ibn al-Jazari's
    // attribution).
    {"abu-amr", "أبو عمرو", "madani_first"},
    {"ibn-kathir", "ابن كثير", "makki"},
    {"ibn-amir", "ابن عامر", "dimashqi"},
    {"hamza", "حمزة", "kufi"},
    {"kisai", "الكسائي", "kufi"},
    {"abu-jafar", "أبو جعفر", "madani_first"},
    {"yaqub", "يعقوب", "basri"},
    {"khalaf", "خلف العاشر", "kufi"},
}};

struct Narration {
    const char *code;
    const char *nameAr;
    const char *reading;
    // Published as hasFullText. The rows set to true are the same eight codes that kNarrationFonts
    // lists, and the manifest takes its number of complete narrations from that table, so change
    // both together.
    bool fullText;
};

// Position matters: the published id is the index plus one, and buildContentPackage takes entry 0
// as Hafs. Inserting or reordering rows renumbers the narrations after them; a new one belongs at
// the end.
constexpr std::array<Narration, 20> kNarrations = {{
    {"hafs", "حفص عن عاصم", "asim", true},
    {"shuba", "شعبة عن عاصم", "asim", true},
    {"qaloun", "قالون عن نافع", "nafi", true},
    {"warsh", "ورش عن نافع", "nafi", true},
    {"douri_abu_amr", "الدوري عن أبي عمرو", "abu-amr", true},
    {"sousi", "السوسي عن أبي عمرو", "abu-amr", true},
    {"bazzi", "البزي عن ابن كثير", "ibn-kathir", true},
    {"qunbul", "قنبل عن ابن كثير", "ibn-kathir", true},
    {"hisham", "هشام عن ابن عامر", "ibn-amir", false},
    {"ibn_dhakwan", "ابن ذكوان عن ابن عامر", "ibn-amir", false},
    {"khalaf_hamza", "خلف عن حمزة", "hamza", false},
    {"khallad", "خلاد عن حمزة", "hamza", false},
    {"abu_al_harith", "أبو الحارث عن الكسائي", "kisai", false},
    {"douri_kisai", "الدوري عن الكسائي", "kisai", false},
    {"ibn_wardan", "ابن وردان عن أبي جعفر", "abu-jafar", false},
    {"ibn_jammaz", "ابن جماز عن أبي جعفر", "abu-jafar", false},
    {"ruways", "رويس عن يعقوب", "yaqub", false},
    {"rawh", "روح عن يعقوب", "yaqub", false},
    {"ishaq", "إسحاق عن خلف العاشر", "khalaf", false},
    {"idris", "إدريس عن خلف العاشر", "khalaf", false},
}};

// Base font family of each narration with a complete text.
constexpr std::array<std::pair<const char *, const char *>, 8> kNarrationFonts = {{
    {"hafs", "UthmanicHafs"},
    {"shuba", "UthmanicShuba"},
    {"qaloun", "UthmanicQaloun"},
    {"warsh", "UthmanicWarsh"},
    {"douri_abu_amr", "UthmanicDouri"},
    {"sousi", "UthmanicSousi"},
    {"bazzi", "UthmanicBazzi"},
    {"qunbul", "UthmanicQunbul"},
}};

// Verses that consist of separated opening letters only: the Kufan count
// makes them verses, the other counts join them to the next verse.
constexpr std::array<const char *, 20> kOpeningLetterVerses = {
    "2:1",  "3:1",  "7:1",  "19:1", "20:1", "26:1", "28:1", "29:1", "30:1", "31:1",
    "32:1", "36:1", "40:1", "41:1", "42:1", "42:2", "43:1", "44:1", "45:1", "46:1",
};

// The Complex's own Hafs font draws its text as the printed mushaf (open
// tanween from its own code points, dotless final yeh, marks in place).
constexpr const char *kHafsFontSource = "kfgqpc/hafs/font/hafs.18.ttf";

// The stored path is used to look up and read the source; the name decides the path inside the
// package. The families reach the manifest as font_families.
struct FontFile {
    const char *stored;   // under content-sources/
    const char *name;     // under assets/fonts/
    std::vector<std::string> families;
};

// Built once on first use and returned by reference. The order here is the order in which the
// fonts are written and listed in the manifest.
const std::vector<FontFile> &bundledFonts()
{
    static const std::vector<FontFile> fonts = {
        {kHafsFontSource, "hafs.18.ttf", {"UthmanicHafs"}},
        {"fonts/fonts-hosny-amiri/AmiriQuran.ttf", "AmiriQuran.ttf", {"UthmanTN"}},
        {"fonts/fonts-hosny-amiri/Amiri-Regular.ttf", "Amiri-Regular.ttf", {"Amiri"}},
        {"fonts/fonts-roboto-unhinted/Roboto-Regular.ttf", "Roboto-Regular.ttf", {"Roboto"}},
        {"fonts/fonts-roboto-unhinted/Roboto-Medium.ttf", "Roboto-Medium.ttf", {"Roboto"}},
        {"fonts/fonts-roboto-unhinted/Roboto-Bold.ttf", "Roboto-Bold.ttf", {"Roboto"}},
    };
    return fonts;
}

// The small surah and ayah object that marks where a baseline unit ends.
Json ref(const SourceVerse &verse)
{
    Json object = Json::object();
    object["surah"] = verse.surah;
    object["ayah"] = verse.ayah;
    return object;
}

const Counting &countingOf(std::string_view code)
{
    // The comparison is by content, exact and case-sensitive. An unknown code throws instead of
    // returning a default, so a typing error in kReadings cannot put a wrong counting into the
    // catalog.
    for (const Counting &counting : kCountings) {
        if (code == counting.code)
            return counting;
    }
    throw ArgumentError("Unknown counting system " + std::string(code));
}

const Reading &readingOf(std::string_view code)
{
    for (const Reading &reading : kReadings) {
        if (code == reading.code)
            return reading;
    }
    throw ArgumentError("Unknown reading " + std::string(code));
}

// Joins the three tables into one catalog record. Index 3, for example, is "warsh": its id becomes
// 4, its reading is "nafi", and that reading leads to "madani_last" with counting id 2. An index
// past the table throws from at().
Json catalogEntry(std::size_t index)
{
    const Narration &narration = kNarrations.at(index);
    const Reading &reading = readingOf(narration.reading);
    const Counting &counting = countingOf(reading.counting);
    const RiwayaCatalogEntry entry{
        .id = static_cast<std::int64_t>(index) + 1,
        .code = narration.code,
        .nameAr = narration.nameAr,
        .qiraaCode = reading.code,
        .qiraaNameAr = reading.nameAr,
        .hasFullText = narration.fullText,
        .adadTypeId = counting.id,
        .adadCode = counting.code,
        .adadNameAr = counting.nameAr,
    };
    return entry.toJson();
}

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "Al-Baqarah (The Cow)": quran-json's transliteration with quran-meta's
// English meaning, unless the meaning only repeats the name.
std::string englishName(const SourceSurah &surah)
{
    // Compared without regard to ASCII case and against both transliterations, since the meaning
    // may repeat either spelling. The name returned uses the first transliteration in both cases.
    const std::string meaning = lowerAscii(surah.meaningEn);
    if (meaning == lowerAscii(surah.transliteration) || meaning == lowerAscii(surah.transliterationAlt))
        return surah.transliteration;
    return surah.transliteration + " (" + surah.meaningEn + ")";
}

// The unit of each verse for a list of unit starts (1-based verse ids):
// unit numbers from 1.
std::vector<int> unitOfVerse(const std::vector<int> &starts, std::size_t verseCount)
{
    // Walks verses and starts together, so the starts must be ascending. With starts {1, 4} and
    // five verses the result is 1, 1, 1, 2, 2. Verses before the first start would keep unit 0.
    std::vector<int> unit(verseCount, 0);
    std::size_t next = 0;
    for (std::size_t i = 0; i < verseCount; ++i) {
        // A loop and not a single test, so that a start listed twice is passed over completely;
        // otherwise the later starts would no longer be reached.
        while (next < starts.size() && starts[next] == static_cast<int>(i) + 1)
            ++next;
        unit[i] = static_cast<int>(next);
    }
    return unit;
}

// The verse index at which each unit ends, for a list of unit starts.
std::vector<int> unitEnds(const std::vector<int> &starts, std::size_t verseCount)
{
    // A unit ends just before the next one starts. The 2 is taken off once to step back a verse
    // and once to turn a 1-based id into a 0-based index: starts {1, 4} with five verses give ends
    // 2 and 4.
    std::vector<int> ends;
    for (std::size_t k = 1; k < starts.size(); ++k)
        ends.push_back(starts[k] - 2);
    // The last unit has no following start and runs to the final verse. An empty list of starts
    // therefore yields one unit covering the whole text.
    ends.push_back(static_cast<int>(verseCount) - 1);
    return ends;
}

// Takes the first value and then one at each further step, so nine values with step 4 give indexes
// 0, 4 and 8. The step must be above zero, or the loop would not advance.
std::vector<int> everyNth(const std::vector<int> &values, std::size_t step)
{
    std::vector<int> result;
    for (std::size_t i = 0; i < values.size(); i += step)
        result.push_back(values[i]);
    return result;
}

// Stores a 1-based unit number and the verse where the unit ends. Starts are left out because they
// follow from the preceding end. A negative index becomes a huge size_t in the cast, so at()
// rejects it just like one past the text.
Json baselineLevel(const std::vector<int> &ends, const std::vector<SourceVerse> &verses)
{
    Json level = Json::array();
    for (std::size_t k = 0; k < ends.size(); ++k) {
        Json unit = Json::object();
        unit["index"] = static_cast<int>(k) + 1;
        unit["end"] = ref(verses.at(static_cast<std::size_t>(ends[k])));
        level.push_back(std::move(unit));
    }
    return level;
}

// Largest deviation from the mean of units ending at `ends`, counted as the
// default plan counts: from 2:1, the first surah left out.
double largestTraditionalDeviation(const std::vector<int> &ends, const std::vector<long> &quantities,
                                   std::size_t countStart)
{
    long total = 0;
    for (std::size_t i = countStart; i < quantities.size(); ++i)
        total += quantities[i];
    // Divides by the number of units and, further down, by this mean, so the list of ends must not
    // be empty and the counted total must be above zero.
    const double target = static_cast<double>(total) / static_cast<double>(ends.size());
    double largest = 0.0;
    // The first unit is measured from countStart and not from verse 0, which matches the total
    // above. With quantities 10, 20, 30, countStart 1 and ends {1, 2}, the mean is 25, the units
    // hold 20 and 30, and the result is 0.2.
    std::size_t start = countStart;
    for (int end : ends) {
        long quantity = 0;
        for (std::size_t i = start; i <= static_cast<std::size_t>(end); ++i)
            quantity += quantities[i];
        largest = std::max(largest, std::abs(static_cast<double>(quantity) - target) / target);
        start = static_cast<std::size_t>(end) + 1;
    }
    return largest;
}

// A file already written, kept in memory with its role and the additional keys of its manifest
// entry.
struct PackageFile {
    std::string path;  // without "assets/"
    std::string role;
    Json extra = Json::object();
    std::string bytes;
};

// Writes files under one root and remembers them in the order they were added. The manifest is
// later built from this record and not from the disk, so a file written around this class is not
// listed by files().
class PackageWriter {
public:
    explicit PackageWriter(std::filesystem::path root) : m_root(std::move(root)) {}

    void add(std::string path, std::string role, std::string bytes, Json extra = Json::object())
    {
        // Must come before the next line, which moves the path and bytes away. If writing throws,
        // the file is not recorded either.
        writeFileBytes(m_root / path, bytes);
        m_files.push_back({std::move(path), std::move(role), std::move(extra), std::move(bytes)});
    }
    void addJson(std::string path, std::string role, const Json &document, Json extra = Json::object())
    {
        // Plain JSON ends with a newline; the compressed variant below does not add one. The
        // recorded bytes are the final ones in both cases, so for compressed files the manifest's
        // hash and size describe the gzip data.
        add(std::move(path), std::move(role), document.dump() + "\n", std::move(extra));
    }
    void addGzipJson(std::string path, std::string role, const Json &document, Json extra = Json::object())
    {
        add(std::move(path), std::move(role), gzipDeterministic(document.dump()), std::move(extra));
    }
    // The reference stays valid as long as the writer lives, but a later add can move the
    // elements, so read it after the last file has been added.
    const std::vector<PackageFile> &files() const { return m_files; }

private:
    std::filesystem::path m_root;
    std::vector<PackageFile> m_files;
};

// Builds one manifest record, for package files and add-ons alike. The size and hash must come
// from the same stored bytes.
Json manifestEntry(const std::string &path, const std::string &sha256, std::size_t bytes, const std::string &role,
                   const Json &extra)
{
    Json entry = Json::object();
    entry["path"] = path;
    entry["sha256"] = sha256;
    entry["bytes"] = bytes;
    entry["role"] = role;
    // The additional keys are copied last, so one named like a standard key, such as "path", would
    // replace it.
    for (const auto &[key, value] : extra.items())
        entry[key] = value;
    return entry;
}

// Describes divisions known by their number alone. The three entries share one availability value
// and carry no ranges, so the manifest counts three divisions and none of them as available.
Json readerDivisions()
{
    const auto division = [](const char *id, int count, const char *nameAr, const char *nameEn, const char *unit,
                             const char *source, const char *noteAr, const char *noteEn) {
        Json object = Json::object();
        object["availability"] = "documented_count_only";
        object["id"] = id;
        object["name_ar"] = nameAr;
        object["name_en"] = nameEn;
        object["unit"] = unit;
        object["expected_count"] = count;
        // An empty array and not a missing key, so entries have the same shape whether or not
        // limits are known.
        object["ranges"] = Json::array();
        object["source"] = source;
        object["note_ar"] = noteAr;
        object["note_en"] = noteEn;
        return object;
    };
    // The catalog applies to Hafs in the Kufan count and says so once, at the top, not in the
    // separate divisions.
    Json catalog = Json::object();
    catalog["schema_version"] = 1;
    catalog["riwaya_code"] = kHafsCode;
    catalog["adad_code"] = "kufi";
    catalog["divisions"] = Json::array({
        division("bukhara_historical_540", 540, "الركوعات البخارية التاريخية (540)", "Historical Bukhara rukus (540)",
                 "ruku", "Documented count only; no list of limits",
                 "يذكر التراث تقسيمًا للقرآن إلى 540 ركوعًا يُنسب إلى علماء بخارى، بمعدل عشرين ركوعًا في الليلة "
                 "لختم القرآن في صلاة التراويح ليلة السابع والعشرين من رمضان. لا تتوفر لنيفورا قائمة موثقة بحدود هذه "
                 "الركوعات، لذلك لا يُعرض هذا التقسيم.",
                 "Tradition records a division of the Quran into 540 rukus attributed to the scholars of Bukhara: "
                 "twenty a night, completing the Quran in the tarawih prayers of the 27th night of Ramadan. No "
                 "verified list of their limits is available to Nivora, so this division is not shown."),
        division("taj_rukus_558", 558, "ركوعات مصاحف تاج (558)", "Taj mushaf rukus (558)", "ruku",
                 "Documented count only; no list of limits",
                 "تُقسّم مصاحف شركة تاج في شبه القارة الهندية القرآن إلى 558 ركوعًا. لا تتوفر لنيفورا قائمة موثقة "
                 "بحدودها، والقائمة المتاحة في مصادر نيفورا تعد 556 ركوعًا فلا تصلح بديلًا عنها، لذلك لا يُعرض هذا "
                 "التقسيم.",
                 "The Taj Company mushafs of the Indian subcontinent divide the Quran into 558 rukus. No verified list "
                 "of their limits is available to Nivora; the list in Nivora's sources counts 556 rukus and cannot "
                 "stand in for it, so this division is not shown."),
        division("tattawi_maqari_480", 480, "المقارئ (480)", "Maqari (480)", "maqra",
                 "Documented count only; no list of limits",
                 "يُذكر تقسيم للقرآن إلى 480 مقرأً، بمعدل ستة عشر مقرأً في كل جزء. لا تتوفر لنيفورا قائمة موثقة "
                 "بحدودها، لذلك لا يُعرض هذا التقسيم.",
                 "A division of the Quran into 480 maqari, sixteen to each juz, is documented. No verified list of "
                 "their limits is available to Nivora, so this division is not shown."),
    });
    return catalog;
}

// Lists the ready plans from their definitions without needing the engine. It uses the same
// asset() names under which buildContentPackage stores the plans, so catalog and files agree.
Json readyPlanCatalog()
{
    Json plans = Json::array();
    for (const ReadyPlanDefinition &definition : readyPlanDefinitions()) {
        Json plan = Json::object();
        plan["id"] = definition.id;
        plan["asset"] = definition.asset();
        plan["name_ar"] = definition.nameAr;
        plan["name_en"] = definition.nameEn;
        plan["type"] = definition.type;
        plan["riwaya_code"] = kHafsCode;
        plan["days"] = definition.days;
        plan["sessions_per_day"] = definition.sessionsPerDay;
        plan["expected_segments"] = definition.expectedSegments();
        // A fixed 1, independent of kReadyPlanSeedVersion: raising that constant does not change
        // the version in which these plans are said to have been introduced.
        plan["introduced_in_seed_version"] = 1;
        plans.push_back(std::move(plan));
    }
    Json catalog = Json::object();
    catalog["schema_version"] = 1;
    catalog["seed_version"] = kReadyPlanSeedVersion;
    catalog["plans"] = std::move(plans);
    return catalog;
}

std::string sourceLine(const SourceFile &file)
{
    return "  " + file.package + " " + file.version + "  " + file.path + "\n    sha256 " + file.sha256 + "\n";
}

// Adds a final newline just where a non-empty body lacks one, so the next heading starts on its
// own line: "MIT" becomes "MIT\n", while "MIT\n" and an empty body stay as they are.
std::string section(const std::string &title, const std::string &body)
{
    return "\n==== " + title + " ====\n\n" + body + (body.empty() || body.back() == '\n' ? "" : "\n");
}

std::string uiFontNotice(const std::filesystem::path &sourcesDir)
{
    std::string text =
        "Fonts of the Nivora interface\n"
        "=============================\n\n"
        "Nivora's interface is set in Roboto, with Amiri for Arabic script. Both are shipped unmodified, as\n"
        "packaged by Debian.\n\n"
        "Roboto (fonts/Roboto-Regular.ttf, fonts/Roboto-Medium.ttf, fonts/Roboto-Bold.ttf)\n"
        "  Copyright 2015 Google Inc. Licensed under the Apache License, Version 2.0 (text below).\n"
        "  Debian package fonts-roboto-unhinted 2:0~20170802-3; upstream https://github.com/google/roboto\n\n"
        "Amiri (fonts/Amiri-Regular.ttf)\n"
        "  Copyright 2010-2020 The Amiri Project Authors (https://github.com/alif-type/amiri).\n"
        "  Licensed under the SIL Open Font License, Version 1.1 (text below); no Reserved Font Name.\n"
        "  Debian package fonts-hosny-amiri 0.113-1; upstream https://www.amirifont.org\n";
    // The licence texts are read from the sources directory and appended in full, so the notice
    // carries them as they are stored there.
    text += section("Debian copyright file of fonts-hosny-amiri, with the SIL Open Font License 1.1",
                    readFileBytes(sourcesDir / "fonts/fonts-hosny-amiri/copyright"));
    text += section("Debian copyright file of fonts-roboto-unhinted",
                    readFileBytes(sourcesDir / "fonts/fonts-roboto-unhinted/copyright"));
    text += section("Apache License, Version 2.0", readFileBytes(sourcesDir / "fonts/base-files/Apache-2.0"));
    return text;
}

// A font of the Complex shipped with an add-on, and its licence agreement.
struct ComplexFont {
    std::string family;   // Nivora's family name
    std::string source;   // under content-sources/
    std::string license;  // name 13 of the font, verbatim
};

// Expects the list of fonts to be complete, because it names the font files and reproduces their
// agreements. That is why buildContentPackage calls it after the loop over the add-ons.
std::string quranFontNotice(const std::filesystem::path &sourcesDir, const std::vector<ComplexFont> &complexFonts)
{
    std::string text =
        "Fonts of the Quran text\n"
        "=======================\n\n"
        "The Hafs text (the family \"UthmanicHafs\" inside Nivora) is drawn with the Complex's own Hafs\n"
        "font (fonts/hafs.18.ttf), and the narrations downloaded as add-ons with the Complex's fonts of\n"
        "those narrations. They are the fonts of the King Fahd Glorious Quran Printing Complex (KFGQPC),\n"
        "Madinah, shipped and distributed unmodified under the Complex's licence agreement, which every\n"
        "font carries in its naming table and which is reproduced verbatim below. They come from the\n"
        "public repository thetruetruth/quran-data-kfgqpc at commit\n"
        "281dbbe8eed1370daa5a023b6cd81655cbfd6473, which took them from the Complex's developer site\n"
        "(qurancomplex.gov.sa/en/techquran/dev/). The family names are Nivora's own names inside the\n"
        "application; each font keeps its own name.\n";
    // Keeps the part after the last slash: "kfgqpc/hafs/font/hafs.18.ttf" is listed as
    // "hafs.18.ttf". A path without a slash is kept whole, since npos + 1 wraps to 0.
    for (const ComplexFont &font : complexFonts)
        text += "  " + font.family + ": " + font.source.substr(font.source.rfind('/') + 1) + "\n";
    text +=
        "\nThe verse-number markers (the family \"UthmanTN\" inside Nivora) are drawn with Amiri Quran\n"
        "(fonts/AmiriQuran.ttf), shipped unmodified.\n"
        "  Copyright 2010-2020 The Amiri Project Authors (https://github.com/alif-type/amiri).\n"
        "  Licensed under the SIL Open Font License, Version 1.1 (text below); no Reserved Font Name.\n"
        "  Debian package fonts-hosny-amiri 0.113-1; upstream https://www.amirifont.org\n";
    // Fonts whose agreements are the same text share one section.
    std::vector<std::pair<std::string, std::vector<std::string>>> agreements;
    // Groups by exact text, so a single differing byte gives a section of its own. A vector with a
    // linear search keeps the order of first appearance: if fonts A and C share an agreement and B
    // has another, the sections name "A, C" and then "B".
    for (const ComplexFont &font : complexFonts) {
        auto same = std::find_if(agreements.begin(), agreements.end(),
                                 [&](const auto &agreement) { return agreement.first == font.license; });
        if (same == agreements.end())
            agreements.push_back({font.license, {font.family}});
        else
            same->second.push_back(font.family);
    }
    for (const auto &[license, families] : agreements) {
        std::string names;
        for (const std::string &family : families)
            names += (names.empty() ? "" : ", ") + family;
        text += section("Licence agreement of the KFGQPC fonts (" + names + "), as the fonts carry it", license);
    }
    text += section("Debian copyright file of fonts-hosny-amiri, with the SIL Open Font License 1.1",
                    readFileBytes(sourcesDir / "fonts/fonts-hosny-amiri/copyright"));
    return text;
}

// Collects the changes made to the sources from the correction lists themselves, so a new
// correction appears in the notice with its reason. The prose further down speaks of three
// whitespace corrections, however, and has to be edited when that number changes.
std::string dataNotice(const PinnedSources &sources, const std::filesystem::path &sourcesDir)
{
    std::string corrections;
    for (const TextCorrection &correction : verseTextCorrections())
        corrections += "    - " + keyOf(correction.surah, correction.ayah) + ": " + correction.why + ";\n";
    for (const ListCorrection &correction : sources.listCorrections)
        corrections += "    - " + correction.list + ": a quarter start moved from " + correction.from + " to "
            + correction.to + ", because " + correction.why + ".\n";

    std::string pinned;
    // Lists the files that came from npm, the ones this notice is about; files of another origin
    // are skipped.
    for (const SourceFile &file : sources.files) {
        if (file.origin == "npm")
            pinned += sourceLine(file);
    }

    std::string text =
        "Quran data of Nivora\n"
        "====================\n\n"
        "1. Nivora Quran data\n\n"
        "  The files under quran/ were built by Nivora's content builder (tools/nivora-content) from the\n"
        "  pinned sources named below. Nivora derived from them: the quantities of every verse (tokens,\n"
        "  grammatical words by an approximate clitic segmentation, letters), the verse ends common to the\n"
        "  counting traditions, the semantic boundary data (decisions, links and counts from Nivora's own\n"
        "  rules), the page rows, the baseline of traditional divisions, the eighths of a hizb, the\n"
        "  reader-division catalog, the ready plans and the default plan.\n\n"
        "  The eighths of a hizb have no traditional source for Hafs here: each quarter of a hizb was halved\n"
        "  at the verse end that Nivora's division engine judged best. They are Nivora's, not the mushaf's.\n\n"
        "  Changes to the sources:\n" + corrections + "\n"
        "  As data derived from a text shared under CC BY-SA 4.0, Nivora's Quran data are shared under the\n"
        "  same licence, Creative Commons Attribution-ShareAlike 4.0 International\n"
        "  (https://creativecommons.org/licenses/by-sa/4.0/).\n\n"
        "2. KFGQPC developer data: the Uthmani text of the Hafs narration\n\n"
        "  The verse text is the Uthmani text of the Hafs narration of the King Fahd Glorious Quran Printing\n"
        "  Complex (Madinah), as published by the Noble Quran Encyclopedia (https://quranenc.com) and\n"
        "  collected in risan/quran-json. It is kept as published, signs of the mushaf included, apart from\n"
        "  the three whitespace corrections listed above. It is drawn with the Complex's own Hafs font,\n"
        "  whose encoding it follows.\n\n"
        "3. risan/quran-json (https://github.com/risan/quran-json), npm package quran-json 3.1.2\n\n"
        "  Copyright Risan Bagja Pradana. Shared under CC BY-SA 4.0 (text below; the package's metadata\n"
        "  names CC-BY-4.0, its licence file CC BY-SA 4.0, which Nivora follows). Used: the verse text\n"
        "  (dist/quran.json) and the surah records (dist/chapters/en/index.json: Arabic names,\n"
        "  transliterations, Meccan or Medinan).\n\n"
        "4. quran-center/quran-meta (https://github.com/quran-center/quran-meta), npm package quran-meta 6.0.17\n\n"
        "  Copyright (c) 2020 Quran-Center. MIT License (text below). Used: the lists of the Madinah mushaf's\n"
        "  pages, juz, quarters of a hizb, rukus and prostrations, the surah list and the English surah names\n"
        "  (src/lists/HafsLists.ts, src/i18n/surah.en.ts). Nivora reads only these data literals.\n\n"
        "5. Tanzil Project and Quranic Arabic Corpus\n\n"
        "  No file of the Tanzil Project or of the Quranic Arabic Corpus is used in this package. The word\n"
        "  counts are Nivora's own approximation, not the Corpus's morphology.\n\n"
        "Pinned source files (SHA-256):\n" + pinned;
    text += section("Licence of quran-json: Creative Commons Attribution-ShareAlike 4.0 International",
                    readFileBytes(sourcesDir / "npm/quran-json-3.1.2/LICENSE.txt"));
    text += section("Licence of quran-meta: MIT License", readFileBytes(sourcesDir / "npm/quran-meta-6.0.17/LICENSE"));
    return text;
}

// Also serves as a test for a complete text: a code missing from kNarrationFonts throws, which one
// caller uses without needing the family name.
const char *fontFamilyOf(std::string_view code)
{
    for (const auto &[narration, family] : kNarrationFonts) {
        if (code == narration)
            return family;
    }
    throw ArgumentError("Not a narration with a complete text: " + std::string(code), "code");
}

// Describes one add-on as two manifest entries, its text and its font, without writing anything.
// The text passed in is already compressed, so hash and size refer to the file as downloaded. The
// paths are built from the narration code and the font family.
void addAddonEntries(Json &files, const std::string &code, const std::string &text, const std::string &font,
                     int ayahCount)
{
    Json textExtra = Json::object();
    textExtra["riwaya_code"] = code;
    textExtra["ayah_count"] = ayahCount;
    files.push_back(manifestEntry("quran/riwaya_" + code + ".json.gz", sha256Hex(text), text.size(), "riwaya",
                                  textExtra));
    const std::string family = fontFamilyOf(code);
    Json fontExtra = Json::object();
    fontExtra["riwaya_code"] = code;
    fontExtra["font_family"] = family;
    files.push_back(manifestEntry("fonts/" + family + ".ttf", sha256Hex(font), font.size(), "font", fontExtra));
}

// Handles add-ons supplied as files. The code is checked before any file is opened, then the text
// is checked to belong to that code, and the other overload makes the entries.
void addAddonEntries(Json &files, const AddonInput &addon)
{
    if (addon.code == kHafsCode)
        throw ArgumentError("Hafs is part of the package, not an add-on", "code");
    // Called for its exception; the family is looked up again when the entries are made.
    fontFamilyOf(addon.code);
    // An offered narration has already been given entries from its own text, so accepting a file
    // for it would list the same paths twice.
    for (const KfgqpcNarration &narration : kfgqpcNarrations()) {
        if (narration.offered && addon.code == narration.code)
            throw ArgumentError("The add-on " + addon.code + " is built from the Complex's text", "code");
    }
    // The compressed bytes are kept as read for the hash and size. Unpacking serves to check the
    // narration code and to obtain the verse count.
    const std::string text = readFileBytes(addon.textFile);
    const Json document = json::parseObject(gunzip(text), addon.textFile.string());
    if (json::requireString(json::requireObject(document, "riwaya"), "code") != addon.code)
        throw FormatError("Add-on text " + addon.textFile.string() + " is not the narration " + addon.code);
    addAddonEntries(files, addon.code, text, readFileBytes(addon.fontFile),
                    static_cast<int>(json::requireInt(document, "ayah_count")));
}

// Returns the 0-based position that catalogEntry expects, not the published id, which is one
// higher.
std::size_t catalogIndexOf(std::string_view code)
{
    for (std::size_t i = 0; i < kNarrations.size(); ++i) {
        if (code == kNarrations[i].code)
            return i;
    }
    throw ArgumentError("Unknown narration " + std::string(code), "code");
}

// A narration text of the Complex in the package's narration format. Its
// verse ends carry the number of the Hafs verse that ends at the same word,
// so that the common boundary keys apply to it; 0 where Hafs has no end.
Json complexNarrationDocument(const std::string &code, const std::vector<KfgqpcVerse> &verses,
                              const std::vector<int> &hafsAyahAtEnd)
{
    Json rows = Json::array();
    for (std::size_t i = 0; i < verses.size(); ++i) {
        const KfgqpcVerse &verse = verses[i];
        // Rows are arrays read by position: surah, ayah, index, juz, Hafs verse number, tokens,
        // words, letters, page, text. The Hafs rows in buildContentPackage use the same order, so
        // a change has to be made in both places. The alignment must supply a number for each
        // verse, since at() throws when one is missing.
        rows.push_back(Json::array({verse.surah, verse.ayah, static_cast<int>(i), verse.juz, hafsAyahAtEnd.at(i),
                                    countTokens(verse.text), countWords(verse.text), countLetters(verse.text),
                                    verse.page, verse.text}));
    }
    Json document = Json::object();
    document["schema_version"] = 1;
    document["page_count"] = kPageCount;
    document["riwaya"] = catalogEntry(catalogIndexOf(code));
    document["ayah_count"] = static_cast<int>(verses.size());
    document["ayahs"] = std::move(rows);
    return document;
}

// The Complex's texts of the eight narrations, in the order of
// kfgqpcNarrations(), each checked against its expected verse count.
std::vector<std::vector<KfgqpcVerse>> readComplexTexts(const PinnedSources &sources,
                                                       const std::filesystem::path &sourcesDir)
{
    std::vector<std::vector<KfgqpcVerse>> texts;
    for (const KfgqpcNarration &narration : kfgqpcNarrations()) {
        // The result is not used; the path is looked up among the pinned sources before the file
        // is read.
        sources.file(narration.dataFile);
        // The result has no codes of its own. Later steps pair text k with kfgqpcNarrations()[k]
        // and take the first text as Hafs, so no entry may be skipped here.
        texts.push_back(readKfgqpcNarration(sourcesDir / narration.dataFile));
        if (texts.back().size() != static_cast<std::size_t>(narration.verseCount))
            throw FormatError(std::string("The Complex's text of ") + narration.code + " does not hold "
                              + std::to_string(narration.verseCount) + " verses");
    }
    return texts;
}

// One word written only with the letters that open surahs.
bool isOpeningLettersOnly(const std::string &text)
{
    static const std::u32string kOpeningLetters = U"\u0627\u0644\u0645\u0635\u0631\u0643\u0647\u064A\u0639\u0637\u0633\u062D\u0642\u0646";
    // Rejects empty text as well as two or more words, because exactly one token is required.
    if (splitTokens(text).size() != 1)
        return false;
    for (char32_t c : decodeUtf8(text)) {
        // Marks are passed over because they are not letters, so the vowel and lengthening signs
        // on such words do no harm. A letter outside the fourteen, such as waw, makes the verse an
        // ordinary word.
        if (isArabicLetter(c) && kOpeningLetters.find(c) == std::u32string::npos)
            return false;
    }
    return true;
}

// Compares the signs inside the verse text with the separate lists, which come from another
// source. This catches texts and lists that number their verses differently before anything is
// derived from them.
void checkMushafSigns(const PinnedSources &sources)
{
    const std::set<int> quarterStarts(sources.lists.quarterStarts.begin(), sources.lists.quarterStarts.end());
    std::vector<int> sajdaVerses;
    for (std::size_t i = 0; i < sources.verses.size(); ++i) {
        const std::string &text = sources.verses[i].text;
        // Checked in one direction: a sign must stand at a quarter start, but a quarter start
        // without a sign is accepted. The index gains 1 because the lists hold 1-based verse ids.
        if (text.find("\u06DE") != std::string::npos && !quarterStarts.count(static_cast<int>(i) + 1))
            throw FormatError("The rub el hizb sign of " + keyOf(sources.verses[i].surah, sources.verses[i].ayah)
                              + " does not start a quarter");
        if (text.find("\u06E9") != std::string::npos)
            sajdaVerses.push_back(static_cast<int>(i) + 1);
    }
    // Checked in both directions, order included. The ids were collected in text order, so the
    // list must be ascending. A verse is entered once even if it held the sign twice.
    if (sajdaVerses != sources.lists.sajdaAyahs)
        throw FormatError("The prostration signs of the text differ from the prostration list");
}

} // namespace

Json narrationCatalog()
{
    Json catalog = Json::array();
    // Table order gives ascending ids from 1.
    for (std::size_t i = 0; i < kNarrations.size(); ++i)
        catalog.push_back(catalogEntry(i));
    return catalog;
}

const std::vector<std::string> &uncommonVerseEnds()
{
    // Built once: "1:1" followed by the twenty opening-letter verses, 21 keys in all.
    // buildContentPackage tests this list against the aligned texts, so a wrong key stops the
    // build.
    static const std::vector<std::string> ends = [] {
        std::vector<std::string> keys = {"1:1"};
        keys.insert(keys.end(), kOpeningLetterVerses.begin(), kOpeningLetterVerses.end());
        return keys;
    }();
    return ends;
}

// Runs the whole build and returns the figures for the report. The consistency checks on texts and
// lists come before the first write, so their failure leaves the output directory untouched. A
// later failure, for instance in a supplied add-on, can leave files behind without a newly written
// manifest.
BuildReport buildContentPackage(const BuildOptions &options)
{
    const PinnedSources sources = PinnedSources::load(options.sourcesDir);
    const std::vector<SourceVerse> &verses = sources.verses;
    const std::size_t n = verses.size();
    const MushafLists &lists = sources.lists;
    // Done before the lists are used, because pages, juz and quarter ends below all rely on their
    // verse ids.
    checkMushafSigns(sources);

    // The juz, hizbs and halves follow the quarters.
    const std::vector<int> hizbStarts = everyNth(lists.quarterStarts, 4);
    // Four quarters make a hizb and two make half of one, so these lists are derived and cannot
    // disagree with the quarters.
    const std::vector<int> halfStarts = everyNth(lists.quarterStarts, 2);
    // The juz list is supplied separately and must equal the derived one exactly; with 240
    // quarters that means 30 starts.
    if (everyNth(lists.quarterStarts, 8) != lists.juzStarts)
        throw FormatError("The juz list does not follow every eighth quarter");

    const std::vector<int> pageOf = unitOfVerse(lists.pageStarts, n);
    const std::vector<int> juzOf = unitOfVerse(lists.juzStarts, n);
    const std::vector<int> quarterEnds = unitEnds(lists.quarterStarts, n);
    // One flag per verse index, which lets the semantic step ask whether a verse closes a ruku or
    // a quarter without searching the lists.
    std::vector<bool> isRukuEnd(n, false);
    std::vector<bool> isQuarterEnd(n, false);
    for (int end : unitEnds(lists.rukuStarts, n))
        isRukuEnd[static_cast<std::size_t>(end)] = true;
    for (int end : quarterEnds)
        isQuarterEnd[static_cast<std::size_t>(end)] = true;

    BuildReport report;
    const SemanticResult semantic = buildSemanticData(verses, isRukuEnd, isQuarterEnd);
    report.semantic = semantic.counts;

    // Common data.
    Json surahs = Json::array();
    for (const SourceSurah &surah : sources.surahs) {
        Json record = Json::object();
        record["surah_number"] = surah.number;
        record["name_ar"] = surah.nameAr;
        record["name_en"] = englishName(surah);
        record["transliteration"] = surah.transliteration;
        record["revelation_place_ar"] = surah.meccan ? "مكية" : "مدنية";
        record["revelation_place_en"] = surah.meccan ? "meccan" : "medinan";
        surahs.push_back(std::move(record));
    }
    Json pages = Json::array();
    for (int page = 1; page <= kPageCount; ++page) {
        // Page numbers and list values are both 1-based, so each needs its own subtraction: page 1
        // reads element 0, and a start of 1 becomes verse index 0.
        const auto first = static_cast<std::size_t>(lists.pageStarts[static_cast<std::size_t>(page - 1)] - 1);
        // A page ends one verse before the next page starts, and the last page, with no next
        // start, ends with the text. If page 2 starts at verse id 8, page 1 covers indexes 0 to 6.
        const std::size_t last = page == kPageCount
            ? n - 1
            : static_cast<std::size_t>(lists.pageStarts[static_cast<std::size_t>(page)] - 2);
        // The juz is that of the page's first verse, also when a new juz begins further down the
        // page.
        pages.push_back(Json::array({page, verses[first].surah, verses[first].ayah, verses[last].surah,
                                     verses[last].ayah, juzOf[first]}));
    }
    // The verse ends common to every counting tradition, from the Complex's
    // texts of the eight narrations aligned word by word with Hafs.
    const std::vector<std::vector<KfgqpcVerse>> complexTexts = readComplexTexts(sources, options.sourcesDir);
    const std::vector<KfgqpcVerse> &complexHafs = complexTexts.front();
    // Boundary keys are made from these numbers, so both Hafs texts must number their verses
    // alike. Wording is not compared here.
    for (std::size_t i = 0; i < n; ++i) {
        if (complexHafs[i].surah != verses[i].surah || complexHafs[i].ayah != verses[i].ayah)
            throw FormatError("The Complex's Hafs text numbers its verses differently at "
                              + keyOf(verses[i].surah, verses[i].ayah));
    }
    // Holds pointers into complexTexts, which is const and outlives this list. It starts at 1
    // because Hafs is the text the others are aligned with.
    std::vector<NarrationText> others;
    for (std::size_t k = 1; k < complexTexts.size(); ++k)
        others.push_back({kfgqpcNarrations()[k].code, &complexTexts[k]});
    const VerseEndAlignment alignment = alignVerseEnds(complexHafs, others);

    const std::set<std::string> uncommon(uncommonVerseEnds().begin(), uncommonVerseEnds().end());
    // Tests the documented exceptions against the texts: such a key must not be a common end, must
    // exist, and must consist of opening letters. "1:1" is excused from the last test because it
    // is a full verse.
    for (const std::string &key : uncommon) {
        if (alignment.commonHafsEnds.count(key))
            throw FormatError("Every text ends a verse at " + key + ", documented as not common");
        const auto verse = std::find_if(verses.begin(), verses.end(),
                                        [&](const SourceVerse &v) { return keyOf(v.surah, v.ayah) == key; });
        if (verse == verses.end())
            throw FormatError("Uncommon verse end " + key + " is not in the text");
        if (key != "1:1" && !isOpeningLettersOnly(verse->text))
            throw FormatError("Verse " + key + " does not consist of separated opening letters");
    }
    Json boundaryKeys = Json::array();
    // Sorts the verse ends into three groups: common ones become boundary keys, documented
    // exceptions are left out silently, and the remaining ones go into the report without stopping
    // the build.
    for (const SourceVerse &verse : verses) {
        const std::string key = keyOf(verse.surah, verse.ayah);
        if (alignment.commonHafsEnds.count(key))
            boundaryKeys.push_back(key);
        else if (!uncommon.count(key))
            report.otherUncommonVerseEnds.push_back(key);
    }
    // Must be taken here, because the array is moved into the common data a few lines below.
    report.commonBoundaryKeys = static_cast<int>(boundaryKeys.size());

    Json common = Json::object();
    common["schema_version"] = 1;
    common["catalog"] = narrationCatalog();
    common["surahs"] = std::move(surahs);
    common["pages"] = std::move(pages);
    common["common_boundary_keys"] = std::move(boundaryKeys);
    common["semantic"] = semantic.semantic;

    // The Hafs text.
    Json rows = Json::array();
    // Kept beside the rows for the deviation figures later, which need plain token counts by verse
    // index.
    std::vector<long> tokenCounts;
    for (std::size_t i = 0; i < n; ++i) {
        const SourceVerse &verse = verses[i];
        const int tokens = countTokens(verse.text);
        const int words = countWords(verse.text);
        const int letters = countLetters(verse.text);
        report.tokens += tokens;
        report.words += words;
        report.letters += letters;
        tokenCounts.push_back(tokens);
        // In Hafs the number of the verse ending here is its own number, so verse.ayah appears
        // twice. For the other narrations the fifth value comes from the alignment and may be 0.
        rows.push_back(Json::array({verse.surah, verse.ayah, static_cast<int>(i), juzOf[i], verse.ayah, tokens, words,
                                    letters, pageOf[i], verse.text}));
    }
    Json riwaya = Json::object();
    riwaya["schema_version"] = 1;
    riwaya["page_count"] = kPageCount;
    // Entry 0 is Hafs by the order of kNarrations.
    riwaya["riwaya"] = catalogEntry(0);
    riwaya["ayah_count"] = static_cast<int>(n);
    riwaya["ayahs"] = std::move(rows);

    // What the engine computes from the package built so far.
    Json payload = Json::object();
    // Both documents are copied and not moved, since they are still needed when the files are
    // written.
    payload["common"] = common;
    payload["riwaya"] = riwaya;
    // When engine outputs are not requested an empty result takes their place. Steps that need
    // eighths or plans test engine.available first.
    const EngineOutputs engine = options.engineOutputs ? buildEngineOutputs(payload, quarterEnds) : EngineOutputs{};
    report.engineAvailable = engine.available;
    report.eighthsFromPreferred = engine.eighthsFromPreferred;
    report.eighthsFromAcceptable = engine.eighthsFromAcceptable;
    report.eighthsFromFallback = engine.eighthsFromFallback;
    report.eighthsFromOpenPolicy = engine.eighthsFromOpenPolicy;

    Json levels = Json::object();
    levels["page"] = baselineLevel(unitEnds(lists.pageStarts, n), verses);
    levels["juz"] = baselineLevel(unitEnds(lists.juzStarts, n), verses);
    levels["hizb"] = baselineLevel(unitEnds(hizbStarts, n), verses);
    levels["half_hizb"] = baselineLevel(unitEnds(halfStarts, n), verses);
    levels["quarter_hizb"] = baselineLevel(quarterEnds, verses);
    // The eighths come from the engine, not from a source list, so the level is missing from the
    // baseline when the engine did not run.
    if (engine.available)
        levels["eighth_hizb"] = baselineLevel(engine.eighthEndIndexes, verses);
    levels["ruku"] = baselineLevel(unitEnds(lists.rukuStarts, n), verses);
    std::vector<int> surahStarts;
    // The first verse id of a surah is a 1-based start like those in the lists, so unitEnds
    // handles surahs in the same way.
    for (const SourceSurah &surah : sources.surahs)
        surahStarts.push_back(surah.firstAyahId);
    levels["surah"] = baselineLevel(unitEnds(surahStarts, n), verses);
    Json baseline = Json::object();
    baseline["schema_version"] = 1;
    baseline["riwaya_code"] = kHafsCode;
    baseline["adad_code"] = "kufi";
    baseline["levels"] = std::move(levels);

    // Figures for the notes: the default plan against the mushaf.
    const std::size_t countStart = static_cast<std::size_t>(sources.surahs[0].ayahCount);
    // The number of verses in the first surah is also the index of 2:1, so counting starts right
    // after it: seven verses give index 7. The figures 30, 60 and 240 are written by hand and do
    // not take part in the calculation.
    report.traditional = {
        {"juz", 30, largestTraditionalDeviation(unitEnds(lists.juzStarts, n), tokenCounts, countStart)},
        {"hizb", 60, largestTraditionalDeviation(unitEnds(hizbStarts, n), tokenCounts, countStart)},
        {"quarter_hizb", 240, largestTraditionalDeviation(quarterEnds, tokenCounts, countStart)},
    };
    if (engine.available) {
        for (const auto &[name, segments] : json::requireObject(engine.defaultPlan, "levels").items()) {
            double largest = 0.0;
            // The engine has stored a deviation with each segment, so the largest is picked here
            // and not recalculated. A level without segments reports 0.
            for (const Json &segment : segments)
                largest = std::max(largest, json::requireReal(segment, "deviation"));
            report.defaultPlan.push_back({name, static_cast<int>(segments.size()), largest});
        }
    }

    // Write the package; the manifest comes last.
    PackageWriter writer(options.outputDir);
    writer.addGzipJson("quran/common.json.gz", "common", common);
    Json hafsExtra = Json::object();
    hafsExtra["riwaya_code"] = kHafsCode;
    hafsExtra["ayah_count"] = static_cast<int>(n);
    writer.addGzipJson("quran/riwaya_hafs.json.gz", "riwaya", riwaya, hafsExtra);
    const Json divisions = readerDivisions();
    writer.addJson("quran/reader_divisions.json", "common", divisions);
    // Written even when the engine did not run, in which case the plan files it names are not part
    // of this package.
    writer.addJson("quran/ready_plans.json", "plan", readyPlanCatalog());
    if (engine.available) {
        // Plans and definitions are matched by position, so the engine must return them in the
        // order of readyPlanDefinitions().
        for (std::size_t i = 0; i < readyPlanDefinitions().size(); ++i)
            writer.addGzipJson(readyPlanDefinitions()[i].asset(), "plan", engine.readyPlans[i]);
        writer.addGzipJson("quran/default_plan_hafs.json.gz", "plan", engine.defaultPlan);
    }
    writer.addGzipJson("quran/baseline_hafs.json.gz", "plan", baseline);
    for (const FontFile &font : bundledFonts()) {
        // Looked up among the pinned sources before being read, as with the narration texts.
        sources.file(font.stored);
        Json extra = Json::object();
        extra["font_families"] = font.families;
        writer.add(std::string("fonts/") + font.name, "app_font", readFileBytes(options.sourcesDir / font.stored),
                   extra);
    }
    writer.add("licenses/UI_FONT_OFL.txt", "license", uiFontNotice(options.sourcesDir));
    // The narrations offered as add-ons: described in the manifest, written
    // beside the package for the publisher.
    Json addonFiles = Json::array();
    // Starts with the Hafs font, which is shipped in the package itself; the loop adds the fonts
    // of the offered narrations, so one notice covers both.
    std::vector<ComplexFont> complexFonts = {
        {"UthmanicHafs", kHafsFontSource, fontLicenseDescription(readFileBytes(options.sourcesDir / kHafsFontSource))}};
    for (std::size_t k = 0; k < complexTexts.size(); ++k) {
        const KfgqpcNarration &narration = kfgqpcNarrations()[k];
        // Texts that are not offered, though already used for the alignment, get no manifest entry
        // and no file.
        if (!narration.offered)
            continue;
        // The same compressed bytes are hashed for the manifest and written below, so a published
        // file matches its entry. The code must have a list in the alignment, or at() throws.
        const std::string text = gzipDeterministic(
            complexNarrationDocument(narration.code, complexTexts[k], alignment.hafsAyahAtEnd.at(narration.code))
                .dump());
        sources.file(narration.fontFile);
        const std::string font = readFileBytes(options.sourcesDir / narration.fontFile);
        const std::string family = fontFamilyOf(narration.code);
        complexFonts.push_back({family, narration.fontFile, fontLicenseDescription(font)});
        addAddonEntries(addonFiles, narration.code, text, font, static_cast<int>(complexTexts[k].size()));
        // Writing the files is optional. Manifest entries, font notice and report are the same
        // with or without this directory.
        if (!options.addonsOutputDir.empty()) {
            // Files lie directly in this directory, while their manifest paths carry the prefixes
            // "quran/" and "fonts/".
            writeFileBytes(options.addonsOutputDir / ("riwaya_" + std::string(narration.code) + ".json.gz"), text);
            writeFileBytes(options.addonsOutputDir / (family + ".ttf"), font);
        }
        report.addons.push_back(narration.code);
    }
    // Has to follow the loop above, which completes the list of fonts.
    writer.add("licenses/KFGQPC_FONT_EULA.txt", "license", quranFontNotice(options.sourcesDir, complexFonts));
    writer.add("licenses/QURAN_DATA_NOTICES.txt", "license", dataNotice(sources, options.sourcesDir));

    Json files = Json::array();
    // Runs after the last add, so the licence notices are listed too. The manifest then names
    // package files first, built add-ons next and supplied add-ons last; report.files names the
    // first group alone.
    for (const PackageFile &file : writer.files()) {
        files.push_back(manifestEntry(file.path, sha256Hex(file.bytes), file.bytes.size(), file.role, file.extra));
        report.files.push_back(file.path);
    }
    for (const Json &entry : addonFiles)
        files.push_back(entry);
    for (const AddonInput &addon : options.addons)
        addAddonEntries(files, addon);

    int completeDivisions = 0;
    // Counted from the catalog and not fixed, so a division later marked "complete" is included
    // without a change here.
    for (const Json &division : divisions.at("divisions"))
        completeDivisions += division.at("availability") == "complete" ? 1 : 0;
    Json manifest = Json::object();
    manifest["schema_version"] = 1;
    manifest["content_version"] = kContentVersion;
    manifest["catalog_count"] = static_cast<int>(kNarrations.size());
    // Counts the narrations that have a font family, whether or not this build includes an add-on
    // for them.
    manifest["complete_riwaya_count"] = static_cast<int>(kNarrationFonts.size());
    manifest["page_count"] = kPageCount;
    manifest["reader_division_count"] = static_cast<int>(divisions.at("divisions").size());
    manifest["available_reader_division_count"] = completeDivisions;
    manifest["ready_plan_count"] = static_cast<int>(readyPlanDefinitions().size());
    manifest["ready_plan_seed_version"] = kReadyPlanSeedVersion;
    manifest["files"] = std::move(files);
    // Written directly and not through the writer, because the manifest cannot contain its own
    // hash.
    writeFileBytes(options.outputDir / "quran/manifest.json", manifest.dump() + "\n");
    return report;
}

} // namespace nivora::content
