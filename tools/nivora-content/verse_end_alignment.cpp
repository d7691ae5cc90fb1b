#include "verse_end_alignment.h"

#include <algorithm>
#include <cstdint>

#include "arabic_text.h"
#include "engine/errors.h"

namespace nivora::content {

namespace {

// The words of one surah and, for each, whether a verse ends after it.
struct SurahWords {
    std::vector<std::u32string> skeletons;
    std::vector<int> verseEndingAfter;  // the verse's position in its file, or -1
};

std::vector<SurahWords> wordsBySurah(const std::vector<KfgqpcVerse> &verses, const std::string &code)
{
    std::vector<SurahWords> surahs(114);
    for (std::size_t v = 0; v < verses.size(); ++v) {
        const KfgqpcVerse &verse = verses[v];
        if (verse.surah < 1 || verse.surah > 114)
            throw FormatError("Narration " + code + " names surah " + std::to_string(verse.surah));
        SurahWords &surah = surahs[static_cast<std::size_t>(verse.surah - 1)];
        bool any = false;
        for (const std::string &token : splitTokens(verse.text)) {
            std::u32string skeleton = letterSkeleton(token);
            if (skeleton.empty())
                continue;  // a sign of the mushaf or a pause mark on its own
            surah.skeletons.push_back(std::move(skeleton));
            surah.verseEndingAfter.push_back(-1);
            any = true;
        }
        if (!any)
            throw FormatError("Verse " + std::to_string(verse.surah) + ":" + std::to_string(verse.ayah) + " of "
                              + code + " holds no word");
        surah.verseEndingAfter.back() = static_cast<int>(v);
    }
    return surahs;
}

// For each Hafs word k (from 1), how many words of the other text come up to
// and including the word aligned with it; [0] is 0. Identical skeletons are
// taken word for word; otherwise a global alignment (match 2, mismatch -1,
// gap -1) decides, preferring a match, then a mismatch, then a gap. (Equal
// word counts are not enough: a text may write one word as two in one verse
// and two as one in another.)
std::vector<std::size_t> otherWordsThroughHafsWord(const SurahWords &hafs, const SurahWords &other)
{
    const std::size_t n = hafs.skeletons.size();
    const std::size_t m = other.skeletons.size();
    std::vector<std::size_t> through(n + 1, 0);
    if (hafs.skeletons == other.skeletons) {
        for (std::size_t k = 0; k <= n; ++k)
            through[k] = k;
        return through;
    }
    enum : std::uint8_t { diagonal, skipHafs, skipOther };
    std::vector<std::uint8_t> step((n + 1) * (m + 1));
    std::vector<int> previous(m + 1);
    std::vector<int> current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) {
        previous[j] = -static_cast<int>(j);
        step[j] = skipOther;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = -static_cast<int>(i);
        step[i * (m + 1)] = skipHafs;
        for (std::size_t j = 1; j <= m; ++j) {
            const int pair = previous[j - 1] + (hafs.skeletons[i - 1] == other.skeletons[j - 1] ? 2 : -1);
            const int hafsOnly = previous[j] - 1;
            const int otherOnly = current[j - 1] - 1;
            int best = pair;
            std::uint8_t choice = diagonal;
            if (hafsOnly > best) {
                best = hafsOnly;
                choice = skipHafs;
            }
            if (otherOnly > best) {
                best = otherOnly;
                choice = skipOther;
            }
            current[j] = best;
            step[i * (m + 1) + j] = choice;
        }
        std::swap(previous, current);
    }
    // Walk back, then replay forwards.
    std::vector<std::uint8_t> path;
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        const std::uint8_t choice = step[i * (m + 1) + j];
        path.push_back(choice);
        if (choice != skipOther)
            --i;
        if (choice != skipHafs)
            --j;
    }
    std::reverse(path.begin(), path.end());
    i = 0;
    j = 0;
    for (std::uint8_t choice : path) {
        if (choice != skipHafs)
            ++j;
        if (choice != skipOther)
            through[++i] = j;
    }
    return through;
}

