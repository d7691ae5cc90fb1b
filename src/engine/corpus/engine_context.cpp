/*
 * Turns one narration's verses and the semantic data into quick answers about where a plan may be
 * cut. Boundary i lies after verse i. The constructor derives the position tables (running
 * quantities, surah starts and ends, selectable cuts) at once, while scores and the policy table
 * are computed on first use and then kept. A score is built from the boundary's decision record
 * and links; the policy judges that score, and the table joins the verdict with selectability.
 */
#include "engine/corpus/engine_context.h"

#include <algorithm>

#include "engine/division/dependent_opening.h"
#include "engine/errors.h"

namespace nivora {

namespace {

constexpr std::size_t kMaximumScoreLinks = 5;
constexpr std::size_t kReasonLinks = 3;

// The decision reasons under which a forbidden boundary may still be cut
// when the policy falls back on weaker boundaries.
bool isFallbackReason(std::string_view reason)
{
    // scoreSemantic gives these same three strings their own quality formulas, so a new reason
    // concerns both places.
    return reason == "strong_topic_relation" || reason == "topic_division_conflict_continuity_wins"
           || reason == "very_strong_semantic_relation";
}

std::vector<BoundaryLink> topLinks(const std::vector<BoundaryLink> &links)
{
    std::vector<BoundaryLink> sorted = links;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BoundaryLink &a, const BoundaryLink &b) {
        // Blocking links come first so that shortening the list to five cannot hide that one
        // exists: isBoundaryAllowedByPolicy looks for blockers only in the shortened list. Ties go
        // to the larger semantic penalty, then the larger topic penalty, then the original order.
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

} // namespace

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
    // One slot more than there are verses: quantities 5, 3, 7 give 0, 5, 8, 15, so the verses at 1
    // and 2 sum to 15 - 5 = 10.
    m_cumulative.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const AyahUnit &unit = m_units[i];
        // Every index of the engine is a position in the verse list; a row
        // that claims another position would send lookups out of the list.
        if (unit.index != static_cast<int>(i))
            throw FormatError("Ayah index " + std::to_string(unit.index) + " does not match its position "
                              + std::to_string(i) + ": " + unit.ref.key());
        // If a verse reference occurs twice, the later position wins.
        m_indexByRef.insert_or_assign(unit.ref, unit.index);
        m_cumulative[i + 1] = m_cumulative[i] + unit.quantity;
    }

    // Marks only surah ends that have a verse after them, so the last verse keeps 0. Writing i + 1
    // < n also keeps the loop from running when there are no verses.
    m_surahEnd.assign(n, 0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        m_surahEnd[i] = m_units[i].ref.surah != m_units[i + 1].ref.surah;

    m_surahEndIndexes.assign(n, 0);
    // Walking backwards carries each surah's last index to its earlier verses; the initial value
    // serves the last surah, whose end has no mark. Surahs 1, 1, 1, 2, 2 give ends 2, 2, 2, 4, 4
    // and, from the forward pass below, starts 0, 0, 0, 3, 3.
    int currentEnd = static_cast<int>(n) - 1;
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

    m_selectable.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // selectedAdad accepts every verse end; otherwise a cut needs a following verse and a key
        // in the common set.
        if (m_settings.boundaryScope == BoundaryScope::selectedAdad)
            m_selectable[i] = 1;
        else
            m_selectable[i] = i + 1 < n && m_commonBoundaryKeys.contains(m_units[i].boundaryKey());
    }

    m_scores.resize(n);
    m_finalScores.resize(n);
}

int EngineContext::indexOf(const AyahRef &ref) const
{
    auto it = m_indexByRef.find(ref);
    if (it == m_indexByRef.end())
        throw ArgumentError("Ayah is not available in this riwaya/adad: " + ref.key());
    return it->second;
}

bool EngineContext::isSelectableBoundaryIndex(int i) const
{
    if (i < 0 || i >= size())
        return m_settings.boundaryScope == BoundaryScope::selectedAdad;
    return m_selectable[static_cast<std::size_t>(i)] != 0;
}

// Counts the indexes from a up to but not including b that are surah ends or usable cuts. With
// such boundaries at 1 and 3 the prefix runs 0, 0, 1, 1, 2, so the range 1 to 3 gives 1 - 0 = 1. b
// may equal size().
int EngineContext::policyBoundaryCount(int a, int b)
{
    if (a >= b)
        return 0;
    buildBoundaryTable();
    return m_policyBoundaryPrefix[static_cast<std::size_t>(b)] - m_policyBoundaryPrefix[static_cast<std::size_t>(a)];
}

