/*
 * Checks how stored plan settings are read, written and handed on as EngineSettings. Reading fills
 * missing members with the current defaults, but first compares the stored values with default
 * sets of earlier versions. If one matches, its values give way to the current ones, while choices
 * outside the set, such as the quantity metric, are kept. A stored set that differs in a compared
 * member is left as it is, so much of the code here probes where recognition stops.
 */
#include <gtest/gtest.h>

#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_settings.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// Written out by hand, so a change of the default tolerances fails the tests until this list
// follows.
const std::vector<double> kCurrentTolerances{0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0};

// An earlier default set without a balance_profile, followed by two choices of its own:
// exclude_fatiha and quantity_metric. Tests alter one member at a time to see whether the set is
// still recognised.
Json earlierSetOne()
{
    return Json::parse(R"({"quantity_weight": 0.1, "semantic_weight": 0.9,
                           "tolerances": [0.15, 0.25, 0.35, 0.5, 0.65, 1, 1.5, 2, 3.5, 5],
                           "preferred_minimum_quantity_ratio": 0.3, "exclude_fatiha": false,
                           "quantity_metric": "letters"})");
}

} // namespace

TEST(PlanSettings, EmptyObjectIsTheDefaultSet)
{
    EXPECT_EQ(PlanSettings::fromJson(Json::object()), PlanSettings());
    EXPECT_EQ(PlanSettings().tolerances, kCurrentTolerances);
}

TEST(PlanSettings, EveryNonDefaultSettingSurvivesARoundTrip)
{
    // Settings not named in copyWith keep their value. Designated initializers must follow the
    // declaration order of the struct, so a new setting has to be inserted at its matching place.
    const PlanSettings settings = PlanSettings().copyWith({
        .quantityWeight = 0.1,
        .semanticWeight = 0.9,
        .tolerances = std::vector<double>{0.5, 1.0},
        .preferredMinimumQuantityRatio = 0.3,
        .minimumQuantityRatio = 0.02,
        .maximumQuantityRatio = 3.0,
        .fallbackMaximumLexicalSimilarity = 0.3,
        .hierarchyBoundarySemanticBoost = 0.7,
        .weakBoundaryThreshold = 0.5,
        .frontLoadedDeviationWeight = 0.2,
        .hierarchyStrategy = HierarchyStrategy::atomicThenGroup,
        .quantityMetric = QuantityMetric::words,
        .excludeFatiha = false,
        .rangeAdjustmentMode = RangeAdjustmentMode::nearest,
        .rangeMinimumStatus = RangeMinimumStatus::preferred,
        .boundaryMinimumStatus = RangeMinimumStatus::acceptable,
        .surahIntegrityTolerance = 0.0,
        .boundaryScope = BoundaryScope::selectedAdad,
        .forbidBlockedBoundaries = false,
        .requireAcceptableBoundaries = false,
    });
    // A setting lost in toJson would come back as its default and break this equality wherever the
    // value above differs from that default.
    EXPECT_EQ(PlanSettings::fromJson(settings.toJson()), settings);
    EXPECT_EQ(PlanSettings::fromJson(PlanSettings().toJson()), PlanSettings());
}

TEST(PlanSettings, WrittenFormHasItsMemberOrderAndWireNames)
{
    const Json written = PlanSettings().toJson();
    std::vector<std::string> names;
    for (const auto &[name, value] : written.items())
        names.push_back(name);
    EXPECT_EQ(names.front(), "balance_profile");
    EXPECT_EQ(names.back(), "require_acceptable_boundaries");
    // The twenty settings changed in the round trip above, plus balance_profile.
    EXPECT_EQ(names.size(), 21u);
    EXPECT_EQ(written.at("hierarchy_strategy"), "top-down");
    EXPECT_EQ(written.at("boundary_scope"), "common_across_adad");
    // Whole values keep their ".0", so they are read back as doubles and not as integers.
    EXPECT_EQ(written.at("tolerances").dump(), "[0.2,0.25,0.3,0.35,0.4,0.5,1.0,2.0,5.0,10.0]");
}

