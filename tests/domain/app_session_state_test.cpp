/*
 * Pins how a reading session is stored as JSON, read back and changed by copying. The tests
 * compare whole sessions where they can, using the default session and one in which no field has
 * its default value. Reading is lenient about absent, null and unknown values but throws on
 * members of the wrong JSON type. The copyWith tests separate a field that isn't given from one
 * given as none.
 */
#include <gtest/gtest.h>

#include "domain/app_session_state.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// Each field differs from its default, so a member that toJson or fromJson forgets comes back as
// the default and breaks the equality in the round-trip test. A new field needs a non-default
// value here to get the same cover.
AppSessionState everyFieldChanged()
{
    AppSessionState session;
    session.hasLaunched = true;
    session.section = AppSection::surahs;
    session.riwayaCode = "warsh";
    session.requestedRiwayaCode = "qalun";
    session.displayMode = ReaderDisplayMode::tattawiMaqari;
    session.granularity = ReaderGranularity::quarterHizb;
    session.unitIndex = 41;
    session.anchor = {2, 255};
    session.activePlanId = "1718022896789012";
    session.readerPlanId = "ready_plan_juz";
    session.readerPlanLevel = 2;
    session.localeCode = "fr";
    session.hasSelectedLocale = true;
    session.numeralSystem = NumeralSystem::indian;
    session.themeMode = AppThemeMode::dark;
    session.colorAyahMarkers = false;
    session.readyPlansSeedVersion = 3;
    return session;
}

} // namespace

TEST(AppSessionState, DefaultSessionIsWrittenWithEveryMemberInOrder)
{
    // Compares the dumped text rather than a Json value, so member order and the explicit nulls of
    // unset optional fields count too.
    EXPECT_EQ(AppSessionState{}.toJson().dump(),
              R"({"has_launched":false,"section":"home","riwaya_code":"hafs","requested_riwaya_code":null,)"
              R"("display_mode":"mushafPages","granularity":"page","unit_index":0,"anchor":{"surah":1,"ayah":1},)"
              R"("active_plan_id":null,"reader_plan_id":null,"reader_plan_level":null,"locale_code":"ar",)"
              R"("has_selected_locale":false,"numeral_system":"arabic","theme_mode":"system",)"
              R"("color_ayah_markers":true,"ready_plans_seed_version":0})");
}

TEST(AppSessionState, EmptyOrNullMembersGiveTheDefaultSession)
{
    EXPECT_EQ(AppSessionState::fromJson(Json::object()), AppSessionState{});

    // Starting from the written default session puts every member toJson writes into the object,
    // so nulling the values covers them without a separate list of names.
    Json nulls = AppSessionState{}.toJson();
    for (auto &member : nulls)
        member = nullptr;
    EXPECT_EQ(AppSessionState::fromJson(nulls), AppSessionState{});
}

TEST(AppSessionState, EveryFieldSurvivesTheRoundTrip)
{
    const AppSessionState session = everyFieldChanged();
    EXPECT_EQ(AppSessionState::fromJson(session.toJson()), session);
    // Going through text as well checks the session against values the JSON parser makes, not just
    // those toJson built in memory.
    EXPECT_EQ(AppSessionState::fromJson(Json::parse(session.toJson().dump())), session);
}

// A string that names no member is tolerated, and letter case matters: "Reader" isn't "reader" and
// falls back to home. The number 3.9 is cut to 3, and an anchor that is a string rather than an
// object gives 1:1.
TEST(AppSessionState, UnknownNamesGiveTheDefaultMember)
{
    const AppSessionState session = AppSessionState::fromJson(Json::parse(
        R"({"section": "Reader", "display_mode": "pages", "granularity": "Juz", "numeral_system": "roman",
            "theme_mode": "", "unit_index": 3.9, "anchor": "2:5"})"));
    EXPECT_EQ(session.section, AppSection::home);
    EXPECT_EQ(session.displayMode, ReaderDisplayMode::mushafPages);
    EXPECT_EQ(session.granularity, ReaderGranularity::page);
    EXPECT_EQ(session.numeralSystem, NumeralSystem::arabic);
    EXPECT_EQ(session.themeMode, AppThemeMode::system);
    EXPECT_EQ(session.unitIndex, 3);
    EXPECT_EQ(session.anchor, (AyahRef{1, 1}));
}

class AppSessionStateRejects : public testing::TestWithParam<const char *> {};

// The counterpart of the lenient cases: a section of "Reader" falls back, but a section of 1
// throws. Likewise an anchor given as a string falls back, while an anchor object whose surah is
// "two" throws.
TEST_P(AppSessionStateRejects, MembersOfTheWrongJsonType)
{
    EXPECT_THROW(AppSessionState::fromJson(Json::parse(GetParam())), FormatError);
}

INSTANTIATE_TEST_SUITE_P(Members, AppSessionStateRejects,
                         testing::Values(R"({"unit_index": "3"})", R"({"has_launched": "true"})",
                                         R"({"riwaya_code": 5})", R"({"section": 1})",
                                         R"({"requested_riwaya_code": false})", R"({"reader_plan_level": "2"})",
                                         R"({"color_ayah_markers": 1})", R"({"ready_plans_seed_version": [0]})",
                                         R"({"anchor": {"surah": "two"}})"));

// For the fields that may be empty, being left out and being given as nullopt mean different
// things: the first keeps the old value, the second clears it. activePlanId isn't given here, so
// it must survive the clearing of its neighbours.
TEST(AppSessionState, CopyWithClearsOptionalFieldsOnlyWhenTheyAreGiven)
{
    const AppSessionState session = everyFieldChanged();

    EXPECT_EQ(session.copyWith({}), session);

    const AppSessionState cleared = session.copyWith(
        {.requestedRiwayaCode = std::nullopt, .readerPlanId = std::nullopt, .readerPlanLevel = std::nullopt});
    EXPECT_FALSE(cleared.requestedRiwayaCode);
    EXPECT_FALSE(cleared.readerPlanId);
    EXPECT_FALSE(cleared.readerPlanLevel);
    EXPECT_EQ(cleared.activePlanId, session.activePlanId);

    // A plain field given as none keeps its value.
    const AppSessionState kept = session.copyWith({.riwayaCode = std::nullopt, .unitIndex = std::nullopt});
    EXPECT_EQ(kept, session);
}

// Starts from the default session, so the untouched riwayaCode must still be "hafs" at the end.
TEST(AppSessionState, CopyWithReplacesTheFieldsGiven)
{
    const AppSessionState session = AppSessionState{}.copyWith({
        .section = AppSection::reader,
        .granularity = ReaderGranularity::juz,
        .anchor = AyahRef{18, 1},
        .activePlanId = "p1",
        .readerPlanId = std::optional<std::string>("p2"),
        .readerPlanLevel = 1,
        .themeMode = AppThemeMode::light,
    });
    EXPECT_EQ(session.section, AppSection::reader);
    EXPECT_EQ(session.granularity, ReaderGranularity::juz);
    EXPECT_EQ(session.anchor, (AyahRef{18, 1}));
    EXPECT_EQ(session.activePlanId, "p1");
    EXPECT_EQ(session.readerPlanId, "p2");
    EXPECT_EQ(session.readerPlanLevel, 1);
    EXPECT_EQ(session.themeMode, AppThemeMode::light);
    EXPECT_EQ(session.riwayaCode, "hafs");
}
