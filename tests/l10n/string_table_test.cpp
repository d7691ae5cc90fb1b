// The string table as translators leave it: every key in all three languages,
// nothing empty, and the typography of each language.

#include <gtest/gtest.h>

#include <array>

#include <QSet>
#include <QString>
#include <QStringList>

#include "l10n/app_localizations.h"
#include "l10n/app_strings.h"
#include "qstring_printer.h"

namespace nivora {
namespace {

// Every key the screens use, in the order of the table.
const QStringList kExpectedKeys = {
    "appTitle", "loading", "longOperationTitle", "longOperationMessage", "loadingReadyPlan",
    "planCreationLoadingAssets", "planCreationGenerating", "planCreationSaving",
    "planCreationOpening", "planSavedOpenFailed", "readyPlanLoadFailed", "retry",
    "startupError", "welcome", "welcomeBody", "readQuran", "createPlan", "selectRiwaya",
    "qiraa", "riwaya", "inPreparation", "riwayaBundled", "riwayaInstalled",
    "riwayaDownloadRequired", "riwayaDownloadTitle", "riwayaDownloadBody", "riwayaDownloading",
    "riwayaDownloadComplete", "riwayaDownloadFailed", "riwayaCatalogUnavailable",
    "riwayaAppUpdateRequired", "downloadAndUse", "continue", "home", "reader", "enterFocusMode", "exitFocusMode",
    "plans", "surahIndex", "settings", "resumeReading", "activePlan", "noActivePlan",
    "savedPlans", "noPlans", "newPlan", "readyPlans", "readyPlansHint", "add", "readyPlanAdded",
    "readyPlanAddedMessage", "open", "delete", "reset", "cancel", "confirm", "close",
    "language", "arabic", "english", "numerals", "appearance", "themeSystem", "themeLight",
    "themeDark", "arabicNumerals", "indianNumerals", "colorAyahMarkers",
    "colorAyahMarkersDescription", "boundaryColorLegend", "boundaryColorLegendDescription",
    "boundaryPreferred", "boundaryAcceptable", "boundaryAvoid", "boundaryForbidden",
    "displayMode", "granularity", "mushafPages", "tadabbur", "traditional",
    "companionsDivision", "bukharaHistoricalRukus", "tajMushafRukus", "tattawiMaqari", "surahs",
    "traditionalHafsOnly", "divisionPositionsUnavailable", "divisionPositionsUnavailableBody",
    "generateTadabbur", "generating", "previous", "next", "choose", "goToPage",
    "availableRange", "numberOutsideRange", "completed", "markCompleted", "undoCompletion",
    "returnToMushaf", "page", "juz", "hizb", "halfHizb", "quarterHizb", "eighthHizb", "ruku",
    "maqra", "surah", "surahOrder", "ayah", "day", "night", "reading", "rakah",
    "prayerStandForNextRakah", "prayerTaslim", "prayerTaslimAndRest", "prayerNightComplete",
    "of", "ayahCount", "revelation", "firstPage", "planType", "khatma", "prayer", "nivoraPlan",
    "nivoraLevels", "nivoraLevelsHelp", "addLevel", "removeLevel", "levelCount", "levelName",
    "levelNameRequired", "partName", "hizbName", "halfName", "thirdName", "quarterName",
    "fifthName", "sixthName", "seventhName", "eighthName", "ninthName", "tenthName",
    "sectionName", "planName", "days", "readingsPerDay", "rakats", "evenRakats",
    "positiveNumber", "range", "fullQuran", "partialRange", "startSurah", "startAyah",
    "endSurah", "endAyah", "activatePlan", "simpleOptions", "expertOptions", "quantityMetric",
    "tokens", "words", "letters", "rangeAdjustment", "expand", "nearest", "contract", "exact",
    "rangeMinimumStatus", "boundaryMinimumStatus", "acceptable", "preferred", "excludeFatiha",
    "boundaryScope", "commonAcrossAdad", "selectedAdad", "quantityWeight", "semanticWeight",
    "preferredMinimumQuantity", "absoluteMinimumQuantity", "maximumQuantity", "fallbackLexical",
    "hierarchySemanticBoost", "weakThreshold", "frontWeight", "surahIntegrityTolerance",
    "strategy", "topDown", "atomic", "forbidBlocked", "requireAcceptable", "tolerances",
    "restoreDefaults", "save", "settingsSaved", "planCreated", "planGenerationFailed",
    "progress", "sections", "meccan", "medinan", "aboutReader", "french", "dataUpdates",
    "dataVersion", "checkForUpdates", "checkingForUpdates", "updateAvailableTitle",
    "updateAvailableBody", "releaseNotes", "downloadSize", "later", "downloadAndInstall",
    "installingUpdate", "updateInstalled", "updateFailed", "dataUpToDate", "appUpdateRequired",
    "rollbackData", "rollbackSucceeded", "rollbackUnavailable", "updateCheckFailed",
    "legalInformation", "licensesAndAttributions", "licensesDescription",
    "back", "surahNamed", "bannerOrder", "bannerAyahs", "daysCount.one", "daysCount.two", "daysCount.few",
    "daysCount.many", "daysCount.other", "readingsPerDayCount.one", "readingsPerDayCount.two",
    "readingsPerDayCount.few", "readingsPerDayCount.many", "readingsPerDayCount.other", "rakatsCount.one",
    "rakatsCount.two", "rakatsCount.few", "rakatsCount.many", "rakatsCount.other", "surahNoMatch",
    "riwayaDownloadUnavailable",
    "riwayaDroppedByUpdate", "riwayaNotInDataVersion", "riwayaRestoredByRollback", "planDeleted", "undo",
    "planActions", "stepOf", "clearSearch",
};

// The tests that must hold in each language loop over this array, so a language left out here
// would go unchecked by them without any failure.
constexpr std::array kLanguages = {AppLanguage::arabic, AppLanguage::english, AppLanguage::french};

// Labels failures with the language's code, as its own localizations report it, so that a message
// names the table at fault.
QString languageName(AppLanguage language)
{
    return AppLocalizations::forLanguage(language).languageCode();
}

// Looks up one key in one language. A missing key comes back as a null QString, which Qt treats as
// empty: isEmpty() is true and contains() finds nothing. The test for empty texts therefore
// reports it, while the punctuation tests pass over it.
QString text(AppLanguage language, const QString &key)
{
    const QString *found = AppLocalizations::forLanguage(language).text(key);
    // The lookup answers with a pointer, null for an unknown key, so it is tested before it is
    // read.
    return found ? *found : QString();
}

TEST(StringTable, ExpectedKeyListHas257DistinctKeys)
{
    // The first count notices a key added or removed by accident, the second a key listed twice.
    // If one key were overwritten with a copy of another, the list would still have 257 entries
    // but the set only 256. A new key means raising both numbers.
    EXPECT_EQ(kExpectedKeys.size(), 257);
    EXPECT_EQ(QSet<QString>(kExpectedKeys.begin(), kExpectedKeys.end()).size(), 257);
}

// A key missing from one language shows the raw key to the user; an extra key
// is a text that no screen asks for, usually a misspelt key.
TEST(StringTable, EveryLanguageHasExactlyTheExpectedKeys)
{
    // Sets compare the keys without regard to their order, and a key that keys() returned twice
    // would count once.
    const QSet<QString> expected(kExpectedKeys.begin(), kExpectedKeys.end());
    for (AppLanguage language : kLanguages) {
        const QStringList keys = AppLocalizations::forLanguage(language).keys();
        const QSet<QString> actual(keys.begin(), keys.end());
        // The two differences are reported apart. A key renamed in one table shows up in both: the
        // old name as missing, the new one as unknown.
        QStringList missing = (expected - actual).values();
        QStringList extra = (actual - expected).values();
        // QSet yields its values in an order that can change from run to run; sorting keeps the
        // failure message steady.
        missing.sort();
        extra.sort();
        EXPECT_TRUE(missing.isEmpty()) << languageName(language).toStdString()
                                       << " lacks: " << missing.join(u", ").toStdString();
        EXPECT_TRUE(extra.isEmpty()) << languageName(language).toStdString()
                                     << " has unknown keys: " << extra.join(u", ").toStdString();
    }
}

TEST(StringTable, NoTextIsEmptyOrPaddedWithSpace)
{
    for (AppLanguage language : kLanguages) {
        for (const QString &key : kExpectedKeys) {
            const QString value = text(language, key);
            SCOPED_TRACE(languageName(language).toStdString() + " " + key.toStdString());
            // Trimming first makes a text of nothing but spaces count as empty. A key missing from
            // the table fails here too.
            EXPECT_FALSE(value.trimmed().isEmpty());
            // trimmed() strips Unicode white space, so a line break or a no-break space at either
            // end fails just as an ordinary space does.
            EXPECT_EQ(value, value.trimmed());
            // Matches two ordinary spaces in a row; an ordinary space beside a no-break space does
            // not match.
            EXPECT_FALSE(value.contains(u"  "));
        }
    }
}

// A Latin comma or question mark in an Arabic sentence is a typing slip that
// readers notice at once.
TEST(StringTable, ArabicTextsUseArabicPunctuation)
{
    for (const QString &key : kExpectedKeys) {
        const QString value = text(AppLanguage::arabic, key);
        SCOPED_TRACE(key.toStdString() + ": " + value.toStdString());
        // The Latin characters are refused wherever they stand, so a comma between digits or
        // inside a Latin phrase fails as well.
        EXPECT_FALSE(value.contains(u',')) << "use ، instead";
        EXPECT_FALSE(value.contains(u';')) << "use ؛ instead";
        EXPECT_FALSE(value.contains(u'?')) << "use ؟ instead";
    }
}

TEST(StringTable, FrenchTextsFollowFrenchTypography)
{
    for (const QString &key : kExpectedKeys) {
        const QString value = text(AppLanguage::french, key);
        SCOPED_TRACE(key.toStdString() + ": " + value.toStdString());
        EXPECT_FALSE(value.contains(u'\'')) << "use the typographic apostrophe ’";
        EXPECT_FALSE(value.contains(u"...")) << "use the ellipsis character …";
        for (qsizetype i = 0; i < value.size(); ++i) {
            // Each of these marks is looked at by itself. In "?!" the second mark follows "?" and
            // not a space, so the pair fails, as does a time written "12:30".
            if (QStringView(u":;?!").contains(value[i])) {
                // A mark at the very start has no character before it. ASSERT leaves the test at
                // once, which keeps value[i - 1] from reading index -1.
                ASSERT_GT(i, 0);
                // An ordinary space, a no-break space and a narrow no-break space are all
                // accepted: "Continuer ?" passes with any of them, "Continuer?" fails.
                EXPECT_TRUE(value[i - 1] == u' ' || value[i - 1] == u'\u00A0' || value[i - 1] == u'\u202F')
                    << "French puts a space before " << QString(value[i]).toStdString();
            }
        }
    }
}

// Language names: each in its own script in the English and Arabic
// interfaces, and in French in the French one.
TEST(StringTable, LanguageNamesFollowTheInterfaceLanguage)
{
    EXPECT_EQ(text(AppLanguage::english, "arabic"), u"العربية");
    EXPECT_EQ(text(AppLanguage::arabic, "arabic"), u"العربية");
    EXPECT_EQ(text(AppLanguage::french, "arabic"), u"Arabe");
    EXPECT_EQ(text(AppLanguage::english, "english"), u"English");
    EXPECT_EQ(text(AppLanguage::arabic, "english"), u"English");
    EXPECT_EQ(text(AppLanguage::french, "english"), u"Anglais");
    // French is named in the language of the interface in all three tables, the Arabic one
    // included, unlike the two names above.
    EXPECT_EQ(text(AppLanguage::english, "french"), u"French");
    EXPECT_EQ(text(AppLanguage::french, "french"), u"Français");
    EXPECT_EQ(text(AppLanguage::arabic, "french"), u"الفرنسية");
}

TEST(StringTable, TextsThatAreTheSameInEnglishAndFrench)
{
    // Two missing keys would compare equal here, since both come back empty; the key list test is
    // what rules that out.
    for (const char *key : {"appTitle", "plans", "page", "firstPage", "sectionName", "acceptable", "sections"})
        EXPECT_EQ(text(AppLanguage::english, key), text(AppLanguage::french, key)) << key;
    // The title is compared with its exact text, because equality between languages alone would
    // also accept the same mistake in each.
    for (AppLanguage language : kLanguages)
        EXPECT_EQ(text(language, "appTitle"), u"Nivora");
    EXPECT_EQ(text(AppLanguage::french, "updateAvailableBody"),
              u"Une nouvelle version compatible des données Nivora est disponible.");
}

// Every code of the content data's catalog has an English and a French name;
// a missing one would show the Arabic name in a Latin-script interface.
TEST(StringTable, EveryKnownCodeHasEnglishAndFrenchNames)
{
    // Codes are matched as spelt: those of narrations and verse counts join words with an
    // underscore, those of the readings with a hyphen, as in "douri_abu_amr" and "abu-amr". The
    // twenty narrations are two for each of the ten readings. The lists are written by hand, so a
    // new code is checked only once it is added here.
    const QStringList riwayaCodes = {
        "hafs", "shuba", "qaloun", "warsh", "douri_abu_amr", "sousi", "bazzi",
        "qunbul", "hisham", "ibn_dhakwan", "khalaf_hamza", "khallad", "abu_al_harith",
        "douri_kisai", "ibn_wardan", "ibn_jammaz", "ruways", "rawh", "ishaq", "idris"};
    const QStringList qiraaCodes = {"asim", "nafi", "abu-amr", "ibn-kathir", "ibn-amir",
                                    "hamza", "kisai", "abu-jafar", "yaqub", "khalaf"};
    const QStringList adadCodes = {"kufi", "madani_last", "basri", "makki", "dimashqi", "madani_first"};
    // Arabic is left out because its interface can show the Arabic name itself.
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        const AppLocalizations &localizations = AppLocalizations::forLanguage(language);
        for (const QString &code : riwayaCodes)
            EXPECT_NE(localizations.riwayaName(code), nullptr) << code.toStdString();
        for (const QString &code : qiraaCodes)
            EXPECT_NE(localizations.qiraaName(code), nullptr) << code.toStdString();
        for (const QString &code : adadCodes)
            EXPECT_NE(localizations.adadName(code), nullptr) << code.toStdString();
    }
}

} // namespace
} // namespace nivora