bool EngineContext::isProtectedSurahSplit(int i, int rangeEnd, int rangeStart, double target) const
{
    if (m_settings.surahIntegrityTolerance <= 0)
        return false;
    if (isSurahEnd(i))
        return false;
    const int s = surahStartIndex(i);
    const int e = surahEndIndex(i);
    // A surah that reaches outside the range cannot be kept whole within it, so it gets no
    // protection.
    if (s < rangeStart || e > rangeEnd)
        return false;
    // With a target of 100 and a tolerance of 0.2, a surah of 120 is protected and one of 121 is
    // not.
    return static_cast<double>(quantityBetween(s, e)) <= target * (1 + m_settings.surahIntegrityTolerance);
}

const BoundaryScore &EngineContext::scoreBoundary(int i, bool isFinal)
{
    // One index can have both an ordinary and a final score, so each kind has its own memo. Slots
    // are filled once and own their score on the heap, so references handed out earlier stay valid
    // while others are scored.
    auto &memo = isFinal ? m_finalScores : m_scores;
    std::unique_ptr<BoundaryScore> &slot = memo[static_cast<std::size_t>(i)];
    if (!slot)
        slot = std::make_unique<BoundaryScore>(isFinal ? finalScore(i) : scoreSemantic(i));
    return *slot;
}

