/*
 * Checks how plan progress is read from JSON, written back and turned into a completion ratio.
 * Completed indexes are held as a set, which is what removes repeats and puts them in ascending
 * order when written.
 */
#include <gtest/gtest.h>

#include "domain/plan_progress.h"
#include "engine/errors.h"

using namespace nivora;

// Fractions are cut before the set is filled: 4.8 becomes 4, and [3, 1, 3, 2.5] becomes 3, 1, 3,
// 2, which leaves {1, 2, 3}.
TEST(PlanProgress, RepeatedIndexesCollapseAndAreWrittenInOrder)
{
    const PlanProgress progress =
        PlanProgress::fromJson(Json::parse(R"({"current_index": 4.8, "completed_indexes": [3, 1, 3, 2.5]})"));
    EXPECT_EQ(progress.currentIndex, 4);
    EXPECT_EQ(progress.completedIndexes, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(progress.toJson().dump(), R"({"current_index":4,"completed_indexes":[1,2,3]})");
}

TEST(PlanProgress, MissingOrNullMembersGiveTheEmptyProgress)
{
    EXPECT_EQ(PlanProgress::fromJson(Json::object()), PlanProgress{});
    EXPECT_EQ(PlanProgress::fromJson(Json::parse(R"({"current_index": null, "completed_indexes": null})")),
              PlanProgress{});
    EXPECT_EQ(PlanProgress{}.toJson().dump(), R"({"current_index":0,"completed_indexes":[]})");
}

class PlanProgressRejects : public testing::TestWithParam<const char *> {};

// Null and absent members give defaults, but a wrong type throws, even for one element inside the
// list. So do 1e12, which doesn't fit an int, and a document that isn't an object.
TEST_P(PlanProgressRejects, MembersOfTheWrongType)
{
    EXPECT_THROW(PlanProgress::fromJson(Json::parse(GetParam())), JsonTypeError);
}

INSTANTIATE_TEST_SUITE_P(Members, PlanProgressRejects,
                         testing::Values(R"({"current_index": "1"})", R"({"completed_indexes": "1,2"})",
                                         R"({"completed_indexes": [1, "2"]})", R"({"completed_indexes": {"a": 1}})",
                                         R"({"current_index": 1e12})", R"([1, 2])"));

// The count of completed indexes is divided by the total, so 3 of 8 gives 0.375; currentIndex
// plays no part. A total of 0 gives 0.0 instead of dividing by zero.
TEST(PlanProgress, RatioIsCompletedOverTotal)
{
    const PlanProgress progress{.currentIndex = 3, .completedIndexes = {0, 1, 2}};
    EXPECT_DOUBLE_EQ(progress.ratio(8), 0.375);
    EXPECT_DOUBLE_EQ(progress.ratio(3), 1.0);
    EXPECT_DOUBLE_EQ(progress.ratio(0), 0.0);
    EXPECT_DOUBLE_EQ(PlanProgress{}.ratio(8), 0.0);
}
