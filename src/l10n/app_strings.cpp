/*
 * Looks up interface texts in one language's table and builds counted, labelled and named phrases
 * from them. AppStrings holds only a pointer to its table, so copies are cheap and the table must
 * outlive them. Lookups fall back instead of failing: a missing text gives its key, and a missing
 * name goes through English to Arabic. displayedName works the other way round, searching the
 * languages' tables for the key behind a stored name and then translating that key.
 */
#include "l10n/app_strings.h"

#include <algorithm>

#include <QLocale>
#include <QStringList>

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

QString AppStrings::pluralCategory(qint64 value) const
{
    // The sign plays no part: -1 takes the same form as 1.
    const qint64 n = value < 0 ? -value : value;
    switch (m_localizations->language()) {
    case AppLanguage::arabic: {
        // "one" and "two" compare the whole number, the later cases its last two digits: 103 has
        // tail 3 and is "few", 111 is "many", while 0, 100, 101 and 102 are "other".
        const qint64 tail = n % 100;
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        if (tail >= 3 && tail <= 10)
            return QStringLiteral("few");
        if (tail >= 11 && tail <= 99)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    case AppLanguage::french:
        // Zero is singular in French, unlike in English.
        return n <= 1 ? QStringLiteral("one") : QStringLiteral("other");
    case AppLanguage::english:
        break;
    }
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString AppStrings::count(const QString &stem, qint64 value) const
{
    const QString *form = m_localizations->text(stem + u'.' + pluralCategory(value));
    // Falls back to the "other" form, and then to the number and the bare stem, so a missing entry
    // still shows the count.
    if (!form)
        form = m_localizations->text(stem + QStringLiteral(".other"));
    if (!form)
        return QString::number(value) + u' ' + stem;
    // A copy, because replace() edits in place and the table's text is shared.
    QString phrase = *form;
    return phrase.replace(QStringLiteral("%1"), QString::number(value));
}

QString AppStrings::labelled(const QString &key, const QString &value) const
{
    // French sets a no-break space before the colon.
    return t(key) + (isFrench() ? QStringLiteral("\u00a0: ") : QStringLiteral(": ")) + value;
}

QString AppStrings::surahName(const QString &arabicName, const QString &englishName) const
{
    if (isArabic())
        return arabicName;
    if (isFrench()) {
        const qsizetype meaning = englishName.indexOf(QStringLiteral(" ("));
        // "Al-Baqarah (The Cow)" gives index 10 and becomes "Al-Baqarah"; with no bracket (-1) or
        // nothing before it (0) the whole name stays.
        return meaning > 0 ? englishName.left(meaning) : englishName;
    }
    return englishName;
}

QString AppStrings::localizedName(NameLookup lookup, const QString &code, const QString &arabicName) const
{
    if (isArabic())
        return arabicName;
    if (const QString *name = (m_localizations->*lookup)(code))
        return *name;
    // In the English interface this repeats the lookup that just failed, and the Arabic name
    // follows.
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
    default:
        return t(QStringLiteral("partName"));
    }
}

QString AppStrings::displayedName(const QString &storedName) const
{
    // Every key suggestedNivoraLevelName can return has to be listed here, or a level stored under
    // that name would not follow a change of language.
    static const QStringList levelKeys = {
        QStringLiteral("halfName"),    QStringLiteral("thirdName"),  QStringLiteral("quarterName"),
        QStringLiteral("fifthName"),   QStringLiteral("sixthName"),  QStringLiteral("seventhName"),
        QStringLiteral("eighthName"),  QStringLiteral("ninthName"),  QStringLiteral("tenthName"),
        QStringLiteral("hizbName"),    QStringLiteral("partName"),   QStringLiteral("sectionName"),
    };
    static const QStringList planKeys = {QStringLiteral("khatma"), QStringLiteral("prayer"),
                                         QStringLiteral("nivoraPlan")};
    const QString name = storedName.trimmed();
    // The first match wins, so a text that two languages or two keys share resolves to the earlier
    // one.
    for (const AppLanguage language : {AppLanguage::arabic, AppLanguage::english, AppLanguage::french}) {
        const AppLocalizations &table = AppLocalizations::forLanguage(language);
        for (const QString &key : levelKeys) {
            const QString *text = table.text(key);
            if (text && *text == name)
                return t(key);
        }
        for (const QString &key : planKeys) {
            const QString *text = table.text(key);
            // The space is part of the test, so that a longer word merely beginning with the
            // plan's text does not match.
            if (!text || !name.startsWith(*text + u' '))
                continue;
            // With the table text "Khatma", a stored "Khatma 30×1" loses its first 7 characters
            // and leaves "30×1".
            const QString shape = name.mid(text->size() + 1);
            // Digits (Western or Arabic-Indic) and "×" only; the shape keeps
            // the digits it was written in.
            const bool generated = !shape.isEmpty() && std::all_of(shape.begin(), shape.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c.unicode() >= 0x0660 && c.unicode() <= 0x0669)
                       || c == QChar(0x00D7);
            });
            if (generated)
                return t(key) + u' ' + shape;
        }
    }
    // Nothing matched, so the name goes back as it was stored, with any surrounding white space.
    return storedName;
}

} // namespace nivora
