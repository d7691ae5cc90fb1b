/*
 * Prepares one narration's verses for a division and answers, for each verse end, whether and how
 * well a cut may be made there. Loading checks the verse positions and sums, then builds prefix
 * sums, surah spans and a sorted lookup. Boundary answers come later and on demand, in two forms:
 * a full score object with reasons and links, and a compact table of status, quality and usability
 * for repeated queries. Both start from the same basis of semantic rows and pass through the same
 * policy test, so a change to either step reaches both. The methods that fill these caches are not
 * const.
 */
#include "engine/corpus/engine_context.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/division/dependent_opening.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// Applied after ranking, so the links dropped are the lowest ranked ones.
constexpr std::size_t kMaximumScoreLinks = 5;
// Counts links in the order the semantic data gives them, not in the ranked order of topLinks().
constexpr std::size_t kReasonLinks = 3;

// The decision reasons under which a forbidden boundary may still be cut
// when the policy falls back on weaker boundaries.
bool isFallbackReason(std::string_view reason)
{
    // The same three strings get a computed quality in boundaryBasisOf(); a reason added here
    // alone would keep the flat 0.04 or 0.01 there.
    return reason == "strong_topic_relation" || reason == "topic_division_conflict_continuity_wins"
           || reason == "very_strong_semantic_relation";
}

// Ranks a copy of the links and keeps the head. Blocking links go first because
// isBoundaryAllowedByPolicy() sees just the links kept here: with six links of which the mildest
// blocks, that one still takes first place and a non-blocking one is dropped.
std::vector<BoundaryLink> topLinks(const std::vector<BoundaryLink> &links)
{
    std::vector<BoundaryLink> sorted = links;
    // Stable, so links equal in all three keys keep the order of the semantic data and the result
    // is repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BoundaryLink &a, const BoundaryLink &b) {
        if (a.blocksBoundary != b.blocksBoundary)
            return a.blocksBoundary;
        if (a.semanticPenalty != b.semanticPenalty)
            return a.semanticPenalty > b.semanticPenalty;
        return a.topicPenalty > b.topicPenalty;
    });
    if (sorted.size() > kMaximumScoreLinks)
        sorted.resize(kMaximumScoreLinks);
    return sorted;
}

// What a non-final boundary's score and the division's answers about it
// share, worked out once from the boundary's semantic rows.
struct BoundaryBasis {
    // Null when the semantic data has no decision for the verse.
    const BoundaryDecisionRecord *record = nullptr;
    // Points into the semantic data, so a basis must not outlive it.
    const std::vector<BoundaryLink> *links = nullptr;
    BoundaryDecisionStatus status = BoundaryDecisionStatus::acceptable;
    bool allowed = true;
    double semanticPenalty = 0.0;
    double topicPenalty = 0.0;
    double confidence = 0.5;
    double lexical = 0.0;
    double quality = 0.0; // clamped to 0..1
    // A view of the record's text or of a literal; scoreSemantic() copies it before storing it in
    // a score.
    std::string_view decisionReason;
};

