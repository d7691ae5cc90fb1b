/*
 * Divides a verse range into nested levels of sections, aiming at equal quantities, and returns
 * them as a plan. generateHierarchy checks the settings and loads a context, generateHierarchyIn
 * resolves the requested range, and HierarchyBuilder divides it by one of two strategies:
 * splitting downwards by prime factors, or cutting the smallest sections first and merging them
 * upwards. Both work on inclusive verse positions from the context and turn them into verse
 * references when sections are made. An excluded opening surah stays out of counts and targets and
 * is only attached to the first section of a level.
 */
#include "engine/division/nivora_engine.h"

#include <cmath>
#include <limits>
#include <optional>

#include "engine/corpus/engine_context.h"
#include "engine/division/range_division.h"
#include "engine/division/range_resolution.h"
#include "engine/division/saturating_product.h"
#include "engine/documents/plan_settings.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// An empty range gives 1, which the innermost level relies on when it multiplies the factors below
// it. The product saturates instead of overflowing.
template <typename Iterator>
std::int64_t productOf(Iterator first, Iterator last)
{
    std::int64_t product = 1;
    for (; first != last; ++first)
        product = saturatingProduct(product, *first);
    return product;
}

// A stretch of verses still being split, with both ends inclusive. The parent index is one-based
// and empty on the outermost level.
struct RangeNode {
    int start = 0;
    int end = 0;
    std::optional<std::int64_t> parentIndex;
    std::optional<std::string> selectionReason;
};

// What both strategies share: the counted span, the excluded first surah and
// the construction of final sections.
class HierarchyBuilder {
public:
    // Keeps references to the context, its settings and the adjustment, so these must outlive the
    // builder. The counted span starts at 2:1 when the first surah is left out; the excluded
    // quantity then covers the verses before it, and the total covers only the counted span.
    HierarchyBuilder(EngineContext &context, const RangeAdjustmentResult &adjustment, const Cancellation *cancellation)
        : m_context(context),
          m_cancellation(cancellation),
          m_settings(context.settings()),
          m_adjustment(adjustment),
          m_levels(context.settings().levels),
          m_names(levelNames(m_levels))
    {
        m_first = context.indexOf(adjustment.effectiveRange.start);
        m_last = context.indexOf(adjustment.effectiveRange.end);
        m_excludeFatiha = shouldExcludeFatiha(context, adjustment.effectiveRange);
        m_countStart = m_excludeFatiha ? context.indexOf({2, 1}) : m_first;
        m_excludedQuantity = m_excludeFatiha ? context.quantityBetween(m_first, m_countStart - 1) : 0;
        m_atomicCount = productOf(m_levels.begin(), m_levels.end());
        m_total = context.quantityBetween(m_countStart, m_last);
    }

    NivoraPlan build()
    {
        std::vector<PlanLevel> levels = m_settings.hierarchyStrategy == HierarchyStrategy::atomicThenGroup
                                            ? generateAtomicThenGroup()
                                            : generateTopDownFactors();
        NivoraPlan plan;
        plan.schemaVersion = NivoraPlan::kSchemaVersion;
        plan.generatedAt = currentUtcTime();
        plan.riwaya = m_context.riwaya();
        plan.db = "asset:quran-v1";
        plan.settings = m_settings.toJson();
        plan.levels = std::move(levels);
        plan.quantityMetric = m_settings.quantityMetric;
        plan.requestedRange = m_adjustment.requestedRange;
        plan.effectiveRange = m_adjustment.effectiveRange;
        plan.rangeAdjustment = m_adjustment;
        if (m_excludeFatiha) {
            plan.countingPolicy = "exclude_fatiha_for_full_quran";
            plan.excludedPrefix = QuranRange{m_context.refAt(m_first), m_context.refAt(m_countStart - 1)};
        }
        plan.excludedPrefixQuantityCount = m_excludedQuantity;
        return plan;
    }

private:
    // The first section of a level shows the excluded first surah and
    // carries its quantity.
    std::optional<int> displayIndexFor(std::size_t position) const
    {
        if (position == 0 && m_excludeFatiha)
            return m_first;
        return std::nullopt;
    }

    std::int64_t prefixQuantityFor(std::size_t position) const { return position == 0 ? m_excludedQuantity : 0; }

