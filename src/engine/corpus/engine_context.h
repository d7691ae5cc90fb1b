#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/corpus/semantic_data.h"
#include "engine/documents/boundary_score.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/riwaya_info.h"

namespace nivora {

// The engine's view of one corpus for one generation job: the verses of one
// narration in one quantity metric, with prefix sums, surah spans, and for
// every verse end its score and whether a division may cut there.
//
// Boundary i is the cut after verse i; boundary n - 1 is the final boundary.
// Everything about a boundary is computed once, when it is first needed, and
// kept in arrays addressed by the boundary index, so the division's inner
// loops never touch text.
// The context refers to the repository's semantic data and boundary keys:
// the repository must outlive it. One job, one thread: no locking.
class EngineContext {
public:
    static EngineContext load(const AssetQuranRepository &repository, std::string_view riwayaCode,
                              const EngineSettings &settings);

    EngineContext(RiwayaInfo riwaya, std::vector<AyahUnit> units, const SemanticData &semantic,
                  const std::unordered_set<std::string> &commonBoundaryKeys, EngineSettings settings);

    const RiwayaInfo &riwaya() const { return m_riwaya; }
    const EngineSettings &settings() const { return m_settings; }
    const std::vector<AyahUnit> &units() const { return m_units; }
    const AyahUnit &unit(int index) const { return m_units[static_cast<std::size_t>(index)]; }
    const AyahRef &refAt(int index) const { return unit(index).ref; }
    int size() const { return static_cast<int>(m_units.size()); }
    int finalBoundary() const { return size() - 1; }

    // An ArgumentError "Ayah is not available in this riwaya/adad: <key>" when
    // the verse is not in the corpus.
    int indexOf(const AyahRef &ref) const;
    bool contains(const AyahRef &ref) const { return findIndex(ref) != nullptr; }

    // Quantity of verses a to b inclusive.
    std::int64_t quantityBetween(int a, int b) const
    {
        return m_cumulative[static_cast<std::size_t>(b) + 1] - m_cumulative[static_cast<std::size_t>(a)];
    }
    // Prefix sums: entry i is the quantity of verses 0 to i - 1.
    const std::vector<std::int64_t> &cumulativeQuantities() const { return m_cumulative; }

    // True when verses i and i + 1 belong to different surahs (never for the
    // final boundary).
    bool isSurahEnd(int i) const { return m_surahEnd[static_cast<std::size_t>(i)] != 0; }
    int surahStartIndex(int i) const { return m_surahStartIndexes[static_cast<std::size_t>(i)]; }
    int surahEndIndex(int i) const { return m_surahEndIndexes[static_cast<std::size_t>(i)]; }

    // Whether a division may cut at boundary i as far as the boundary scope
    // goes: every boundary of the selected counting, or only those that all
    // countings share (never the final boundary).
    bool isSelectableBoundaryIndex(int i) const;

    // Number of usable boundaries among boundaries a to b - 1: surah ends,
    // and selectable boundaries that the boundary policy admits.
    int policyBoundaryCount(int a, int b);

    // Whether cutting at boundary i would split a surah that lies wholly in
    // rangeStart..rangeEnd and could fit into one section of `target`.
    bool isProtectedSurahSplit(int i, int rangeEnd, int rangeStart, double target) const;

    // The score of boundary i, computed once and kept for the job.
    const BoundaryScore &scoreBoundary(int i, bool isFinal);

    bool isBoundaryAllowedByPolicy(const BoundaryScore &score) const;

    // Per-boundary answers for the division, for boundaries 0 to n - 2: the
    // non-final score's status and quality, and whether a division may cut
    // there when it is not a surah end (selectable and admitted by policy).
    // They are worked out only for the boundaries asked about, in one
    // contiguous span that grows as needed: a division of one surah scores
    // that surah's boundaries, not the corpus's. What a boundary's answers
    // depend on (its semantic rows, its key among the countings, the text of
    // the verse after it) is read whatever the span.
    BoundaryDecisionStatus boundaryStatus(int i);
    double boundaryQuality(int i);
    bool isUsableCut(int i);

    // Works out the answers above for boundaries first to last (clamped to
    // 0..n - 2) now; scoreAllBoundaries() for the whole corpus. Only the time
    // at which the work is done changes, never an answer.
    void scoreBoundaries(int first, int last);
    void scoreAllBoundaries() { scoreBoundaries(0, size() - 2); }
    // The boundaries whose answers are worked out so far, first to last;
    // empty (last < first) before any.
    int scoredFirst() const { return m_tableFirst; }
    int scoredLast() const { return m_tableLast; }

    // Storage that the division's searches reuse one after the other during
    // the job, so that their largest table is allocated once per job.
    std::vector<std::vector<std::uint16_t>> &predecessorChunks() { return m_predecessorChunks; }

private:
    const int *findIndex(const AyahRef &ref) const;
    BoundaryScore scoreSemantic(int i) const;
    BoundaryScore finalScore(int i) const;
    bool hasLikelyDependentOpening(const AyahRef &after) const;
    bool admitsByPolicy(BoundaryDecisionStatus status, std::string_view decisionReason, double lexicalSimilarity,
                        bool blockingLink, const AyahRef &after) const;
    void scoreTableEntry(int i);

    RiwayaInfo m_riwaya;
    std::vector<AyahUnit> m_units;
    const SemanticData &m_semantic;
    const std::unordered_set<std::string> &m_commonBoundaryKeys;
    EngineSettings m_settings;

    // Every verse with its position, ordered by verse, each verse once.
    std::vector<std::pair<AyahRef, int>> m_indexByRef;
    std::vector<std::int64_t> m_cumulative;
    std::vector<std::uint8_t> m_surahEnd;
    std::vector<int> m_surahStartIndexes;
    std::vector<int> m_surahEndIndexes;

    std::vector<std::unique_ptr<BoundaryScore>> m_scores;
    std::vector<std::unique_ptr<BoundaryScore>> m_finalScores;

    // Addressed by the boundary index, valid for boundaries m_tableFirst to
    // m_tableLast; m_policyBoundaryPrefix[i] counts the usable boundaries
    // from m_tableFirst to i - 1, valid for i up to m_tableLast + 1.
    int m_tableFirst = 0;
    int m_tableLast = -1;
    std::vector<std::uint8_t> m_usableCut;
    std::vector<BoundaryDecisionStatus> m_status;
    std::vector<double> m_quality;
    std::vector<int> m_policyBoundaryPrefix;

    std::vector<std::vector<std::uint16_t>> m_predecessorChunks;
};

} // namespace nivora
