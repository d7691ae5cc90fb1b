/*
 * Classifies each gap between neighbouring verses as a preferred, acceptable, topic-forbidden or
 * hard-forbidden place to stop. A lexical index is built over all verses first, because the rarity
 * of a word depends on the whole text. One pass over the gaps then combines surah ends,
 * traditional divisions, dependent openings and shared rare words, recording links as evidence and
 * one decision per gap. An empty status means undecided, and later rules fill it only if earlier
 * ones did not, so the order of the rules is their precedence.
 */
#include "semantic_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "arabic_text.h"
#include "engine/errors.h"

namespace nivora::content {

namespace {

// Reals of the data are kept to six decimals.
double rounded(double value)
{
    return std::round(value * 1'000'000.0) / 1'000'000.0;
}

// Rows with a count of 0 are left out, so a verse absent from the result has to be read as zero.
// `counts` must be in the order of `verses` and no longer than it.
Json countRows(const std::vector<SourceVerse> &verses, const std::vector<int> &counts)
{
    Json rows = Json::array();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            rows.push_back(Json::array({verses[i].surah, verses[i].ayah, counts[i]}));
    }
    return rows;
}

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

// Works in whole hundredths to get exactly two decimals: 0.456 becomes 46 and prints "0.46", while
// 0.05 becomes 5 and needs the padding zero for "0.05".
std::string formatSimilarity(double similarity)
{
    const long hundredths = std::lround(similarity * 100.0);
    std::string text = std::to_string(hundredths / 100) + ".";
    const long fraction = hundredths % 100;
    if (fraction < 10)
        text += '0';
    return text + std::to_string(fraction);
}

} // namespace

LexicalIndex::LexicalIndex(const std::vector<SourceVerse> &verses)
{
    m_verses.reserve(verses.size());
    for (const SourceVerse &verse : verses) {
        VerseTerms entry;
        for (const std::string &token : splitTokens(verse.text)) {
            std::string term = lexicalTerm(token);
            if (term.empty())
                continue;
            // try_emplace keeps the first spelling when a term recurs in the verse. It must run
            // before the term is moved into the list on the next line.
            entry.firstWord.try_emplace(term, stripMarks(token));
            entry.terms.push_back(std::move(term));
        }
        // Sorting is required by the set intersections in similarity() and sharedWords(). Removing
        // duplicates makes the frequency below count verses, not occurrences.
        std::sort(entry.terms.begin(), entry.terms.end());
        entry.terms.erase(std::unique(entry.terms.begin(), entry.terms.end()), entry.terms.end());
        for (const std::string &term : entry.terms)
            ++m_documentFrequency[term];
        // A verse without any usable term is stored too, so positions here stay equal to positions
        // in `verses`.
        m_verses.push_back(std::move(entry));
    }
    // A second pass is needed because a weight depends on the total number of verses and on final
    // frequencies, neither of which is known until every verse has been added.
    for (VerseTerms &entry : m_verses) {
        for (const std::string &term : entry.terms)
            entry.weight += weightOf(term);
    }
}

double LexicalIndex::weightOf(const std::string &term) const
{
    const auto found = m_documentFrequency.find(term);
    if (found == m_documentFrequency.end())
        return 0.0;
    // Rare terms weigh more: with 6,236 verses, a term found in 6 of them gets ln(1039.3), about
    // 6.95, and a term found in every verse gets ln(1) = 0.
    return std::log(static_cast<double>(m_verses.size()) / found->second);
}

double LexicalIndex::similarity(std::size_t a, std::size_t b) const
{
    const VerseTerms &first = m_verses.at(a);
    const VerseTerms &second = m_verses.at(b);
    const double lighter = std::min(first.weight, second.weight);
    // Covers verses without terms, or with only zero-weight terms, which would otherwise cause a
    // division by zero.
    if (lighter <= 0.0)
        return 0.0;
    std::vector<std::string> shared;
    std::set_intersection(first.terms.begin(), first.terms.end(), second.terms.begin(), second.terms.end(),
                          std::back_inserter(shared));
    double weight = 0.0;
    for (const std::string &term : shared)
        weight += weightOf(term);
    // Dividing by the lighter verse means that a short verse wholly contained in a long one scores
    // 1. With weights 10 and 25 and shared terms worth 6, the result is 0.6. The cap absorbs
    // floating-point excess.
    return std::min(1.0, weight / lighter);
}

