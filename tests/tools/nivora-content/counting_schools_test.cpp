// Each narration's verse ends against an independent record of the six
// counting schools (content-sources/counting/, the disputed verse ends of the
// Kufan text anchored by their word). A narration must end its verses
// exactly where its school does; the only differences allowed are the ones
// its printed mushafs are known for. Any other difference is a fault of the
// data and must show here, never be absorbed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arabic_text.h"
#include "engine/json_access.h"
#include "kfgqpc_narrations.h"
#include "package_files.h"
#include "support/test_paths.h"
#include "verse_end_alignment.h"

namespace nivora::content {
namespace {

// A place where a school's verse end is disputed: the end of a Kufan verse,
// or a point inside it after `word`.
struct CountingPoint {
    std::string kufanKey;   // "<surah>:<ayah>" of the Kufan verse
    bool inner = false;
    std::u32string word;    // skeleton of the anchoring word (inner points)
    std::set<std::string> countedBy;
};

std::vector<CountingPoint> countingPoints()
{
    const Json document = json::parse(
        readFileBytes(test::contentSourcesDir() / "counting/book-boundary-primitives.json"), "counting");
    std::vector<CountingPoint> points;
    for (const auto &[surah, verses] : document.at("surahs").items()) {
        for (const auto &[ayah, verse] : verses.items()) {
            const std::string key = surah + ":" + ayah;
            const auto schools = [](const Json &point) {
                std::set<std::string> names;
                for (const Json &name : point.at("counted_by"))
                    names.insert(name.get<std::string>());
                return names;
            };
            if (verse.contains("end"))
                points.push_back({key, false, letterSkeleton(verse.at("end").at("word")), schools(verse.at("end"))});
            if (verse.contains("internal")) {
                for (const Json &point : verse.at("internal"))
                    points.push_back({key, true, letterSkeleton(point.at("word")), schools(point)});
            }
        }
    }
    return points;
}

// The simple spelling of the data set writes some long vowels that the
// Uthmani text leaves out (الصلاة, الصلوة): words are the same when their
// skeletons are, once alefs are set aside.
std::u32string withoutAlefs(std::u32string skeleton)
{
    std::erase(skeleton, U'\u0627');
    return skeleton;
}

// At most one letter inserted, removed or replaced.
bool withinOneEdit(const std::u32string &a, const std::u32string &b)
{
    const std::u32string &shorter = a.size() <= b.size() ? a : b;
    const std::u32string &longer = a.size() <= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    if (shorter.size() == longer.size())
        return shorter.substr(i + std::min<std::size_t>(1, shorter.size() - i))
            == longer.substr(i + std::min<std::size_t>(1, longer.size() - i));
    return shorter.substr(i) == longer.substr(i + 1);
}

// The simple spelling of the data set writes long vowels and hamza seats
// that the Uthmani text leaves out (الصلاة for ٱلصَّلَوٰةَ, إسرائيل for
// إِسۡرَٰٓءِيلَ): words are the same when their skeletons are, once alefs are set
// aside, up to one letter.
bool sameWord(const std::u32string &a, const std::u32string &b)
{
    const std::u32string looseA = withoutAlefs(a);
    const std::u32string looseB = withoutAlefs(b);
    return a == b || looseA == looseB || (std::max(looseA.size(), looseB.size()) >= 3 && withinOneEdit(looseA, looseB));
}

// Where a narration's ends differ from its school's: "+<key> <word>" for an
// end inside a Kufan verse the school does not count, "-<key> <word>" for an
// inner end of the school the narration lacks, "-<key>" / "+<key>" for a
// Kufan verse end the narration lacks or the school does not count.
std::set<std::string> differencesFromSchool(const std::string &code, const std::string &school,
                                            const VerseEndAlignment &alignment,
                                            const std::vector<CountingPoint> &points)
{
    std::set<std::string> differences;
    const std::vector<std::string> &missing = alignment.missingHafsEnds.count(code)
                                                  ? alignment.missingHafsEnds.at(code)
                                                  : std::vector<std::string>{};
    const std::set<std::string> missingEnds(missing.begin(), missing.end());
    std::set<std::string> disputedEnds;
    std::vector<InnerVerseEnd> inner =
        alignment.innerEnds.count(code) ? alignment.innerEnds.at(code) : std::vector<InnerVerseEnd>{};
    for (const CountingPoint &point : points) {
        const bool counted = point.countedBy.count(school) > 0;
        if (!point.inner) {
            disputedEnds.insert(point.kufanKey);
            if (counted == (missingEnds.count(point.kufanKey) > 0))
                differences.insert((counted ? "-" : "+") + point.kufanKey);
            continue;
        }
        const auto found = std::find_if(inner.begin(), inner.end(), [&](const InnerVerseEnd &end) {
            return std::to_string(end.surah) + ":" + std::to_string(end.hafsAyah) == point.kufanKey
                && (sameWord(end.hafsWord, point.word) || sameWord(end.word, point.word));
        });
        if (found != inner.end()) {
            if (!counted)
                differences.insert("+" + point.kufanKey + " " + encodeUtf8(point.word));
            inner.erase(found);
        } else if (counted) {
            differences.insert("-" + point.kufanKey + " " + encodeUtf8(point.word));
        }
    }
    // Inner ends that no disputed point explains, and undisputed Kufan ends
    // the narration lacks.
    for (const InnerVerseEnd &end : inner)
        differences.insert("+" + std::to_string(end.surah) + ":" + std::to_string(end.hafsAyah) + " "
                           + encodeUtf8(end.hafsWord) + " (unlisted)");
    for (const std::string &key : missingEnds) {
        if (!disputedEnds.count(key))
            differences.insert("-" + key + " (undisputed)");
    }
    return differences;
}

const std::set<std::string> kShaybasChoices = {"+3:92 تحبون", "-3:97 ابراهيم", "+37:167", "+80:24", "+81:26"};

std::set<std::string> withSousiFault(std::set<std::string> differences)
{
    differences.insert("+71:25 فادخلوا (unlisted)");
    differences.insert("-71:25 نارا");
    return differences;
}

TEST(CountingSchools, EveryNarrationEndsItsVersesWhereItsSchoolDoes)
{
    std::map<std::string, std::vector<KfgqpcVerse>> texts;
    for (const KfgqpcNarration &narration : kfgqpcNarrations())
        texts[narration.code] = readKfgqpcNarration(test::contentSourcesDir() / narration.dataFile);
    std::vector<NarrationText> others;
    for (const auto &[code, verses] : texts) {
        if (code != "hafs")
            others.push_back({code, &verses});
    }
    const VerseEndAlignment alignment = alignVerseEnds(texts.at("hafs"), others);
    const std::vector<CountingPoint> points = countingPoints();

    // Hafs is the Kufan count the data set is written against: every point
    // is a Kufan verse end counted by the Kufans or a point inside one that
    // they do not count, and each end's word is the last of that Hafs verse.
    std::map<std::string, std::u32string> lastWordOfHafsVerse;
    for (const KfgqpcVerse &verse : texts.at("hafs")) {
        std::u32string last;
        for (const std::string &token : splitTokens(verse.text)) {
            if (std::u32string skeleton = letterSkeleton(token); !skeleton.empty())
                last = std::move(skeleton);
        }
        lastWordOfHafsVerse[std::to_string(verse.surah) + ":" + std::to_string(verse.ayah)] = last;
    }
    ASSERT_EQ(points.size(), 246u);
    for (const CountingPoint &point : points) {
        EXPECT_EQ(point.countedBy.count("kufi") > 0, !point.inner) << point.kufanKey;
        if (!point.inner) {
            EXPECT_TRUE(sameWord(lastWordOfHafsVerse.at(point.kufanKey), point.word))
                << point.kufanKey << " ends with " << encodeUtf8(lastWordOfHafsVerse.at(point.kufanKey));
        }
    }

    const struct {
        const char *code;
        const char *school;
        std::set<std::string> exceptions;
    } cases[] = {
        {"shuba", "kufi", {}},
        {"qaloun", "madani-last", {}},
        {"warsh", "madani-last", {}},
        // The First Madinan count's two authorities, Abu Ja'far and Shayba,
        // differ at 3:92, 3:97, 37:167, 67:9, 80:24 and 81:26; the data set
        // follows Abu Ja'far, the Complex's mushafs Shayba at all but 67:9.
        {"douri_abu_amr", "madani-first", kShaybasChoices},
        // The Complex's al-Susi ends 71:26 one word early, before نَارٗا
        // (its al-Duri, the same reading, after it): a fault of the source
        // text, which the package keeps as published.
        {"sousi", "madani-first", withSousiFault(kShaybasChoices)},
        // The Makkan count as al-Tibyan gives it, with the end inside 78:40.
        {"bazzi", "makki", {"+78:40 قريبا"}},
        {"qunbul", "makki", {"+78:40 قريبا"}},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(differencesFromSchool(testCase.code, testCase.school, alignment, points), testCase.exceptions)
            << testCase.code;
    }
}

} // namespace
} // namespace nivora::content
