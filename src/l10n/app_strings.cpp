/*
 * Looks up interface text by key or by code and decides what to show when a table has no entry.
 * Both factories resolve a locale to a string table, and the object keeps only a pointer to it.
 * Plain texts go through t(), the three kinds of names through localizedName().
 */
#include "l10n/app_strings.h"

#include <QLocale>

namespace nivora {

AppStrings AppStrings::forLocale(QStringView localeIdentifier)
{
    return AppStrings(lookupAppLocalizations(localeIdentifier));
}

AppStrings AppStrings::forLocale(const QLocale &locale)
{
    return AppStrings(lookupAppLocalizations(locale));
}

QString AppStrings::t(const QString &key) const
{
    const QString *text = m_localizations->text(key);
    // A null pointer means the key is missing, so the key itself shows on screen and the gap can
    // be seen.
    return text ? *text : key;
}

QString AppStrings::unit(const QString &key, const QString &value) const
{
    return t(key) + u' ' + value;
}

QString AppStrings::unit(const QString &key, qint64 value) const
{
    return unit(key, QString::number(value));
}

QString AppStrings::localizedName(NameLookup lookup, const QString &code, const QString &arabicName) const
{
    // Arabic returns before any lookup, so the code plays no part there.
    if (isArabic())
        return arabicName;
    if (const QString *name = (m_localizations->*lookup)(code))
        return *name;
    // Reached when the interface language lacks the code: in French, a code known only to the
    // English table gives the English name.
    if (const QString *english = (AppLocalizations::forLanguage(AppLanguage::english).*lookup)(code))
        return *english;
    return arabicName;
}

QString AppStrings::riwayaName(const QString &code, const QString &arabicName) const
{
    return localizedName(&AppLocalizations::riwayaName, code, arabicName);
}

QString AppStrings::qiraaName(const QString &qiraaCode, const QString &arabicName) const
{
    return localizedName(&AppLocalizations::qiraaName, qiraaCode, arabicName);
}

QString AppStrings::adadName(const QString &adadCode, const QString &arabicName) const
{
    return localizedName(&AppLocalizations::adadName, adadCode, arabicName);
}

QString AppStrings::suggestedNivoraLevelName(int count) const
{
    switch (count) {
    case 2:
        return t(QStringLiteral("halfName"));
    case 3:
        return t(QStringLiteral("thirdName"));
    case 4:
        return t(QStringLiteral("quarterName"));
    case 5:
        return t(QStringLiteral("fifthName"));
    case 6:
        return t(QStringLiteral("sixthName"));
    case 7:
        return t(QStringLiteral("seventhName"));
    case 8:
        return t(QStringLiteral("eighthName"));
    case 9:
        return t(QStringLiteral("ninthName"));
    case 10:
        return t(QStringLiteral("tenthName"));
    case 60:
        return t(QStringLiteral("hizbName"));
    // Counts such as 0, 1, 11 or a negative number end here too.
    default:
        return t(QStringLiteral("partName"));
    }
}

} // namespace nivora