// Looks up the decision and links of one verse and condenses them into a status, two penalties and
// a quality. A verse without a decision is treated as acceptable with confidence 0.5 and no
// lexical similarity.
BoundaryBasis boundaryBasisOf(const SemanticData &semantic, const AyahRef &ref)
{
    BoundaryBasis basis;
    basis.record = semantic.boundaryDecisionFor(ref);
    basis.links = &semantic.boundaryLinksFor(ref);
    const BoundaryDecisionRecord *record = basis.record;

    basis.status = record ? record->boundaryStatus : BoundaryDecisionStatus::acceptable;
    basis.allowed = canDivideAt(basis.status);
    // Takes the strongest penalty of each kind, not the sum, so many weak links weigh no more than
    // the worst of them. Starting from 0 keeps the result from going negative.
    for (const BoundaryLink &link : *basis.links) {
        basis.semanticPenalty = std::max(basis.semanticPenalty, link.semanticPenalty);
        basis.topicPenalty = std::max(basis.topicPenalty, link.topicPenalty);
    }
    basis.confidence = record ? record->confidence : 0.5;
    basis.lexical = record ? record->lexicalSimilarity : 0.0;
    const double semanticPenalty = basis.semanticPenalty;
    const double topicPenalty = basis.topicPenalty;
    const double lexical = basis.lexical;

    const std::string_view reason = record ? std::string_view(record->decisionReason) : std::string_view();
    double quality = 0.0;
    switch (basis.status) {
    case BoundaryDecisionStatus::preferred:
        quality = 0.94;
        break;
    case BoundaryDecisionStatus::acceptable:
        quality = 0.74;
        break;
    case BoundaryDecisionStatus::topicForbidden:
        // With a semantic penalty of 0.8, a topic penalty of 0.4 and a lexical similarity of 0.2
        // this gives 0.38 - 0.2 - 0.1 - 0.03 = 0.05. Larger penalties can take it below zero,
        // which the clamp below absorbs.
        if (record && reason == "strong_topic_relation")
            quality = 0.38 - 0.25 * semanticPenalty - 0.25 * topicPenalty - 0.15 * lexical;
        else if (record && reason == "topic_division_conflict_continuity_wins")
            quality = 0.24 - 0.2 * topicPenalty - 0.15 * lexical;
        else
            quality = 0.04;
        break;
    case BoundaryDecisionStatus::hardForbidden:
        if (record && reason == "very_strong_semantic_relation")
            quality = 0.08 - 0.05 * lexical;
        else
            quality = 0.01;
        break;
    }
    // Confidence moves the quality of allowed boundaries alone; a forbidden one gains nothing from
    // a confident decision. An allowed boundary starting at 0.74 with confidence 0.5 and no
    // lexical similarity ends at 0.78; one starting at 0.94 with confidence 1 reaches 1.02 and is
    // clamped to 1.
    if (basis.allowed)
        quality = quality + 0.08 * basis.confidence - 0.06 * lexical;
    basis.quality = std::clamp(quality, 0.0, 1.0);
    basis.decisionReason = record ? reason : std::string_view("missing_boundary_decision");
    return basis;
}

} // namespace

// The descriptor is fetched first, so a wrong narration code fails before any verse is loaded.
EngineContext EngineContext::load(const AssetQuranRepository &repository, std::string_view riwayaCode,
                                  const EngineSettings &settings)
{
    RiwayaInfo riwaya = repository.getRiwaya(riwayaCode);
    std::vector<AyahUnit> units = repository.loadAyahs(riwayaCode, settings.quantityMetric);
    return EngineContext(std::move(riwaya), std::move(units), repository.common().semantic(),
                         repository.common().commonBoundaryKeys(), settings);
}

