#pragma once

// Which verse ends the counting traditions share. Each narration's text is
// cut into words surah by surah and aligned word by word with the Hafs text
// (words compared by their letter skeleton); a Hafs verse end is common when
// every narration ends a verse after the word aligned with the same Hafs
// word. docs/content-data.md explains the rules for a reader.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kfgqpc_narrations.h"

namespace nivora::content {

struct NarrationText {
    std::string code;
    const std::vector<KfgqpcVerse> *verses = nullptr;
};

// A verse end of a narration that falls inside a Hafs verse.
struct InnerVerseEnd {
    int surah = 0;
    int hafsAyah = 0;           // the Hafs verse it falls in
    std::u32string hafsWord;    // skeleton of the Hafs word it follows
    std::u32string word;        // skeleton of the narration's word it follows
};

struct VerseEndAlignment {
    // "<surah>:<ayah>" of the Hafs verse ends that every narration shares,
    // surah ends included.
    std::set<std::string> commonHafsEnds;
    // Per narration code, per verse in file order: the number of the Hafs
    // verse that ends after the same word, or 0 when no Hafs verse ends there.
    std::map<std::string, std::vector<int>> hafsAyahAtEnd;
    // Per narration code, the Hafs verse ends it does not share.
    std::map<std::string, std::vector<std::string>> missingHafsEnds;
    // Per narration code, in reading order, its verse ends that no Hafs
    // verse end matches.
    std::map<std::string, std::vector<InnerVerseEnd>> innerEnds;
};

// `hafs` and every narration must cover the 114 surahs in reading order; a
// narration whose surah holds no words is a FormatError.
VerseEndAlignment alignVerseEnds(const std::vector<KfgqpcVerse> &hafs, const std::vector<NarrationText> &narrations);

// The letter skeleton by which words are compared: Arabic letters only,
// hamza seats and alef forms unified, teh marbuta as heh, alef maksura and
// yeh barree as yeh, a lone hamza dropped.
std::u32string letterSkeleton(const std::string &word);

} // namespace nivora::content
