/*
 * Builds the JSON payloads that tests load as a corpus, in two ways that share one shape: a
 * "common" document and a "riwaya" document. sampleCorpusPayload() invents a full-size corpus from
 * a single fixed-seed generator, so an added, removed or reordered draw changes everything
 * generated after it. SmallCorpus instead collects settings through chained calls and turns them
 * into rows only when payload() runs. Both paths meet in commonDocument(), which adds the catalog,
 * surahs and pages, and in linkRow(), which fixes the column order of links.
 */
#include "support/sample_corpus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace nivora::test {

namespace {

// Sizes kStartPages and bounds every loop that indexes kVerseCounts by surah, so it can't grow
// without both tables growing too: the vector would be read past its end.
constexpr int kSurahCount = 114;
// Shared by the spreading of verses in sampleVerses() and the rows of pageRows(), which keeps the
// page numbers of the two in step.
constexpr int kPageCount = 604;

// First mushaf page of each surah in the common Madinah print, and a
// sentinel after the last page.
constexpr std::array<int, kSurahCount + 1> kStartPages = {
    1,   2,   50,  77,  106, 128, 151, 177, 187, 208, 221, 235, 249, 255, 262, 267, 282, 293, 305, 312, 322, 332, 342,
    350, 359, 367, 377, 385, 396, 404, 411, 415, 418, 428, 434, 440, 446, 453, 458, 467, 477, 483, 489, 496, 499, 502,
    507, 511, 515, 518, 520, 523, 526, 528, 531, 534, 537, 542, 545, 549, 551, 553, 554, 556, 558, 560, 562, 564, 566,
    568, 570, 572, 574, 575, 577, 578, 580, 582, 583, 585, 586, 587, 587, 589, 590, 591, 591, 592, 593, 594, 595, 595,
    596, 596, 597, 597, 598, 598, 599, 599, 600, 600, 601, 601, 601, 602, 602, 602, 603, 603, 603, 604, 604, 604, 605};

// Verses per surah, indexed by surah number minus one: surah 2 is at index 1 and has 286.
const std::vector<int> kVerseCounts
    = {7,  286, 200, 176, 120, 165, 206, 75, 129, 109, 123, 111, 43, 52,  99, 128, 111, 110, 98, 135, 112, 78, 118,
       64, 77,  227, 93,  88,  69,  60,  34, 30,  73,  54,  45,  83, 182, 88, 75,  85,  54,  53, 89,  59,  37, 35,
       38, 29,  18,  45,  60,  49,  62,  55, 78,  96,  29,  22,  24, 13,  14, 11,  11,  18,  12, 12,  30,  52, 52,
       44, 28,  28,  20,  56,  40,  31,  50, 40,  46,  42,  29,  19, 36,  25, 22,  17,  19,  26, 30,  20,  15, 21,
       11, 8,   8,   19,  5,   8,   8,   11, 11,  8,   3,   9,   5,  4,   7,  3,   6,   3,   5,  4,   5,   6};

// A small deterministic generator (SplitMix64).
class Random {
public:
    // A seed of zero works as well as another, because next() moves the state before mixing it.
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    // The state advances by an odd constant, so it passes through all 64-bit values before
    // repeating. The shifts and multiplications work on the copy z and never feed back into the
    // state.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Both ends are included: between(2, 8) takes next() % 7, which is 0 to 6, and adds 2. Needs
    // low <= high, since high == low - 1 would divide by zero.
    int between(int low, int high)
    {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Uses up one draw whatever the probability. As unit() stays below 1, a probability of 1 is
    // certain and one of 0 never happens.
    bool chance(double probability) { return unit() < probability; }
    // The list must not be empty, as its size is the divisor. The result refers into the list and
    // lives only as long as it does.
    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items[next() % items.size()];
    }

private:
    std::uint64_t m_state;
};

// Six decimals, as the content data carries its reals.
double rounded(double value)
{
    // Halves round away from zero: 0.1234567 becomes 123456.7, then 123457, then 0.123457.
    return std::round(value * 1e6) / 1e6;
}

// Each entry is a single word without spaces. sampleVerses() relies on this to make a text hold
// exactly as many words as its record states.
const std::vector<std::string> kVocabulary
    = {"قَالَ", "ٱللَّهُ", "رَبِّ",   "ٱلْأَرْضِ", "وَهُوَ",    "ٱلسَّمَٰوَٰتِ", "يَوْمَ",    "قَوْمِ",  "ءَامَنُوا۟", "كَانَ",
       "عَلَىٰ", "فِى",   "مِنْ",   "ٱلْكِتَٰبَ", "رَسُولًا",  "إِنَّ",     "لَهُمْ",    "وَمَا",  "ٱلنَّاسِ",  "هُدًى",
       "بِمَا", "عَلِيمٌ", "حَكِيمٌ", "ٱلْحَقِّ",  "تَعْلَمُونَ", "جَنَّٰتٍ",    "ٱلْأَنْهَٰرُ", "فَلَمَّا", "إِذْ",     "ثُمَّ"};

// Openings that lean on the verse before: a particle, a relative pronoun, a
// word with fathatan.
const std::vector<std::string> kDependentOpenings = {"وَأَنَّ", "أَوْ", "ٱلَّذِينَ", "أَن", "فَأَنَّ", "عَذَابًا"};
// Openings that stand on their own.
const std::vector<std::string> kIndependentOpenings = {"قُلْ", "يَٰٓأَيُّهَا", "وَإِذْ", "إِنَّ", "أَلَمْ", "وَلَقَدْ"};

// The order matters: commonDocument() hands out ids in this order, and the id decides which
// entries have full text.
const std::vector<std::string> kCodes
    = {"hafs",       "shuba",      "warsh",       "qaloun",       "douri_abu_amr", "sousi",      "bazzi",
       "qunbul",     "hisham",     "ibn_dhakwan", "khalaf_hamza", "khallad",       "abu_harith", "douri_kisai",
       "ibn_wardan", "ibn_jammaz", "ruways",      "rawh",         "ishaq",         "idris"};

// One generated verse. Records are kept in reading order, and page and juz are filled in by a
// second pass once the total quantity is known.
struct VerseRecord {
    int surah = 0;
    int ayah = 0;
    std::int64_t tokens = 0;
    std::int64_t words = 0;
    std::int64_t letters = 0;
    int page = 1;
    int juz = 1;
    std::string text;
};

// kStartPages only sets how dense each surah's verses are; the page stored in a record comes from
// the running word count instead. The draws come from the caller's generator, so a change here
// also alters the boundaries generated afterwards.
std::vector<VerseRecord> sampleVerses(Random &random)
{
    std::vector<VerseRecord> verses;
    // The sum of kVerseCounts. It only saves reallocations, so a different total would still work.
    verses.reserve(6236);
    for (int s = 1; s <= kSurahCount; ++s) {
        const int count = kVerseCounts[static_cast<std::size_t>(s - 1)];
        const int span = kStartPages[static_cast<std::size_t>(s)] - kStartPages[static_cast<std::size_t>(s - 1)];
        // Assumes 125 words to a page, spread over the surah's verses: surah 2 spans 48 pages, so
        // 48 * 125 / 286 gives about 21 words a verse. A surah that starts on the same page as its
        // successor has a span of 0 and gets 4.
        double perVerse = span > 0 ? std::clamp(span * 125.0 / count, 3.0, 26.0) : 4.0;
        // The formula would give surah 1 about 18 words a verse, one page over seven verses, so it
        // is set by hand.
        if (s == 1)
            perVerse = 4.0;
        for (int a = 1; a <= count; ++a) {
            VerseRecord verse;
            verse.surah = s;
            verse.ayah = a;
            // Varies the average by a factor from 0.45 up to 1.55. The floor of 2 counts for short
            // verses: 3 * 0.45 is 1.35, which would round to 1.
            verse.words = std::max<std::int64_t>(2, std::llround(perVerse * (0.45 + 1.1 * random.unit())));
            // Tokens are words plus 30 to 70 percent, so they never fall below the words: 10 words
            // give 13 to 17 tokens.
            verse.tokens = verse.words + std::llround(static_cast<double>(verse.words) * (0.3 + 0.4 * random.unit()));
            verse.letters = std::llround(static_cast<double>(verse.words) * (3.5 + 1.3 * random.unit()));
            std::string text;
            // The first verse of a surah never gets a dependent opening and, through the short
            // circuit, makes no draw for it. For later verses the shares come to 6% dependent,
            // 0.94 * 0.3 or about 28% independent, and the rest plain vocabulary.
            if (a > 1 && random.chance(0.06))
                text = random.pick(kDependentOpenings);
            else if (random.chance(0.3))
                text = random.pick(kIndependentOpenings);
            else
                text = random.pick(kVocabulary);
            // Starts at 1 because the opening is already the first word.
            for (std::int64_t w = 1; w < verse.words; ++w)
                text += " " + random.pick(kVocabulary);
            verse.text = std::move(text);
            verses.push_back(std::move(verse));
        }
    }
    // Pages and parts follow the running quantity, so that every page and
    // every part holds verses.
    const std::int64_t total = std::accumulate(verses.begin(), verses.end(), std::int64_t{0},
                                               [](std::int64_t sum, const VerseRecord &v) { return sum + v.words; });
    // Counts the words ahead of a verse, not its own, so the first verse lands on page 1 and the
    // position stays below 1. A verse halfway through gets page 1 + 302 = 303 and juz 1 + 15 = 16.
    std::int64_t before = 0;
    for (std::size_t i = 0; i < verses.size(); ++i) {
        const double position = static_cast<double>(before) / static_cast<double>(total);
        verses[i].page = std::clamp(1 + static_cast<int>(position * kPageCount), 1, kPageCount);
        verses[i].juz = std::clamp(1 + static_cast<int>(position * 30), 1, 30);
        before += verses[i].words;
    }
    // Guarantees that the last page is not empty however long the last verse is. The pages still
    // never decrease, which pageRows() needs.
    verses.back().page = kPageCount;
    return verses;
}

Json surahRecords()
{
    Json surahs = Json::array();
    for (int s = 1; s <= kSurahCount; ++s) {
        // One flag feeds both the Arabic and the English place, so the two can't disagree. Surah
        // 48, for example, falls in the range 47 to 49 and is Medinan.
        const bool medinan = s == 2 || s == 3 || s == 4 || s == 5 || s == 8 || s == 9 || s == 24 || s == 33
                             || (s >= 47 && s <= 49) || s == 57 || (s >= 58 && s <= 66) || s == 110;
        surahs.push_back({{"surah_number", s},
                          {"name_ar", "سورة " + std::to_string(s)},
                          {"name_en", "Surah " + std::to_string(s)},
                          {"transliteration", "Surah " + std::to_string(s)},
                          {"revelation_place_ar", medinan ? "مدنية" : "مكية"},
                          {"revelation_place_en", medinan ? "Medinan" : "Meccan"}});
    }
    return surahs;
}

// Walks the verses once with a single index, so they must be sorted by page: a verse whose page
// lies behind the current one would never match, and all later rows would come out empty. A row
// holds the page, its first and last verse and the verse count; verses at indexes 10 to 13 give a
// count of 4.
Json pageRows(const std::vector<VerseRecord> &verses)
{
    Json pages = Json::array();
    std::size_t i = 0;
    for (int page = 1; page <= kPageCount; ++page) {
        const std::size_t first = i;
        while (i < verses.size() && verses[i].page == page)
            ++i;
        if (i == first) {
            // Not reached with the sample's quantities; keeps the row shape.
            pages.push_back(Json::array({page, 0, 0, 0, 0, 0}));
            continue;
        }
        const VerseRecord &a = verses[first];
        const VerseRecord &b = verses[i - 1];
        pages.push_back(Json::array({page, a.surah, a.ayah, b.surah, b.ayah, static_cast<int>(i - first)}));
    }
    return pages;
}

// Rows have no column names, so the order here is the format. Both penalties are rounded here,
// which covers the sample and the handmade corpora alike.
Json linkRow(const AyahRef &after, const AyahRef &next, const std::string &kind, const std::string &tier,
             const std::string &reasonCode, bool blocks, double semantic, double topic)
{
    return Json::array({after.surah, after.ayah, next.surah, next.ayah, kind, tier, "curated", reasonCode, nullptr,
                        nullptr, blocks, rounded(semantic), rounded(topic)});
}

} // namespace