EngineContext::EngineContext(RiwayaInfo riwaya, std::vector<AyahUnit> units, const SemanticData &semantic,
                             const std::unordered_set<std::string> &commonBoundaryKeys, EngineSettings settings)
    : m_riwaya(std::move(riwaya)),
      m_units(std::move(units)),
      m_semantic(semantic),
      m_commonBoundaryKeys(commonBoundaryKeys),
      m_settings(std::move(settings))
{
    const std::size_t n = m_units.size();
    m_indexByRef.reserve(n);
    // The extra leading zero lets quantityBetween() start at verse 0 without a special case.
    // Quantities 5, 3, 4 give 0, 5, 8, 12, and verses 1 to 2 measure 12 - 5 = 7.
    m_cumulative.assign(n + 1, 0);
    bool ascending = true;
    // Sections are measured by differences of the prefix sums: every sum
    // must fit, and so must the distance between the lowest and the highest.
    std::int64_t lowest = 0;
    // Both extremes start at 0 because the first prefix sum is 0 and takes part in differences
    // too.
    std::int64_t highest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const AyahUnit &unit = m_units[i];
        // Every index of the engine is a position in the verse list; a row
        // that claims another position would send lookups out of the list.
        if (unit.index != static_cast<int>(i))
            throw FormatError("Ayah index " + std::to_string(unit.index) + " does not match its position "
                              + std::to_string(i) + ": " + unit.ref.key());
        // The comparison is strict, so a repeated verse clears the flag just as a misplaced one
        // does; input already in order skips the sort.
        if (i > 0 && !(m_units[i - 1].ref < unit.ref))
            ascending = false;
        m_indexByRef.emplace_back(unit.ref, unit.index);
        if (__builtin_add_overflow(m_cumulative[i], unit.quantity, &m_cumulative[i + 1]))
            throw FormatError("Ayah quantities are too large: their sum passes the 64-bit range at " + unit.ref.key()
                              + " (quantity " + std::to_string(unit.quantity) + ")");
        if (m_cumulative[i + 1] < lowest)
            lowest = m_cumulative[i + 1];
        if (m_cumulative[i + 1] > highest)
            highest = m_cumulative[i + 1];
    }

    // Looked up by binary search; when a verse appears twice its last
    // position is the one found.
    if (!ascending) {
        // Stability keeps equal verses in order of position, which the overwriting below relies
        // on: a verse at positions 2 and 7 ends up with 7.
        std::stable_sort(m_indexByRef.begin(), m_indexByRef.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::pair<AyahRef, int>> unique;
        unique.reserve(m_indexByRef.size());
        for (const auto &entry : m_indexByRef) {
            if (!unique.empty() && unique.back().first == entry.first)
                unique.back() = entry;
            else
                unique.push_back(entry);
        }
        m_indexByRef = std::move(unique);
    }

    std::int64_t span = 0;
    if (__builtin_sub_overflow(highest, lowest, &span))
        throw FormatError("Ayah quantities are too large: their sums range from " + std::to_string(lowest) + " to "
                          + std::to_string(highest) + ", beyond the 64-bit range");

    m_surahEnd.assign(n, 0);
    // The last verse stays 0. Writing the condition as i + 1 < n also keeps an empty list from
    // wrapping the unsigned n - 1.
    for (std::size_t i = 0; i + 1 < n; ++i)
        m_surahEnd[i] = m_units[i].ref.surah != m_units[i + 1].ref.surah;

    m_surahEndIndexes.assign(n, 0);
    int currentEnd = static_cast<int>(n) - 1;
    // Walks backwards so that each verse takes the nearest surah end at or after it. For surahs 1,
    // 1, 2, 2, 2 the ends are 1, 1, 4, 4, 4 and the starts found below are 0, 0, 2, 2, 2.
    for (std::size_t i = n; i-- > 0;) {
        if (m_surahEnd[i])
            currentEnd = static_cast<int>(i);
        m_surahEndIndexes[i] = currentEnd;
    }
    m_surahStartIndexes.assign(n, 0);
    int currentStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && m_units[i - 1].ref.surah != m_units[i].ref.surah)
            currentStart = static_cast<int>(i);
        m_surahStartIndexes[i] = currentStart;
    }

    // Slots stay null until scoreBoundary() fills them. The compact table is not sized here but on
    // the first scoreBoundaries() call that has work to do.
    m_scores.resize(n);
    m_finalScores.resize(n);
}

// Needs m_indexByRef sorted and free of duplicates, as the constructor leaves it. The pointer goes
// into that vector, which is not changed afterwards.
const int *EngineContext::findIndex(const AyahRef &ref) const
{
    const auto it = std::lower_bound(m_indexByRef.begin(), m_indexByRef.end(), ref,
                                     [](const std::pair<AyahRef, int> &entry, const AyahRef &key) {
                                         return entry.first < key;
                                     });
    if (it == m_indexByRef.end() || it->first != ref)
        return nullptr;
    return &it->second;
}

int EngineContext::indexOf(const AyahRef &ref) const
{
    const int *index = findIndex(ref);
    if (!index)
        throw ArgumentError("Ayah is not available in this riwaya/adad: " + ref.key());
    return *index;
}

bool EngineContext::isSelectableBoundaryIndex(int i) const
{
    // This answer comes before i is looked at, so under this scope the range check below does not
    // apply.
    if (m_settings.boundaryScope == BoundaryScope::selectedAdad)
        return true;
    if (i < 0 || i + 1 >= size())
        return false;
    return m_commonBoundaryKeys.contains(unit(i).boundaryKey());
}

