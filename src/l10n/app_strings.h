#pragma once

// What the screens ask for a text: the string table in the interface
// language, the names of narrations, readings and verse-counting systems, and
// suggested names for the levels of a division plan. Digits inside the texts
// are left as they are; AppNumerals converts them.

#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

#include "l10n/app_localizations.h"

class QLocale;

namespace nivora {

namespace detail {
inline QString toQString(const QString &text) { return text; }
inline QString toQString(const std::string &utf8) { return QString::fromStdString(utf8); }
inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
} // namespace detail

class AppStrings {
public:
    explicit AppStrings(const AppLocalizations &localizations) : m_localizations(&localizations) {}
    // The strings of a locale ("ar", "en-GB", "fr_FR"); an unsupported locale
    // fails with an ArgumentError, as lookupAppLocalizations does.
    static AppStrings forLocale(QStringView localeIdentifier);
    static AppStrings forLocale(const QLocale &locale);

    const AppLocalizations &localizations() const { return *m_localizations; }
    QString languageCode() const { return m_localizations->languageCode(); }
    bool isArabic() const { return m_localizations->language() == AppLanguage::arabic; }
    bool isFrench() const { return m_localizations->language() == AppLanguage::french; }

    // The text of `key`; a key the table does not have is returned unchanged.
    QString t(const QString &key) const;
    // t(key), a space and the value: unit("juz", 3) is "Juz 3" in English.
    QString unit(const QString &key, const QString &value) const;
    QString unit(const QString &key, qint64 value) const;
    // A counted phrase: "7 days", "1 reading a day", "يومان". The table holds
    // the forms of `stem` by plural category ("<stem>.one", ".two", ".few",
    // ".many", ".other", as the language has them); %1 stands for the number.
    QString count(const QString &stem, qint64 value) const;
    // The plural category of `value` in the interface language: "one",
    // "two", "few", "many" or "other".
    QString pluralCategory(qint64 value) const;
    // t(key) followed by a colon and `value`, spaced as the language writes
    // it ("Version : 1.0" in French).
    QString labelled(const QString &key, const QString &value) const;
    // A surah's name for the interface: the Arabic name in Arabic; in French
    // its transliteration (the content's English name without the English
    // meaning in brackets); in English the English name.
    QString surahName(const QString &arabicName, const QString &englishName) const;

    // A narration's name: its Arabic name in Arabic; otherwise the name of its
    // code in this language, then in English, then its Arabic name.
    QString riwayaName(const QString &code, const QString &arabicName) const;
    // The same for the reading (qiraa) a narration belongs to.
    QString qiraaName(const QString &qiraaCode, const QString &arabicName) const;
    // The same for a verse-counting system (adad).
    QString adadName(const QString &adadCode, const QString &arabicName) const;

    // The names of a narration catalog entry: any record with the members
    // code, nameAr, qiraaCode, qiraaNameAr, adadCode and adadNameAr, held as
    // QString or as UTF-8 std::string.
    template <typename Entry>
    QString riwayaName(const Entry &entry) const
    {
        return riwayaName(detail::toQString(entry.code), detail::toQString(entry.nameAr));
    }
    template <typename Entry>
    QString qiraaName(const Entry &entry) const
    {
        return qiraaName(detail::toQString(entry.qiraaCode), detail::toQString(entry.qiraaNameAr));
    }
    template <typename Entry>
    QString adadName(const Entry &entry) const
    {
        return adadName(detail::toQString(entry.adadCode), detail::toQString(entry.adadNameAr));
    }

    // A name for a plan level that divides into `count` sections: Half for 2,
    // Third for 3 … Tenth for 10, Hizb for 60, Part for any other count.
    QString suggestedNivoraLevelName(int count) const;
    // A plan's or a level's stored name as this interface shows it: a name
    // the application made up in any interface language (a suggested level
    // name, "Khatma 30×1") in this language; a name a person gave unchanged.
    // Digits come out as ASCII digits.
    QString displayedName(const QString &storedName) const;

private:
    using NameLookup = const QString *(AppLocalizations::*)(const QString &) const;
    QString localizedName(NameLookup lookup, const QString &code, const QString &arabicName) const;

    const AppLocalizations *m_localizations;
};

} // namespace nivora
