/*
 * Checks that plan documents survive decoding and encoding, that gaps in them take fixed defaults,
 * and that bad input ends in an exception, mostly with a message naming the cause. Most plan tests
 * start from minimalPlan or minimalSegment, change the members they are about and go through
 * fromJson, using decodeSegment to look at one segment and failureOf to look at a refusal. The
 * tests on whole texts use decode and encode instead. The last two tests cover BaselineDivision,
 * which keeps a list of end verses for each level.
 */
#include <gtest/gtest.h>

#include "engine/documents/baseline_division.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "engine/nesting_fixture.h"

using namespace nivora;

namespace {

// A small version-10 plan as the engine writes it, with two levels, the
// first surah excluded from counting and a range adjustment.
const char *kPlanV10 = R"({"schema_version":10,"generated_at":"2026-12-14T09:00:43.123Z",)"
    R"("riwaya":{"id":1,"code":"hafs","name_ar":"حفص","has_full_text":true,"adad_type_id":1,"adad_code":"kufi","adad_name_ar":"الكوفي"},)"
    R"("source":{"db":"asset:quran-v1"},"settings":{"engine_profile":"balanced_v6","quantity_metric":"tokens"},)"
    R"("quantity_metric":"tokens",)"
    R"("requested_range":{"start":{"surah":1,"ayah":1},"end":{"surah":114,"ayah":6}},)"
    R"("effective_range":{"start":{"surah":1,"ayah":1},"end":{"surah":114,"ayah":6}},)"
    R"("range_adjustment":{"mode":"expand","minimum_status":"acceptable","changed":false,)"
    R"("start":{"requested":{"surah":1,"ayah":1},"effective":{"surah":1,"ayah":1},"changed":false,"direction":"unchanged","reason":"surah_start","boundary_status":"structural"},)"
    R"("end":{"requested":{"surah":114,"ayah":6},"effective":{"surah":114,"ayah":6},"changed":false,"direction":"unchanged","reason":"surah_end","boundary_status":"structural"}},)"
    R"("counting_policy":"exclude_fatiha_for_full_quran",)"
    R"("excluded_prefix":{"start":{"surah":1,"ayah":1},"end":{"surah":1,"ayah":7}},)"
    R"("excluded_prefix_quantity_count":29,"excluded_prefix_word_count":29,)"
    R"("levels":{"juz":[{"level":"juz","index":1,"parent_level":null,"parent_index":null,)"
    R"("start":{"surah":1,"ayah":1},"display_start":{"surah":1,"ayah":1},"count_start":{"surah":2,"ayah":1},"end":{"surah":2,"ayah":141},)"
    R"("quantity_count":2500,"target_quantity_count":2600.5,"word_count":2500,"target_word_count":2600.5,)"
    R"("deviation":0.038646,"search_tolerance":0.0,"unsupported_in_v1":false,)"
    R"("excluded_prefix_quantity_count":29,"excluded_prefix_word_count":29,"selection_reason":"balanced",)"
    R"("end_boundary_score":{"after":{"surah":2,"ayah":141},"quality":1.0,"coverage":0.333333,"allowed":true,"tier":"preferred",)"
    R"("semantic_penalty":0.0,"topic_penalty":0.0,"surah_end_bonus":0.35,"boundary_status":"preferred",)"
    R"("decision_reason":"quarter_end","confidence":1.0,"lexical_similarity":0.0,"topic_block_id":null,)"
    R"("penalties":{"surah_end_bonus":-0.35},"reasons":["preferred","quarter_end"],)"
    R"("links":[{"after":{"surah":2,"ayah":141},"next":{"surah":2,"ayah":142},"relation_kind":"k","tier":"t","source":"s",)"
    R"("reason_code":"r","label":null,"summary":"why","blocks_boundary":false,"semantic_penalty":0.1,"topic_penalty":0.2}]}}],)"
    R"("@":[{"level":"@","index":1,"parent_level":"juz","parent_index":1,)"
    R"("start":{"surah":2,"ayah":1},"display_start":{"surah":2,"ayah":1},"count_start":{"surah":2,"ayah":1},"end":{"surah":2,"ayah":5},)"
    R"("quantity_count":50,"target_quantity_count":52.0,"word_count":50,"target_word_count":52.0,)"
    R"("deviation":0.038462,"search_tolerance":0.2,"unsupported_in_v1":false,)"
    R"("end_boundary_score":{"after":{"surah":2,"ayah":5},"quality":0.78,"coverage":0.0,"allowed":true,"tier":"acceptable",)"
    R"("semantic_penalty":0.0,"topic_penalty":0.0,"surah_end_bonus":0.0,"boundary_status":"acceptable",)"
    R"("decision_reason":"missing_boundary_decision","confidence":0.5,"lexical_similarity":0.0,"topic_block_id":7,)"
    R"("penalties":{},"reasons":["acceptable","missing_boundary_decision"],"links":[]}}]}})";

// Everything left out here, such as the schema version, the time and the range adjustment, has to
// stay optional for the decoder, since many tests rely on this plan being accepted as it is.
Json minimalPlan()
{
    return Json::parse(R"({"riwaya": {"id": 1, "code": "hafs"}, "settings": {}, "levels": {}})");
}

Json minimalSegment()
{
    return Json::parse(R"({"level": "juz", "start": {"surah": 1, "ayah": 1}, "end": {"surah": 2, "ayah": 5},
                           "end_boundary_score": {"after": {"surah": 2, "ayah": 5}}})");
}