// Refers to a table that lasts for the whole program. It is filled during static initialization,
// so static initializers in other source files can't count on it.
const std::vector<int> &surahVerseCounts()
{
    return kVerseCounts;
}

// The names and the qiraa code are derived from `code`, and the counting system is the same for
// each entry. An entry therefore differs only by id, code and full-text flag.
Json catalogEntry(int id, const std::string &code, bool hasFullText)
{
    return Json{{"id", id},
                {"code", code},
                {"name_ar", "رواية " + code},
                {"qiraa_code", "qiraa_" + code},
                {"qiraa_name_ar", "قراءة"},
                {"has_full_text", hasFullText},
                {"adad_type_id", 1},
                {"adad_code", "kufi"},
                {"adad_name_ar", "الكوفي"}};
}

// Puts firstCode in the catalog with id 1 and fills up from kCodes to 20 entries. With "warsh"
// first, "hafs" gets 2, "shuba" 3 and "qaloun" 4.
Json commonDocument(const Json &commonBoundaryKeys, const Json &semantic, const std::string &firstCode)
{
    Json catalog = Json::array();
    catalog.push_back(catalogEntry(1, firstCode));
    int id = 2;
    for (const std::string &code : kCodes) {
        // Takes effect when firstCode is not in kCodes: the 20 listed codes would then make 21
        // entries, so the last one is left out.
        if (catalog.size() == 20)
            break;
        if (code == firstCode)
            continue;
        // Ids 2 to 8 have full text and later ones don't, so the catalog holds both kinds.
        catalog.push_back(catalogEntry(id, code, id <= 8));
        ++id;
    }
    // The same for every handmade corpus: built once.
    static const Json surahs = surahRecords();
    // Every page gets the same row, pointing at verse 1 of surah 1, wherever the corpus really
    // lies. sampleCorpusPayload() replaces these rows with real ones.
    static const Json pages = [] {
        Json rows = Json::array();
        for (int p = 1; p <= kPageCount; ++p)
            rows.push_back(Json::array({p, 1, 1, 1, 1, 1}));
        return rows;
    }();
    return Json{{"schema_version", 1},
                {"catalog", std::move(catalog)},
                {"surahs", surahs},
                {"pages", pages},
                {"common_boundary_keys", commonBoundaryKeys},
                {"semantic", semantic}};
}

