/*
 * Runs the rules that judge how well a reading may stop after a verse, using one small invented
 * text. The text is built so that its verse ends meet different rules, some of them two at once,
 * which shows which rule wins. The tests then look at the same result from several sides: the
 * decision rows, the links that explain them, the totals and the evidence tables. Rows are JSON
 * arrays read by position, so a change in column order breaks these tests. A separate case covers
 * the word similarity behind the continuity rule.
 */
#include <gtest/gtest.h>

#include "semantic_rules.h"

namespace nivora::content {
namespace {

// A small text: verse texts with ruku and quarter flags per verse.
struct Sample {
    // The three vectors run in parallel: index i describes the same verse in each. Adding through
    // add() keeps them equally long.
    std::vector<SourceVerse> verses;
    std::vector<bool> ruku;
    std::vector<bool> quarter;

    // Both flags mark the end of the verse being added, not the start of the next one.
    void add(int surah, int ayah, std::string text, bool rukuEnd = false, bool quarterEnd = false)
    {
        verses.push_back({surah, ayah, std::move(text)});
        ruku.push_back(rukuEnd);
        quarter.push_back(quarterEnd);
    }
    SemanticResult build() const { return buildSemanticData(verses, ruku, quarter); }
};

// Finds the row for the stop after the given verse and returns a reference into the result, so the
// result must be held in a variable. The last verse, 2:2, has no row and would throw.
const Json &decisionAfter(const SemanticResult &result, int surah, int ayah)
{
    for (const Json &row : result.semantic.at("decisions")) {
        if (row[0] == surah && row[1] == ayah)
            return row;
    }
    throw std::runtime_error("no decision");
}

// Returns copies in table order, and an empty vector when the verse end has no link.
std::vector<Json> linksAfter(const SemanticResult &result, int surah, int ayah)
{
    std::vector<Json> links;
    for (const Json &row : result.semantic.at("links")) {
        if (row[0] == surah && row[1] == ayah)
            links.push_back(row);
    }
    return links;
}

// Every verse uses its own words unless a case wants them shared.
Sample sample()
{
    // Several ends depend on the verse that follows, so inserting or reordering verses changes the
    // expectations of the tests below.
    Sample s;
    s.add(1, 1, "قَالَ رَجُلٞ صَالِحٞ");                              // 1:1
    s.add(1, 2, "ذَهَبَ ٱلۡقَوۡمُ");                                  // 1:2, next opens with wa-anna
    s.add(1, 3, "وَأَنَّ ٱلنَّهَارَ طَوِيلٞ");                        // 1:3, next opens with fathatan
    s.add(1, 4, "وَرَسُولًا كَرِيمٗا", true);                          // 1:4 ruku end, next opens with alladhina
    s.add(1, 5, "ٱلَّذِينَ سَمِعُواْ");                                // 1:5
    s.add(1, 6, "ٱلۡقَارِعَةُ ٱلۡعَظِيمَةُ");                          // 1:6, strong continuity with 1:7
    s.add(1, 7, "مَا ٱلۡقَارِعَةُ ٱلۡعَظِيمَةُ", false, true);         // 1:7 quarter end, continuity with 1:8
    s.add(1, 8, "وَمَآ أَدۡرَىٰكَ مَا ٱلۡقَارِعَةُ ٱلۡعَظِيمَةُ");      // 1:8
    s.add(2, 1, "أَن تَقُومَ ٱلسَّاعَةُ");                            // surah end before it
    s.add(2, 2, "سَبِّحۡ بُكۡرَةٗ");
    return s;
}

TEST(SemanticRules, AppliesTheRulesInOrder)
{
    const SemanticResult result = sample().build();
    // Where two rules meet, these rows fix the winner. At 1:4 the ruku end beats the dependent
    // opening of 1:5, but at 1:7 the shared words beat the quarter end.
    const struct {
        int surah;
        int ayah;
        const char *status;
        const char *reason;
    } cases[] = {
        {1, 1, "acceptable", "no_strong_relation"},
        {1, 2, "hard_forbidden", "very_strong_semantic_relation"},
        {1, 3, "hard_forbidden", "very_strong_semantic_relation"},
        {1, 4, "preferred", "ruku_end"},                                 // tradition kept before alladhina
        {1, 5, "acceptable", "no_strong_relation"},
        {1, 6, "topic_forbidden", "strong_topic_relation"},
        {1, 7, "topic_forbidden", "topic_division_conflict_continuity_wins"},
        {1, 8, "preferred", "surah_end"},                                // even before "an"
        {2, 1, "acceptable", "no_strong_relation"},
    };
    for (const auto &c : cases) {
        const Json &row = decisionAfter(result, c.surah, c.ayah);
        EXPECT_EQ(row[4], c.status) << c.surah << ":" << c.ayah;
        EXPECT_EQ(row[6], c.reason) << c.surah << ":" << c.ayah;
    }
    // One decision per verse end but the last.
    EXPECT_EQ(result.semantic.at("decisions").size(), 9u);
    // The four statuses add up to the nine decisions: 1:4 and 1:8 preferred, 1:1, 1:5 and 2:1
    // acceptable, 1:6 and 1:7 topic, 1:2 and 1:3 hard.
    EXPECT_EQ(result.counts.preferred, 2);
    EXPECT_EQ(result.counts.acceptable, 3);
    EXPECT_EQ(result.counts.topicForbidden, 2);
    EXPECT_EQ(result.counts.hardForbidden, 2);
    EXPECT_EQ(result.counts.continuityConflicts, 1);
    // This is 1:4. The surah end at 1:8 is not counted, although 2:1 opens with "an".
    EXPECT_EQ(result.counts.openingsAtTraditionalEnds, 1);
}

TEST(SemanticRules, DependentOpeningsBlockWithALink)
{
    const SemanticResult result = sample().build();
    const std::vector<Json> links = linksAfter(result, 1, 2);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0][4], "dependent_opening");
    EXPECT_EQ(links[0][7], "very_strong_semantic_relation");
    // The matched opening is stored without its marks, so the vowelled word of verse 1:3 appears
    // here in bare letters.
    EXPECT_EQ(links[0][8], "وأن");
    // Column 10 tells whether the link blocks the stop. It is true here and false for the link at
    // 1:4 below.
    EXPECT_EQ(links[0][10], true);
    EXPECT_EQ(decisionAfter(result, 1, 2)[7], 0.9);
    EXPECT_EQ(decisionAfter(result, 1, 3)[7], 0.8); // fathatan
    EXPECT_EQ(decisionAfter(result, 1, 2)[10], "very_strong");

