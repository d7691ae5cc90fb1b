/*
 * Pins how plan settings are read from JSON, written back, upgraded from earlier default sets,
 * range-checked and turned into engine settings. Documents enter through fromJson, which fills
 * absent members with defaults, swaps a recognised earlier default set for the current one and
 * refuses wrong types, unknown names and values out of range. Settings edited through copyWith
 * skip those checks and rely on checkRanges. toEngineSettings then adds the level factors and
 * gives the form the engine works with, which has a checkRanges of its own. One table of
 * out-of-range values drives both the reading and the checking path, so the two must agree on
 * their messages.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_settings.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// The tolerance list of the default settings. It is compared with a fresh PlanSettings and with
// stored documents whose earlier default set was replaced, so a change of that default has to be
// made here too.
const std::vector<double> kCurrentTolerances{0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0};

// A stored document that matches an earlier default set. It has no balance_profile, and that
// absence is part of the match. exclude_fatiha and quantity_metric are the user's own choices and
// survive the replacement. Each call parses a new value, so a test can change its copy without
// touching another test.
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
    // The values differ from the defaults on purpose: a member dropped by toJson or ignored by
    // fromJson would come back as its default, and only a non-default value makes that loss
    // visible.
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
    EXPECT_EQ(PlanSettings::fromJson(settings.toJson()), settings);
    // The written defaults carry a balance_profile, so this also shows that the current set is not
    // taken for an earlier one and altered on reading.
    EXPECT_EQ(PlanSettings::fromJson(PlanSettings().toJson()), PlanSettings());
}

TEST(PlanSettings, WrittenFormHasItsMemberOrderAndWireNames)
{
    const Json written = PlanSettings().toJson();
    std::vector<std::string> names;
    // Walks the members in the order they are written. The checks below fix the first name, the
    // last name and the count of 21, which is the twenty settings of the round trip above plus
    // balance_profile.
    for (const auto &[name, value] : written.items())
        names.push_back(name);
    EXPECT_EQ(names.front(), "balance_profile");
    EXPECT_EQ(names.back(), "require_acceptable_boundaries");
    EXPECT_EQ(names.size(), 21u);
    // Wire spellings are part of the stored format and are not uniform: the strategy uses a
    // hyphen, the scope underscores. Changing either would make existing documents read
    // differently.
    EXPECT_EQ(written.at("hierarchy_strategy"), "top-down");
    EXPECT_EQ(written.at("boundary_scope"), "common_across_adad");
    // Compared as text, so the number form counts too: whole values are written as 1.0 and 10.0,
    // not as 1 and 10.
    EXPECT_EQ(written.at("tolerances").dump(), "[0.2,0.25,0.3,0.35,0.4,0.5,1.0,2.0,5.0,10.0]");
}

TEST(PlanSettings, EnumerationReading)
{
    // An unknown boundary scope is read as commonAcrossAdad instead of failing, unlike the four
    // enumerations below. The selected_adad case shows that a known name is still honoured and
    // does not simply end in that fallback.
    EXPECT_EQ(PlanSettings::fromJson(Json{{"boundary_scope", "everything"}}).boundaryScope,
              BoundaryScope::commonAcrossAdad);
    EXPECT_EQ(PlanSettings::fromJson(Json{{"boundary_scope", "selected_adad"}}).boundaryScope,
              BoundaryScope::selectedAdad);
    struct Case {
        const char *member;
        const char *text;
        const char *message;
    };
    // boundary_minimum_status reports a "range minimum status" because it shares the
    // RangeMinimumStatus type with range_minimum_status, so the message names the type and not the
    // member.
    for (const Case &c : {Case{"hierarchy_strategy", "bottom-up", "Unknown hierarchy strategy: bottom-up"},
                          Case{"quantity_metric", "verses", "Unknown quantity metric: verses"},
                          Case{"range_adjustment_mode", "grow", "Unknown range adjustment mode: grow"},
                          Case{"boundary_minimum_status", "any", "Unknown range minimum status: any"}}) {
        try {
            PlanSettings::fromJson(Json{{c.member, c.text}});
            // Reached when the read did not throw. FAIL leaves the test at once, so the remaining
            // cases are not run after it.
            FAIL() << c.member;
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(PlanSettings, MembersOfTheWrongTypeAreTypeErrors)
{
    // A value of the wrong JSON type gives JsonTypeError, while text of the right type with an
    // unknown name gives FormatError. No conversion is made: "0.1" is not a number, 1 is not a
    // boolean and a lone 0.2 is not a list of one.
    for (const char *text : {R"({"quantity_weight": "0.1"})", R"({"tolerances": [0.1, "x"]})",
                             R"({"exclude_fatiha": 1})", R"({"tolerances": 0.2})", R"({"quantity_metric": 3})"})
        EXPECT_THROW(PlanSettings::fromJson(Json::parse(text)), JsonTypeError) << text;
}

TEST(PlanSettings, FirstEarlierDefaultSetIsReplacedButOwnChoicesKept)
{
    // The stored weights 0.1 and 0.9 come back as 0.05 and 0.95, and the preferred ratio 0.3 as
    // 0.1, because the whole set was recognised as old defaults and not as a choice.
    const PlanSettings settings = PlanSettings::fromJson(earlierSetOne());
    EXPECT_EQ(settings.quantityWeight, 0.05);
    EXPECT_EQ(settings.semanticWeight, 0.95);
    EXPECT_EQ(settings.tolerances, kCurrentTolerances);
    EXPECT_EQ(settings.preferredMinimumQuantityRatio, 0.1);
    EXPECT_FALSE(settings.excludeFatiha);
    EXPECT_EQ(settings.quantityMetric, QuantityMetric::letters);
}

// Three near misses, each made from a new copy of the set so that one change alone has to prevent
// the match. A quantity weight still at 0.1 is the sign that nothing was replaced; a match would
// have made it 0.05.
TEST(PlanSettings, EarlierSetNotRecognisedWhenAMemberDiffers)
{
    Json stored = earlierSetOne();
    // The set does not mention this member, yet giving it a value other than its fallback is
    // enough to make the document a user's own.
    stored["require_acceptable_boundaries"] = false;
    PlanSettings settings = PlanSettings::fromJson(stored);
    EXPECT_EQ(settings.quantityWeight, 0.1);
    EXPECT_FALSE(settings.requireAcceptableBoundaries);

    stored = earlierSetOne();
    stored["balance_profile"] = nullptr; // present at all rules the first set out
    EXPECT_EQ(PlanSettings::fromJson(stored).quantityWeight, 0.1);

    stored = earlierSetOne();
    // Drops 0.15 and leaves nine tolerances. The list has to match as a whole, so a shortened one
    // is kept as it stands.
    stored["tolerances"].erase(0);
    EXPECT_EQ(PlanSettings::fromJson(stored).quantityWeight, 0.1);
}

TEST(PlanSettings, BalancedV4SetsAreRecognisedThroughTheirFallbacks)
{
    // Only the profile and the tolerances are stored. The absent members take fallbacks that agree
    // with the set, so it is recognised and its five tolerances become the current ten.
    const PlanSettings factorised =
        PlanSettings::fromJson(Json::parse(R"({"balance_profile": "balanced_v4", "tolerances": [0.5, 1, 2, 5, 10]})"));
    EXPECT_EQ(factorised.tolerances, kCurrentTolerances);
    EXPECT_TRUE(factorised.requireAcceptableBoundaries);

    const PlanSettings atomic = PlanSettings::fromJson(Json::parse(
        R"({"balance_profile": "balanced_v4", "tolerances": [0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4],
            "preferred_minimum_quantity_ratio": 0.7, "minimum_quantity_ratio": 0.6, "maximum_quantity_ratio": 1.35,
            "hierarchy_strategy": "atomic", "require_acceptable_boundaries": false, "quantity_metric": "words"})"));
    // The ratios, the strategy and the false boundary flag all return to the current defaults,
    // while the metric is kept as the user's choice.
    EXPECT_EQ(atomic, PlanSettings().copyWith({.quantityMetric = QuantityMetric::words}));

    // Without its strategy member the atomic set falls back to "atomic" and
    // still matches; with "top-down" it is neither set.
    const PlanSettings mixed = PlanSettings::fromJson(Json::parse(
        R"({"balance_profile": "balanced_v4", "tolerances": [0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4],
            "preferred_minimum_quantity_ratio": 0.7, "minimum_quantity_ratio": 0.6, "maximum_quantity_ratio": 1.35,
            "hierarchy_strategy": "top-down"})"));
    // Seven tolerances mean the stored list was kept; a recognised set would have been given the
    // ten current ones.
    EXPECT_EQ(mixed.tolerances.size(), 7u);
}

TEST(PlanSettings, EmptyToleranceListIsKept)
{
    // An empty list is a stored value, not an absent member, so the default tolerances must not
    // take its place.
    EXPECT_TRUE(PlanSettings::fromJson(Json{{"tolerances", Json::array()}}).tolerances.empty());
}

TEST(EngineSettings, CarryEverySettingAndTheLevels)
{
    // One boundary flag is changed and the other left at its default, so that the two being
    // swapped on the way into boundaryPolicy would show.
    const PlanSettings settings =
        PlanSettings().copyWith({.excludeFatiha = false, .forbidBlockedBoundaries = false});
    const EngineSettings engine = settings.toEngineSettings({30, 2, 8});
    EXPECT_EQ(engine.levels, (std::vector<int>{30, 2, 8}));
    EXPECT_FALSE(engine.excludeFatihaForFullQuran);
    EXPECT_FALSE(engine.boundaryPolicy.forbidBlockedBoundaries);
    EXPECT_TRUE(engine.boundaryPolicy.requireAcceptableBoundaries);

    const Json written = engine.toJson();
    EXPECT_EQ(written.begin().key(), "engine_profile");
    EXPECT_EQ(written.at("division_algorithm"), "factorized_boundary_priority_v2");
    EXPECT_EQ(written.at("cut_granularity"), "ayah_end");
    EXPECT_EQ(written.at("levels").dump(), "[30,2,8]");
    EXPECT_EQ(written.at("boundary_policy").dump(),
              R"({"forbid_blocked_boundaries":false,"require_acceptable_boundaries":true})");
    // Stepping back from end() gives the last member written. With the first key checked above,
    // this fixes both ends of the written order.
    EXPECT_EQ((--written.end()).key(), "boundary_policy");
}

namespace {

// One setting with a value outside its range. The member name is also the expected argumentName,
// and the message is compared in full, including the way the number is printed.
struct HostileSetting {
    const char *member;
    Json value;
    std::string message;
};

// Values that would make a division meaningless or its work unbounded.
const std::vector<HostileSetting> &hostileSettings()
{
    // Built on the first call and kept, so the returned reference stays valid for both tests.
    // Tolerances are checked one by one: in {0.2, -1e9} the first passes and the second is
    // reported. The 65 values of 0.5 are in range themselves, so their count alone, one past the
    // limit of 64, makes the list fail.
    static const std::vector<HostileSetting> cases{
        {"minimum_quantity_ratio", -1e9, "minimum_quantity_ratio must be between 0 and 1 (found -1e+09)."},
        {"minimum_quantity_ratio", 2, "minimum_quantity_ratio must be between 0 and 1 (found 2)."},
        {"preferred_minimum_quantity_ratio", 1e300,
         "preferred_minimum_quantity_ratio must be between 0 and 1 (found 1e+300)."},
        {"preferred_minimum_quantity_ratio", -0.5,
         "preferred_minimum_quantity_ratio must be between 0 and 1 (found -0.5)."},
        {"maximum_quantity_ratio", 0.5, "maximum_quantity_ratio must be between 1 and 1000 (found 0.5)."},
        {"maximum_quantity_ratio", -1e9, "maximum_quantity_ratio must be between 1 and 1000 (found -1e+09)."},
        {"quantity_weight", -3, "quantity_weight must be between 0 and 1 (found -3)."},
        {"semantic_weight", 1e9, "semantic_weight must be between 0 and 1 (found 1e+09)."},
        {"fallback_maximum_lexical_similarity", 7,
         "fallback_maximum_lexical_similarity must be between 0 and 1 (found 7)."},
        {"hierarchy_boundary_semantic_boost", -1,
         "hierarchy_boundary_semantic_boost must be between 0 and 10 (found -1)."},
        {"weak_boundary_threshold", 1.5, "weak_boundary_threshold must be between 0 and 1 (found 1.5)."},
        {"front_loaded_deviation_weight", 1e308,
         "front_loaded_deviation_weight must be between 0 and 10 (found 1e+308)."},
        {"surah_integrity_tolerance", -1e9, "surah_integrity_tolerance must be between 0 and 1000 (found -1e+09)."},
        {"tolerances", Json::array({0.2, -1e9}), "tolerances must be between 0 and 1000 (found -1e+09)."},
        {"tolerances", Json::array({1e12}), "tolerances must be between 0 and 1000 (found 1e+12)."},
        {"tolerances", Json(std::vector<double>(65, 0.5)), "tolerances must hold at most 64 values (found 65)."},
        {"tolerances", Json(std::vector<double>(1000000, 0.5)),
         "tolerances must hold at most 64 values (found 1000000)."},
    };
    return cases;
}

// Runs the action and hands back its ArgumentError by value, so it can be examined after the
// handler ends. Another exception, or none, becomes an ArgumentError with a telling text, and the
// caller's comparison then fails with that text instead of the test breaking off. Handlers are
// tried in order, so the specific one comes first.
template <typename Action>
ArgumentError argumentFailure(Action action)
{
    try {
        action();
    } catch (const ArgumentError &error) {
        return error;
    } catch (const std::exception &error) {
        return ArgumentError(std::string("other failure: ") + error.what());
    }
    return ArgumentError("no failure");
}

} // namespace

// Stored and requested settings are read through fromJson: a hostile value
// fails there, naming the setting, before anything uses it.
TEST(PlanSettings, ValuesOutsideTheirRangesAreRefusedWhenRead)
{
    for (const HostileSetting &c : hostileSettings()) {
        const ArgumentError error = argumentFailure([&] { PlanSettings::fromJson(Json{{c.member, c.value}}); });
        EXPECT_EQ(error.what(), c.message) << c.member;
        EXPECT_EQ(error.argumentName(), c.member);
    }
}

// Edited settings are made with copyWith, which checks nothing: the owner
// of the settings checks them before keeping or using them.
TEST(PlanSettings, ValuesOutsideTheirRangesAreRefusedWhenChecked)
{
    for (const HostileSetting &c : hostileSettings()) {
        // Builds the same hostile settings without going through fromJson, which would refuse
        // them. The default document supplies valid values for the other members, and the raw
        // numbers are then carried over one at a time.
        Json stored = PlanSettings().toJson();
        stored[c.member] = c.value;
        PlanSettings settings;
        settings.tolerances = json::requireArray(stored, "tolerances").get<std::vector<double>>();
        // Some table values, such as -3 and 7, are JSON integers, so requireReal has to take those
        // as well as fractions.
        const auto real = [&](const char *name) { return json::requireReal(stored, name); };
        // The tolerances assigned just before are not named here and so are carried over, which
        // the tolerance cases depend on.
        settings = settings.copyWith({.quantityWeight = real("quantity_weight"),
                                      .semanticWeight = real("semantic_weight"),
                                      .preferredMinimumQuantityRatio = real("preferred_minimum_quantity_ratio"),
                                      .minimumQuantityRatio = real("minimum_quantity_ratio"),
                                      .maximumQuantityRatio = real("maximum_quantity_ratio"),
                                      .fallbackMaximumLexicalSimilarity = real("fallback_maximum_lexical_similarity"),
                                      .hierarchyBoundarySemanticBoost = real("hierarchy_boundary_semantic_boost"),
                                      .weakBoundaryThreshold = real("weak_boundary_threshold"),
                                      .frontLoadedDeviationWeight = real("front_loaded_deviation_weight"),
                                      .surahIntegrityTolerance = real("surah_integrity_tolerance")});
        EXPECT_EQ(argumentFailure([&] { settings.checkRanges(); }).what(), c.message) << c.member;
        // The level 30 is valid, so the setting is the one thing that can fail, and the engine
        // form must report it in the same words.
        EXPECT_EQ(argumentFailure([&] { settings.toEngineSettings({30}).checkRanges(); }).what(), c.message)
            << c.member;
    }
    // Comparisons with NaN are false, so a check written as "below 0 or above 1" would let it
    // pass. It has to be refused like a number out of range.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(argumentFailure([&] { PlanSettings().copyWith({.minimumQuantityRatio = notANumber}).checkRanges(); })
                  .what(),
              std::string("minimum_quantity_ratio must be between 0 and 1 (found nan)."));
}

TEST(PlanSettings, TheDefaultAndEarlierSetsAreInRange)
{
    EXPECT_NO_THROW(PlanSettings().checkRanges());
    EXPECT_NO_THROW(PlanSettings::fromJson(earlierSetOne()).checkRanges());
    // The limits themselves are allowed: 0 and 1 for the weights and ratios, 1000 for the maximum
    // ratio and the tolerances, and 64 tolerances at once.
    const PlanSettings edges = PlanSettings().copyWith({.quantityWeight = 0.0,
                                                        .semanticWeight = 1.0,
                                                        .tolerances = std::vector<double>(64, 1000.0),
                                                        .preferredMinimumQuantityRatio = 1.0,
                                                        .minimumQuantityRatio = 0.0,
                                                        .maximumQuantityRatio = 1000.0,
                                                        .surahIntegrityTolerance = 0.0});
    EXPECT_NO_THROW(edges.checkRanges());
    // fromJson applies the same inclusive limits, and a stored 0.0 is not confused with an absent
    // member.
    EXPECT_EQ(PlanSettings::fromJson(edges.toJson()), edges);
}

TEST(EngineSettings, MoreThanSixtyFourLevelsAreRefused)
{
    EngineSettings settings = PlanSettings().toEngineSettings(std::vector<int>(64, 1));
    EXPECT_NO_THROW(settings.checkRanges());
    // The 65th factor is the first one too many; the 64 before it were accepted just above.
    settings.levels.push_back(1);
    const ArgumentError error = argumentFailure([&] { settings.checkRanges(); });
    EXPECT_STREQ(error.what(), "Must contain at most 64 factors");
    EXPECT_EQ(error.argumentName(), "levels");
    // An empty list is refused too, with the message about positive factors and not the one about
    // the limit.
    settings.levels = {};
    EXPECT_STREQ(argumentFailure([&] { settings.checkRanges(); }).what(), "Must contain positive factors");
}
