/*
 * Divides the Quran text into the plans that ship with the package, by running the plan engine
 * over one payload. Each quarter is halved on a small pool of threads, trying four settings
 * profiles from strictest to loosest, and the results are then merged in quarter order on the
 * calling thread. The default plan and the ready plans follow, made over the whole text by the
 * same generator. When the plan worker is not compiled in, a stub returns an empty result whose
 * available flag stays false.
 */
#include "engine_outputs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_map>

#include "engine/documents/plan_settings.h"
#include "engine/errors.h"

#ifdef NIVORA_CONTENT_HAS_PLAN_WORKER
#include "engine/worker/plan_worker.h"
#endif
#include "verse_key.h"

namespace nivora::content {

const std::vector<ReadyPlanDefinition> &readyPlanDefinitions()
{
    // The order matters: buildEngineOutputs fills readyPlans by walking this list, so a plan is
    // matched to its definition by position.
    static const std::vector<ReadyPlanDefinition> definitions = {
        {"khatma_7_days", "ختمة القرآن في سبعة أيام", "Quran khatma in seven days", "khatma", 7, 1},
        {"ramadan_29x8", "قيام رمضان: 29 ليلة، 8 ركعات", "Ramadan night prayer: 29 nights, 8 rakats", "prayer", 29, 8},
        {"ramadan_29x10", "قيام رمضان: 29 ليلة، 10 ركعات", "Ramadan night prayer: 29 nights, 10 rakats", "prayer", 29,
         10},
        {"ramadan_29x12", "قيام رمضان: 29 ليلة، 12 ركعة", "Ramadan night prayer: 29 nights, 12 rakats", "prayer", 29,
         12},
        {"ramadan_29x20", "قيام رمضان: 29 ليلة، 20 ركعة", "Ramadan night prayer: 29 nights, 20 rakats", "prayer", 29,
         20},
    };
    return definitions;
}

#ifdef NIVORA_CONTENT_HAS_PLAN_WORKER

namespace {

// Copies the surah and ayah columns of one verse row. Indexes are zero-based positions in the
// payload's ayahs array, and at() throws when one lies outside it.
Json verseRef(const Json &payload, int index)
{
    const Json &row = payload.at("riwaya").at("ayahs").at(static_cast<std::size_t>(index));
    Json ref = Json::object();
    ref["surah"] = row.at(0);
    ref["ayah"] = row.at(1);
    return ref;
}

Json rangeOf(const Json &start, const Json &end)
{
    Json range = Json::object();
    range["start"] = start;
    range["end"] = end;
    return range;
}

// Generates the plans of the package from one shared payload, read once for
// all of them.
class PackagePlanGenerator {
public:
    // Parses the payload once and builds the reverse of verseRef, from verse key to row position,
    // so that verses named in a finished plan can be turned back into indexes. For duplicate keys
    // emplace keeps the first row.
    explicit PackagePlanGenerator(const Json &payload) : m_payload(generationPayloadFromJson(payload))
    {
        const Json &rows = payload.at("riwaya").at("ayahs");
        for (std::size_t i = 0; i < rows.size(); ++i)
            m_indexByKey.emplace(keyOf(rows[i].at(0).get<std::int64_t>(), rows[i].at(1).get<std::int64_t>()),
                                 static_cast<int>(i));
    }

    // Being const, this can be called by several threads on one generator: each call fills its own
    // request from the shared payload. Null settings select the engine defaults.
    Json generate(const std::vector<int> &levels, const Json &range, const Json &settings) const
    {
        PlanGenerationRequest request;
        request.assets = m_payload;
        request.riwayaCode = "hafs";
        request.levels = levels;
        request.settings = settings.is_null() ? PlanSettings() : PlanSettings::fromJson(settings);
        request.range = QuranRange::fromJson(json::toObject(range, "range"));
        Json plan = generatePlan(request).document;
        // Replaces the engine's own time with the fixed one, since a changing value would make the
        // package differ from build to build.
        plan["generated_at"] = kShippedPlanTime;
        return plan;
    }

