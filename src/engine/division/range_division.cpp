#include "engine/division/range_division.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/division/saturating_product.h"
#include "engine/errors.h"
#include "engine/json_real.h"

namespace nivora {

namespace {

constexpr int kUnreachable = 0x3FFFFFFF;
constexpr std::int32_t kNoPredecessor = -2;
// Cells per chunk of stored predecessors (1 MB), and the cells' marks.
constexpr std::size_t kPredecessorChunkCells = std::size_t{1} << 19;
constexpr std::uint16_t kUnreachedCell = 0;
constexpr std::uint16_t kFarPredecessorCell = 0xFFFF;

DivisionCost unreachableCost()
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return {kUnreachable, kUnreachable, kUnreachable, kUnreachable, infinity, infinity, infinity};
}

bool isReachable(const DivisionCost &cost)
{
    return cost.forbiddenCuts != kUnreachable;
}

// What a section ending at one verse adds to the cost, whatever section
// precedes it. Decided once per end, not once per predecessor.
struct SectionEnd {
    bool usable = false;
    bool final = false;
    int forbidden = 0;
    int protectedSplit = 0;
    int inside = 0;
    int acceptable = 0;
    double boundaryCostBase = 0.0; // 1 - quality; 0 at the final boundary
};

// Runs one exact search over (section number, end verse): for every layer
// and end the predecessors are offered from the nearest down, the tuple is
// kept only when strictly better, and the result is exactly that of the plain
// programme, plainChooseEnds in tests/engine/range_division_test.cpp. What it
// saves is work whose outcome is known beforehand:
// - ends where no section may end are not visited at all, and what depends
//   only on the end is decided once per end;
// - when no quantity in the range is negative the prefix sums never
//   decrease, so sections grow as the predecessor moves back: predecessors
//   below the minimum quantity are passed over, only cells reached in the
//   last layer are offered, ends past the largest section after the last
//   reached cell are skipped, and so are ends after which the rest of the
//   range cannot be covered by the remaining sections.
// Negative quantities keep the plain loops.
class EndChooser {
public:
    EndChooser(EngineContext &context, int start, int end, int parts, double minimumRatio, double target,
               double tolerance, const DivisionOptions &options)
        : m_context(context),
          m_settings(context.settings()),
          m_options(options),
          m_start(start),
          m_end(end),
          m_count(end - start + 1),
          m_parts(parts),
          m_target(target),
          m_lower(std::max(minimumRatio, 1 - tolerance)),
          m_upper(std::min(context.settings().maximumQuantityRatio, 1 + tolerance)),
          m_prefix(context.cumulativeQuantities().data() + start)
    {
    }

    std::optional<ChosenEnds> run()
    {
        if (!prepare())
            return std::nullopt;
        for (int p = 1; p <= m_parts; ++p) {
            if (!fillLayer(p))
                return std::nullopt;
        }
        return traceBack();
    }

private:
    struct Layer {
        double multiplier = 1.0;
        bool frontLoading = false;
        double f = 0.0;
    };

    // The search for the best predecessor of one end in one layer.
    struct EndSearch {
        int p = 0;
        int j = 0;
        const SectionEnd *sectionEnd = nullptr;
        const Layer *layer = nullptr;
        double boundaryCost = 0.0;
        // The best tuple so far stays here while the predecessors are
        // offered and is stored once.
        DivisionCost best = unreachableCost();
        int bestPredecessor = kNoPredecessor;
    };

    // Where the monotone search left off in the current layer: both only
    // move forward as the ends grow.
    struct PredecessorCursor {
        int minimumPointer = -1;
        std::ptrdiff_t reachedPointer = -1;
    };

    // The quantity bounds, whether the prefix sums never decrease, what each
    // end adds, and empty tables. False when the ratios leave no section size.
    bool prepare()
    {
        if (m_lower > m_upper)
            return false;
        m_minQuantity = std::max(m_target * m_lower, 1.0);
        m_maxQuantity = m_target * m_upper;
        if (m_options.descendantTargetQuantity) {
            m_descendantLow = *m_options.descendantTargetQuantity * m_lower;
            m_descendantHigh = *m_options.descendantTargetQuantity * m_upper;
        }
        m_monotone = true;
        for (int j = 0; j < m_count; ++j) {
            if (m_prefix[j + 1] < m_prefix[j]) {
                m_monotone = false;
                break;
            }
        }
        describeEnds();

        const std::size_t n = static_cast<std::size_t>(m_count);
        m_previous.assign(n, unreachableCost());
        m_current.assign(n, unreachableCost());
        m_layerSpans.assign(static_cast<std::size_t>(m_parts), {});
        m_chunk = 0;
        m_chunkFill = 0;
        m_previousReached.clear();
        m_currentReached.clear();
        m_currentPredecessors.clear();
        m_farPredecessors.clear();
        m_previousLow = 0;
        m_previousHigh = -1;
        return true;
    }

