/*
 * Computes the completed share of a plan and converts the progress to and from JSON, with the set
 * of indexes stored as an array.
 */
#include "domain/plan_progress.h"

#include "domain/record_json.h"

namespace nivora {

// 3 completed of 12 give 0.25. Indexes are not checked against total, so the result is not capped
// at 1.
double PlanProgress::ratio(std::size_t total) const
{
    if (total == 0)
        return 0.0;
    return static_cast<double>(completedIndexes.size()) / static_cast<double>(total);
}

Json PlanProgress::toJson() const
{
    Json object = Json::object();
    object["current_index"] = currentIndex;
    Json completed = Json::array();
    for (int index : completedIndexes) // a std::set iterates in ascending order
        completed.push_back(index);
    object["completed_indexes"] = std::move(completed);
    return object;
}

PlanProgress PlanProgress::fromJson(const Json &object)
{
    PlanProgress progress;
    progress.currentIndex = record_json::intOr(object, "current_index", 0);
    // An absent list leaves the set empty; an element that is no valid int fails the whole read.
    if (json::has(object, "completed_indexes")) {
        for (const Json &value : json::requireArray(object, "completed_indexes"))
            progress.completedIndexes.insert(record_json::toInt(value, "completed_indexes element"));
    }
    return progress;
}

} // namespace nivora