TEST(PlanSettings, EnumerationReading)
{
    // An unknown scope quietly becomes the default, whereas the four members in the table below
    // are refused with a message naming the text.
    EXPECT_EQ(PlanSettings::fromJson(Json{{"boundary_scope", "everything"}}).boundaryScope,
              BoundaryScope::commonAcrossAdad);
    EXPECT_EQ(PlanSettings::fromJson(Json{{"boundary_scope", "selected_adad"}}).boundaryScope,
              BoundaryScope::selectedAdad);
    struct Case {
        const char *member;
        const char *text;
        const char *message;
    };
    for (const Case &c : {Case{"hierarchy_strategy", "bottom-up", "Unknown hierarchy strategy: bottom-up"},
                          Case{"quantity_metric", "verses", "Unknown quantity metric: verses"},
                          Case{"range_adjustment_mode", "grow", "Unknown range adjustment mode: grow"},
                          Case{"boundary_minimum_status", "any", "Unknown range minimum status: any"}}) {
        try {
            // The inner braces hold a string and a value, which the library turns into an object
            // with one member rather than an array.
            PlanSettings::fromJson(Json{{c.member, c.text}});
            FAIL() << c.member;
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(PlanSettings, MembersOfTheWrongTypeAreTypeErrors)
{
    // Nothing is converted: 1 is no boolean, a single number is no list, and one bad element
    // spoils the whole tolerance list.
    for (const char *text : {R"({"quantity_weight": "0.1"})", R"({"tolerances": [0.1, "x"]})",
                             R"({"exclude_fatiha": 1})", R"({"tolerances": 0.2})", R"({"quantity_metric": 3})"})
        EXPECT_THROW(PlanSettings::fromJson(Json::parse(text)), JsonTypeError) << text;
}

TEST(PlanSettings, FirstEarlierDefaultSetIsReplacedButOwnChoicesKept)
{
    const PlanSettings settings = PlanSettings::fromJson(earlierSetOne());
    // The stored 0.1, 0.9 and 0.3 were the defaults of that set and become 0.05, 0.95 and 0.1. The
    // last two checks cover the choices that must survive.
    EXPECT_EQ(settings.quantityWeight, 0.05);
    EXPECT_EQ(settings.semanticWeight, 0.95);
    EXPECT_EQ(settings.tolerances, kCurrentTolerances);
    EXPECT_EQ(settings.preferredMinimumQuantityRatio, 0.1);
    EXPECT_FALSE(settings.excludeFatiha);
    EXPECT_EQ(settings.quantityMetric, QuantityMetric::letters);
}

TEST(PlanSettings, EarlierSetNotRecognisedWhenAMemberDiffers)
{
    Json stored = earlierSetOne();
    // Left out, this member does not hinder the match; set to false it does, and then the old
    // weight 0.1 stays too.
    stored["require_acceptable_boundaries"] = false;
    PlanSettings settings = PlanSettings::fromJson(stored);
    EXPECT_EQ(settings.quantityWeight, 0.1);
    EXPECT_FALSE(settings.requireAcceptableBoundaries);

    stored = earlierSetOne();
    stored["balance_profile"] = nullptr; // present at all rules the first set out
    EXPECT_EQ(PlanSettings::fromJson(stored).quantityWeight, 0.1);

    stored = earlierSetOne();
    // Nine of the ten tolerances are not enough, since the list is compared as a whole.
    stored["tolerances"].erase(0);
    EXPECT_EQ(PlanSettings::fromJson(stored).quantityWeight, 0.1);
}

TEST(PlanSettings, BalancedV4SetsAreRecognisedThroughTheirFallbacks)
{
    // Members missing from the stored object count as having the set's own values, so the profile
    // and five tolerances are enough for a match.
    const PlanSettings factorised =
        PlanSettings::fromJson(Json::parse(R"({"balance_profile": "balanced_v4", "tolerances": [0.5, 1, 2, 5, 10]})"));
    EXPECT_EQ(factorised.tolerances, kCurrentTolerances);
    EXPECT_TRUE(factorised.requireAcceptableBoundaries);

    const PlanSettings atomic = PlanSettings::fromJson(Json::parse(
        R"({"balance_profile": "balanced_v4", "tolerances": [0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4],
            "preferred_minimum_quantity_ratio": 0.7, "minimum_quantity_ratio": 0.6, "maximum_quantity_ratio": 1.35,
            "hierarchy_strategy": "atomic", "require_acceptable_boundaries": false, "quantity_metric": "words"})"));
    // Here require_acceptable_boundaries was false as part of the recognised set, so it returns to
    // its default; the metric is the one choice carried over.
    EXPECT_EQ(atomic, PlanSettings().copyWith({.quantityMetric = QuantityMetric::words}));

    // Without its strategy member the atomic set falls back to "atomic" and
    // still matches; with "top-down" it is neither set.
    const PlanSettings mixed = PlanSettings::fromJson(Json::parse(
        R"({"balance_profile": "balanced_v4", "tolerances": [0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4],
            "preferred_minimum_quantity_ratio": 0.7, "minimum_quantity_ratio": 0.6, "maximum_quantity_ratio": 1.35,
            "hierarchy_strategy": "top-down"})"));
    // Seven tolerances are the stored ones; a match would have brought the ten current ones.
    EXPECT_EQ(mixed.tolerances.size(), 7u);
}

TEST(PlanSettings, EmptyToleranceListIsKept)
{
    // An empty list is a stored value, unlike a missing member, which takes the defaults.
    EXPECT_TRUE(PlanSettings::fromJson(Json{{"tolerances", Json::array()}}).tolerances.empty());
}

TEST(EngineSettings, CarryEverySettingAndTheLevels)
{
    const PlanSettings settings =
        PlanSettings().copyWith({.excludeFatiha = false, .forbidBlockedBoundaries = false});
    const EngineSettings engine = settings.toEngineSettings({30, 2, 8});
    // The levels keep the order in which they were passed and are not sorted.
    EXPECT_EQ(engine.levels, (std::vector<int>{30, 2, 8}));
    EXPECT_FALSE(engine.excludeFatihaForFullQuran);
    EXPECT_FALSE(engine.boundaryPolicy.forbidBlockedBoundaries);
    // Left alone in copyWith, so the default must arrive beside the changed flag next to it.
    EXPECT_TRUE(engine.boundaryPolicy.requireAcceptableBoundaries);

    const Json written = engine.toJson();
    EXPECT_EQ(written.begin().key(), "engine_profile");
    EXPECT_EQ(written.at("division_algorithm"), "factorized_boundary_priority_v2");
    EXPECT_EQ(written.at("cut_granularity"), "ayah_end");
    EXPECT_EQ(written.at("levels").dump(), "[30,2,8]");
    EXPECT_EQ(written.at("boundary_policy").dump(),
              R"({"forbid_blocked_boundaries":false,"require_acceptable_boundaries":true})");
    // Stepping back from end() reaches the last member, which fixes the end of the written order
    // as begin() fixed its start.
    EXPECT_EQ((--written.end()).key(), "boundary_policy");
}
