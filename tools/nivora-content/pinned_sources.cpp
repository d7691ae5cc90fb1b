/*
 * Loads the stored input files and cross-checks them before handing out plain records. SOURCES.tsv
 * is read first and every stored file is compared with its digest; only then is content parsed,
 * and only from files the table lists. The verse text is corrected before it is checked, and the
 * traditional lists are reduced to their unit starts. The surah records come last, since they are
 * compared both with the second data set and with the verses already read. Any mismatch throws, so
 * a returned PinnedSources has passed all of these checks.
 */
#include "pinned_sources.h"

#include <algorithm>
#include <sstream>

#include "arabic_text.h"
#include "engine/errors.h"
#include "package_files.h"
#include "ts_literal.h"
#include "verse_key.h"

namespace nivora::content {

namespace {

constexpr int kAyahCount = 6236;
constexpr int kSurahCount = 114;

// These paths must equal the stored column of SOURCES.tsv character for character, because file()
// compares whole strings.
const std::string kQuranJson = "npm/quran-json-3.1.2/dist/quran.json";
const std::string kChaptersJson = "npm/quran-json-3.1.2/dist/chapters/en/index.json";
const std::string kHafsLists = "npm/quran-meta-6.0.17/src/lists/HafsLists.ts";
const std::string kSurahNamesEn = "npm/quran-meta-6.0.17/src/i18n/surah.en.ts";

// Empty fields are kept, so "a\t\tb" gives three fields and a trailing tab adds an empty one. The
// field count checked by readSourceTable depends on this.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Checks a list of the form [0, first start, ..., sentinel] and returns the
// starts alone.
std::vector<int> unitStarts(const Json &list, const std::string &name, std::size_t expectedUnits)
{
    std::vector<int> values;
    for (const Json &value : list) {
        if (!value.is_number_integer())
            throw FormatError("List " + name + " holds a value that is not an integer");
        values.push_back(value.get<int>());
    }
    // The size is tested first, which guarantees at least two values before front(), [1] and
    // back() are used. For 30 juz the list must have 32 values: 0, then the starts beginning with
    // 1, then 6237 as the sentinel.
    if (values.size() != expectedUnits + 2 || values.front() != 0 || values[1] != 1
        || values.back() != kAyahCount + 1)
        throw FormatError("List " + name + " does not describe " + std::to_string(expectedUnits) + " units");
    // is_sorted accepts equal neighbours, so adjacent_find is needed to rule out a unit that
    // starts twice.
    if (!std::is_sorted(values.begin(), values.end())
        || std::adjacent_find(values.begin(), values.end()) != values.end())
        throw FormatError("List " + name + " is not strictly ascending");
    return {values.begin() + 1, values.end() - 1};
}

void applyTextCorrections(std::vector<SourceVerse> &verses)
{
    for (const TextCorrection &correction : verseTextCorrections()) {
        auto verse = std::find_if(verses.begin(), verses.end(), [&](const SourceVerse &v) {
            return v.surah == correction.surah && v.ayah == correction.ayah;
        });
        if (verse == verses.end())
            throw FormatError("Text correction for a missing verse " + keyOf(correction.surah, correction.ayah));
        // The second search starts one position after the first hit, so even an overlapping repeat
        // counts as a second occurrence. A correction whose `from` text has vanished also fails
        // here, so a changed source text cannot silently skip it. For the same reason the
        // corrections can be applied to a text only once.
        const std::size_t at = verse->text.find(correction.from);
        if (at == std::string::npos || verse->text.find(correction.from, at + 1) != std::string::npos)
            throw FormatError("Text correction does not apply exactly once at "
                              + keyOf(correction.surah, correction.ayah));
        verse->text.replace(at, correction.from.size(), correction.to);
    }
}

// The text writes the open tanween (followed by assimilation or concealment)
// with the code points of the Complex's font: U+0657 the open fathatan,
// U+065E the open dammatan, U+0656 the open kasratan. The text analysis reads
// them as tanween, so each must close its word (only a silent alef or alef
// maksura may follow the fathatan and dammatan).
void checkOpenTanween(const std::vector<SourceVerse> &verses)
{
    for (const SourceVerse &verse : verses) {
        const std::u32string text = decodeUtf8(verse.text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != U'\u0657' && text[i] != U'\u065E' && text[i] != U'\u0656')
                continue;
            // Looks at the rest of the word only, up to the next space or the end of the verse.
            // Marks are passed over because only letters can continue the word.
            for (std::size_t k = i + 1; k < text.size() && text[k] != U' '; ++k) {
                if (isArabicLetter(text[k]) && text[k] != U'\u0627' && text[k] != U'\u0649')
                    throw FormatError("The open tanween of verse " + keyOf(verse.surah, verse.ayah)
                                      + " does not close its word");
            }
        }
    }
}

// After the corrections every verse holds only letters, marks, tatweel and
// single spaces between words.
void checkVerseText(const SourceVerse &verse)
{
    const std::u32string text = decodeUtf8(verse.text);
    // The emptiness test must come first, since front() and back() need at least one character.
    // Banning a space at either end and two in a row ensures that splitting at spaces yields no
    // empty words.
    const bool spacingOk = !text.empty() && text.front() != U' ' && text.back() != U' '
        && text.find(U"  ") == std::u32string::npos;
    const bool charactersOk = std::all_of(text.begin(), text.end(), [](char32_t c) {
        return c == U' ' || c == U'\u0640' || isArabicLetter(c) || isQuranicMark(c);
    });
    if (!spacingOk || !charactersOk)
        throw FormatError("Unexpected character or spacing in verse " + keyOf(verse.surah, verse.ayah));
}

} // namespace