// Visits each verse end once and decides its status first; the links and the decision row then
// follow from that status. Verses are generated beforehand from the same generator, so their draws
// come first.
Json sampleCorpusPayload()
{
    Random random(0x6E69766F7261ull);
    const std::vector<VerseRecord> verses = sampleVerses(random);

    Json keys = Json::array();
    Json links = Json::array();
    Json decisions = Json::array();
    Json coverage = Json::array();
    Json sentence = Json::array();
    Json construction = Json::array();
    Json relation = Json::array();

    // Verse ends left until the passage closes. A value of 3 drops to 2, 1 and 0, so the third
    // verse end is the preferred one; the end of a surah cuts the passage short and starts a new
    // count.
    int passageLeft = random.between(2, 8);
    // Raised before the decision row is written, so the row at a closing verse end carries the
    // number of the block that follows.
    int topicBlock = 1;
    for (std::size_t i = 0; i < verses.size(); ++i) {
        const VerseRecord &verse = verses[i];
        const AyahRef after{verse.surah, verse.ayah};
        const bool last = i + 1 == verses.size();
        // The test of `last` comes first because verses[i + 1] doesn't exist for the final verse.
        // Surah ends and the final verse keep their key without a draw.
        const bool surahEnd = !last && verses[i + 1].surah != verse.surah;
        const AyahRef next = last ? after : AyahRef{verses[i + 1].surah, verses[i + 1].ayah};

        // A few verse ends exist only in some counting systems.
        if (surahEnd || last || !random.chance(0.02))
            keys.push_back(after.key());
        // Nothing follows the final verse, so it gets a key but no link, decision or coverage row.
        if (last)
            break;

        std::string status;
        std::string reason;
        if (surahEnd) {
            status = "preferred";
            reason = "surah_end";
            passageLeft = random.between(2, 8);
            ++topicBlock;
        } else if (--passageLeft <= 0) {
            status = "preferred";
            reason = random.chance(0.5) ? "topic_shift" : "passage_closure";
            passageLeft = random.between(2, 8);
            ++topicBlock;
        } else {
            // Inside a passage 55% of verse ends are acceptable, 25% topic_forbidden and 20%
            // hard_forbidden. A roll of 0.7 gives topic_forbidden, and a second draw of 0.9 then
            // gives the reason "topic_continuity".
            const double roll = random.unit();
            if (roll < 0.55) {
                status = "acceptable";
                reason = "sentence_complete";
            } else if (roll < 0.80) {
                status = "topic_forbidden";
                const double kind = random.unit();
                reason = kind < 0.55   ? "strong_topic_relation"
                         : kind < 0.85 ? "topic_division_conflict_continuity_wins"
                                       : "topic_continuity";
            } else {
                status = "hard_forbidden";
                reason = random.chance(0.6) ? "very_strong_semantic_relation" : "syntactic_dependency";
            }
        }

        const bool forbidden = status == "topic_forbidden" || status == "hard_forbidden";
        if (forbidden) {
            const int count = random.between(1, 3);
            for (int l = 0; l < count; ++l) {
                // A hard_forbidden verse end has exactly one blocking link, its first. Under
                // topic_forbidden each link blocks with a chance of one in four, so there may be
                // none or several.
                const bool blocks = status == "hard_forbidden" ? l == 0 : random.chance(0.25);
                // The lists passed to pick() are temporaries. The references into them stay valid
                // because linkRow() copies the strings into JSON before the full expression ends.
                links.push_back(
                    linkRow(after, next,
                            random.pick(std::vector<std::string>{"continuation", "reference", "contrast",
                                                                 "condition_result", "oath_answer"}),
                            l == 0 ? "strong" : "medium",
                            random.pick(std::vector<std::string>{"pronoun_reference", "syntactic_continuation",
                                                                 "answer_follows", "shared_topic"}),
                            blocks, 0.2 + 0.7 * random.unit(), 0.1 + 0.7 * random.unit()));
            }
        } else if (status == "acceptable" && random.chance(0.15)) {
            // Acceptable verse ends get at most one link, which is weak, doesn't block and has
            // penalties of no more than 0.1.
            links.push_back(linkRow(after, next, "reference", "weak", "shared_topic", false, 0.1 * random.unit(),
                                    0.1 * random.unit()));
        }

        // Most verse ends carry a curated decision; the rest are judged
        // without one.
        if (surahEnd || random.chance(0.96)) {
            Json sharedTerms = random.chance(0.3) ? Json("رب،الأرض") : Json(nullptr);
            // Tier and kind follow from the status and their own draw, not from the link rows
            // above, so an acceptable verse end may show "weak" without having a link. The kind is
            // null exactly when the tier is.
            Json tier = forbidden ? Json("strong") : (random.chance(0.3) ? Json("weak") : Json(nullptr));
            Json kind = forbidden ? Json("continuation") : (tier.is_null() ? Json(nullptr) : Json("reference"));
            decisions.push_back(Json::array({after.surah, after.ayah, next.surah, next.ayah, status,
                                             random.chance(0.9) ? Json(topicBlock) : Json(nullptr), reason,
                                             rounded(0.55 + 0.45 * random.unit()), rounded(0.35 * random.unit()),
                                             sharedTerms, tier, kind}));
        }
        // A count of 0 is possible, so the data holds both verse ends with a zero and verse ends
        // with no row at all.
        if (random.chance(0.7))
            coverage.push_back(Json::array({after.surah, after.ayah, random.between(0, 6)}));
        // The index runs across surahs, so these rows fall on the 1st, 11th, 21st verse and so on.
        // All three tables cover the same verses, each with its own draw.
        if (i % 10 == 0) {
            sentence.push_back(Json::array({after.surah, after.ayah, random.between(1, 3)}));
            construction.push_back(Json::array({after.surah, after.ayah, random.between(1, 3)}));
            relation.push_back(Json::array({after.surah, after.ayah, random.between(1, 3)}));
        }
    }

    Json semantic{{"links", std::move(links)},       {"decisions", std::move(decisions)},
                  {"sentence", std::move(sentence)}, {"construction", std::move(construction)},
                  {"relation", std::move(relation)}, {"coverage", std::move(coverage)}};
    Json common = commonDocument(keys, semantic);
    // Overwrites the uniform rows from commonDocument() with ones that match the pages of the
    // generated verses.
    common["pages"] = pageRows(verses);

    Json rows = Json::array();
    for (std::size_t i = 0; i < verses.size(); ++i) {
        const VerseRecord &v = verses[i];
        // The third column is the zero-based position in the whole corpus, while the ayah number
        // restarts with each surah and fills both the second and the fifth column.
        rows.push_back(Json::array(
            {v.surah, v.ayah, static_cast<int>(i), v.juz, v.ayah, v.tokens, v.words, v.letters, v.page, v.text}));
    }
    Json riwaya{{"schema_version", 1},
                {"page_count", kPageCount},
                {"riwaya", catalogEntry(1, "hafs")},
                {"ayah_count", static_cast<int>(verses.size())},
                {"ayahs", std::move(rows)}};
    return Json{{"common", std::move(common)}, {"riwaya", std::move(riwaya)}};
}