    // The ends section p may take, low..high; false when there are none.
    bool endSpan(int p, int &low, int &high) const
    {
        low = p - 1;
        high = m_count - 1 - (m_parts - p);
        // Only the cell at the range end is read from the last layer.
        if (p == m_parts)
            low = high;
        if (p > 1)
            low = std::max(low, m_previousLow + 1);
        if (m_monotone) {
            high = std::min(high, lastEndWithinMaximum(p == 1 ? -1 : m_previousHigh));
            restrictToCoverableRest(p, low, high);
        }
        return low <= high;
    }

    // Fills layer p from layer p - 1 and makes it the last layer; false when
    // it reaches no cell.
    bool fillLayer(int p)
    {
        int low = 0;
        int high = -1;
        if (!endSpan(p, low, high))
            return false;

        m_currentReached.clear();
        m_currentPredecessors.clear();
        const Layer layer = describeLayer(p);
        PredecessorCursor cursor;
        // Steps that depend only on the end: an end that may not be cut at
        // rejects every predecessor, so only usable ends are visited. Their
        // cells are reset on the way; the others are never read.
        const auto firstEnd = std::lower_bound(m_usableEnds.begin(), m_usableEnds.end(), low);
        for (auto end = firstEnd; end != m_usableEnds.end() && *end <= high; ++end) {
            const int j = *end;
            EndSearch search;
            search.p = p;
            search.j = j;
            search.sectionEnd = &m_sectionEnds[static_cast<std::size_t>(j)];
            search.layer = &layer;
            search.boundaryCost
                = search.sectionEnd->final ? 0.0 : search.sectionEnd->boundaryCostBase * layer.multiplier;
            offerPredecessors(search, cursor);
            m_current[static_cast<std::size_t>(j)] = search.best;
            if (isReachable(search.best)) {
                m_currentReached.push_back(j);
                m_currentPredecessors.push_back(search.bestPredecessor);
            }
        }
        if (m_currentReached.empty())
            return false;
        storePredecessors(p);
        std::swap(m_previous, m_current);
        std::swap(m_previousReached, m_currentReached);
        m_previousLow = m_previousReached.front();
        m_previousHigh = m_previousReached.back();
        return true;
    }

    // Offers the end's predecessors from the nearest down, as the plain
    // programme does, skipping those whose outcome is known.
    void offerPredecessors(EndSearch &search, PredecessorCursor &cursor) const
    {
        const int p = search.p;
        const int j = search.j;
        const int kBottom = p > 1 ? std::max(p - 2, m_previousLow) : -1;
        if (!m_monotone) {
            for (int k = j - 1; k >= kBottom; --k) {
                if (!offer(search, k))
                    break;
            }
        } else if (p == 1) {
            // Only k = -1 can precede the first section, and no section after
            // a k >= 0 is smaller than the one after -1.
            offer(search, -1);
        } else {
            // Predecessors whose section would be below the minimum quantity,
            // and cells that were not reached, are passed over as
            // plainChooseEnds would pass them.
            while (cursor.minimumPointer + 1 <= j - 1
                   && static_cast<double>(m_prefix[j + 1] - m_prefix[cursor.minimumPointer + 2]) >= m_minQuantity)
                ++cursor.minimumPointer;
            const int kTop = std::min({j - 1, cursor.minimumPointer, m_previousHigh});
            while (cursor.reachedPointer + 1 < static_cast<std::ptrdiff_t>(m_previousReached.size())
                   && m_previousReached[static_cast<std::size_t>(cursor.reachedPointer + 1)] <= kTop)
                ++cursor.reachedPointer;
            for (std::ptrdiff_t i = cursor.reachedPointer; i >= 0; --i) {
                const int k = m_previousReached[static_cast<std::size_t>(i)];
                if (k < kBottom || !offer(search, k))
                    break;
            }
        }
    }