std::vector<std::string> LexicalIndex::sharedWords(std::size_t a, std::size_t b, std::size_t limit) const
{
    const VerseTerms &first = m_verses.at(a);
    const VerseTerms &second = m_verses.at(b);
    std::vector<std::string> shared;
    std::set_intersection(first.terms.begin(), first.terms.end(), second.terms.begin(), second.terms.end(),
                          std::back_inserter(shared));
    // The rarest terms come first, so the limit keeps the most telling ones. The stable sort
    // leaves equal weights in the sorted order of the terms, which keeps the output reproducible.
    std::stable_sort(shared.begin(), shared.end(), [&](const std::string &x, const std::string &y) {
        return weightOf(x) > weightOf(y);
    });
    if (shared.size() > limit)
        shared.resize(limit);
    std::vector<std::string> words;
    for (const std::string &term : shared)
        words.push_back(first.firstWord.at(term));
    return words;
}

SemanticResult buildSemanticData(const std::vector<SourceVerse> &verses, const std::vector<bool> &rukuEnds,
                                 const std::vector<bool> &quarterEnds)
{
    const std::size_t n = verses.size();
    if (rukuEnds.size() != n || quarterEnds.size() != n)
        throw ArgumentError("One ruku and one quarter flag per verse are required");

    const LexicalIndex lexical(verses);
    SemanticResult result;
    Json links = Json::array();
    Json decisions = Json::array();
    std::vector<int> sentence(n, 0);
    std::vector<int> construction(n, 0);
    std::vector<int> relation(n, 0);
    std::vector<int> coverage(n, 0);
    int topicBlock = 0;
    bool previousWasTopic = false;

    // The last verse has no successor and gets no decision: n verses give n - 1 entries in
    // statusByEnd. Writing the condition as i + 1 < n also keeps an empty input from wrapping
    // around.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const SourceVerse &after = verses[i];
        const SourceVerse &next = verses[i + 1];
        const bool surahEnd = after.surah != next.surah;
        const int traditionalLists = (rukuEnds[i] ? 1 : 0) + (quarterEnds[i] ? 1 : 0);
        const bool traditionalEnd = traditionalLists > 0;
        sentence[i] = traditionalLists + (surahEnd ? 1 : 0);

        std::string status;
        std::string reason;
        double confidence = 0.0;
        std::optional<std::string> strongestTier;
        std::optional<std::string> strongestKind;
        std::optional<std::string> sharedTerms;
        std::optional<int> blockId;
        double similarity = 0.0;

        const auto addLink = [&](const std::string &kind, const std::string &tier, const std::string &source,
                                 const std::string &reasonCode, const std::string &label, const std::string &summary,
                                 bool blocks, double semanticPenalty, double topicPenalty) {
            links.push_back(Json::array({after.surah, after.ayah, next.surah, next.ayah, kind, tier, source,
                                         reasonCode, label, summary, blocks, rounded(semanticPenalty),
                                         rounded(topicPenalty)}));
            ++relation[i];
            ++result.counts.links;
            // The first link added for a gap is taken as its strongest. This holds because the
            // very strong opening link is always added before the topic link, an order that has to
            // be preserved.
            if (!strongestTier) {
                strongestTier = tier;
                strongestKind = kind;
            }
        };

        if (surahEnd) {
            status = "preferred";
            reason = "surah_end";
            confidence = 1.0;
        } else {
            // The value is rounded before it meets the threshold, so the decision always agrees
            // with the similarity written to the data.
            similarity = rounded(lexical.similarity(i, i + 1));
            const std::optional<std::string> opening = dependentOpening(next.text);
            const bool continuity = similarity >= kStrongContinuity;
            if (opening) {
                construction[i] = 1;
                const std::string label = *opening == "fathatan" ? stripMarks(splitTokens(next.text).front()) : *opening;
                // At a traditional end the opening is recorded as a non-blocking link and the
                // status stays empty, leaving the continuity and traditional rules to decide.
                // Elsewhere it blocks the stop outright.
                if (traditionalEnd) {
                    addLink("dependent_opening", "very_strong", "nivora_opening_rule",
                            "dependent_opening_at_traditional_end", label,
                            "The next verse opens with a word that usually depends on what precedes it; the "
                            "traditional division ends here all the same.",
                            false, 0.5, 0.0);
                    ++result.counts.openingsAtTraditionalEnds;
                } else {
                    addLink("dependent_opening", "very_strong", "nivora_opening_rule", "very_strong_semantic_relation",
                            label, "The next verse opens with a word that depends on what precedes it.", true, 1.0,
                            0.0);
                    status = "hard_forbidden";
                    reason = "very_strong_semantic_relation";
                    confidence = *opening == "fathatan" ? 0.8 : 0.9;
                }
            }
            if (continuity) {
                const std::vector<std::string> words = lexical.sharedWords(i, i + 1, 5);
                sharedTerms = joined(words);
                addLink("lexical_continuity", "topic", "nivora_lexical_overlap", "strong_topic_relation",
                        *sharedTerms,
                        "The neighbouring verses share rare words (similarity " + formatSimilarity(similarity) + ").",
                        false, 0.0, similarity);
                // After a hard-forbidden opening the continuity link and shared words are still
                // recorded, but the status stays as it is. Continuity does override a traditional
                // end, which is counted as a conflict.
                if (status.empty()) {
                    status = "topic_forbidden";
                    reason = traditionalEnd ? "topic_division_conflict_continuity_wins" : "strong_topic_relation";
                    // Maps a similarity from 0 to 1 onto a confidence from 0.5 to 1: 0.7 would
                    // give 0.85.
                    confidence = rounded(0.5 + similarity / 2.0);
                    if (traditionalEnd)
                        ++result.counts.continuityConflicts;
                }
            }
            if (status.empty() && traditionalEnd) {
                status = "preferred";
                reason = rukuEnds[i] && quarterEnds[i] ? "quarter_and_ruku_end"
                                                       : (quarterEnds[i] ? "quarter_end" : "ruku_end");
                confidence = traditionalLists == 2 ? 0.95 : 0.85;
            }
            if (status.empty()) {
                status = "acceptable";
                reason = "no_strong_relation";
                confidence = 0.6;
            }
        }

        // Consecutive topic-forbidden ends form one topic block.
        if (status == "topic_forbidden") {
            // A number is used up only when a run begins, so the sequence topic, topic,
            // acceptable, topic gets blocks 1, 1, none, 2. A surah end is always preferred, so no
            // block crosses into another surah.
            if (!previousWasTopic)
                ++topicBlock;
            blockId = topicBlock;
        }
        previousWasTopic = status == "topic_forbidden";

        // Counts how many of the three kinds of evidence are present, not their amounts: a surah
        // end that is also a ruku end has a sentence count of 2 but a coverage of 1.
        coverage[i] = (sentence[i] > 0 ? 1 : 0) + construction[i] + (relation[i] > 0 ? 1 : 0);
        decisions.push_back(Json::array({after.surah, after.ayah, next.surah, next.ayah, status,
                                         blockId ? Json(*blockId) : Json(nullptr), reason, rounded(confidence),
                                         similarity, sharedTerms ? Json(*sharedTerms) : Json(nullptr),
                                         strongestTier ? Json(*strongestTier) : Json(nullptr),
                                         strongestKind ? Json(*strongestKind) : Json(nullptr)}));
        if (status == "preferred")
            ++result.counts.preferred;
        else if (status == "acceptable")
            ++result.counts.acceptable;
        else if (status == "topic_forbidden")
            ++result.counts.topicForbidden;
        else
            ++result.counts.hardForbidden;
        result.statusByEnd.push_back(status);
    }

    result.semantic = Json::object();
    result.semantic["links"] = std::move(links);
    result.semantic["decisions"] = std::move(decisions);
    result.semantic["sentence"] = countRows(verses, sentence);
    result.semantic["construction"] = countRows(verses, construction);
    result.semantic["relation"] = countRows(verses, relation);
    result.semantic["coverage"] = countRows(verses, coverage);
    return result;
}

} // namespace nivora::content