// One inner list per surah with one quantity per verse: {{5, 8}, {3}} with firstSurah 112 makes
// verses 1 and 2 of surah 112 and verse 1 of surah 113.
SmallCorpus::SmallCorpus(std::vector<std::vector<std::int64_t>> surahQuantities, int firstSurah)
    : m_surahs(std::move(surahQuantities)), m_firstSurah(firstSurah)
{
}

// A later call for the same verse replaces the earlier one. A verse outside the corpus raises no
// error: its entry is never looked up, so it leaves no row.
SmallCorpus &SmallCorpus::decision(AyahRef after, Decision decision)
{
    m_decisions[after] = std::move(decision);
    return *this;
}

// Stores a whole new Decision, so details set earlier for this verse through decision() are lost.
SmallCorpus &SmallCorpus::status(AyahRef after, const std::string &status)
{
    Decision decision;
    decision.status = status;
    // Needs `this->` because the local variable hides the method of the same name.
    return this->decision(after, std::move(decision));
}

// Applied when the document is built and only to verses without their own decision, so it may be
// called before or after them.
SmallCorpus &SmallCorpus::defaultStatus(const std::string &status)
{
    m_defaultStatus = status;
    return *this;
}

// Unlike the other per-verse settings, links add up: each call appends one, and the rows keep the
// order of the calls.
SmallCorpus &SmallCorpus::link(AyahRef after, Link link)
{
    m_links[after].push_back(std::move(link));
    return *this;
}