    // One predecessor k, with the checks of plainChooseEnds in their order;
    // false ends the search for this end.
    __attribute__((always_inline)) inline bool offer(EndSearch &search, int k) const
    {
        const int p = search.p;
        const int j = search.j;
        const SectionEnd &sectionEnd = *search.sectionEnd;
        const Layer &layer = *search.layer;
        DivisionCost &best = search.best;
        const double quantity = static_cast<double>(m_prefix[j + 1] - m_prefix[k + 1]);
        if (quantity < m_minQuantity)
            return true;
        if (quantity > m_maxQuantity)
            return false;
        if (m_options.descendantTargetQuantity && (quantity < m_descendantLow || quantity > m_descendantHigh))
            return true;
        const DivisionCost *before = &m_origin;
        if (p == 1) {
            if (k != -1)
                return true;
        } else {
            // Only the cells of usable ends inside the last layer's reached
            // span were written in that layer.
            if (k < 0 || k > m_previousHigh || !m_sectionEnds[static_cast<std::size_t>(k)].usable
                || !isReachable(m_previous[static_cast<std::size_t>(k)]))
                return true;
            before = &m_previous[static_cast<std::size_t>(k)];
        }
        if (m_options.segmentValidator && !m_options.segmentValidator(m_start + k + 1, m_start + j))
            return true;

        // The counts decide most comparisons; the reals are only worked out
        // when the counts tie.
        const int forbidden = before->forbiddenCuts + sectionEnd.forbidden;
        const int protectedSplits = before->protectedSplits + sectionEnd.protectedSplit;
        const int inside = before->insideSurahCuts + sectionEnd.inside;
        const int acceptable = before->acceptableCuts + sectionEnd.acceptable;
        int counts = 0;
        if (forbidden != best.forbiddenCuts)
            counts = forbidden < best.forbiddenCuts ? -1 : 1;
        else if (protectedSplits != best.protectedSplits)
            counts = protectedSplits < best.protectedSplits ? -1 : 1;
        else if (inside != best.insideSurahCuts)
            counts = inside < best.insideSurahCuts ? -1 : 1;
        else if (acceptable != best.acceptableCuts)
            counts = acceptable < best.acceptableCuts ? -1 : 1;
        if (counts > 0)
            return true;
        const double relative = (quantity - m_target) / m_target;
        // |w - T| / T equals |(w - T) / T| exactly when T is positive.
        const double deviation = m_target > 0 ? std::abs(relative) : std::abs(quantity - m_target) / m_target;
        const double maxDeviation = std::max(before->maxDeviation, deviation);
        double frontLoading = 0.0;
        if (layer.frontLoading) {
            const double x = -relative * layer.f;
            if (x > 0)
                frontLoading = x * m_settings.frontLoadedDeviationWeight * std::abs(layer.f);
        }
        const double deviationScore = before->deviationScore + deviation + frontLoading;
        const double totalBoundaryCost = before->boundaryCost + search.boundaryCost;
        // Strictly better only: ties keep the stored tuple, the largest k
        // found first.
        const bool better = counts < 0 || maxDeviation < best.maxDeviation
                            || (!(maxDeviation > best.maxDeviation)
                                && (deviationScore < best.deviationScore
                                    || (!(deviationScore > best.deviationScore)
                                        && totalBoundaryCost < best.boundaryCost)));
        if (better) {
            best = {forbidden, protectedSplits, inside, acceptable, maxDeviation, deviationScore, totalBoundaryCost};
            search.bestPredecessor = k;
        }
        return true;
    }

    // The ends of the best division, read back from the range end through
    // the stored predecessors.
    std::optional<ChosenEnds> traceBack() const
    {
        const DivisionCost &last = m_previous[static_cast<std::size_t>(m_count - 1)];
        if (!isReachable(last))
            return std::nullopt;
        ChosenEnds chosen;
        chosen.cost = last;
        chosen.ends.assign(static_cast<std::size_t>(m_parts), 0);
        int j = m_count - 1;
        for (int p = m_parts; p >= 1; --p) {
            chosen.ends[static_cast<std::size_t>(p - 1)] = m_start + j;
            const int k = predecessorOf(p, j);
            if (k == kNoPredecessor || (p > 1 && k < 0))
                throw StateError("Optimizer predecessor data is incomplete.");
            j = k;
        }
        return chosen;
    }