    // Start and display start are what is shown, while count start and quantity ignore an excluded
    // prefix. The two differ only where a display index is given, that is for the first section.
    NivoraSegment segmentFromIndexes(int countStart, std::optional<int> displayIndex, int end,
                                     std::int64_t prefixQuantity, double target, std::int64_t index,
                                     const std::string &levelName, std::optional<std::string> parentLevel,
                                     std::optional<std::int64_t> parentIndex,
                                     std::optional<std::string> selectionReason) const
    {
        const AyahRef shownStart = m_context.refAt(displayIndex.value_or(countStart));
        NivoraSegment segment;
        segment.level = levelName;
        segment.index = static_cast<int>(index);
        segment.start = shownStart;
        segment.displayStart = shownStart;
        segment.countStart = m_context.refAt(countStart);
        segment.end = m_context.refAt(end);
        segment.quantityCount = m_context.quantityBetween(countStart, end);
        segment.targetQuantityCount = target;
        segment.deviation = std::abs(static_cast<double>(segment.quantityCount) - target) / target;
        segment.searchTolerance = 0.0;
        segment.endBoundaryScore = m_context.scoreBoundary(end, end == m_context.finalBoundary());
        segment.unsupportedInV1 = false;
        segment.excludedPrefixQuantityCount = prefixQuantity;
        segment.parentLevel = std::move(parentLevel);
        segment.parentIndex = parentIndex;
        segment.selectionReason = std::move(selectionReason);
        return segment;
    }

    std::optional<std::string> parentNameOf(std::size_t level) const
    {
        if (level == 0)
            return std::nullopt;
        return m_names[level - 1];
    }

    // A piece can hold `leafParts` sections of the innermost level only when
    // it has that many verses and enough usable cuts between them.
    bool canSupportLeafParts(int first, int last, std::int64_t leafParts) const
    {
        if (leafParts <= 1)
            return true;
        // Positions 10 to 14 are five verses, so six leaf parts are refused at once, and four are
        // accepted only with at least three policy boundaries.
        const std::int64_t verses = static_cast<std::int64_t>(last) - first + 1;
        return verses >= leafParts && m_context.policyBoundaryCount(first, last) >= leafParts - 1;
    }