// Counts boundaries a to b - 1 as a difference of two prefix entries; a must not be negative,
// since it is used as an index. With usable boundaries at 3 and 5, the range 3 to 6 gives 2 and
// the range 3 to 5 gives 1.
int EngineContext::policyBoundaryCount(int a, int b)
{
    // The final boundary and those past it never count.
    b = std::min(b, size() - 1);
    if (a >= b)
        return 0;
    // Must come before the read: it sizes the prefix array and makes the entries for both a and b
    // valid.
    scoreBoundaries(a, b - 1);
    return m_policyBoundaryPrefix[static_cast<std::size_t>(b)] - m_policyBoundaryPrefix[static_cast<std::size_t>(a)];
}

bool EngineContext::isProtectedSurahSplit(int i, int rangeEnd, int rangeStart, double target) const
{
    // A tolerance of zero or less turns the protection off.
    if (m_settings.surahIntegrityTolerance <= 0)
        return false;
    if (isSurahEnd(i))
        return false;
    const int s = surahStartIndex(i);
    const int e = surahEndIndex(i);
    // A surah that reaches outside the range is already divided by the range itself, so it is not
    // protected.
    if (s < rangeStart || e > rangeEnd)
        return false;
    // With a target of 100 and a tolerance of 0.25, a surah of up to 125 is kept whole.
    return static_cast<double>(quantityBetween(s, e)) <= target * (1 + m_settings.surahIntegrityTolerance);
}

// Final and non-final scores have separate slots, as the same verse end may be asked for both
// ways. Each score is its own allocation, so a returned reference stays valid for the life of the
// context.
const BoundaryScore &EngineContext::scoreBoundary(int i, bool isFinal)
{
    auto &memo = isFinal ? m_finalScores : m_scores;
    std::unique_ptr<BoundaryScore> &slot = memo[static_cast<std::size_t>(i)];
    if (!slot)
        slot = std::make_unique<BoundaryScore>(isFinal ? finalScore(i) : scoreSemantic(i));
    return *slot;
}

// Reads no semantic rows: a boundary asked for as final gets quality 1 even where the data forbids
// a cut after that verse.
BoundaryScore EngineContext::finalScore(int i) const
{
    BoundaryScore score;
    score.after = refAt(i);
    score.quality = 1.0;
    score.coverage = 1.0;
    score.reasons = {"final_boundary"};
    score.allowed = true;
    score.tier = "final_boundary";
    score.boundaryStatus = BoundaryDecisionStatus::acceptable;
    score.decisionReason = "legacy_score";
    score.confidence = 1.0;
    score.lexicalSimilarity = 0.0;
    return score;
}