// Wraps the segment in a plan because segments are decoded here only as part of one. Levels come
// back as pairs of name and segments, hence the second; at() throws if the decoder dropped the
// level or the segment, where an index would read out of bounds.
NivoraSegment decodeSegment(const Json &segment)
{
    Json plan = minimalPlan();
    plan["levels"]["juz"] = Json::array({segment});
    return NivoraPlanCodec::fromJson(plan).levels.at(0).second.at(0);
}

// Only a FormatError becomes text; another kind of exception escapes and fails the calling test. A
// plan that is accepted gives "no failure", which then shows up as a mismatch with the expected
// message.
std::string failureOf(const Json &plan)
{
    try {
        NivoraPlanCodec::fromJson(plan);
    } catch (const FormatError &error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(NivoraPlanCodec, VersionTenDocumentRoundTripsByteForByte)
{
    const NivoraPlan plan = NivoraPlanCodec::decode(kPlanV10);
    // The comparison is on text, so the order of members, the form of numbers such as 52.0 and the
    // milliseconds of the time all have to come back unchanged. A change to what the encoder
    // writes needs the same change in kPlanV10.
    EXPECT_EQ(NivoraPlanCodec::encode(plan), kPlanV10);
    ASSERT_EQ(plan.levels.size(), 2u);
    // "@" sorts before "juz" but comes second in the document, so this fails if the levels are
    // ever kept in a sorted map.
    EXPECT_EQ(plan.levels[1].first, "@");
    EXPECT_EQ(plan.excludedPrefixQuantityCount, 29);
    // The segment starts at 1:1 but counts from 2:1, because the seven verses of the first surah
    // are excluded.
    EXPECT_EQ(plan.levels[0].second[0].effectiveCountStart(), (AyahRef{2, 1}));
    EXPECT_EQ(NivoraPlanCodec::decode(NivoraPlanCodec::encode(plan)), plan);
}

TEST(NivoraPlanCodec, SchemaVersionsOutsideEightToTenAreRefused)
{
    Json plan = minimalPlan();
    // A plan without a schema version is read as version 8, the oldest one accepted.
    EXPECT_EQ(NivoraPlanCodec::fromJson(plan).schemaVersion, 8);
    for (int version : {7, 11}) {
        plan["schema_version"] = version;
        EXPECT_EQ(failureOf(plan), "Unsupported nivora plan schema: " + std::to_string(version));
    }
    // A fractional version is truncated, not rounded: 9.7 becomes 9, whereas rounding would give
    // 10.
    plan["schema_version"] = 9.7;
    EXPECT_EQ(NivoraPlanCodec::fromJson(plan).schemaVersion, 9);
}

TEST(NivoraPlanCodec, MetricComesFromThePlanThenTheSettingsThenTokens)
{
    // The same plan is built up from the weakest source to the strongest, so at each step the
    // earlier values are still there to be overruled: "words" wins while the settings still say
    // "letters".
    Json plan = minimalPlan();
    EXPECT_EQ(NivoraPlanCodec::fromJson(plan).quantityMetric, QuantityMetric::tokens);
    plan["settings"]["quantity_metric"] = "letters";
    EXPECT_EQ(NivoraPlanCodec::fromJson(plan).quantityMetric, QuantityMetric::letters);
    plan["quantity_metric"] = "words";
    EXPECT_EQ(NivoraPlanCodec::fromJson(plan).quantityMetric, QuantityMetric::words);
    plan["quantity_metric"] = "verses";
    // An unknown name in the plan is refused; it does not fall back to the valid metric in the
    // settings.
    EXPECT_EQ(failureOf(plan), "Unknown quantity metric: verses");
}

TEST(NivoraPlanCodec, UnreadableTimeSourceAndRiwayaTakeTheirDefaults)
{
    Json plan = minimalPlan();
    plan["generated_at"] = "yesterday";
    // A string stands where an object is expected. Unlike riwaya, settings and levels, a source of
    // the wrong type is tolerated and gives the default db.
    plan["source"] = "db";
    const NivoraPlan decoded = NivoraPlanCodec::fromJson(plan);
    EXPECT_EQ(formatUtcTime(decoded.generatedAt), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(decoded.db, "asset");
    // With only an id and a code in the riwaya, the name repeats the code, and the adad code and
    // name both carry the number of adadTypeId.
    EXPECT_EQ(decoded.riwaya.nameAr, "hafs");
    EXPECT_EQ(decoded.riwaya.adadTypeId, 1);
    EXPECT_EQ(decoded.riwaya.adadCode, "adad_1");
    EXPECT_EQ(decoded.riwaya.adadNameAr, "العد 1");
}

TEST(NivoraPlanCodec, OlderSegmentsReadTheirWordCountMembers)
{
    Json older = minimalSegment();
    older["word_count"] = 120;
    older["target_word_count"] = 118.5;
    Json current = minimalSegment();
    current["quantity_count"] = 120;
    current["target_quantity_count"] = 118.5;
    EXPECT_EQ(decodeSegment(older), decodeSegment(current));
    // The equality above would also hold if both spellings were ignored, so one count is checked
    // by value.
    EXPECT_EQ(decodeSegment(older).quantityCount, 120);
}

TEST(NivoraPlanCodec, SegmentDefaultsAndTheirWrittenForm)
{
    Json segment = minimalSegment();
    // An explicit null must read like an absent index, and it is written back as null below.
    segment["parent_index"] = nullptr;
    const NivoraSegment decoded = decodeSegment(segment);
    EXPECT_FALSE(decoded.parentIndex.has_value());
    EXPECT_EQ(decoded.endBoundaryScore.confidence, 1.0);
    EXPECT_EQ(decoded.endBoundaryScore.tier, "clean");
    EXPECT_EQ(decoded.endBoundaryScore.decisionReason, "legacy_score");
    EXPECT_TRUE(decoded.endBoundaryScore.allowed);

    const Json written = decoded.toJson();
    EXPECT_TRUE(written.at("parent_index").is_null());
    // The input has neither display_start nor count_start; both are written out with the value of
    // start. The optional members checked below are left out instead of being written as null.
    EXPECT_EQ(written.at("display_start"), written.at("start"));
    EXPECT_EQ(written.at("count_start"), written.at("start"));
    EXPECT_FALSE(written.contains("selection_reason"));
    EXPECT_FALSE(written.contains("excluded_prefix_quantity_count"));
}

TEST(NivoraPlanCodec, RealsAreWrittenWithSixDecimalsHalfAwayFromZero)
{
    NivoraSegment segment = decodeSegment(minimalSegment());
    struct Case {
        double value;
        double written;
    };
    // In millionths, 123456.7 rounds to 123457 and 0.4 to 0. The two ties tell the rounding modes
    // apart: -0.5 goes to -1 and 2500000.5 to 2500001, where rounding half to even would give 0
    // and 2500000.
    for (const Case &c : {Case{0.1234567, 0.123457}, Case{0.0000004, 0.0}, Case{-0.0000005, -0.000001},
                          Case{2.5000005, 2.500001}}) {
        segment.deviation = c.value;
        EXPECT_DOUBLE_EQ(segment.toJson().at("deviation").get<double>(), c.written) << c.value;
    }
}

TEST(NivoraPlanCodec, EndpointsReadWithDefaultsAndUnknownDirections)
{
    Json plan = minimalPlan();
    plan["range_adjustment"] = Json::parse(R"({"changed": true,
        "start": {"requested": {"surah": 2, "ayah": 3}, "effective": {"surah": 2, "ayah": 1}, "direction": "sideways"},
        "end": {"requested": {"surah": 2, "ayah": 9}, "effective": {"surah": 2, "ayah": 9}}})");
    const RangeAdjustmentResult adjustment = *NivoraPlanCodec::fromJson(plan).rangeAdjustment;
    // An unknown direction is read as unchanged, while an unknown quantity metric makes the whole
    // plan fail.
    EXPECT_EQ(adjustment.start.direction, RangeEndpointDirection::unchanged);
    EXPECT_EQ(adjustment.start.reason, "loaded_plan");
    EXPECT_EQ(adjustment.end.boundaryStatus, "unknown");
    EXPECT_EQ(adjustment.mode, RangeAdjustmentMode::exact);
    EXPECT_EQ(adjustment.minimumStatus, RangeMinimumStatus::acceptable);
    // The adjustment has no ranges of its own in this document, so they are put together from the
    // two endpoints: requested 2:3 to 2:9, effective 2:1 to 2:9.
    EXPECT_EQ(adjustment.requestedRange, (QuranRange{{2, 3}, {2, 9}}));
    EXPECT_EQ(adjustment.effectiveRange, (QuranRange{{2, 1}, {2, 9}}));
    EXPECT_TRUE(adjustment.changed());
}

TEST(NivoraPlanCodec, NonObjectsAreNamedInTheFailure)
{
    struct Case {
        const char *path;
        Json value;
        const char *message;
    };
    // Each path is a JSON pointer to the value that gets replaced. A bad segment is reported under
    // the name of its level, and a bad link under "links", without its index.
    const std::vector<Case> cases{
        {"/riwaya", "hafs", "Expected an object for riwaya"},
        {"/settings", Json::array(), "Expected an object for settings"},
        {"/levels", nullptr, "Expected an object for levels"},
        {"/levels/juz/0", 3, "Expected an object for juz"},
        {"/levels/juz/0/end_boundary_score", "x", "Expected an object for end_boundary_score"},
        {"/levels/juz/0/end_boundary_score/links", Json::array({1}), "Expected an object for links"},
        {"/range_adjustment", Json::parse(R"({"start": 1, "end": {}})"), "Expected an object for range start"},
    };
    for (const Case &c : cases) {
        Json plan = minimalPlan();
        // The paths below /levels/juz/0 need a segment to land on. The plan is rebuilt for each
        // case so that the damage of one does not reach the next.
        plan["levels"]["juz"] = Json::array({minimalSegment()});
        plan[Json::json_pointer(c.path)] = c.value;
        EXPECT_EQ(failureOf(plan), c.message) << c.path;
    }
}

TEST(NivoraPlanCodec, DecodeRefusesTextThatIsNotAnObject)
{
    EXPECT_THROW(NivoraPlanCodec::decode("[]"), FormatError);
    EXPECT_THROW(NivoraPlanCodec::decode("{\"riwaya\":"), FormatError);
}

TEST(NivoraPlanCodec, DecodeRefusesAPlanNestedTooDeeply)
{
    Json plan = minimalPlan();
    plan["extra"] = 1;
    std::string text = plan.dump();
    // Position 1 is just behind the opening brace, so the deep member comes first and the trailing
    // comma joins it to the members already there.
    text.insert(1, R"("notes":)" + test::nestedArrays(test::kHostileDepth) + ",");
    try {
        NivoraPlanCodec::decode(text);
        FAIL() << "decoded";
    } catch (const FormatError &error) {
        EXPECT_STREQ(error.what(), "Invalid JSON in plan: the value is nested too deeply (more than 512 levels)");
    }
}

TEST(BaselineDivision, KeepsTheEndsOfEachLevelInOrder)
{
    const BaselineDivision baseline = BaselineDivision::decode(R"({"riwaya_code": "hafs", "levels": {
        "juz": [{"index": 1, "end": {"surah": 2, "ayah": 141}}, {"index": 2, "end": {"surah": 2, "ayah": 252}}],
        "surah": [{"index": 1, "end": {"surah": 1, "ayah": 7}, "unsupported_in_v1": false}]}})");
    ASSERT_EQ(baseline.levels().size(), 2u);
    EXPECT_EQ(baseline.levels()[0].first, "juz");
    // level() gives a pointer, null for a level the document lacks, so callers must test it before
    // dereferencing.
    EXPECT_EQ(*baseline.level("juz"), (std::vector<AyahRef>{{2, 141}, {2, 252}}));
    EXPECT_EQ(baseline.level("hizb"), nullptr);
}

TEST(BaselineDivision, WithoutLevelsIsRefused)
{
    for (const char *text : {R"({"riwaya_code": "hafs"})", R"({"levels": null})"}) {
        try {
            BaselineDivision::decode(text);
            FAIL() << text;
        } catch (const FormatError &error) {
            // The second text has no riwaya_code, and its message still names baseline_hafs.
            EXPECT_STREQ(error.what(), "Baseline has no levels: asset:baseline_hafs");
        }
    }
    EXPECT_THROW(BaselineDivision::decode(R"({"riwaya_code": 1, "levels": {}})"), JsonTypeError);
}