    // Splits the counted span level by level, and within a level by one prime factor at a time.
    // With levels 30, 2, 4 the nodes grow to 2, 6 and 30, then 60, then 120 and 240, if each
    // division yields the number of parts asked for. The nodes left at the end of a level become
    // its sections and are the input of the next level.
    std::vector<PlanLevel> generateTopDownFactors()
    {
        std::vector<PlanLevel> result;
        std::vector<RangeNode> nodes;
        for (std::size_t level = 0; level < m_levels.size(); ++level) {
            if (level == 0) {
                nodes = {RangeNode{m_countStart, m_last, std::nullopt, std::nullopt}};
            } else {
                // The sections of the previous level, as nodes of this one.
                for (std::size_t k = 0; k < nodes.size(); ++k)
                    nodes[k].parentIndex = static_cast<std::int64_t>(k) + 1;
            }

            const std::vector<std::int64_t> primes = primeFactors(m_levels[level]);
            const std::int64_t deeper
                = productOf(m_levels.begin() + static_cast<std::ptrdiff_t>(level) + 1, m_levels.end());
            for (std::size_t t = 0; t < primes.size(); ++t) {
                // Innermost sections that a piece of this step must still hold: the primes left in
                // this level times the factors of the deeper ones. For levels 30, 2, 4 the first
                // split by 2 leaves 3 * 5 * 8 = 120.
                const std::int64_t leafParts = saturatingProduct(
                    productOf(primes.begin() + static_cast<std::ptrdiff_t>(t) + 1, primes.end()), deeper);
                DivisionOptions options;
                // With 240 atomic sections in all, a piece of 120 leaf parts aims at half of the
                // total.
                options.descendantTargetQuantity
                    = static_cast<double>(saturatingProduct(leafParts, m_total)) / static_cast<double>(m_atomicCount);
                // Refuses a piece that could not be split into its remaining leaf parts later,
                // when its ends are already fixed.
                options.segmentValidator
                    = [this, leafParts](int first, int last) { return canSupportLeafParts(first, last, leafParts); };
                std::vector<RangeNode> pieces;
                for (const RangeNode &node : nodes) {
                    checkCancellation();
                    const DividedRange division = divideRangeEnds(m_context, node.end, primes[t], node.start, options);
                    int start = node.start;
                    for (int end : division.ends) {
                        // A piece ending where its node ended shares that boundary, so a reason
                        // found in an earlier split is kept when none is reported now.
                        std::optional<std::string> reason = selectionReasonFor(m_context, end);
                        if (!reason && end == node.end)
                            reason = node.selectionReason;
                        // Pieces inherit the parent index of the node they came from, so the
                        // intermediate prime steps do not disturb the link to the previous level's
                        // section.
                        pieces.push_back({start, end, node.parentIndex, std::move(reason)});
                        start = end + 1;
                    }
                }
                nodes = std::move(pieces);
            }

            const double target = static_cast<double>(m_total) / static_cast<double>(nodes.size());
            std::vector<NivoraSegment> segments;
            segments.reserve(nodes.size());
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                const RangeNode &node = nodes[k];
                segments.push_back(segmentFromIndexes(node.start, displayIndexFor(k), node.end, prefixQuantityFor(k),
                                                      target, static_cast<std::int64_t>(k) + 1, m_names[level],
                                                      parentNameOf(level), node.parentIndex, node.selectionReason));
            }
            result.emplace_back(m_names[level], std::move(segments));
        }
        return result;
    }

    // Cuts the whole span once into the smallest sections and builds the upper levels by merging
    // runs of them, so a section end on an upper level is also an end on the innermost one.
    std::vector<PlanLevel> generateAtomicThenGroup()
    {
        // Tells the division how many atomic sections make up one section of each level above the
        // innermost: levels 30, 2, 4 give 8 and 4.
        std::vector<std::int64_t> groupSizes;
        for (std::size_t level = 1; level < m_levels.size(); ++level)
            groupSizes.push_back(productOf(m_levels.begin() + static_cast<std::ptrdiff_t>(level), m_levels.end()));

        DivisionOptions options;
        options.hierarchyGroupSizes = groupSizes;
        checkCancellation();
        const DividedRange division = divideRangeEnds(m_context, m_last, m_atomicCount, m_countStart, options);

        // Normalised: every atomic section is measured against the share of
        // the counted total, whatever target the division used.
        const std::string &innermost = m_names.back();
        const double target = static_cast<double>(m_total) / static_cast<double>(m_atomicCount);
        std::vector<NivoraSegment> atomic;
        atomic.reserve(division.ends.size());
        int start = m_countStart;
        for (std::size_t k = 0; k < division.ends.size(); ++k) {
            const int end = division.ends[k];
            atomic.push_back(segmentFromIndexes(start, displayIndexFor(k), end, prefixQuantityFor(k), target,
                                                static_cast<std::int64_t>(k) + 1, innermost, std::nullopt, std::nullopt,
                                                selectionReasonFor(m_context, end)));
            start = end + 1;
        }

        std::vector<PlanLevel> result;
        for (std::size_t level = 0; level < m_levels.size(); ++level) {
            // Levels 30, 2, 4 give group sizes 8, 4 and 1, so the first two levels are merged and
            // the last takes the atomic sections as they are.
            const std::int64_t groupSize
                = productOf(m_levels.begin() + static_cast<std::ptrdiff_t>(level) + 1, m_levels.end());
            if (groupSize != 1) {
                result.emplace_back(
                    m_names[level],
                    mergeAtomicSegments(atomic, level > 0 ? std::optional<std::int64_t>(m_levels[level]) : std::nullopt,
                                        groupSize, m_names[level], parentNameOf(level)));
                continue;
            }
            // One atomic section per section of this level. The level name is
            // the level's own even when later factors are all 1.
            std::vector<NivoraSegment> sections = atomic;
            for (std::size_t k = 0; k < sections.size(); ++k) {
                sections[k].level = m_names[level];
                sections[k].index = static_cast<int>(k) + 1;
                if (level > 0) {
                    sections[k].parentLevel = m_names[level - 1];
                    // Integer division of the zero-based position: with a factor of 4, sections 0
                    // to 3 belong to parent 1 and section 4 to parent 2.
                    sections[k].parentIndex = static_cast<std::int64_t>(k) / m_levels[level] + 1;
                }
            }
            result.emplace_back(m_names[level], std::move(sections));
        }
        return result;
    }

    // Here group is the number of atomic sections per merged section, while groupSize is the
    // number of merged sections per parent and is empty on the outermost level.
    std::vector<NivoraSegment> mergeAtomicSegments(const std::vector<NivoraSegment> &atomic,
                                                   std::optional<std::int64_t> groupSize, std::int64_t group,
                                                   const std::string &levelName,
                                                   const std::optional<std::string> &parentName) const
    {
        const std::int64_t count = static_cast<std::int64_t>(atomic.size());
        // A remainder would leave atomic sections that belong to no group, so a division that
        // returned an unsuitable number of parts fails here.
        if (count % group != 0)
            throw StateError("Cannot group " + std::to_string(count) + " atomic segments by " + std::to_string(group));
        const std::int64_t merged = count / group;
        const double target = static_cast<double>(m_total) / static_cast<double>(merged);
        std::vector<NivoraSegment> sections;
        sections.reserve(static_cast<std::size_t>(merged));
        for (std::int64_t i = 0; i < merged; ++i) {
            const NivoraSegment &first = atomic[static_cast<std::size_t>(group * i)];
            const NivoraSegment &last = atomic[static_cast<std::size_t>(group * (i + 1) - 1)];
            // The count start is taken, not the shown start, as the latter can point at the
            // excluded surah. Quantity, deviation and score are then computed afresh for the
            // merged span.
            const int countStart = m_context.indexOf(first.effectiveCountStart());
            const int end = m_context.indexOf(last.end);
            const AyahRef shownStart
                = (i == 0 && m_excludeFatiha) ? m_context.refAt(m_first) : first.effectiveDisplayStart();
            NivoraSegment section;
            section.level = levelName;
            section.index = static_cast<int>(i + 1);
            section.start = shownStart;
            section.displayStart = shownStart;
            section.countStart = m_context.refAt(countStart);
            section.end = m_context.refAt(end);
            section.quantityCount = m_context.quantityBetween(countStart, end);
            section.targetQuantityCount = target;
            section.deviation = std::abs(static_cast<double>(section.quantityCount) - target) / target;
            // Tolerance and reason come from the last atomic section because the merged section
            // ends at the same boundary.
            section.searchTolerance = last.searchTolerance;
            section.endBoundaryScore = m_context.scoreBoundary(end, end == m_context.finalBoundary());
            section.excludedPrefixQuantityCount = i == 0 ? m_excludedQuantity : 0;
            section.selectionReason = last.selectionReason;
            section.parentLevel = parentName;
            if (parentName && groupSize)
                section.parentIndex = i / *groupSize + 1;
            section.unsupportedInV1 = false;
            sections.push_back(std::move(section));
        }
        return sections;
    }

    void checkCancellation() const
    {
        if (m_cancellation)
            m_cancellation->check();
    }

    // Members are initialised in this order: m_names is computed from m_levels, so m_levels has to
    // stay above it.
    EngineContext &m_context;
    const Cancellation *m_cancellation;
    const EngineSettings &m_settings;
    const RangeAdjustmentResult &m_adjustment;
    const std::vector<int> &m_levels;
    const std::vector<std::string> m_names;
    int m_first = 0;
    int m_last = 0;
    bool m_excludeFatiha = false;
    int m_countStart = 0;
    std::int64_t m_excludedQuantity = 0;
    std::int64_t m_atomicCount = 1;
    std::int64_t m_total = 0;
};

} // namespace