    int indexOf(const Json &ref) const
    {
        const auto found = m_indexByKey.find(keyOf(json::requireInt(ref, "surah"), json::requireInt(ref, "ayah")));
        if (found == m_indexByKey.end())
            throw FormatError("Generated plan names a verse that is not in the text");
        return found->second;
    }

private:
    GenerationPayload m_payload;
    std::unordered_map<std::string, int> m_indexByKey;
};

// The outcome of one quarter, written by the one thread that took it. Either failure is set, or
// firstEnd and profile are both valid; -1 marks a value not yet found.
struct Halving {
    int firstEnd = -1;
    int profile = -1;
    std::exception_ptr failure;
};

} // namespace

EngineOutputs buildEngineOutputs(const Json &payload, const std::vector<int> &quarterEndIndexes)
{
    EngineOutputs outputs;
    outputs.available = true;
    const PackagePlanGenerator writer(payload);
    const int verseCount = static_cast<int>(payload.at("riwaya").at("ayahs").size());
    const Json fullRange = rangeOf(verseRef(payload, 0), verseRef(payload, verseCount - 1));

    // Each quarter is halved at the end the engine finds best: first with the
    // default settings, then allowing acceptable ends, then with the policy
    // fallback for forbidden ends. The engine judges the range's own end like
    // any cut, so a quarter whose traditional end our data forbid is halved
    // with the policy open (forbidden cuts still cost most inside it).
    Json exact = PlanSettings().toJson();
    // Every halving profile inherits exact mode, because the halves must stop at the quarter's own
    // end; the check after generation enforces this.
    exact["range_adjustment_mode"] = "exact";
    Json acceptable = exact;
    acceptable["boundary_minimum_status"] = "acceptable";
    Json fallback = acceptable;
    fallback["require_acceptable_boundaries"] = false;
    Json open = fallback;
    open["forbid_blocked_boundaries"] = false;
    const std::array<const Json *, 4> profiles = {&exact, &acceptable, &fallback, &open};

    // Sized before the threads start, so the vector never reallocates while they hold references
    // into it.
    std::vector<Halving> halvings(quarterEndIndexes.size());
    const auto halve = [&](std::size_t quarter) {
        Halving &halving = halvings[quarter];
        try {
            // A quarter starts one verse after the previous one ends. With ends 10 and 25, the
            // second quarter covers indexes 11 to 25.
            const int start = quarter == 0 ? 0 : quarterEndIndexes[quarter - 1] + 1;
            const int end = quarterEndIndexes[quarter];
            const Json range = rangeOf(verseRef(payload, start), verseRef(payload, end));
            for (std::size_t profile = 0; profile < profiles.size(); ++profile) {
                Json plan;
                try {
                    // A single level of 2 asks for two parts. StateError alone moves on to the
                    // next, looser profile; other exceptions leave the loop and are recorded as
                    // this quarter's failure.
                    plan = writer.generate({2}, range, *profiles[profile]);
                } catch (const StateError &) {
                    continue; // no division under this profile
                }
                const Json &halves = json::requireObject(plan, "levels").begin().value();
                if (halves.size() != 2 || writer.indexOf(halves[1].at("end")) != end)
                    throw FormatError("The halving of a quarter does not end at the quarter's end");
                halving.firstEnd = writer.indexOf(halves[0].at("end"));
                halving.profile = static_cast<int>(profile);
                return;
            }
            throw StateError("No end divides the quarter ending at verse index " + std::to_string(end));
        } catch (...) {
            // An exception escaping a thread function would terminate the program, so it is stored
            // here and rethrown after the join.
            halving.failure = std::current_exception();
        }
    };
    // The worker entry shares nothing with its caller: the quarters are
    // halved on a few threads, each result kept at its own place.
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread, and a thread stops once
            // its number passes the last quarter.
            for (std::size_t quarter = next++; quarter < halvings.size(); quarter = next++)
                halve(quarter);
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    // Merging in quarter order keeps the output independent of thread timing, and with several
    // failures the earliest quarter's is the one reported.
    for (std::size_t quarter = 0; quarter < halvings.size(); ++quarter) {
        const Halving &halving = halvings[quarter];
        if (halving.failure)
            std::rethrow_exception(halving.failure);
        // Must stay in the same order as the profiles array, since the stored profile number
        // indexes it.
        int *counters[] = {&outputs.eighthsFromPreferred, &outputs.eighthsFromAcceptable, &outputs.eighthsFromFallback,
                           &outputs.eighthsFromOpenPolicy};
        ++*counters[halving.profile];
        // Each quarter adds two ends, its middle and its own. A quarter from 11 to 25 cut after 17
        // adds 17 and 25, so the list stays ascending.
        outputs.eighthEndIndexes.push_back(halving.firstEnd);
        outputs.eighthEndIndexes.push_back(quarterEndIndexes[quarter]);
    }

    outputs.defaultPlan = writer.generate(kDefaultDivisionLevels, fullRange, Json());
    // Two nested levels: days, then sessions within each day. The plan of 29 days with 8 sessions
    // asks for 29 parts of 8, or 232 segments.
    for (const ReadyPlanDefinition &plan : readyPlanDefinitions())
        outputs.readyPlans.push_back(writer.generate({plan.days, plan.sessionsPerDay}, fullRange, Json()));
    return outputs;
}

#else

EngineOutputs buildEngineOutputs(const Json &, const std::vector<int> &)
{
    return {};
}

#endif

} // namespace nivora::content