// The narration's verse ends of one surah that the Hafs ends left unmatched
// in `atEnd`, each placed after the Hafs word aligned with the word it
// follows (the first Hafs word aligned at or beyond it where the alignment
// skipped it).
void recordInnerEnds(const SurahWords &hafs, const SurahWords &other, const std::vector<std::size_t> &through,
                     const std::vector<KfgqpcVerse> &hafsVerses, const std::vector<KfgqpcVerse> &otherVerses,
                     const std::vector<int> &atEnd, std::vector<InnerVerseEnd> &out)
{
    std::vector<int> hafsVerseOfWord(hafs.skeletons.size(), -1);
    int next = -1;
    for (std::size_t k = hafs.skeletons.size(); k-- > 0;) {
        if (hafs.verseEndingAfter[k] >= 0)
            next = hafs.verseEndingAfter[k];
        hafsVerseOfWord[k] = next;
    }
    std::size_t k = 1;
    for (std::size_t j = 1; j <= other.skeletons.size(); ++j) {
        const int verse = other.verseEndingAfter[j - 1];
        if (verse < 0 || atEnd[static_cast<std::size_t>(verse)] != 0)
            continue;
        while (k + 1 < through.size() && through[k] < j)
            ++k;
        const KfgqpcVerse &hafsVerse = hafsVerses[static_cast<std::size_t>(hafsVerseOfWord[k - 1])];
        out.push_back({otherVerses[static_cast<std::size_t>(verse)].surah, hafsVerse.ayah, hafs.skeletons[k - 1],
                       other.skeletons[j - 1]});
    }
}

} // namespace

std::u32string letterSkeleton(const std::string &word)
{
    std::u32string skeleton;
    for (char32_t c : decodeUtf8(word)) {
        if (!isArabicLetter(c))
            continue;
        switch (c) {
        case U'\u0621':  // a lone hamza
            continue;
        case U'\u0623':
        case U'\u0625':
        case U'\u0622':
        case U'\u0671':
            c = U'\u0627';
            break;
        case U'\u0624':
            c = U'\u0648';
            break;
        case U'\u0626':
        case U'\u0649':
        case U'\u06D2':
            c = U'\u064A';
            break;
        case U'\u0629':
            c = U'\u0647';
            break;
        default:
            break;
        }
        skeleton += c;
    }
    return skeleton;
}

VerseEndAlignment alignVerseEnds(const std::vector<KfgqpcVerse> &hafs, const std::vector<NarrationText> &narrations)
{
    const std::vector<SurahWords> hafsWords = wordsBySurah(hafs, "hafs");
    VerseEndAlignment result;
    // How many narrations share each Hafs verse end (by its file position).
    std::vector<std::size_t> sharedBy(hafs.size(), 0);
    for (const NarrationText &narration : narrations) {
        const std::vector<SurahWords> words = wordsBySurah(*narration.verses, narration.code);
        std::vector<int> &atEnd = result.hafsAyahAtEnd[narration.code];
        atEnd.assign(narration.verses->size(), 0);
        for (std::size_t s = 0; s < 114; ++s) {
            const SurahWords &reference = hafsWords[s];
            const SurahWords &other = words[s];
            if (reference.skeletons.empty() || other.skeletons.empty())
                throw FormatError("Surah " + std::to_string(s + 1) + " is missing from " + narration.code);
            const std::vector<std::size_t> through = otherWordsThroughHafsWord(reference, other);
            for (std::size_t k = 1; k < through.size(); ++k) {
                const int hafsVerse = reference.verseEndingAfter[k - 1];
                if (hafsVerse < 0)
                    continue;
                const std::size_t j = through[k];
                // The surah's end is an end in every count, whatever the
                // alignment made of the last words.
                const bool surahEnd = k == reference.skeletons.size();
                const int otherVerse = surahEnd ? other.verseEndingAfter.back()
                                                : (j > 0 ? other.verseEndingAfter[j - 1] : -1);
                const KfgqpcVerse &hafsVerseRecord = hafs[static_cast<std::size_t>(hafsVerse)];
                if (otherVerse >= 0) {
                    ++sharedBy[static_cast<std::size_t>(hafsVerse)];
                    atEnd[static_cast<std::size_t>(otherVerse)] = hafsVerseRecord.ayah;
                } else {
                    result.missingHafsEnds[narration.code].push_back(std::to_string(hafsVerseRecord.surah) + ":"
                                                                     + std::to_string(hafsVerseRecord.ayah));
                }
            }
            recordInnerEnds(reference, other, through, hafs, *narration.verses, atEnd,
                            result.innerEnds[narration.code]);
        }
    }
    for (std::size_t v = 0; v < hafs.size(); ++v) {
        if (sharedBy[v] == narrations.size())
            result.commonHafsEnds.insert(std::to_string(hafs[v].surah) + ":" + std::to_string(hafs[v].ayah));
    }
    return result;
}

} // namespace nivora::content