std::vector<SourceFile> readSourceTable(const std::filesystem::path &sourcesDir)
{
    std::istringstream table(readFileBytes(sourcesDir / "SOURCES.tsv"));
    std::vector<SourceFile> files;
    std::string line;
    // The number also counts blank and comment lines, so it matches the line shown in an editor.
    for (int number = 1; std::getline(table, line); ++number) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> fields = splitTabs(line);
        // 64 characters is the length of a SHA-256 digest in hexadecimal. The digits must be lower
        // case to match, because load() compares them as text with the output of sha256Hex.
        if (fields.size() != 6 || fields[3].size() != 64)
            throw FormatError("SOURCES.tsv line " + std::to_string(number) + " is malformed");
        files.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return files;
}

const std::vector<TextCorrection> &verseTextCorrections()
{
    // An empty `to` deletes the matched text. Each `from` must be long enough to occur only once
    // in its verse, or applyTextCorrections throws.
    static const std::vector<TextCorrection> corrections = {
        {2, 72, "\u2009", "",
         "a thin space (U+2009) inside the word \u0641\u064e\u0671\u062f\u0651\u064e\u0640\u0670\u0631\u064e"
         "\u0670\u0654\u062a\u064f\u0645\u06e1 is removed"},
        {37, 164, "\u0648\u064e\u0645\u064e\u0627\u0645\u0650\u0646\u0651\u064e\u0627\u0653",
         "\u0648\u064e\u0645\u064e\u0627 \u0645\u0650\u0646\u0651\u064e\u0627\u0653",
         "the missing space between \u0648\u064e\u0645\u064e\u0627 and \u0645\u0650\u0646\u0651\u064e\u0627\u0653 "
         "is restored"},
        {41, 47, "\u0645\u064e\u0627\u0645\u0650\u0646\u0651\u064e\u0627",
         "\u0645\u064e\u0627 \u0645\u0650\u0646\u0651\u064e\u0627",
         "the missing space between \u0645\u064e\u0627 and \u0645\u0650\u0646\u0651\u064e\u0627 is restored"},
    };
    return corrections;
}