    // At a ruku end the link is kept but does not block.
    const std::vector<Json> kept = linksAfter(result, 1, 4);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0][7], "dependent_opening_at_traditional_end");
    EXPECT_EQ(kept[0][10], false);
}

TEST(SemanticRules, ContinuityFormsTopicBlocksAndSharesItsTerms)
{
    const SemanticResult result = sample().build();
    const Json &first = decisionAfter(result, 1, 6);
    const Json &second = decisionAfter(result, 1, 7);
    EXPECT_GE(first[8].get<double>(), kStrongContinuity);
    // Column 5 numbers the topic block. Ends outside any block hold null rather than 0, as 1:1
    // shows.
    EXPECT_EQ(first[5], 1);
    EXPECT_EQ(second[5], 1); // consecutive ends: one block
    EXPECT_NE(first[9].get<std::string>().find("القارعة"), std::string::npos);
    EXPECT_TRUE(decisionAfter(result, 1, 1)[5].is_null());
    const std::vector<Json> links = linksAfter(result, 1, 6);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0][4], "lexical_continuity");
    // The decision is topic_forbidden, yet its link is not marked as blocking. That mark appears
    // here on the dependent opening at 1:2.
    EXPECT_EQ(links[0][10], false);
    // The link repeats the continuity score of its decision, so the two columns must come from the
    // same value.
    EXPECT_EQ(links[0][12], first[8]);
}

TEST(SemanticRules, CountTablesHoldOnlyEndsWithEvidence)
{
    const SemanticResult result = sample().build();
    const Json &semantic = result.semantic;
    // The traditional ends: the ruku at 1:4, the quarter at 1:7 and the surah end at 1:8.
    EXPECT_EQ(semantic.at("sentence"), Json::parse("[[1,4,1],[1,7,1],[1,8,1]]"));
    EXPECT_EQ(semantic.at("construction"), Json::parse("[[1,2,1],[1,3,1],[1,4,1]]"));
    // Holds the dependent openings together with the continuity ends 1:6 and 1:7.
    EXPECT_EQ(semantic.at("relation"), Json::parse("[[1,2,1],[1,3,1],[1,4,1],[1,6,1],[1,7,1]]"));
    // Coverage is the sum of the three tables above. For 1:4 that is 1 + 1 + 1 = 3, for 1:7 it is
    // 1 + 0 + 1 = 2. Ends with a sum of zero, such as 1:1, have no row.
    EXPECT_EQ(semantic.at("coverage"),
              Json::parse("[[1,2,2],[1,3,2],[1,4,3],[1,6,1],[1,7,2],[1,8,1]]"));
}

TEST(SemanticRules, SimilarityWeighsRareWordsMore)
{
    std::vector<SourceVerse> verses = {
        {1, 1, "قَالَ مُوسَىٰ"}, {1, 2, "قَالَ فِرۡعَوۡنُ"}, {1, 3, "قَالَ هَٰرُونُ"}, {1, 4, "مُوسَىٰ نَبِيّٞ"},
    };
    // The index addresses verses by position from 0, so similarity(0, 3) compares 1:1 with 1:4.
    const LexicalIndex index(verses);
    // "qala" is in three of four verses, "musa" in two.
    EXPECT_LT(index.similarity(0, 1), index.similarity(0, 3));
    EXPECT_DOUBLE_EQ(index.similarity(0, 0), 1.0);
    EXPECT_EQ(index.sharedWords(0, 3, 5), std::vector<std::string>{"موسى"});
}

TEST(SemanticRules, IsDeterministic)
{
    // Compares the serialised text of two separate builds, so a difference in row order would fail
    // as well as a difference in value.
    EXPECT_EQ(sample().build().semantic.dump(), sample().build().semantic.dump());
}

} // namespace
} // namespace nivora::content