BoundaryScore EngineContext::finalScore(int i) const
{
    // A final boundary ignores the semantic data and gets full marks, so a missing or forbidding
    // record cannot lower it.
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

BoundaryScore EngineContext::scoreSemantic(int i) const
{
    const AyahRef &ref = refAt(i);
    const BoundaryDecisionRecord *record = m_semantic.boundaryDecisionFor(ref);
    const std::vector<BoundaryLink> &links = m_semantic.boundaryLinksFor(ref);

    // A verse without a record counts as acceptable, with confidence 0.5 and the reason
    // missing_boundary_decision.
    const BoundaryDecisionStatus status = record ? record->boundaryStatus : BoundaryDecisionStatus::acceptable;
    const bool allowed = canDivideAt(status);
    // A single link gives full coverage; without links the count is measured against 3, so 2 gives
    // about 0.67.
    const double coverage = std::clamp(
        std::max(static_cast<double>(m_semantic.coverageCount(ref)) / 3, links.empty() ? 0.0 : 1.0), 0.0, 1.0);

    double semanticPenalty = 0.0;
    double topicPenalty = 0.0;
    // The strongest penalty counts, not the sum, and it is taken over all links rather than the
    // five kept in the score.
    for (const BoundaryLink &link : links) {
        semanticPenalty = std::max(semanticPenalty, link.semanticPenalty);
        topicPenalty = std::max(topicPenalty, link.topicPenalty);
    }
    const double surahEndBonus = status == BoundaryDecisionStatus::preferred ? 0.35 : 0.0;
    const double confidence = record ? record->confidence : 0.5;
    const double lexical = record ? record->lexicalSimilarity : 0.0;

    // This list only itemises the factors. Quality is computed separately below, and the surah end
    // bonus appears here as -0.35 without being added to it.
    std::vector<std::pair<std::string, double>> penalties;
    if (semanticPenalty > 0)
        penalties.emplace_back("semantic_penalty", semanticPenalty);
    if (topicPenalty > 0)
        penalties.emplace_back("topic_penalty", topicPenalty);
    if (lexical > 0)
        penalties.emplace_back("lexical_similarity", lexical);
    if (!allowed)
        penalties.emplace_back("not_tadabbur_acceptable", 1.0);
    if (surahEndBonus > 0)
        penalties.emplace_back("surah_end_bonus", -surahEndBonus);

    const std::string reason = record ? record->decisionReason : std::string();
    double quality = 0.0;
    switch (status) {
    case BoundaryDecisionStatus::preferred:
        quality = 0.94;
        break;
    case BoundaryDecisionStatus::acceptable:
        quality = 0.74;
        break;
    case BoundaryDecisionStatus::topicForbidden:
        // Semantic and topic penalties of 0.4 each with lexical similarity 0.2 give 0.38 - 0.1 -
        // 0.1 - 0.03 = 0.15. Larger values can fall below zero, which the later clamp catches.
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
    // Where a cut is allowed, acceptable with confidence 0.5 and no lexical similarity gives 0.74
    // + 0.04 = 0.78; preferred with confidence 1 reaches 1.02 and is clamped to 1.
    if (allowed)
        quality = quality + 0.08 * confidence - 0.06 * lexical;

    const std::string decisionReason = record ? reason : std::string("missing_boundary_decision");
    std::vector<std::string> reasons{std::string(toWireName(status)), decisionReason};
    if (record && !record->sharedTerms.empty())
        reasons.push_back("shared_terms:" + record->sharedTerms);
    // Takes the first three links in stored order, not in the ranking of topLinks. A duplicate
    // text is dropped but still uses up one of the three.
    for (std::size_t l = 0; l < links.size() && l < kReasonLinks; ++l) {
        std::string text = links[l].reasonCode + ":" + links[l].relationKind;
        if (std::find(reasons.begin(), reasons.end(), text) == reasons.end())
            reasons.push_back(std::move(text));
    }

    BoundaryScore score;
    score.after = ref;
    score.quality = std::clamp(quality, 0.0, 1.0);
    score.coverage = coverage;
    score.penalties = std::move(penalties);
    score.reasons = std::move(reasons);
    score.allowed = allowed;
    score.tier = std::string(toWireName(status));
    score.semanticPenalty = semanticPenalty;
    score.topicPenalty = topicPenalty;
    score.surahEndBonus = surahEndBonus;
    score.links = topLinks(links);
    score.boundaryStatus = status;
    score.decisionReason = decisionReason;
    score.confidence = confidence;
    score.lexicalSimilarity = lexical;
    score.topicBlockId = record ? record->topicBlockId : std::nullopt;
    return score;
}

bool EngineContext::isBoundaryAllowedByPolicy(const BoundaryScore &score) const
{
    // A preferred minimum overrides everything below: even an acceptable boundary fails, and no
    // fallback is tried.
    if (m_settings.boundaryMinimumStatus == RangeMinimumStatus::preferred
        && score.boundaryStatus != BoundaryDecisionStatus::preferred)
        return false;
    if (score.canDivideHere())
        return true;
    if (m_settings.boundaryPolicy.requireAcceptableBoundaries)
        return false;
    if (!m_settings.boundaryPolicy.forbidBlockedBoundaries)
        return true;
    // From here a boundary passes only as a fallback: it needs a listed reason, low enough lexical
    // similarity, no blocking link and a next verse without a dependent opening.
    if (!isFallbackReason(score.decisionReason))
        return false;
    if (score.lexicalSimilarity > m_settings.fallbackMaximumLexicalSimilarity)
        return false;
    for (const BoundaryLink &link : score.links) {
        if (link.blocksBoundary)
            return false;
    }
    return !hasLikelyDependentOpening(score);
}

bool EngineContext::hasLikelyDependentOpening(const BoundaryScore &score) const
{
    auto it = m_indexByRef.find(score.after);
    if (it == m_indexByRef.end())
        return false;
    // The cut lies after this verse, so the opening to test is the next verse's; the last verse
    // has none.
    const int next = it->second + 1;
    if (next >= size())
        return false;
    return hasDependentOpening(unit(next).text);
}

void EngineContext::buildBoundaryTable()
{
    if (m_boundaryTableBuilt)
        return;
    const int n = size();
    const std::size_t count = static_cast<std::size_t>(n);
    m_usableCut.assign(count, 0);
    m_status.assign(count, BoundaryDecisionStatus::acceptable);
    m_quality.assign(count, 0.0);
    m_policyBoundaryPrefix.assign(count + 1, 0);
    // The last verse is skipped because nothing follows it: it keeps status acceptable, quality 0
    // and no usable cut.
    for (int i = 0; i + 1 < n; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        const BoundaryScore &score = scoreBoundary(i, false);
        m_status[slot] = score.boundaryStatus;
        m_quality[slot] = score.quality;
        m_usableCut[slot] = isSelectableBoundaryIndex(i) && isBoundaryAllowedByPolicy(score);
        // Surah ends count even when scope or policy rejects them as cuts, so this total can
        // exceed the number of usable cuts.
        m_policyBoundaryPrefix[slot + 1]
            = m_policyBoundaryPrefix[slot] + ((isSurahEnd(i) || m_usableCut[slot]) ? 1 : 0);
    }
    // Repeats the previous total, so a count up to size() works without adding the last verse.
    if (n > 0)
        m_policyBoundaryPrefix[count] = m_policyBoundaryPrefix[count - 1];
    // Set last, so an exception while scoring leaves the table to be rebuilt from the start on the
    // next call.
    m_boundaryTableBuilt = true;
}

BoundaryDecisionStatus EngineContext::boundaryStatus(int i)
{
    buildBoundaryTable();
    return m_status[static_cast<std::size_t>(i)];
}

double EngineContext::boundaryQuality(int i)
{
    buildBoundaryTable();
    return m_quality[static_cast<std::size_t>(i)];
}

// The index must lie inside the verse list; unlike isSelectableBoundaryIndex, the table lookups do
// not check it.
bool EngineContext::isUsableCut(int i)
{
    buildBoundaryTable();
    return m_usableCut[static_cast<std::size_t>(i)] != 0;
}

} // namespace nivora