PinnedSources PinnedSources::load(const std::filesystem::path &sourcesDir)
{
    PinnedSources sources;
    sources.files = readSourceTable(sourcesDir);
    for (const SourceFile &file : sources.files) {
        // An archive row has no stored copy to hash.
        if (file.stored == "-")
            continue;
        const std::string digest = sha256Hex(readFileBytes(sourcesDir / file.stored));
        if (digest != file.sha256)
            throw FormatError("Pinned source " + file.stored + " does not match its SHA-256 " + file.sha256);
    }
    // The lookup is called for its exception alone: a path missing from the table would otherwise
    // be read without its digest ever having been compared.
    const auto read = [&](const std::string &stored) {
        sources.file(stored); // must be listed, hence verified above
        return readFileBytes(sourcesDir / stored);
    };

    // Verse text.
    const Json quran = json::parse(read(kQuranJson), kQuranJson);
    for (const Json &chapter : json::toArray(quran, "quran.json")) {
        const int surah = static_cast<int>(json::requireInt(chapter, "id"));
        const Json &verses = json::requireArray(chapter, "verses");
        if (static_cast<std::int64_t>(verses.size()) != json::requireInt(chapter, "total_verses"))
            throw FormatError("quran.json: verse count of surah " + std::to_string(surah) + " is inconsistent");
        for (const Json &verse : verses) {
            const int ayah = static_cast<int>(json::requireInt(verse, "id"));
            // Numbering restarts at 1 when the surah changes and otherwise continues from the
            // previous verse, so a gap, a repeat or a swapped pair within a surah is caught at the
            // first wrong id.
            const int expectedAyah = sources.verses.empty() || sources.verses.back().surah != surah
                ? 1
                : sources.verses.back().ayah + 1;
            if (ayah != expectedAyah)
                throw FormatError("quran.json: verse " + keyOf(surah, ayah) + " is out of order");
            sources.verses.push_back({surah, ayah, json::requireString(verse, "text")});
        }
    }
    if (sources.verses.size() != kAyahCount || sources.verses.back().surah != kSurahCount)
        throw FormatError("quran.json does not hold the 6,236 verses of 114 surahs");
    // The corrections have to run before both checks, which judge the text in the form it is
    // handed on.
    applyTextCorrections(sources.verses);
    checkOpenTanween(sources.verses);
    for (const SourceVerse &verse : sources.verses)
        checkVerseText(verse);

    // Traditional lists, with the one known error of the quarter list.
    const std::string listsSource = read(kHafsLists);
    sources.lists.pageStarts = unitStarts(readTsConstArray(listsSource, "PageList"), "PageList", 604);
    sources.lists.juzStarts = unitStarts(readTsConstArray(listsSource, "JuzList"), "JuzList", 30);
    sources.lists.rukuStarts = unitStarts(readTsConstArray(listsSource, "RukuList"), "RukuList", 556);
    Json quarters = readTsConstArray(listsSource, "HizbQuarterList");
    // 15:50 is verse 1852, 15:49 is verse 1851.
    const auto wrongQuarter = std::find(quarters.begin(), quarters.end(), Json(1852));
    if (wrongQuarter == quarters.end())
        throw FormatError("HizbQuarterList no longer starts a quarter at 15:50; review the correction");
    *wrongQuarter = 1851;
    sources.listCorrections.push_back(
        {"HizbQuarterList", "15:50", "15:49",
         "the quarter begins at 15:49, where the mushaf's rub el hizb sign stands in the verse text"});
    sources.lists.quarterStarts = unitStarts(quarters, "HizbQuarterList", 240);
    // This list holds bare verse ids without a leading 0 or a sentinel, so it does not go through
    // unitStarts and its length is checked separately.
    for (const Json &value : readTsConstArray(listsSource, "SajdaList"))
        sources.lists.sajdaAyahs.push_back(value.get<int>());
    if (sources.lists.sajdaAyahs.size() != 15)
        throw FormatError("SajdaList does not hold 15 verses");

    // Surah records: quran-json's names and places, checked against quran-meta.
    const Json chapters = json::parse(read(kChaptersJson), kChaptersJson);
    const Json surahList = readTsConstArray(listsSource, "SurahList");
    const Json namesEn = readTsConstArray(read(kSurahNamesEn), "surahNamesEn");
    // The two quran-meta lists have an extra entry at each end, hence 116 against 114. That is why
    // they are indexed by the surah number below, while `chapters` needs number - 1.
    if (chapters.size() != kSurahCount || surahList.size() != kSurahCount + 2 || namesEn.size() != kSurahCount + 2)
        throw FormatError("The surah lists do not hold 114 surahs");
    // Running total of the verse id at which the next surah must begin: with 7 verses in surah 1,
    // surah 2 has to start at 1 + 7 = 8.
    int nextAyahId = 1;
    for (int number = 1; number <= kSurahCount; ++number) {
        const Json &chapter = chapters[number - 1];
        const Json &meta = surahList[number];
        const Json &names = namesEn[number];
        if (json::requireInt(chapter, "id") != number || !meta.is_array() || meta.size() != 6 || !names.is_array()
            || names.size() != 2)
            throw FormatError("Surah record " + std::to_string(number) + " is malformed");
        SourceSurah surah;
        surah.number = number;
        surah.nameAr = json::requireString(chapter, "name");
        surah.transliteration = json::requireString(chapter, "transliteration");
        const std::string &type = json::requireString(chapter, "type");
        if (type != "meccan" && type != "medinan")
            throw FormatError("Surah " + std::to_string(number) + " has an unknown type " + type);
        surah.meccan = type == "meccan";
        surah.ayahCount = static_cast<int>(json::requireInt(chapter, "total_verses"));
        surah.firstAyahId = meta[0].get<int>();
        surah.rukuCount = meta[3].get<int>();
        surah.transliterationAlt = names[0].get<std::string>();
        surah.meaningEn = names[1].get<std::string>();
        // Each surah must start where the previous one ended, and both data sets must agree on its
        // verse count and its place of revelation. Since nextAyahId advances by quran-json's
        // counts, a wrong count would also show up as a wrong start in the next surah.
        if (surah.firstAyahId != nextAyahId || meta[1].get<int>() != surah.ayahCount
            || meta[5].get<bool>() != surah.meccan)
            throw FormatError("quran-json and quran-meta disagree about surah " + std::to_string(number));
        nextAyahId += surah.ayahCount;
        sources.surahs.push_back(std::move(surah));
    }
    // Ties the verse text to the surah records, which were read from a different file. The lookup
    // by surah - 1 relies on the records being stored in number order, as the loop above does.
    for (const SourceVerse &verse : sources.verses) {
        if (verse.ayah > sources.surahs[verse.surah - 1].ayahCount)
            throw FormatError("Verse " + keyOf(verse.surah, verse.ayah) + " lies beyond its surah");
    }
    return sources;
}

// The reference points into `files`, so it is valid only while this object lives and the vector is
// not changed.
const SourceFile &PinnedSources::file(const std::string &stored) const
{
    const auto found = std::find_if(files.begin(), files.end(), [&](const SourceFile &f) { return f.stored == stored; });
    if (found == files.end())
        throw FormatError("Input " + stored + " is not listed in SOURCES.tsv");
    return *found;
}

} // namespace nivora::content
