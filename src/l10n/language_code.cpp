/*
 * Reduces locale identifiers to one comparable language code and tests that code against the
 * interface languages. An identifier is cut at its first separator, lower-cased, then looked up in
 * a sorted table of replaced subtags. The QLocale overloads go through the same path, so both
 * kinds of input give the same answer.
 */
#include "l10n/language_code.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QLocale>

namespace nivora {
namespace {

struct DeprecatedLanguage {
    std::u16string_view subtag;
    std::u16string_view preferred;
};

// Language subtags that the IANA Language Subtag Registry marks deprecated and
// gives a Preferred-Value for (registry of 2019-02-27, the same list that
// common platform locale types apply). Sorted by subtag for binary search.
constexpr std::array kDeprecatedLanguages = std::to_array<DeprecatedLanguage>({
    {u"aam", u"aas"}, {u"adp", u"dz"}, {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"}, {u"iw", u"he"}, {u"jeg", u"oyb"},
    {u"ji", u"yi"}, {u"jw", u"jv"}, {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"},
    {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"},
    {u"mo", u"ro"}, {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
});

// The binary search needs this order. An entry added in the wrong place stops the build instead of
// making some lookups miss.
static_assert(std::is_sorted(kDeprecatedLanguages.begin(), kDeprecatedLanguages.end(),
                             [](const DeprecatedLanguage &a, const DeprecatedLanguage &b) {
                                 return a.subtag < b.subtag;
                             }));

QString preferredLanguageSubtag(const QString &subtag)
{
    // The view borrows the characters of subtag without copying, so it must not outlive it.
    const std::u16string_view key(reinterpret_cast<const char16_t *>(subtag.utf16()),
                                  static_cast<std::size_t>(subtag.size()));
    const auto found = std::lower_bound(
        kDeprecatedLanguages.begin(), kDeprecatedLanguages.end(), key,
        [](const DeprecatedLanguage &entry, std::u16string_view value) { return entry.subtag < value; });
    // lower_bound gives the first entry not less than the key, which need not be a match: "en"
    // lands on "gav" and is returned unchanged. A key after "yuu" lands on the end, which must be
    // tested before it is dereferenced.
    if (found == kDeprecatedLanguages.end() || found->subtag != key)
        return subtag;
    return QString::fromUtf16(found->preferred.data(), static_cast<qsizetype>(found->preferred.size()));
}

} // namespace

QString canonicalLanguageCode(QStringView localeIdentifier)
{
    // "fr-CA" stops at end = 2. Without a separator the whole text is taken; an empty text or a
    // leading separator gives an empty code, which is not a supported one.
    qsizetype end = 0;
    while (end < localeIdentifier.size() && localeIdentifier[end] != u'-' && localeIdentifier[end] != u'_')
        ++end;
    // Lower-casing comes first because the table holds lower-case subtags: "IW_IL" becomes "iw",
    // then "he".
    return preferredLanguageSubtag(localeIdentifier.first(end).toString().toLower());
}

QString canonicalLanguageCode(const QLocale &locale)
{
    return canonicalLanguageCode(QLocale::languageToCode(locale.language()));
}

const QStringList &supportedLanguageCodes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList codes{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr")};
    return codes;
}

bool isSupportedLanguage(QStringView localeIdentifier)
{
    // The list must hold canonical codes: an entry "iw" could never match, because the argument
    // would arrive here as "he".
    return supportedLanguageCodes().contains(canonicalLanguageCode(localeIdentifier));
}

bool isSupportedLanguage(const QLocale &locale)
{
    return supportedLanguageCodes().contains(canonicalLanguageCode(locale));
}

} // namespace nivora