SmallCorpus &SmallCorpus::coverage(AyahRef after, std::int64_t count)
{
    m_coverage[after] = count;
    return *this;
}

SmallCorpus &SmallCorpus::text(AyahRef verse, std::string text)
{
    m_texts[verse] = std::move(text);
    return *this;
}

SmallCorpus &SmallCorpus::notCommon(AyahRef after)
{
    m_notCommon.insert(after);
    return *this;
}

// The code reaches both the first catalog entry and the riwaya record, each with id 1, so the two
// documents agree.
SmallCorpus &SmallCorpus::riwayaCode(std::string code)
{
    m_code = std::move(code);
    return *this;
}

int SmallCorpus::verseCount() const
{
    int count = 0;
    for (const auto &surah : m_surahs)
        count += static_cast<int>(surah.size());
    return count;
}

// Lists the verses in reading order, which is what lets semanticObject() take the next element as
// the following verse. An empty inner list yields no verse but still uses up its surah number.
std::vector<AyahRef> SmallCorpus::refs() const
{
    std::vector<AyahRef> refs;
    for (std::size_t s = 0; s < m_surahs.size(); ++s) {
        for (std::size_t a = 0; a < m_surahs[s].size(); ++a)
            refs.push_back({m_firstSurah + static_cast<int>(s), static_cast<int>(a) + 1});
    }
    return refs;
}