// Expands the shared basis into the full score, adding the coverage, the itemised penalties and
// the reason texts that the compact table leaves out.
BoundaryScore EngineContext::scoreSemantic(int i) const
{
    const AyahRef &ref = refAt(i);
    const BoundaryBasis basis = boundaryBasisOf(m_semantic, ref);
    const BoundaryDecisionRecord *record = basis.record;
    const std::vector<BoundaryLink> &links = *basis.links;
    const BoundaryDecisionStatus status = basis.status;
    const bool allowed = basis.allowed;
    // One link is enough for full coverage; without links, a coverage count of 2 gives about 0.67
    // and 3 or more gives 1.
    const double coverage = std::clamp(
        std::max(static_cast<double>(m_semantic.coverageCount(ref)) / 3, links.empty() ? 0.0 : 1.0), 0.0, 1.0);
    const double semanticPenalty = basis.semanticPenalty;
    const double topicPenalty = basis.topicPenalty;
    // Follows the preferred status, not isSurahEnd(), and is reported beside the quality without
    // being added to it.
    const double surahEndBonus = status == BoundaryDecisionStatus::preferred ? 0.35 : 0.0;
    const double lexical = basis.lexical;

    std::vector<std::pair<std::string, double>> penalties;
    if (semanticPenalty > 0)
        penalties.emplace_back("semantic_penalty", semanticPenalty);
    if (topicPenalty > 0)
        penalties.emplace_back("topic_penalty", topicPenalty);
    if (lexical > 0)
        penalties.emplace_back("lexical_similarity", lexical);
    if (!allowed)
        penalties.emplace_back("not_tadabbur_acceptable", 1.0);
    // Stored as a negative number because the list holds penalties.
    if (surahEndBonus > 0)
        penalties.emplace_back("surah_end_bonus", -surahEndBonus);

    const std::string decisionReason(basis.decisionReason);
    std::vector<std::string> reasons{std::string(toWireName(status)), decisionReason};
    if (record && !record->sharedTerms.empty())
        reasons.push_back("shared_terms:" + record->sharedTerms);
    // A repeated text is listed once but still uses up one of the places, so fewer link reasons
    // may appear than kReasonLinks.
    for (std::size_t l = 0; l < links.size() && l < kReasonLinks; ++l) {
        std::string text = links[l].reasonCode + ":" + links[l].relationKind;
        if (std::find(reasons.begin(), reasons.end(), text) == reasons.end())
            reasons.push_back(std::move(text));
    }

    BoundaryScore score;
    score.after = ref;
    score.quality = basis.quality;
    score.coverage = coverage;
    score.penalties = std::move(penalties);
    score.reasons = std::move(reasons);
    score.allowed = allowed;
    score.tier = std::string(toWireName(status));
    score.semanticPenalty = semanticPenalty;
    score.topicPenalty = topicPenalty;
    score.surahEndBonus = surahEndBonus;
    // The list is trimmed, while the two penalties above were taken over all links.
    score.links = topLinks(links);
    score.boundaryStatus = status;
    score.decisionReason = decisionReason;
    score.confidence = basis.confidence;
    score.lexicalSimilarity = lexical;
    score.topicBlockId = record ? record->topicBlockId : std::nullopt;
    return score;
}

// Judges by policy alone and does not ask isSelectableBoundaryIndex(), which the compact table
// does in addition.
bool EngineContext::isBoundaryAllowedByPolicy(const BoundaryScore &score) const
{
    bool blockingLink = false;
    for (const BoundaryLink &link : score.links)
        blockingLink = blockingLink || link.blocksBoundary;
    return admitsByPolicy(score.boundaryStatus, score.decisionReason, score.lexicalSimilarity, blockingLink,
                          score.after);
}

// The single policy test behind both scores and table. A minimum status of preferred overrides
// everything else; otherwise allowed statuses pass, and a forbidden one depends on the two policy
// flags. When blocked boundaries are forbidden but acceptable ones not required, it must pass all
// four fallback conditions: a listed reason, low lexical similarity, no blocking link and an
// independent next verse.
bool EngineContext::admitsByPolicy(BoundaryDecisionStatus status, std::string_view decisionReason,
                                   double lexicalSimilarity, bool blockingLink, const AyahRef &after) const
{
    if (m_settings.boundaryMinimumStatus == RangeMinimumStatus::preferred
        && status != BoundaryDecisionStatus::preferred)
        return false;
    if (canDivideAt(status))
        return true;
    if (m_settings.boundaryPolicy.requireAcceptableBoundaries)
        return false;
    if (!m_settings.boundaryPolicy.forbidBlockedBoundaries)
        return true;
    if (!isFallbackReason(decisionReason))
        return false;
    // A similarity equal to the limit still passes.
    if (lexicalSimilarity > m_settings.fallbackMaximumLexicalSimilarity)
        return false;
    if (blockingLink)
        return false;
    // Left to the end because it searches for the verse and reads text.
    return !hasLikelyDependentOpening(after);
}

// Checks the opening of the verse that would start the next section. A verse that is unknown or
// last has no successor here, so it counts as independent.
bool EngineContext::hasLikelyDependentOpening(const AyahRef &after) const
{
    const int *index = findIndex(after);
    if (!index)
        return false;
    const int next = *index + 1;
    if (next >= size())
        return false;
    return hasDependentOpening(unit(next).text);
}