    // Layer p's predecessors, for its reached ends lowest to highest, as
    // one span of the job's chunks. Only these spans are stored, not
    // layers x verses cells, and a chunk holds the spans of several layers.
    // A cell holds the section's length in verses, j - k, which is at least
    // 1: 0 marks an end that was not reached, and the rare lengths from
    // kFarPredecessorCell up are kept aside.
    void storePredecessors(int p)
    {
        const int low = m_currentReached.front();
        const int high = m_currentReached.back();
        const std::size_t width = static_cast<std::size_t>(high - low) + 1;
        std::vector<std::vector<std::uint16_t>> &chunks = m_context.predecessorChunks();
        if (m_chunk < chunks.size() && m_chunkFill > 0 && m_chunkFill + width > chunks[m_chunk].size()) {
            ++m_chunk;
            m_chunkFill = 0;
        }
        if (m_chunk == chunks.size())
            chunks.emplace_back();
        std::vector<std::uint16_t> &chunk = chunks[m_chunk];
        if (chunk.size() < width) {
            // A chunk holds at least one whole span of the range, and no
            // more than the search could ever fill.
            const std::size_t most = static_cast<std::size_t>(m_parts) * static_cast<std::size_t>(m_count);
            chunk.assign(std::max(std::min(kPredecessorChunkCells, most), width), kUnreachedCell);
        }
        std::uint16_t *cells = chunk.data() + m_chunkFill;
        std::fill(cells, cells + width, kUnreachedCell);
        for (std::size_t r = 0; r < m_currentReached.size(); ++r) {
            const int j = m_currentReached[r];
            const std::int64_t length = static_cast<std::int64_t>(j) - m_currentPredecessors[r];
            if (length >= kFarPredecessorCell) {
                cells[j - low] = kFarPredecessorCell;
                m_farPredecessors.insert_or_assign(farPredecessorKey(p, j), m_currentPredecessors[r]);
            } else {
                cells[j - low] = static_cast<std::uint16_t>(length);
            }
        }
        m_layerSpans[static_cast<std::size_t>(p - 1)] = {m_chunk, m_chunkFill, low, high};
        m_chunkFill += width;
    }

    int predecessorOf(int p, int j) const
    {
        const LayerSpan &span = m_layerSpans[static_cast<std::size_t>(p - 1)];
        if (j < span.low || j > span.high)
            return kNoPredecessor;
        const std::uint16_t cell
            = m_context.predecessorChunks()[span.chunk][span.offset + static_cast<std::size_t>(j - span.low)];
        if (cell == kUnreachedCell)
            return kNoPredecessor;
        if (cell == kFarPredecessorCell) {
            const auto far = m_farPredecessors.find(farPredecessorKey(p, j));
            return far == m_farPredecessors.end() ? kNoPredecessor : far->second;
        }
        return j - static_cast<int>(cell);
    }