NivoraEngine::NivoraEngine(AssetQuranRepository assets, EngineSettings settings)
    : m_assets(std::move(assets)), m_settings(std::move(settings))
{
}

NivoraPlan NivoraEngine::generateHierarchy(const QuranRange &range, std::string_view riwayaCode,
                                           const Cancellation *cancellation) const
{
    // Settings are checked before the context is loaded, so a bad value fails early. Each call
    // loads its own context; a caller that already has one can use generateHierarchyIn.
    m_settings.checkRanges();
    EngineContext context = EngineContext::load(m_assets, riwayaCode, m_settings);
    return generateHierarchyIn(context, range, cancellation);
}

NivoraPlan generateHierarchyIn(EngineContext &context, const QuranRange &range, const Cancellation *cancellation)
{
    context.settings().checkRanges();
    if (cancellation)
        cancellation->check();
    const RangeAdjustmentResult adjustment = resolveRange(context, range);
    return HierarchyBuilder(context, adjustment, cancellation).build();
}

// Matches the whole list, order included; other lists get numbered names, so two factors without a
// case of their own give level_1 and level_2. The builder indexes the result by level, so it needs
// one name per factor.
std::vector<std::string> levelNames(const std::vector<int> &levels)
{
    if (levels == kDefaultDivisionLevels)
        return {"juz", "hizb", "eighth_hizb"};
    if (levels == std::vector<int>{30, 2, 4})
        return {"juz", "hizb", "quarter_hizb"};
    if (levels == std::vector<int>{30, 2})
        return {"juz", "hizb"};
    if (levels == std::vector<int>{30})
        return {"juz"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < levels.size(); ++i)
        names.push_back("level_" + std::to_string(i + 1));
    return names;
}

// Trial division that returns the primes in ascending order, repeats included: 12 is divided by 2
// twice, which leaves 3, and since 3 * 3 exceeds 3 the loop ends and 3 is appended as the last
// prime.
std::vector<std::int64_t> primeFactors(std::int64_t value)
{
    if (value < 1)
        throw ArgumentError("Must be positive", "level factor");
    std::vector<std::int64_t> factors;
    std::int64_t remainder = value;
    for (std::int64_t divisor = 2; remainder >= divisor * divisor; ++divisor) {
        while (remainder % divisor == 0) {
            factors.push_back(divisor);
            remainder /= divisor;
        }
    }
    if (remainder > 1)
        factors.push_back(remainder);
    // A factor of 1 has no primes, yet it yields one entry so that the top-down strategy still
    // makes a pass for that level.
    if (factors.empty())
        factors.push_back(1);
    return factors;
}

} // namespace nivora
