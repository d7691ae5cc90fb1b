/*
 * Compares hasDependentOpening's verdict with the expected one over a table of short UTF-8 texts.
 * The rows vary the marks, alef forms, tatweel and white space of the first word, so a true
 * verdict must survive differences in spelling, while later words must not affect it. Empty, blank
 * and malformed input has to give false.
 */
#include <gtest/gtest.h>

#include "engine/division/dependent_opening.h"

using namespace nivora;

namespace {

struct OpeningCase {
    const char *name;
    const char *text;
    bool dependent;
};

class DependentOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(DependentOpening, JudgesTheFirstWord)
{
    EXPECT_EQ(hasDependentOpening(GetParam().text), GetParam().dependent) << GetParam().name;
}

// The lambda turns each row's name into the suffix of its test, so names must be unique and keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Words, DependentOpening,
    testing::Values(
        OpeningCase{"an_with_marks", "أَنْ يَقُولُوا", true}, OpeningCase{"wa_anna", "وَأَنَّ ٱللَّهَ", true},
        OpeningCase{"fa_anna", "فَأَنَّ لِلَّهِ", true}, OpeningCase{"aw", "أَوْ كَصَيِّبٍ", true}, OpeningCase{"wa_aw", "وَأَوْ", true},
        OpeningCase{"fa_aw", "فَأَوْ", true}, OpeningCase{"alladhina_with_alef_wasla", "ٱلَّذِينَ يُؤْمِنُونَ", true},
        OpeningCase{"alladhina_with_alef_maksura", "الذىن", true}, OpeningCase{"mithluhum", "مِثْلَهُمْ", true},
        OpeningCase{"thamaniya_with_superscript_alef", "ثَمَٰنِيَةَ أَزْوَٰجٍ", true}, OpeningCase{"tatweel_removed", "أـو", true},
        OpeningCase{"fathatan_anywhere_in_the_word", "عَذَابًا أَلِيمًا", true},
        OpeningCase{"fathatan_only_counts_in_the_first_word", "قَالَ عَذَابًا", false},
        OpeningCase{"leading_white_space_skipped", " \t\u00A0أَوْ", true}, OpeningCase{"whole_word_only", "وَأَنَّهُمْ", false},
        OpeningCase{"word_split_at_unicode_space", "أو\u2003قال", true},
        OpeningCase{"independent_word", "قُلْ هُوَ", false}, OpeningCase{"empty", "", false},
        OpeningCase{"only_white_space", "   ", false}, OpeningCase{"invalid_utf8", "\xD8\xA3\xFF", false}),
    [](const testing::TestParamInfo<OpeningCase> &info) { return std::string(info.param.name); });

} // namespace