    static std::uint64_t farPredecessorKey(int p, int j)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p)) << 32) | static_cast<std::uint32_t>(j);
    }

    void describeEnds()
    {
        const int finalBoundary = m_context.finalBoundary();
        // The range's own boundaries, and no others, are all that is asked.
        m_context.scoreBoundaries(m_start, m_end);
        m_sectionEnds.assign(static_cast<std::size_t>(m_count), {});
        m_usableEnds.clear();
        for (int j = 0; j < m_count; ++j) {
            SectionEnd &end = m_sectionEnds[static_cast<std::size_t>(j)];
            const int boundary = m_start + j;
            end.final = boundary == finalBoundary;
            const bool surahEnd = !end.final && m_context.isSurahEnd(boundary);
            const bool cut = !end.final && !surahEnd;
            end.usable = !cut || m_context.isUsableCut(boundary);
            if (!end.usable)
                continue;
            m_usableEnds.push_back(j);
            if (cut) {
                const BoundaryDecisionStatus status = m_context.boundaryStatus(boundary);
                end.forbidden = canDivideAt(status) ? 0 : 1;
                end.inside = 1;
                end.acceptable = status == BoundaryDecisionStatus::acceptable ? 1 : 0;
            }
            // Only the last section ends at the range end, and it never counts
            // as a split.
            end.protectedSplit
                = j != m_count - 1 && m_context.isProtectedSurahSplit(boundary, m_end, m_start, m_target);
            end.boundaryCostBase = end.final ? 0.0 : 1 - m_context.boundaryQuality(boundary);
        }
    }

    Layer describeLayer(int p) const
    {
        Layer layer;
        const double boost = m_settings.hierarchyBoundarySemanticBoost;
        if (!m_options.hierarchyGroupSizes.empty() && boost > 0) {
            int closedGroups = 0;
            for (std::int64_t size : m_options.hierarchyGroupSizes) {
                if (size > 1 && p % size == 0)
                    ++closedGroups;
            }
            layer.multiplier = 1 + closedGroups * boost;
        }
        layer.frontLoading = m_settings.frontLoadedDeviationWeight > 0 && m_parts > 1;
        if (layer.frontLoading)
            layer.f = 1 - static_cast<double>(2 * (p - 1)) / static_cast<double>(m_parts - 1);
        return layer;
    }

    // Narrows low..high to the ends after which the rest of the range could
    // still be covered by the remaining sections: no more than their maximum
    // quantities together and no less than their minimums. A cell outside
    // this band only ever leads to cells outside it, so the range end is
    // never reached through it. The bounds are widened a little so that
    // rounding can never exclude a cell that might be needed.
    void restrictToCoverableRest(int p, int &low, int &high) const
    {
        if (low > high)
            return;
        const double remaining = static_cast<double>(m_parts - p);
        const double most = remaining * m_maxQuantity * (1 + 1e-9) + 1;
        const double least = remaining * m_minQuantity * (1 - 1e-9) - 1;
        const std::int64_t total = m_prefix[m_count];
        const auto rest = [&](int j) { return static_cast<double>(total - m_prefix[j + 1]); };
        // The rest shrinks as j grows: the first j where it is not above
        // `most`, then the last one where it is not below `least`.
        int lower = low;
        int upper = high + 1;
        while (lower < upper) {
            const int middle = lower + (upper - lower) / 2;
            if (rest(middle) <= most)
                upper = middle;
            else
                lower = middle + 1;
        }
        const int first = lower;
        lower = first - 1;
        upper = high;
        while (lower < upper) {
            const int middle = lower + (upper - lower + 1) / 2;
            if (rest(middle) >= least)
                lower = middle;
            else
                upper = middle - 1;
        }
        low = first;
        high = lower;
    }

    // The last end j whose section after predecessor k is not above the
    // maximum quantity; later ends cannot follow any predecessor up to k.
    int lastEndWithinMaximum(int k) const
    {
        const std::int64_t base = m_prefix[k + 1];
        int low = k + 1;
        int high = m_count; // search the first x in (k + 1, count] with prefix[x] - base > maximum
        if (static_cast<double>(m_prefix[high] - base) <= m_maxQuantity)
            return m_count - 1;
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            if (static_cast<double>(m_prefix[middle] - base) > m_maxQuantity)
                high = middle;
            else
                low = middle;
        }
        return high - 2;
    }

    EngineContext &m_context;
    const EngineSettings &m_settings;
    const DivisionOptions &m_options;
    const int m_start;
    const int m_end;
    const int m_count;
    const int m_parts;
    const double m_target;
    const double m_lower;
    const double m_upper;
    const std::int64_t *m_prefix; // m_prefix[k] is the quantity of the corpus before verse start + k
    double m_minQuantity = 0.0;
    double m_maxQuantity = 0.0;
    double m_descendantLow = 0.0;
    double m_descendantHigh = 0.0;
    bool m_monotone = true;
    const DivisionCost m_origin{};
    std::vector<SectionEnd> m_sectionEnds;
    std::vector<int> m_usableEnds; // ascending
    // Where each layer's predecessors are stored; low > high before the
    // layer is filled.
    struct LayerSpan {
        std::size_t chunk = 0;
        std::size_t offset = 0;
        int low = 0;
        int high = -1;
    };
    std::vector<LayerSpan> m_layerSpans;
    std::size_t m_chunk = 0;     // the chunk being filled
    std::size_t m_chunkFill = 0; // cells of it in use
    std::vector<std::int32_t> m_currentPredecessors; // along m_currentReached
    std::unordered_map<std::uint64_t, int> m_farPredecessors;
    // The cells of the last layer and of the one being filled, and the
    // reached cells of each in ascending order: in the monotone case only
    // the last layer's are offered as predecessors.
    std::vector<DivisionCost> m_previous;
    std::vector<DivisionCost> m_current;
    std::vector<int> m_previousReached;
    std::vector<int> m_currentReached;
    int m_previousLow = 0;
    int m_previousHigh = -1;
};

} // namespace

std::optional<ChosenEnds> chooseEnds(EngineContext &context, int start, int end, std::int64_t parts,
                                     double minimumRatio, double target, double tolerance,
                                     const DivisionOptions &options)
{
    const std::int64_t verses = static_cast<std::int64_t>(end) - start + 1;
    const std::int64_t cells = saturatingProduct(parts, verses);
    if (cells > kOptimizerCellLimit)
        throw StateError("The requested division needs " + std::to_string(cells)
                         + " optimizer cells; the safe limit is " + std::to_string(kOptimizerCellLimit)
                         + ". Reduce the number of parts or divide a smaller range.");
    if (parts < 1 || verses < parts)
        return std::nullopt;
    return EndChooser(context, start, end, static_cast<int>(parts), minimumRatio, target, tolerance, options).run();
}