// Fills one table row without building the strings and link copies of a BoundaryScore. The arrays
// must already be sized, which scoreBoundaries() does.
void EngineContext::scoreTableEntry(int i)
{
    const std::size_t slot = static_cast<std::size_t>(i);
    const AyahRef &ref = refAt(i);
    const BoundaryBasis basis = boundaryBasisOf(m_semantic, ref);
    m_status[slot] = basis.status;
    m_quality[slot] = basis.quality;
    // A blocking link always ranks among the links a score keeps: they are
    // ordered blocking first.
    bool blockingLink = false;
    for (const BoundaryLink &link : *basis.links)
        blockingLink = blockingLink || link.blocksBoundary;
    m_usableCut[slot] = isSelectableBoundaryIndex(i)
                        && admitsByPolicy(basis.status, basis.decisionReason, basis.lexical, blockingLink, ref);
}

// Grows the scored span to take in first to last and returns at once when it already does.
// Boundaries lying between the old span and the new request are scored too: with 10 to 20 done,
// asking for 5 to 7 also scores 8 and 9.
void EngineContext::scoreBoundaries(int first, int last)
{
    first = std::max(first, 0);
    // With fewer than two verses this falls below first, and the call ends without touching the
    // table.
    last = std::min(last, size() - 2);
    if (first > last)
        return;
    const bool empty = m_tableFirst > m_tableLast;
    if (!empty && first >= m_tableFirst && last <= m_tableLast)
        return;
    // A surah end counts even when the policy refuses it, although m_usableCut itself may hold 0
    // there.
    const auto counted = [this](int i) {
        return (isSurahEnd(i) || m_usableCut[static_cast<std::size_t>(i)] != 0) ? 1 : 0;
    };
    if (empty) {
        const std::size_t count = m_units.size();
        m_usableCut.assign(count, 0);
        m_status.assign(count, BoundaryDecisionStatus::acceptable);
        m_quality.assign(count, 0.0);
        m_policyBoundaryPrefix.assign(count + 1, 0);
        m_tableFirst = first;
        // An empty span placed just before first: the backward loop then has nothing to do and the
        // forward loop covers the whole request.
        m_tableLast = first - 1;
    }
    // The span stays contiguous: it grows to cover both. Only differences
    // of the prefix counts are read, so growing it forwards or backwards
    // touches only the new boundaries (the counts may go below zero).
    for (int i = m_tableFirst - 1; i >= first; --i) {
        // The row must be scored before counted() reads it.
        scoreTableEntry(i);
        const std::size_t slot = static_cast<std::size_t>(i);
        // Solved backwards from the entry after it. If entry 10 is 0 and boundaries 9 and 5 are
        // the usable ones, entry 9 becomes -1 and entry 5 becomes -2, so 5 to 9 still counts 0 -
        // (-2) = 2.
        m_policyBoundaryPrefix[slot] = m_policyBoundaryPrefix[slot + 1] - counted(i);
    }
    m_tableFirst = std::min(first, m_tableFirst);
    for (int i = m_tableLast + 1; i <= last; ++i) {
        scoreTableEntry(i);
        const std::size_t slot = static_cast<std::size_t>(i);
        m_policyBoundaryPrefix[slot + 1] = m_policyBoundaryPrefix[slot] + counted(i);
    }
    m_tableLast = std::max(last, m_tableLast);
}

BoundaryDecisionStatus EngineContext::boundaryStatus(int i)
{
    // Answers for the final boundary here, since scoreBoundaries() clamps it away and would leave
    // its row unscored.
    if (i + 1 >= size())
        return BoundaryDecisionStatus::acceptable;
    scoreBoundaries(i, i);
    return m_status[static_cast<std::size_t>(i)];
}

double EngineContext::boundaryQuality(int i)
{
    // The final boundary gives 0 here, unlike the quality of 1 from scoreBoundary() when asked for
    // as final.
    if (i + 1 >= size())
        return 0.0;
    scoreBoundaries(i, i);
    return m_quality[static_cast<std::size_t>(i)];
}

// May be false at a surah end that policyBoundaryCount() counts, so callers test isSurahEnd()
// separately.
bool EngineContext::isUsableCut(int i)
{
    if (i + 1 >= size())
        return false;
    scoreBoundaries(i, i);
    return m_usableCut[static_cast<std::size_t>(i)] != 0;
}

} // namespace nivora
