/*
 * Checks how interface texts are chosen. A locale identifier is reduced to its language, the
 * language selects one shared AppLocalizations set, and AppStrings reads labels from that set.
 * Narration names take a longer path: English and French look up the entry's code and fall back to
 * the entry's Arabic name, while Arabic uses the entry's name directly. An unsupported locale
 * throws ArgumentError; an unknown key comes back as itself.
 */
#include <gtest/gtest.h>

#include <string>

#include <QLocale>
#include <QString>

#include "engine/errors.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "l10n/language_code.h"
#include "qstring_printer.h"

namespace nivora {
namespace {

// Functions, not globals: the texts are resources, registered by static
// initialisers whose order against this file's is unspecified.
AppStrings arabic() { return AppStrings::forLocale(u"ar"); }
AppStrings english() { return AppStrings::forLocale(u"en"); }
AppStrings french() { return AppStrings::forLocale(u"fr"); }

// The shape of a narration catalog entry as the content data gives it.
struct CatalogEntry {
    // AppStrings reads these members by name. QtEntry below is an unrelated type with the same
    // member names, so renaming one here stops the calls from compiling.
    std::string code;
    std::string nameAr;
    std::string qiraaCode;
    std::string qiraaNameAr;
    std::string adadCode;
    std::string adadNameAr;
};

// The codes of warsh have English and French names; those of unknownEverywhere have none, which
// forces the fallback to the Arabic members.
const CatalogEntry warsh{"warsh", "ورش عن نافع", "nafi", "نافع", "madani_last", "المدني الأخير"};
const CatalogEntry unknownEverywhere{"new_riwaya", "رواية جديدة", "new-qiraa", "قراءة جديدة",
                                     "new_adad", "عد جديد"};

TEST(AppStrings, KnownKeyGivesTheTextOfTheLanguage)
{
    EXPECT_EQ(english().t("startupError"), u"Could not open the Quran data");
    EXPECT_EQ(french().t("startupError"), u"Impossible d’ouvrir les données du Coran");
    EXPECT_EQ(arabic().t("startupError"), u"تعذر فتح بيانات المصحف");
}

// Screens show a label whose key is missing as the key itself rather than
// nothing; a misspelt key is then visible instead of silently blank.
TEST(AppStrings, UnknownKeyIsReturnedUnchanged)
{
    EXPECT_EQ(english().t("noSuchKey"), u"noSuchKey");
    EXPECT_EQ(arabic().t("noSuchKey"), u"noSuchKey");
    EXPECT_EQ(french().t(""), u"");
}

TEST(AppStrings, ArabicLanguageNameInEnglishAndFrenchInterfaces)
{
    EXPECT_EQ(english().t("arabic"), u"العربية");
    EXPECT_EQ(french().t("arabic"), u"Arabe");
}

TEST(AppStrings, UnitJoinsTextSpaceAndValueBeforeDigitConversion)
{
    EXPECT_EQ(english().unit("juz", 3), u"Juz 3");
    EXPECT_EQ(french().unit("page", 604), u"Page 604");
    // The Arabic text also comes out with ASCII digits, because unit knows nothing of the numeral
    // system.
    EXPECT_EQ(arabic().unit("juz", 3), u"الجزء 3");
    EXPECT_EQ(english().unit("surah", QStringLiteral("Al-Baqarah")), u"Surah Al-Baqarah");
    // Digits are converted last, on the finished label: "الجزء 30" becomes "الجزء ٣٠".
    EXPECT_EQ(AppNumerals(NumeralSystem::indian).format(arabic().unit("juz", 30)), u"الجزء ٣٠");
}

TEST(AppStrings, UnitOfUnknownKeyUsesTheKey)
{
    // The label is looked up as in t, so a missing key stays visible in front of the value.
    EXPECT_EQ(english().unit("noSuchKey", 7), u"noSuchKey 7");
}

TEST(AppStrings, LanguageFlags)
{
    EXPECT_TRUE(arabic().isArabic());
    EXPECT_FALSE(arabic().isFrench());
    EXPECT_TRUE(french().isFrench());
    EXPECT_FALSE(french().isArabic());
    // English has no flag of its own; it is the language for which both flags are false.
    EXPECT_FALSE(english().isArabic());
    EXPECT_FALSE(english().isFrench());
    EXPECT_EQ(english().languageCode(), u"en");
}

TEST(AppStrings, RiwayaNameByInterfaceLanguage)
{
    EXPECT_EQ(french().riwayaName(warsh), u"Warsh d’après Nāfiʿ");
    EXPECT_EQ(english().riwayaName(warsh), u"Warsh from Nafi");
    // The Arabic result is the entry's nameAr, not a text found by its code.
    EXPECT_EQ(arabic().riwayaName(warsh), u"ورش عن نافع");
}

TEST(AppStrings, QiraaAndAdadNamesByInterfaceLanguage)
{
    EXPECT_EQ(english().qiraaName(warsh), u"Nafi");
    EXPECT_EQ(french().qiraaName(warsh), u"Nāfiʿ");
    EXPECT_EQ(arabic().qiraaName(warsh), u"نافع");
    EXPECT_EQ(english().adadName(warsh), u"Later Medinan count");
    EXPECT_EQ(french().adadName(warsh), u"Décompte médinois postérieur");
    EXPECT_EQ(arabic().adadName(warsh), u"المدني الأخير");
}

// A content update may add a narration before the application knows its
// name; the entry's own Arabic name is better than an empty label.
TEST(AppStrings, CodeAbsentFromBothTablesGivesTheEntrysOwnName)
{
    // The list holds its own copies of both objects, which live until the loop ends, so the
    // reference stays valid.
    for (const AppStrings &strings : {english(), french()}) {
        EXPECT_EQ(strings.riwayaName(unknownEverywhere), u"رواية جديدة");
        EXPECT_EQ(strings.qiraaName(unknownEverywhere), u"قراءة جديدة");
        EXPECT_EQ(strings.adadName(unknownEverywhere), u"عد جديد");
    }
}

TEST(AppStrings, ArabicInterfaceUsesTheEntrysNameEvenForKnownCodes)
{
    // This form takes the code and the Arabic name separately, without an entry. English has a
    // name for "hafs", as the next test shows, yet Arabic returns the name passed in.
    EXPECT_EQ(arabic().riwayaName(QStringLiteral("hafs"), QStringLiteral("حفص عن عاصم")), u"حفص عن عاصم");
}

TEST(AppStrings, EntryWithQStringMembersIsAccepted)
{
    // Has the member names of CatalogEntry but QString in place of std::string, so the name
    // functions have to accept either string type.
    struct QtEntry {
        QString code, nameAr, qiraaCode, qiraaNameAr, adadCode, adadNameAr;
    };
    const QtEntry hafs{"hafs", "حفص عن عاصم", "asim", "عاصم", "kufi", "الكوفي"};
    EXPECT_EQ(english().riwayaName(hafs), u"Hafs from Asim");
    EXPECT_EQ(french().qiraaName(hafs), u"ʿĀṣim");
    EXPECT_EQ(english().adadName(hafs), u"Kufan count");
}

TEST(AppStrings, SuggestedLevelNames)
{
    // The argument is the number of parts in a level. 60 is the number of hizbs in the Quran and
    // gets that name, 2 to 10 get the name of a fraction, and the other counts tried here, zero
    // and negatives included, get "Part".
    EXPECT_EQ(english().suggestedNivoraLevelName(60), u"Hizb");
    EXPECT_EQ(english().suggestedNivoraLevelName(30), u"Part");
    EXPECT_EQ(english().suggestedNivoraLevelName(11), u"Part");
    EXPECT_EQ(english().suggestedNivoraLevelName(0), u"Part");
    EXPECT_EQ(english().suggestedNivoraLevelName(1), u"Part");
    EXPECT_EQ(english().suggestedNivoraLevelName(-2), u"Part");
    const char *const byCount[] = {"Half", "Third", "Quarter", "Fifth", "Sixth",
                                   "Seventh", "Eighth", "Ninth", "Tenth"};
    // The names start at a count of 2, hence the offset: 4 reads byCount[2], "Quarter", and 10
    // reads byCount[8], "Tenth". A name added or removed in the array must move the upper bound as
    // well.
    for (int count = 2; count <= 10; ++count)
        EXPECT_EQ(english().suggestedNivoraLevelName(count), QString::fromUtf8(byCount[count - 2])) << count;
    // These compare with t instead of a literal, so rewording a translation does not break them;
    // they check only which key is chosen.
    EXPECT_EQ(french().suggestedNivoraLevelName(2), french().t("halfName"));
    EXPECT_EQ(arabic().suggestedNivoraLevelName(4), arabic().t("quarterName"));
    EXPECT_EQ(arabic().suggestedNivoraLevelName(60), arabic().t("hizbName"));
}

TEST(AppStrings, LocaleIdentifiersWithRegionsAndUnderscores)
{
    EXPECT_TRUE(AppStrings::forLocale(u"fr-CA").isFrench());
    EXPECT_TRUE(AppStrings::forLocale(u"ar_SA").isArabic());
    // Case is ignored, and languageCode gives the reduced lower-case form, not the identifier
    // passed in.
    EXPECT_EQ(AppStrings::forLocale(u"EN-gb").languageCode(), u"en");
    EXPECT_TRUE(AppStrings::forLocale(QLocale(QLocale::French, QLocale::Belgium)).isFrench());
    EXPECT_TRUE(AppStrings::forLocale(QLocale(QLocale::Arabic, QLocale::Egypt)).isArabic());
}

TEST(AppLocalizations, LookupOfUnsupportedLocaleNamesIt)
{
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand. FAIL covers the
    // case where nothing is thrown.
    try {
        lookupAppLocalizations(u"de-DE");
        FAIL() << "expected an ArgumentError";
    } catch (const ArgumentError &error) {
        // The message must quote the identifier as it was given, region included; the reduced "de"
        // would not match.
        EXPECT_NE(std::string(error.what()).find("\"de-DE\""), std::string::npos) << error.what();
    }
    EXPECT_THROW(lookupAppLocalizations(QLocale(QLocale::Hebrew)), ArgumentError);
    // "iw" is the old code for Hebrew, so it is refused like the Hebrew QLocale above.
    EXPECT_THROW(AppStrings::forLocale(u"iw"), ArgumentError);
}

TEST(AppLocalizations, LookupGivesOneSetPerLanguage)
{
    // Addresses are compared, not contents: "en-US" must give the very object kept for English,
    // not an equal copy.
    EXPECT_EQ(&lookupAppLocalizations(u"ar"), &AppLocalizations::forLanguage(AppLanguage::arabic));
    EXPECT_EQ(&lookupAppLocalizations(u"en-US"), &AppLocalizations::forLanguage(AppLanguage::english));
    EXPECT_EQ(&lookupAppLocalizations(u"fr"), &AppLocalizations::forLanguage(AppLanguage::french));
    EXPECT_EQ(lookupAppLocalizations(u"fr").language(), AppLanguage::french);
}

TEST(LanguageCode, SupportsExactlyArabicEnglishAndFrench)
{
    EXPECT_TRUE(isSupportedLanguage(u"ar"));
    EXPECT_TRUE(isSupportedLanguage(u"en"));
    EXPECT_TRUE(isSupportedLanguage(u"fr_FR"));
    EXPECT_TRUE(isSupportedLanguage(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_FALSE(isSupportedLanguage(u"de"));
    EXPECT_FALSE(isSupportedLanguage(u"iw"));
    EXPECT_FALSE(isSupportedLanguage(u""));
    // The C locale formats numbers in the English way but stands for no language, so it must not
    // pass as English.
    EXPECT_FALSE(isSupportedLanguage(QLocale::c()));
    EXPECT_EQ(&lookupAppLocalizations(QLocale(QLocale::Arabic)), &AppLocalizations::forLanguage(AppLanguage::arabic));
}

} // namespace
} // namespace nivora
