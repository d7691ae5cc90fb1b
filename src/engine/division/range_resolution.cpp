/*
 * Moves the two ends of a requested verse range onto verses where a section may begin or end.
 * Every verse looked at becomes a candidate that carries its index, its verdict and the reason for
 * it. The adjustment mode decides whether candidates are searched outward, inward or in both
 * directions, or whether the requested verses are kept whatever their verdict. The chosen pair
 * forms the effective range, and each end is then compared with its requested index to report
 * which way it moved. A separate check decides whether the opening surah is left out of the
 * counting.
 */
#include "engine/division/range_resolution.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/errors.h"

namespace nivora {

namespace {

struct RangeEndpointCandidate {
    int index = 0;
    bool allowed = false;
    std::string reason;
    std::string boundaryStatus;
};

// Both measures are in verses. For a request of 10..20, the pair 8..21 has movement 2 + 1 = 3 and
// contraction 0, while 12..19 has movement 3 and contraction 3.
struct RangeEndpointPair {
    RangeEndpointCandidate start;
    RangeEndpointCandidate end;

    int movementFrom(int a, int b) const { return std::abs(start.index - a) + std::abs(end.index - b); }
    int contractionFrom(int a, int b) const { return std::max(start.index - a, 0) + std::max(b - end.index, 0); }
};

// Allowed without asking for a boundary score, so the configured minimum status cannot reject a
// surah edge.
RangeEndpointCandidate structuralCandidate(int index, std::string reason)
{
    return {index, true, std::move(reason), "structural"};
}

class RangeResolver {
public:
    explicit RangeResolver(EngineContext &context) : m_context(context) {}

    RangeAdjustmentResult resolve(const QuranRange &requested)
    {
        const EngineSettings &settings = m_context.settings();
        const int a = m_context.indexOf(requested.start);
        const int b = m_context.indexOf(requested.end);
        // The comparison uses corpus indexes, and equal ones pass, so a single verse is a valid
        // request.
        if (b < a)
            throw ArgumentError("Invalid Quran range: " + requested.start.key() + ".." + requested.end.key());

        RangeEndpointCandidate start;
        RangeEndpointCandidate end;
        switch (settings.rangeAdjustmentMode) {
        case RangeAdjustmentMode::expand:
            // The corpus begins at a surah start and ends at its last verse,
            // so both searches always succeed.
            start = *findStartCandidate(a, -1);
            end = *findEndCandidate(b, +1);
            break;
        case RangeAdjustmentMode::contract: {
            std::optional<RangeEndpointCandidate> foundStart = findStartCandidate(a, +1);
            std::optional<RangeEndpointCandidate> foundEnd = findEndCandidate(b, -1);
            // An inward search can run off the corpus, or the two ends can pass each other. If
            // 10..12 finds its first start at 14 and its last end at 9, no verse is left between
            // them.
            if (!foundStart || !foundEnd || foundEnd->index < foundStart->index)
                throw StateError("Range adjustment mode contract cannot produce a valid range for "
                                 + requested.start.key() + ".." + requested.end.key());
            start = std::move(*foundStart);
            end = std::move(*foundEnd);
            break;
        }
        case RangeAdjustmentMode::nearest: {
            RangeEndpointPair pair = nearestCandidatePair(a, b);
            start = std::move(pair.start);
            end = std::move(pair.end);
            break;
        }
        case RangeAdjustmentMode::exact:
            // The verdict is still worked out here, though it cannot move the end: it supplies the
            // reason and status that are reported.
            start = startCandidate(a);
            end = endCandidate(b);
            break;
        }

        const bool exact = settings.rangeAdjustmentMode == RangeAdjustmentMode::exact;
        RangeAdjustmentResult result;
        result.requestedRange = requested;
        result.effectiveRange = {m_context.refAt(start.index), m_context.refAt(end.index)};
        result.mode = settings.rangeAdjustmentMode;
        result.minimumStatus = settings.rangeMinimumStatus;
        result.start = endpointAdjustment(requested.start, a, start, true, exact);
        result.end = endpointAdjustment(requested.end, b, end, false, exact);
        return result;
    }

private:
    // `boundary` is the verse before the cut and `index` the verse recorded for the endpoint; they
    // differ for a start. A boundary that is not selectable is refused whatever its score, and its
    // reason is replaced, but the status reported is still the one from the score.
    RangeEndpointCandidate boundaryCandidate(int boundary, int index)
    {
        const BoundaryScore &score = m_context.scoreBoundary(boundary, false);
        const bool selectable = m_context.isSelectableBoundaryIndex(boundary);
        const bool allowed = selectable && allows(m_context.settings().rangeMinimumStatus, score.boundaryStatus);
        return {index, allowed, selectable ? score.decisionReason : std::string("not_selectable_boundary"),
                std::string(toWireName(score.boundaryStatus))};
    }

    RangeEndpointCandidate startCandidate(int i)
    {
        // Nothing precedes the first verse of the corpus: it starts a range
        // like a surah start does.
        if (m_context.refAt(i).ayah == 1 || i == 0)
            return structuralCandidate(i, "surah_start");
        // Starting at verse i means cutting after verse i - 1. Index 0 has already returned above,
        // so the boundary is never negative.
        return boundaryCandidate(i - 1, i);
    }

