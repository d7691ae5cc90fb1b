/*
 * Pins digit conversion between ASCII and the two Arabic-Indic sets, the formatting of numbers,
 * and the parsing of typed text back to integers. The static functions normalize and tryParseInt
 * read digits of the three sets, while format and formatFixed write in the one system their object
 * was built with. The tests share two constant formatters and change no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include <QRegularExpression>
#include <QString>

#include "l10n/app_numerals.h"
#include "qstring_printer.h"

namespace nivora {
namespace {

// The system named arabic writes ASCII 0-9, and the one named indian writes ٠-٩.
const AppNumerals arabicDigits(NumeralSystem::arabic);
const AppNumerals indianDigits(NumeralSystem::indian);

TEST(AppNumerals, NormalizeTurnsBothArabicIndicSetsIntoAsciiDigits)
{
    // This row is U+0660 to U+0669 and the next U+06F0 to U+06F9. Several glyphs look alike in
    // both, so tell them apart by code point when editing.
    EXPECT_EQ(AppNumerals::normalize(u"٠١٢٣٤٥٦٧٨٩"), u"0123456789");
    EXPECT_EQ(AppNumerals::normalize(u"۰۱۲۳۴۵۶۷۸۹"), u"0123456789");
    EXPECT_EQ(AppNumerals::normalize(u"Juz ٣ / ۱۲ – 7%"), u"Juz 3 / 12 – 7%");
    EXPECT_EQ(AppNumerals::normalize(u""), u"");
}

TEST(AppNumerals, IndianSystemWritesArabicIndicDigits)
{
    EXPECT_EQ(indianDigits.format(114), u"١١٤");
    EXPECT_EQ(indianDigits.format(u"Juz 3"), u"Juz ٣");
    // Digits of the U+06F0 set are rewritten too, so a label does not mix two sets.
    EXPECT_EQ(indianDigits.format(u"۱۲"), u"١٢");
    EXPECT_EQ(indianDigits.format(-40), u"-٤٠");
    EXPECT_EQ(indianDigits.format(u"38%"), u"٣٨%");
    // Only the digits change: the decimal point stays an ASCII point instead of becoming U+066B.
    EXPECT_EQ(indianDigits.format(u"1.5 MiB"), u"١.٥ MiB");
}

TEST(AppNumerals, ArabicSystemNormalizesTypedArabicIndicDigits)
{
    EXPECT_EQ(arabicDigits.format(u"٣٠"), u"30");
    EXPECT_EQ(arabicDigits.format(u"۳۰"), u"30");
    EXPECT_EQ(arabicDigits.format(604), u"604");
    EXPECT_EQ(arabicDigits.format(u"سورة ٢"), u"سورة 2");
}

TEST(AppNumerals, FormattingKeepsTheLength)
{
    // Holds one digit of each set, so both formatters have something to convert. Each digit is one
    // UTF-16 unit before and after.
    const QString mixed = QStringLiteral("a1٢۳ b");
    EXPECT_EQ(indianDigits.format(mixed).size(), mixed.size());
    EXPECT_EQ(arabicDigits.format(mixed).size(), mixed.size());
}

TEST(AppNumerals, NoValueGivesTheEmptyText)
{
    EXPECT_EQ(indianDigits.format(std::nullopt), u"");
    EXPECT_EQ(indianDigits.format(std::optional<int>()), u"");
    EXPECT_EQ(indianDigits.format(std::optional<int>(7)), u"٧");
    EXPECT_EQ(arabicDigits.format(std::optional<QString>(QStringLiteral("٩"))), u"9");
}

TEST(AppNumerals, IntegersOfEveryWidth)
{
    // This is 2^53 + 1, which a double cannot hold; a detour through double would print a final 2.
    EXPECT_EQ(arabicDigits.format(std::int64_t{9007199254740993}), u"9007199254740993");
    // The minimum has no positive counterpart in 64 bits, so negating it before writing the digits
    // would overflow.
    EXPECT_EQ(arabicDigits.format(std::numeric_limits<qint64>::min()), u"-9223372036854775808");
    // An 8-bit integer is a character type on common platforms; it must still print as a number.
    EXPECT_EQ(indianDigits.format(std::uint8_t{12}), u"١٢");
}

TEST(AppNumerals, DoublesInShortestFormWithPointZeroForWholeNumbers)
{
    EXPECT_EQ(arabicDigits.format(0.25), u"0.25");
    EXPECT_EQ(arabicDigits.format(1.0), u"1.0");
    EXPECT_EQ(arabicDigits.format(10.0), u"10.0");
    // Shortest form means the fewest digits that read back as the same double, and this sum needs
    // 17.
    EXPECT_EQ(arabicDigits.format(0.1 + 0.2), u"0.30000000000000004");
    EXPECT_EQ(arabicDigits.format(-0.5), u"-0.5");
    // Exponent form gets no ".0", and the exponent is not padded: e-7, where printf writes e-07.
    EXPECT_EQ(arabicDigits.format(1e21), u"1e+21");
    EXPECT_EQ(arabicDigits.format(1e-7), u"1e-7");
    EXPECT_EQ(indianDigits.format(0.2), u"٠.٢");
}

TEST(AppNumerals, FormatFixedWritesTwoDecimals)
{
    EXPECT_EQ(arabicDigits.formatFixed(0.05), u"0.05");
    EXPECT_EQ(arabicDigits.formatFixed(10), u"10.00");
    EXPECT_EQ(arabicDigits.formatFixed(1 - 0.3), u"0.70");
    EXPECT_EQ(indianDigits.formatFixed(0.4), u"٠.٤٠");
    EXPECT_EQ(indianDigits.formatFixed(12.345678), u"١٢.٣٥");
}

// Binary ties (odd multiples of 1/8) would round to even with printf-style
// formatting (0.125 as 0.12); labels round halves away from zero everywhere.
TEST(AppNumerals, FormatFixedRoundsExactHalvesAwayFromZero)
{
    // 0.125 and 0.625 tell the two rules apart, since rounding to even gives 0.12 and 0.62. For
    // 0.375 both rules give 0.38.
    EXPECT_EQ(arabicDigits.formatFixed(0.125), u"0.13");
    EXPECT_EQ(arabicDigits.formatFixed(0.375), u"0.38");
    EXPECT_EQ(arabicDigits.formatFixed(0.625), u"0.63");
    // Rounding halves upwards would give -0.12 here.
    EXPECT_EQ(arabicDigits.formatFixed(-0.125), u"-0.13");
    EXPECT_EQ(arabicDigits.formatFixed(2.5), u"2.50");
}

TEST(AppNumerals, TryParseIntReadsEveryDigitSet)
{
    EXPECT_EQ(AppNumerals::tryParseInt(u"۱۲"), 12);
    EXPECT_EQ(AppNumerals::tryParseInt(u"١٢"), 12);
    EXPECT_EQ(AppNumerals::tryParseInt(u"12"), 12);
    EXPECT_EQ(AppNumerals::tryParseInt(u"1٢۳"), 123);
}

TEST(AppNumerals, TryParseIntAcceptsSignAndSurroundingSpace)
{
    EXPECT_EQ(AppNumerals::tryParseInt(u"  ٣٠ "), 30);
    EXPECT_EQ(AppNumerals::tryParseInt(u"-٥"), -5);
    EXPECT_EQ(AppNumerals::tryParseInt(u"+7"), 7);
    // Leading zeros do not select octal, in which 0042 would be 34.
    EXPECT_EQ(AppNumerals::tryParseInt(u"\t0042\n"), 42);
}

TEST(AppNumerals, TryParseIntRefusesWhatIsNotAnInteger)
{
    EXPECT_EQ(AppNumerals::tryParseInt(u"١٢ب"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u""), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"   "), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"-"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"1 2"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"1.0"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"+-1"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"0x1F"), std::nullopt);
    EXPECT_EQ(AppNumerals::tryParseInt(u"1,000"), std::nullopt);
}

TEST(AppNumerals, TryParseIntRefusesNumbersBeyond64Bits)
{
    // Both limits are still accepted; one above the maximum gives no value instead of wrapping
    // round.
    EXPECT_EQ(AppNumerals::tryParseInt(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(AppNumerals::tryParseInt(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(AppNumerals::tryParseInt(u"9223372036854775808"), std::nullopt);
}

TEST(AppNumerals, SupportedDigitPatternMatchesOneDigitOfAnySet)
{
    const QRegularExpression &pattern = AppNumerals::supportedDigitPattern();
    for (const char16_t *digit : {u"0", u"9", u"٠", u"٩", u"۰", u"۹"})
        EXPECT_TRUE(pattern.match(QStringView(digit)).hasMatch()) << QString::fromUtf16(digit).toStdString();
    // U+066B, the Arabic decimal separator, lies two places after ٩ and must stay outside the
    // pattern.
    for (const char16_t *other : {u"a", u"-", u".", u" ", u"ب", u"\u066B"})
        EXPECT_FALSE(pattern.match(QStringView(other)).hasMatch()) << QString::fromUtf16(other).toStdString();
}

} // namespace
} // namespace nivora