// A verse's single quantity serves as its tokens, words and letters, so a test gets the same sums
// whichever measure is used. All verses lie on page 1 and in juz 1.
Json SmallCorpus::riwayaDocument() const
{
    Json rows = Json::array();
    int index = 0;
    for (std::size_t s = 0; s < m_surahs.size(); ++s) {
        for (std::size_t a = 0; a < m_surahs[s].size(); ++a) {
            const AyahRef ref{m_firstSurah + static_cast<int>(s), static_cast<int>(a) + 1};
            const std::int64_t quantity = m_surahs[s][a];
            auto text = m_texts.find(ref);
            // The text has no bearing on the quantity: a verse of quantity 50 without a text of
            // its own still gets the two-word default.
            rows.push_back(Json::array({ref.surah, ref.ayah, index++, 1, ref.ayah, quantity, quantity, quantity, 1,
                                        text == m_texts.end() ? std::string("قَالَ رَبِّ") : text->second}));
        }
    }
    return Json{{"riwaya", catalogEntry(1, m_code)}, {"ayahs", std::move(rows)}};
}

// The last verse is included unless notCommon() names it, as in the sample corpus.
Json SmallCorpus::commonBoundaryKeys() const
{
    Json keys = Json::array();
    for (const AyahRef &ref : refs()) {
        if (!m_notCommon.contains(ref))
            keys.push_back(ref.key());
    }
    return keys;
}

