#pragma once

// Language codes as the interface compares them.

#include <QString>
#include <QStringList>
#include <QStringView>

class QLocale;

namespace nivora {

// The language subtag of a locale identifier ("fr", "fr-CA", "fr_FR"),
// lower-cased, with a deprecated subtag replaced by its preferred value from
// the IANA Language Subtag Registry ("iw" gives "he", "in" gives "id").
QString canonicalLanguageCode(QStringView localeIdentifier);
// The same for a QLocale: its ISO 639 language code, canonicalised.
QString canonicalLanguageCode(const QLocale &locale);

// The interface languages, in the order the language picker offers them:
// "ar", "en", "fr".
const QStringList &supportedLanguageCodes();
// True when the canonical language code is one of supportedLanguageCodes().
bool isSupportedLanguage(QStringView localeIdentifier);
bool isSupportedLanguage(const QLocale &locale);

} // namespace nivora
