#pragma once

// The string table of the interface: one set of texts per language, read once
// from the translators' files compiled into the application (strings/*.json).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

class QLocale;

namespace nivora {

enum class AppLanguage { arabic, english, french };

// The texts of one interface language: the string table and the names of
// narrations, readings and verse-counting systems by their codes.
class AppLocalizations {
public:
    // The language set of one language; loaded on first use. Fails with a
    // FormatError when the compiled-in file of that language is malformed.
    static const AppLocalizations &forLanguage(AppLanguage language);

    AppLanguage language() const { return m_language; }
    // "ar", "en" or "fr".
    QString languageCode() const;

    // The text of `key`, or nullptr when the table has no such key.
    const QString *text(const QString &key) const;
    // Every key of the table, in no particular order.
    QStringList keys() const { return m_strings.keys(); }

    // Names by code; nullptr when this language has no name for the code.
    const QString *riwayaName(const QString &code) const;
    const QString *qiraaName(const QString &code) const;
    const QString *adadName(const QString &code) const;

private:
    AppLocalizations() = default;
    static AppLocalizations load(AppLanguage language);

    AppLanguage m_language = AppLanguage::english;
    QHash<QString, QString> m_strings;
    QHash<QString, QString> m_riwayaNames;
    QHash<QString, QString> m_qiraaNames;
    QHash<QString, QString> m_adadNames;
};

// The language set of a locale: "ar", "en" or "fr" after canonicalisation.
// Any other locale fails with an ArgumentError naming it.
const AppLocalizations &lookupAppLocalizations(QStringView localeIdentifier);
const AppLocalizations &lookupAppLocalizations(const QLocale &locale);


} // namespace nivora