    RangeEndpointCandidate endCandidate(int i)
    {
        if (i == m_context.finalBoundary() || m_context.isSurahEnd(i))
            return structuralCandidate(i, "surah_end");
        return boundaryCandidate(i, i);
    }

    // The search tests `i` itself first, so a verse that is already allowed stays where it is.
    // `step` must not be zero, or a refused verse would be tested forever.
    std::optional<RangeEndpointCandidate> findStartCandidate(int i, int step)
    {
        for (; i >= 0 && i < m_context.size(); i += step) {
            RangeEndpointCandidate candidate = startCandidate(i);
            if (candidate.allowed)
                return candidate;
        }
        return std::nullopt;
    }

    std::optional<RangeEndpointCandidate> findEndCandidate(int i, int step)
    {
        for (; i >= 0 && i < m_context.size(); i += step) {
            RangeEndpointCandidate candidate = endCandidate(i);
            if (candidate.allowed)
                return candidate;
        }
        return std::nullopt;
    }

    // When the requested verse is allowed, the backward and forward searches both return it;
    // keeping one copy avoids duplicate pairs.
    static void addDistinct(std::vector<RangeEndpointCandidate> &list, std::optional<RangeEndpointCandidate> candidate)
    {
        if (!candidate)
            return;
        for (const RangeEndpointCandidate &existing : list) {
            if (existing.index == candidate->index)
                return;
        }
        list.push_back(std::move(*candidate));
    }

    // Takes the closest allowed verse on each side of each end, which gives at most four pairs,
    // and drops those whose end comes before their start.
    RangeEndpointPair nearestCandidatePair(int a, int b)
    {
        std::vector<RangeEndpointCandidate> starts;
        addDistinct(starts, findStartCandidate(a, -1));
        addDistinct(starts, findStartCandidate(a, +1));
        std::vector<RangeEndpointCandidate> ends;
        addDistinct(ends, findEndCandidate(b, -1));
        addDistinct(ends, findEndCandidate(b, +1));

        std::vector<RangeEndpointPair> pairs;
        for (const RangeEndpointCandidate &start : starts) {
            for (const RangeEndpointCandidate &end : ends) {
                if (end.index >= start.index)
                    pairs.push_back({start, end});
            }
        }
        if (pairs.empty())
            throw StateError("Range adjustment mode nearest cannot produce a valid range for "
                             + m_context.refAt(a).key() + ".." + m_context.refAt(b).key());

        // The least total movement wins, and among equals the pair that loses fewer requested
        // verses. For 10..20, the pairs 8..20 and 12..20 both move by 2, but the first contracts
        // by 0 and the second by 2, so 8..20 is taken.
        std::stable_sort(pairs.begin(), pairs.end(), [a, b](const RangeEndpointPair &x, const RangeEndpointPair &y) {
            if (x.movementFrom(a, b) != y.movementFrom(a, b))
                return x.movementFrom(a, b) < y.movementFrom(a, b);
            if (x.contractionFrom(a, b) != y.contractionFrom(a, b))
                return x.contractionFrom(a, b) < y.contractionFrom(a, b);
            // Movement and contraction can both tie: for 10..20, the pairs 8..18 and 12..22 each
            // move by 4 and contract by 2. The earlier start then decides for 8..18.
            if (x.start.index != y.start.index)
                return x.start.index < y.start.index;
            return x.end.index > y.end.index;
        });
        return pairs.front();
    }

    RangeEndpointAdjustment endpointAdjustment(const AyahRef &requested, int requestedIndex,
                                               const RangeEndpointCandidate &candidate, bool isStart, bool exact) const
    {
        RangeEndpointAdjustment adjustment;
        adjustment.requested = requested;
        adjustment.effective = m_context.refAt(candidate.index);
        // A lower index widens the range at its start but narrows it at its end, so one comparison
        // with `isStart` serves both. A start going from 10 to 8 is expanded, and an end going
        // from 20 to 18 is contracted.
        if (candidate.index == requestedIndex)
            adjustment.direction = RangeEndpointDirection::unchanged;
        else if ((candidate.index < requestedIndex) == isStart)
            adjustment.direction = RangeEndpointDirection::expanded;
        else
            adjustment.direction = RangeEndpointDirection::contracted;
        // The prefix marks an endpoint that was kept although its verdict was negative; an allowed
        // endpoint in exact mode reports its plain reason.
        adjustment.reason
            = (exact && !candidate.allowed) ? "preserved_by_exact_policy:" + candidate.reason : candidate.reason;
        adjustment.boundaryStatus = candidate.boundaryStatus;
        return adjustment;
    }

    // Borrowed, not owned. The resolver lives only as a temporary inside resolveRange, so the
    // caller's context outlasts it.
    EngineContext &m_context;
};

} // namespace

RangeAdjustmentResult resolveRange(EngineContext &context, const QuranRange &requested)
{
    return RangeResolver(context).resolve(requested);
}

bool shouldExcludeFatiha(const EngineContext &context, const QuranRange &effectiveRange)
{
    // The size test must come before the lookups below, which need at least one verse.
    if (!context.settings().excludeFatihaForFullQuran || !effectiveRange.isFullQuran() || context.size() == 0)
        return false;
    // The range matching the full span is not enough: the loaded corpus must itself begin and end
    // at those same two verses.
    return context.refAt(0) == kFirstAyah && context.refAt(context.finalBoundary()) == kLastAyah;
}

} // namespace nivora