Json SmallCorpus::semanticObject() const
{
    const std::vector<AyahRef> all = refs();
    Json links = Json::array();
    Json decisions = Json::array();
    Json coverage = Json::array();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const AyahRef &after = all[i];
        // The last verse has no successor and names itself as the next one. Unlike in
        // sampleCorpusPayload(), it still gets the links, decision and coverage set for it, and
        // the default status too.
        const AyahRef next = i + 1 < all.size() ? all[i + 1] : after;
        if (auto found = m_links.find(after); found != m_links.end()) {
            for (const Link &link : found->second)
                links.push_back(linkRow(after, next, link.relationKind, "strong", link.reasonCode, link.blocksBoundary,
                                        link.semanticPenalty, link.topicPenalty));
        }
        // A verse's own decision wins over the default status. With neither, the verse gets no
        // decision row, which differs from a row with default values.
        std::optional<Decision> decision;
        if (auto found = m_decisions.find(after); found != m_decisions.end())
            decision = found->second;
        else if (m_defaultStatus) {
            decision = Decision{};
            decision->status = *m_defaultStatus;
        }
        if (decision) {
            // Confidence and similarity are written as given, without the rounding the sample
            // applies. Empty shared terms become null, and the tier and kind columns are null even
            // where the verse has links.
            decisions.push_back(Json::array(
                {after.surah, after.ayah, next.surah, next.ayah, decision->status,
                 decision->topicBlockId ? Json(*decision->topicBlockId) : Json(nullptr), decision->reason,
                 decision->confidence, decision->lexicalSimilarity,
                 decision->sharedTerms.empty() ? Json(nullptr) : Json(decision->sharedTerms), nullptr, nullptr}));
        }
        if (auto found = m_coverage.find(after); found != m_coverage.end())
            coverage.push_back(Json::array({after.surah, after.ayah, found->second}));
    }
    // The three tables that can't be set here are still present as empty arrays, so the object has
    // the same keys as in the sample.
    return Json{{"links", std::move(links)}, {"decisions", std::move(decisions)},
                {"sentence", Json::array()}, {"construction", Json::array()},
                {"relation", Json::array()}, {"coverage", std::move(coverage)}};
}

// Builds everything afresh and changes nothing, so a test may take a payload, adjust the corpus
// and take another.
Json SmallCorpus::payload() const
{
    return Json{{"common", commonDocument(commonBoundaryKeys(), semanticObject(), m_code)},
                {"riwaya", riwayaDocument()}};
}

} // namespace nivora::test
