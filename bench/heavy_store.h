/*
 * Builds one synthetic plan document in memory and stores it under 50 different ids, so the store
 * reaches its bulk without running the engine. The document is assembled bottom-up: positions go
 * into sections, sections into the three levels, levels into the document. The writer then opens
 * the store, saves each plan with its progress, then the settings and the session, and closes it.
 * It waits for each store task before starting the next.
 */
#pragma once

// The local store of a heavy user, shared by the store and start-up
// benchmarks: 50 saved plans of 480 leaf sections each (30 x 2 x 8, plan
// documents of about a megabyte) with their progress.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "data/store/local_store.h"
#include "engine/utc_time.h"
#include "support/qt/wait_for_task.h"

namespace nivora::bench {

inline Json ref(int surah, int ayah)
{
    return {{"surah", surah}, {"ayah", ayah}};
}

// A section as the engine writes it, with its boundary score and two links.
inline Json section(const std::string &level, int index, const std::optional<std::string> &parent)
{
    // Cycles through surahs 2 to 101: index 1 gives 3, index 100 gives 2 and index 480 gives 82.
    const int surah = 2 + index % 100;
    Json link = {{"after", ref(surah, 40)},  {"next", ref(surah, 41)},  {"relation_kind", "continuation"},
                 {"tier", "strong"},         {"source", "curated"},     {"reason_code", "same_story"},
                 {"label", nullptr},         {"summary", "قصة واحدة"}, {"blocks_boundary", false},
                 {"semantic_penalty", 0.35}, {"topic_penalty", 0.125}};
    // A braced list becomes an object only if each element is a pair starting with a string. So
    // penalties is an object, while reasons and links are arrays, the latter holding the same link
    // twice.
    Json score = {{"after", ref(surah, 40)}, {"quality", 0.912345}, {"coverage", 0.333333}, {"allowed", true},
                  {"tier", "preferred"}, {"semantic_penalty", 0.0}, {"topic_penalty", 0.0}, {"surah_end_bonus", 0.0},
                  {"boundary_status", "preferred"}, {"decision_reason", "quarter_end"}, {"confidence", 1.0},
                  {"lexical_similarity", 0.041667}, {"topic_block_id", index},
                  {"penalties", {{"weak_link", 0.1}, {"surah_end_bonus", -0.35}}},
                  {"reasons", {"preferred", "quarter_end"}}, {"links", {link, link}}};
    return {{"level", level},
            {"index", index},
            {"parent_level", parent ? Json(*parent) : Json(nullptr)},
            {"parent_index", parent ? Json(index / 2 + 1) : Json(nullptr)},
            {"start", ref(surah, 1)},
            {"display_start", ref(surah, 1)},
            {"count_start", ref(surah, 1)},
            {"end", ref(surah, 40)},
            {"quantity_count", 2500 + index},
            {"target_quantity_count", 2600.5},
            {"word_count", 2500 + index},
            {"target_word_count", 2600.5},
            {"deviation", 0.038646},
            {"search_tolerance", 0.2},
            {"unsupported_in_v1", false},
            {"excluded_prefix_quantity_count", 0},
            {"excluded_prefix_word_count", 0},
            {"selection_reason", "balanced"},
            {"end_boundary_score", std::move(score)}};
}

// Makes 30 + 60 + 480 = 570 sections in all; the leaf level alone has 480.
inline Json planDocument()
{
    Json levels = Json::object();
    // Counts are totals over the whole plan, not per parent: 30, then 30 x 2 = 60, then 60 x 8 =
    // 480. They must agree with the levelCounts saved beside the document.
    const std::vector<std::pair<std::string, int>> shape{{"juz", 30}, {"half", 60}, {"eighth", 480}};
    std::optional<std::string> parent;
    for (const auto &[name, count] : shape) {
        Json sections = Json::array();
        for (int i = 1; i <= count; ++i)
            sections.push_back(section(name, i, parent));
        levels[name] = std::move(sections);
        // Set only after the level is filled, so juz sections get a null parent, half sections get
        // juz and eighth sections get half.
        parent = name;
    }
    return {{"schema_version", 10},
            {"generated_at", "2026-12-14T09:00:43.123Z"},
            {"riwaya", {{"id", 1}, {"code", "hafs"}, {"name_ar", "حفص"}}},
            {"source", {{"db", "asset:quran-v1"}}},
            {"settings", {{"engine_profile", "balanced_v6"}, {"quantity_metric", "tokens"}}},
            {"quantity_metric", "tokens"},
            {"levels", std::move(levels)}};
}

inline constexpr int kHeavyPlans = 50;

// The id of the heavy store's plan `index`; the last one is the newest.
inline std::string heavyPlanId(int index)
{
    // The literal is too large for a 32-bit int, so the sum is done in 64 bits. Index 49 gives
    // 1718022896789061; all 50 ids have 16 digits, so they sort alike as text and as numbers.
    return std::to_string(1718022896789012 + index);
}

// Writes the heavy user's plans, their progress and the settings into the
// store in `folder`, then `session`.
inline void writeHeavyStore(const QString &folder, const AppSessionState &session)
{
    auto store = test::waitForTask(LocalStore::open(folder));
    // Built once and copied into every plan, which differ only in id, name, creation time and
    // progress.
    const Json document = planDocument();
    for (int i = 0; i < kHeavyPlans; ++i) {
        const SavedPlan plan({.id = heavyPlanId(i),
                              .name = "ختمة " + std::to_string(i + 1),
                              .type = PlanType::nivora,
                              .riwayaCode = "hafs",
                              .days = 30,
                              .sessionsPerDay = 2,
                              .createdAt = currentUtcTime(),
                              .settings = PlanSettings{}.toJson(),
                              .plan = document,
                              .levelCounts = {30, 2, 8},
                              .levelLabels = {"جزء", "نصف", "ثمن"},
                              .progress = {.currentIndex = i, .completedIndexes = {}}});
        test::waitForTask(store->savePlan(plan));
        // A second write moves the progress on from what the plan was saved with: plan 0 goes from
        // index 0 to 1, plan 49 from 49 to 50, each with sections 0 and 1 completed.
        test::waitForTask(store->savePlanProgress(plan.id(), {.currentIndex = i + 1, .completedIndexes = {0, 1}}));
    }
    test::waitForTask(store->saveSettings(PlanSettings{}));
    // Comes after the plans, so an active plan id in the session names a plan already stored.
    test::waitForTask(store->saveSession(session));
    // Waited for, so that the store is closed before a caller starts the application on the same
    // folder.
    test::waitForTask(store->close());
}

} // namespace nivora::bench
