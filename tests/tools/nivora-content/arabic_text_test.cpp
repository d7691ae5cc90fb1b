#include <gtest/gtest.h>

#include "arabic_text.h"
#include "engine/errors.h"

namespace nivora::content {
namespace {

TEST(ArabicText, CountsTokensAndLettersWithoutMarksAndSigns)
{
    const std::string basmala = "بِسۡمِ ٱللَّهِ ٱلرَّحۡمَٰنِ ٱلرَّحِيمِ";
    EXPECT_EQ(countTokens(basmala), 4);
    EXPECT_EQ(countLetters(basmala), 19);
    // The mushaf's signs are neither tokens nor letters.
    EXPECT_EQ(countTokens("۞إِنَّ ٱللَّهَ"), 2);
    EXPECT_EQ(countLetters("۞إِنَّ"), 2);
    EXPECT_EQ(countLetters("يَسۡجُدُونَۤ۩"), 6);
    EXPECT_EQ(splitTokens("a  b "), (std::vector<std::string>{"a", "b"}));
}

TEST(ArabicText, SegmentsAttachedConjunctionsPrepositionsAndPronouns)
{
    const struct {
        const char *token;
        int words;
    } cases[] = {
        {"بِسۡمِ", 2},          // bi + ism
        {"ٱللَّهِ", 1},
        {"لِلَّهِ", 2},         // li + Allah
        {"إِيَّاكَ", 1},        // iyyaka is one pronoun
        {"وَإِيَّاكَ", 2},
        {"عَلَيۡهِمۡ", 2},      // ala + him
        {"وَلَهُمۡ", 3},        // wa + la + hum
        {"لِّلۡمُتَّقِينَ", 2}, // li + al-muttaqin
        {"ذَٰلِكَ", 1},
        {"أُوْلَـٰٓئِكَ", 1},
        {"فِيهِۛ", 2},          // fi + hi
        {"إِلَيۡكَ", 2},
        {"رَّبِّهِمۡۖ", 2},
        {"وَلَٰكِن", 2},
        {"ٱلۡكِتَٰبُ", 1},
        {"إِنَّ", 1},
        {"فَضۡلُ", 1},          // fa of the root: the next letter is silent
        {"وَرَسُولًا", 2},
        {"رَسُولًا", 1},        // tanween: no suffix
    };
    for (const auto &c : cases)
        EXPECT_EQ(countTokenWords(c.token), c.words) << c.token;
    EXPECT_EQ(countWords("إِيَّاكَ نَعۡبُدُ وَإِيَّاكَ نَسۡتَعِينُ"), 5);
}

TEST(ArabicText, RecognisesDependentOpenings)
{
    const struct {
        const char *text;
        std::optional<std::string> opening;
    } cases[] = {
        {"وَأَنَّ ٱللَّهَ", "وأن"},
        {"أَوۡ كَصَيِّبٖ", "أو"},
        {"ٱلَّذِينَ يُؤۡمِنُونَ", "الذين"},
        {"۞وَأَنَّ ٱللَّهَ", "وأن"},               // the rub el hizb sign is not part of the word
        {"وَرَسُولًا إِلَىٰ", "fathatan"},         // U+064B
        {"أَيَّامࣰا مَّعۡدُودَٰتٖ", "fathatan"},      // the open fathatan U+08F0
        {"أَيَّام\u0657ا مَّعۡدُودَٰتٖ", "fathatan"}, // the same in the Complex's encoding, U+0657
        {"إِنَّ ٱللَّهَ", std::nullopt},
        {"ٱلَّذِي", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dependentOpening(c.text), c.opening) << c.text;
}

TEST(ArabicText, LexicalTermsUnifySpellingsAndClitics)
{
    EXPECT_EQ(lexicalTerm("ٱلۡقَارِعَةُ"), lexicalTerm("وَٱلۡقَارِعَةِ"));
    EXPECT_EQ(lexicalTerm("وَٱللَّهُ"), "الله");
    EXPECT_EQ(lexicalTerm("لِلَّهِ"), "الله");
    EXPECT_EQ(lexicalTerm("هُدٗى"), lexicalTerm("هُدًى"));
    EXPECT_NE(lexicalTerm("ٱلۡكِتَٰبُ"), lexicalTerm("ٱلۡقَارِعَةُ"));
    EXPECT_EQ(stripMarks("ٱلرَّحۡمَٰنِ"), "الرحمن");
}

TEST(ArabicText, RefusesMalformedUtf8)
{
    for (const char *bytes : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_THROW(decodeUtf8(bytes), FormatError);
    EXPECT_EQ(encodeUtf8(decodeUtf8("a ۞ 𝔸")), "a ۞ 𝔸");
}

} // namespace
} // namespace nivora::content
