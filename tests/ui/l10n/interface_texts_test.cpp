// Interface texts as they are laid out and joined: the digit samples read
// from zero in either direction, counted phrases, colons, names the
// application made up, and surah names.
#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTextOption>

#include "l10n/app_strings.h"

namespace nivora {
namespace {

AppStrings stringsOf(const char *language)
{
    return AppStrings::forLocale(QString::fromLatin1(language));
}

// The x of the middle of the glyphs of the character at `index` once `text`
// is laid out as one line of a paragraph in `direction`.
qreal glyphCentre(const QString &text, qsizetype index, Qt::LayoutDirection direction)
{
    // The font is named so that the measurement does not depend on the application's default font.
    QTextLayout layout(text, QFont(QStringLiteral("DejaVu Sans"), 14));
    QTextOption option;
    // The paragraph direction decides how runs of digits and letters are ordered on the line, so
    // it is set explicitly and not left to be derived from the text.
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a sample needs. With a narrow line the text would wrap, and a character past
    // the break would have no glyphs on this line.
    line.setLineWidth(2000);
    layout.endLayout();
    QRectF box;
    // One character can be drawn by several glyph runs, so their boxes are united. If there are
    // none the box stays null and its centre is 0; two missing digits would then compare equal and
    // fail the test.
    for (const QGlyphRun &run : line.glyphRuns(static_cast<int>(index), 1))
        box |= run.boundingRect();
    return box.center().x();
}

struct SampleCase {
    const char *language;
    const char *key;
    char16_t zero;
    char16_t nine;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SampleCase &c, std::ostream *out)
{
    *out << c.language << ' ' << c.key;
}

class DigitSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(DigitSamples, ReadFromZeroToNineFromTheLeft)
{
    const SampleCase &c = GetParam();
    const AppStrings strings = stringsOf(c.language);
    const QString text = strings.t(QString::fromLatin1(c.key));
    const qsizetype zero = text.indexOf(QChar(c.zero));
    const qsizetype nine = text.indexOf(QChar(c.nine));
    // Both digits must be found, zero first in the stored text, before any layout: a missing digit
    // has the index -1, which glyphCentre() cannot use. The stored order alone proves nothing
    // about the drawn order, which is compared at the end.
    ASSERT_GE(zero, 0) << text.toStdString();
    ASSERT_GT(nine, zero) << text.toStdString();
    // Digits are written left to right in both directions: the sample reads
    // 0 to 9 from the left in an Arabic line too.
    const Qt::LayoutDirection direction = strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight;
    EXPECT_LT(glyphCentre(text, zero, direction), glyphCentre(text, nine, direction)) << text.toStdString();
}

// Each language is paired with both samples, since the choice of numerals is offered whatever the
// interface language is.
INSTANTIATE_TEST_SUITE_P(
    Interface, DigitSamples,
    ::testing::Values(SampleCase{"en", "arabicNumerals", u'0', u'9'}, SampleCase{"en", "indianNumerals", u'٠', u'٩'},
                      SampleCase{"fr", "arabicNumerals", u'0', u'9'}, SampleCase{"fr", "indianNumerals", u'٠', u'٩'},
                      SampleCase{"ar", "arabicNumerals", u'0', u'9'}, SampleCase{"ar", "indianNumerals", u'٠', u'٩'}));

struct CountCase {
    const char *language;
    const char *stem;
    qint64 value;
    const char *expected;
};

void PrintTo(const CountCase &c, std::ostream *out)
{
    *out << c.language << ' ' << c.stem << ' ' << c.value;
}

class CountedPhrases : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountedPhrases, TakeTheFormOfTheNumbersPluralCategory)
{
    const CountCase &c = GetParam();
    // The expected phrases hold Arabic letters and need UTF-8, while the stems are plain ASCII.
    EXPECT_EQ(stringsOf(c.language).count(QString::fromLatin1(c.stem), c.value), QString::fromUtf8(c.expected));
}

// Arabic exercises the most forms. 1 and 2 are words without a digit, 7 takes the form for 3 to
// 10, and 12 and 30 that for 11 to 99. Above that the last two digits decide: 103 ends in 03 and
// reads like 3, whereas 100 has a form of its own.
INSTANTIATE_TEST_SUITE_P(
    Interface, CountedPhrases,
    ::testing::Values(CountCase{"en", "daysCount", 7, "7 days"}, CountCase{"en", "daysCount", 1, "1 day"},
                      CountCase{"en", "readingsPerDayCount", 1, "1 reading a day"},
                      CountCase{"en", "readingsPerDayCount", 3, "3 readings a day"},
                      CountCase{"en", "rakatsCount", 2, "2 rakats a day"},
                      CountCase{"fr", "daysCount", 1, "1 jour"}, CountCase{"fr", "daysCount", 30, "30 jours"},
                      CountCase{"fr", "readingsPerDayCount", 2, "2 lectures par jour"},
                      CountCase{"ar", "daysCount", 1, "يوم واحد"}, CountCase{"ar", "daysCount", 2, "يومان"},
                      CountCase{"ar", "daysCount", 7, "7 أيام"}, CountCase{"ar", "daysCount", 30, "30 يومًا"},
                      CountCase{"ar", "daysCount", 100, "100 يوم"}, CountCase{"ar", "daysCount", 103, "103 أيام"},
                      CountCase{"ar", "readingsPerDayCount", 1, "قراءة واحدة يوميًا"},
                      CountCase{"ar", "rakatsCount", 12, "12 ركعة يوميًا"}));

TEST(InterfaceTexts, ColonIsSpacedAsTheLanguageWritesIt)
{
    EXPECT_EQ(stringsOf("en").labelled(QStringLiteral("dataVersion"), QStringLiteral("1.0.0")),
              stringsOf("en").t(QStringLiteral("dataVersion")) + QStringLiteral(": 1.0.0"));
    // French puts a space before the colon. It is a no-break space, so the colon cannot slip to
    // the start of the next line.
    EXPECT_EQ(stringsOf("fr").labelled(QStringLiteral("dataVersion"), QStringLiteral("1.0.0")),
              stringsOf("fr").t(QStringLiteral("dataVersion")) + QStringLiteral("\u00a0: 1.0.0"));
}

// A made-up name is recognised in whichever language it was stored and shown in the current one,
// so a plan named under an English interface reads correctly after a switch to Arabic.
TEST(InterfaceTexts, MadeUpNamesFollowTheInterfaceLanguageAndGivenNamesStay)
{
    const AppStrings arabic = stringsOf("ar");
    const AppStrings french = stringsOf("fr");
    const AppStrings english = stringsOf("en");
    EXPECT_EQ(arabic.displayedName(english.t(QStringLiteral("halfName"))), arabic.t(QStringLiteral("halfName")));
    EXPECT_EQ(french.displayedName(arabic.t(QStringLiteral("hizbName"))), french.t(QStringLiteral("hizbName")));
    // The name is translated and the shape after it, 30×1, is carried over unchanged.
    EXPECT_EQ(arabic.displayedName(QStringLiteral("Khatma plan 30×1")), arabic.t(QStringLiteral("khatma")) + QStringLiteral(" 30×1"));
    // The shape keeps its digits; screens show them in the user's numerals.
    EXPECT_EQ(english.displayedName(arabic.t(QStringLiteral("nivoraPlan")) + QStringLiteral(" ٣٠×٨")),
              QStringLiteral("Division plan ٣٠×٨"));
    EXPECT_EQ(arabic.displayedName(QStringLiteral("My Ramadan reading")), QStringLiteral("My Ramadan reading"));
    // Beginning with a made-up name is not enough: "with friends" is no shape, so the whole name
    // counts as the user's and stays.
    EXPECT_EQ(arabic.displayedName(QStringLiteral("Khatma plan with friends")),
              QStringLiteral("Khatma plan with friends"));
}

TEST(InterfaceTexts, SurahNamesAreArabicTransliteratedOrEnglish)
{
    const QString arabic = QStringLiteral("الفاتحة");
    const QString english = QStringLiteral("Al-Fatihah (The Opening)");
    EXPECT_EQ(stringsOf("ar").surahName(arabic, english), arabic);
    // French keeps the transliteration and drops the English meaning in brackets.
    EXPECT_EQ(stringsOf("fr").surahName(arabic, english), QStringLiteral("Al-Fatihah"));
    EXPECT_EQ(stringsOf("en").surahName(arabic, english), english);
}

TEST(InterfaceTexts, FrenchTellsTheReaderSectionFromAReading)
{
    const AppStrings french = stringsOf("fr");
    // The two texts name different things in the interface, so they must not fall together in
    // translation.
    EXPECT_NE(french.t(QStringLiteral("reader")), french.t(QStringLiteral("reading")));
    EXPECT_EQ(stringsOf("ar").unit(QStringLiteral("surahNamed"), QStringLiteral("طه")), QStringLiteral("سورة طه"));
}

} // namespace
} // namespace nivora
