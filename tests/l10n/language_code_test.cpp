/*
 * Pins how a language tag or QLocale is reduced to a bare language code, and which codes the
 * application supports. The reduction drops script and region, lowers the case and replaces
 * deprecated codes by current ones. The support check accepts tags with a region, so callers need
 * not reduce them first.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "l10n/language_code.h"
#include "qstring_printer.h"

namespace nivora {
namespace {

TEST(LanguageCode, DeprecatedSubtagsTakeTheirPreferredValue)
{
    EXPECT_EQ(canonicalLanguageCode(u"iw"), u"he");
    EXPECT_EQ(canonicalLanguageCode(u"in"), u"id");
    EXPECT_EQ(canonicalLanguageCode(u"ji"), u"yi");
    EXPECT_EQ(canonicalLanguageCode(u"jw"), u"jv");
    EXPECT_EQ(canonicalLanguageCode(u"mo"), u"ro");
    EXPECT_EQ(canonicalLanguageCode(u"aam"), u"aas");
    EXPECT_EQ(canonicalLanguageCode(u"yuu"), u"yug");
}

TEST(LanguageCode, RegionAndScriptAreDroppedAndCaseIsLowered)
{
    EXPECT_EQ(canonicalLanguageCode(u"fr-CA"), u"fr");
    EXPECT_EQ(canonicalLanguageCode(u"ar_SA"), u"ar");
    EXPECT_EQ(canonicalLanguageCode(u"EN"), u"en");
    // Needs the three steps together: the region goes, the case is lowered, and the old "iw"
    // becomes "he".
    EXPECT_EQ(canonicalLanguageCode(u"IW-IL"), u"he");
    EXPECT_EQ(canonicalLanguageCode(u"zh-Hant-TW"), u"zh");
}

TEST(LanguageCode, CurrentCodesAreKept)
{
    for (const char16_t *code : {u"ar", u"en", u"fr", u"he", u"de", u"ur"})
        EXPECT_EQ(canonicalLanguageCode(QStringView(code)), QStringView(code));
    EXPECT_EQ(canonicalLanguageCode(u""), u"");
}

TEST(LanguageCode, QLocaleGivesItsLanguage)
{
    EXPECT_EQ(canonicalLanguageCode(QLocale(QLocale::French, QLocale::Canada)), u"fr");
    EXPECT_EQ(canonicalLanguageCode(QLocale(QStringLiteral("ar_EG"))), u"ar");
    EXPECT_EQ(canonicalLanguageCode(QLocale(QStringLiteral("he"))), u"he");
}

TEST(LanguageCode, SupportedLanguages)
{
    // Lists are compared element by element, so the order is pinned as well as the contents.
    EXPECT_EQ(supportedLanguageCodes(), QStringList({"ar", "en", "fr"}));
    EXPECT_TRUE(isSupportedLanguage(u"fr-BE"));
    EXPECT_FALSE(isSupportedLanguage(u"iw"));
    EXPECT_FALSE(isSupportedLanguage(u"fa"));
}

} // namespace
} // namespace nivora
