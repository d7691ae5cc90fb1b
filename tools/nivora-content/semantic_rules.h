#pragma once

// The semantic boundary data: for every verse end but the last, a decision
// (preferred, acceptable, topic_forbidden, hard_forbidden) with its reason and
// confidence, the links that explain it, and the count tables. The rules,
// applied in this order to the end after verse i:
//
//  1. the end of a surah: preferred ("surah_end");
//  2. the next verse opens with a dependent word (arabic_text.h): at the end
//     of a ruku or quarter the traditional division stands (preferred, the
//     link is kept but does not block); elsewhere hard_forbidden
//     ("very_strong_semantic_relation") with a blocking link;
//  3. strong lexical continuity with the next verse (similarity at least
//     kStrongContinuity): topic_forbidden, "strong_topic_relation", or
//     "topic_division_conflict_continuity_wins" at the end of a ruku or quarter;
//  4. the end of a ruku or quarter: preferred;
//  5. anything else: acceptable ("no_strong_relation").

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/json_access.h"
#include "pinned_sources.h"

namespace nivora::content {

// Similarity from which neighbouring verses count as one passage.
inline constexpr double kStrongContinuity = 0.5;

// Lexical similarity of neighbouring verses. Each verse is a set of terms
// (lexicalTerm of its words); a term weighs ln(N / df), N the number of verses
// and df the number of verses that use it, so that frequent words count
// little. The similarity of two verses is the weight of their shared terms
// divided by the total weight of the lighter verse (0 to 1).
class LexicalIndex {
public:
    explicit LexicalIndex(const std::vector<SourceVerse> &verses);

    double similarity(std::size_t a, std::size_t b) const;
    // The shared terms, heaviest first (ties by term), at most `limit`, each
    // written as the first word of verse `a` that gives it, without marks.
    std::vector<std::string> sharedWords(std::size_t a, std::size_t b, std::size_t limit) const;

private:
    struct VerseTerms {
        std::vector<std::string> terms;              // sorted, unique
        std::unordered_map<std::string, std::string> firstWord;
        double weight = 0.0;
    };
    double weightOf(const std::string &term) const;

    std::vector<VerseTerms> m_verses;
    std::unordered_map<std::string, int> m_documentFrequency;
};

struct SemanticCounts {
    int preferred = 0;
    int acceptable = 0;
    int topicForbidden = 0;
    int hardForbidden = 0;
    // Of the above: traditional ends kept despite a dependent opening, and
    // traditional ends given up for continuity.
    int openingsAtTraditionalEnds = 0;
    int continuityConflicts = 0;
    int links = 0;
};

struct SemanticResult {
    Json semantic;                 // the "semantic" member of the common data
    SemanticCounts counts;
    std::vector<std::string> statusByEnd;  // wire name per verse end but the last
};

// `rukuEnds` and `quarterEnds` hold one flag per verse: true when a ruku or a
// quarter of a hizb ends after that verse.
SemanticResult buildSemanticData(const std::vector<SourceVerse> &verses, const std::vector<bool> &rukuEnds,
                                 const std::vector<bool> &quarterEnds);

} // namespace nivora::content