std::vector<double> minimumQuantityProfiles(const EngineSettings &settings)
{
    const double minimum = settings.minimumQuantityRatio;
    double p = std::max(minimum, settings.preferredMinimumQuantityRatio);
    std::vector<double> profiles{p};
    while (p - minimum > 1e-6) {
        const double next = std::max(minimum, p - 0.05);
        // A ratio so large that subtracting the step leaves it unchanged
        // would never reach the minimum.
        if (!(next < p))
            break;
        p = next;
        profiles.push_back(roundToSixDecimals(p));
    }
    return profiles;
}

DividedRange divideRangeEnds(EngineContext &context, int end, std::int64_t parts, int start,
                             const DivisionOptions &options)
{
    if (parts < 1)
        throw ArgumentError("Must be positive", "parts");
    const std::int64_t verses = static_cast<std::int64_t>(end) - start + 1;
    if (verses < parts)
        throw ArgumentError("Cannot divide " + std::to_string(verses) + " ayahs into " + std::to_string(parts)
                            + " non-empty parts");
    const EngineSettings &settings = context.settings();
    const double target = static_cast<double>(context.quantityBetween(start, end)) / static_cast<double>(parts);

    for (double profile : minimumQuantityProfiles(settings)) {
        std::optional<ChosenEnds> best;
        double bestTolerance = 0.0;
        for (double tolerance : settings.tolerances) {
            std::optional<ChosenEnds> candidate
                = chooseEnds(context, start, end, parts, profile, target, tolerance, options);
            if (!candidate)
                continue;
            if (!best || candidate->cost.isBetterThan(best->cost)) {
                best = std::move(candidate);
                bestTolerance = tolerance;
            }
            if (best->cost.protectedSplits == 0 || tolerance >= settings.surahIntegrityTolerance)
                break;
        }
        if (best)
            return {std::move(best->ends), target, bestTolerance};
    }

    const std::string prefix = settings.boundaryPolicy.requireAcceptableBoundaries
                                   ? "No tadabbur-acceptable division found"
                                   : "Unable to divide range";
    throw StateError(prefix + " " + context.refAt(start).key() + ".." + context.refAt(end).key() + " into "
                     + std::to_string(parts) + " parts");
}

std::vector<NivoraSegment> divideRange(EngineContext &context, int end, const std::string &levelName,
                                       std::int64_t parts, int start, const DivisionOptions &options)
{
    const DividedRange division = divideRangeEnds(context, end, parts, start, options);
    std::vector<NivoraSegment> segments;
    segments.reserve(division.ends.size());
    int sectionStart = start;
    int index = 1;
    for (int sectionEnd : division.ends) {
        NivoraSegment segment;
        segment.level = levelName;
        segment.index = index++;
        segment.start = context.refAt(sectionStart);
        segment.end = context.refAt(sectionEnd);
        segment.quantityCount = context.quantityBetween(sectionStart, sectionEnd);
        segment.targetQuantityCount = division.target;
        segment.deviation = std::abs(static_cast<double>(segment.quantityCount) - division.target) / division.target;
        segment.searchTolerance = division.tolerance;
        segment.endBoundaryScore = context.scoreBoundary(sectionEnd, sectionEnd == context.finalBoundary());
        segment.selectionReason = selectionReasonFor(context, sectionEnd);
        segments.push_back(std::move(segment));
        sectionStart = sectionEnd + 1;
    }
    return segments;
}

std::optional<std::string> selectionReasonFor(EngineContext &context, int end)
{
    if (end == context.finalBoundary())
        return std::nullopt;
    if (context.isSurahEnd(end))
        return "surah_boundary_priority";
    switch (context.scoreBoundary(end, false).boundaryStatus) {
    case BoundaryDecisionStatus::preferred:
        return "preferred_boundary_priority";
    case BoundaryDecisionStatus::acceptable:
        return "acceptable_boundary_priority";
    case BoundaryDecisionStatus::hardForbidden:
    case BoundaryDecisionStatus::topicForbidden:
        break;
    }
    return "controlled_boundary_fallback";
}

} // namespace nivora
