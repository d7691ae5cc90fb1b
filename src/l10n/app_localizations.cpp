/*
 * Loads the interface texts from JSON files in the Qt resources and finds the set that fits a
 * locale. A locale is reduced to a language code, the code picks a language, and forLanguage
 * returns its set from a static array filled on the first call. Loading checks the structure of
 * each file and throws a FormatError naming its path; an unsupported locale throws an
 * ArgumentError. Lookups hand out pointers into the sets, which do not change once loaded.
 */
#include "l10n/app_localizations.h"

#include <array>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include "engine/errors.h"
#include "l10n/language_code.h"

namespace nivora {
namespace {

// The code is also the resource file's name and the value its "language" member must have, so the
// three have to change together.
QString codeOf(AppLanguage language)
{
    switch (language) {
    case AppLanguage::arabic:
        return QStringLiteral("ar");
    case AppLanguage::english:
        return QStringLiteral("en");
    case AppLanguage::french:
        return QStringLiteral("fr");
    }
    return {};
}

[[noreturn]] void failTable(const QString &path, const QString &problem)
{
    // Both texts go into one arg call, which replaces the markers in a single pass; a "%1" or "%2"
    // inside the problem text is therefore left alone.
    throw FormatError(QStringLiteral("String table %1: %2").arg(path, problem).toStdString());
}

// A member that maps keys to texts; absent is empty unless it is required.
QHash<QString, QString> readTexts(const QJsonObject &document, const QString &member, bool required,
                                  const QString &path)
{
    const QJsonValue value = document.value(member);
    // Only an absent member counts as undefined. An explicit null goes on to the next check and
    // fails, even for an optional table.
    if (value.isUndefined() && !required)
        return {};
    if (!value.isObject())
        failTable(path, QStringLiteral("\"%1\" must be an object.").arg(member));
    QHash<QString, QString> texts;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            failTable(path, QStringLiteral("\"%1\" of \"%2\" must be a string.").arg(it.key(), member));
        texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

// The pointer leads into the hash and holds only while the hash lives unmodified. A key with an
// empty text gives a pointer to an empty string, not nullptr.
const QString *find(const QHash<QString, QString> &texts, const QString &key)
{
    const auto found = texts.constFind(key);
    return found == texts.cend() ? nullptr : &found.value();
}

} // namespace

AppLocalizations AppLocalizations::load(AppLanguage language)
{
    const QString code = codeOf(language);
    const QString path = QStringLiteral(":/l10n/strings/%1.json").arg(code);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failTable(path, QStringLiteral("cannot be read."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        failTable(path, QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        failTable(path, QStringLiteral("the document must be an object."));
    const QJsonObject root = document.object();
    // Guards against a file copied under the wrong language's name.
    if (root.value(QStringLiteral("language")).toString() != code)
        failTable(path, QStringLiteral("\"language\" must be \"%1\".").arg(code));

    // Filled only after the document as a whole has passed its checks; if a table fails, the
    // exception discards the partly filled set.
    AppLocalizations localizations;
    localizations.m_language = language;
    // The one table a file must have. Without a names table its lookups simply return nullptr.
    localizations.m_strings = readTexts(root, QStringLiteral("strings"), true, path);
    localizations.m_riwayaNames = readTexts(root, QStringLiteral("riwayaNames"), false, path);
    localizations.m_qiraaNames = readTexts(root, QStringLiteral("qiraaNames"), false, path);
    localizations.m_adadNames = readTexts(root, QStringLiteral("adadNames"), false, path);
    return localizations;
}

const AppLocalizations &AppLocalizations::forLanguage(AppLanguage language)
{
    // The first call loads all three files, whichever language it asks for, so a malformed one
    // makes that call throw even for another language. The array then stays uninitialised and the
    // next call tries again. Threads that arrive during the loading wait for it.
    static const std::array<AppLocalizations, 3> sets{
        load(AppLanguage::arabic), load(AppLanguage::english), load(AppLanguage::french)};
    // The enumerator is the index, so the array must list the languages in the order of
    // AppLanguage; a new language needs its entry at the matching place and a larger array.
    return sets[static_cast<std::size_t>(language)];
}

QString AppLocalizations::languageCode() const
{
    return codeOf(m_language);
}

const QString *AppLocalizations::text(const QString &key) const
{
    return find(m_strings, key);
}

const QString *AppLocalizations::riwayaName(const QString &code) const
{
    return find(m_riwayaNames, code);
}

const QString *AppLocalizations::qiraaName(const QString &code) const
{
    return find(m_qiraaNames, code);
}

const QString *AppLocalizations::adadName(const QString &code) const
{
    return find(m_adadNames, code);
}

namespace {

// The second argument serves the error message alone: it carries the locale as the caller knows
// it, since the reduced code could be unrecognisable to them.
const AppLocalizations &lookupByCode(const QString &languageCode, const QString &localeForMessage)
{
    if (languageCode == u"ar")
        return AppLocalizations::forLanguage(AppLanguage::arabic);
    if (languageCode == u"en")
        return AppLocalizations::forLanguage(AppLanguage::english);
    if (languageCode == u"fr")
        return AppLocalizations::forLanguage(AppLanguage::french);
    throw ArgumentError(
        QStringLiteral("Unsupported locale \"%1\": the interface is available in ar, en and fr.")
            .arg(localeForMessage)
            .toStdString(),
        "locale");
}

} // namespace

const AppLocalizations &lookupAppLocalizations(QStringView localeIdentifier)
{
    return lookupByCode(canonicalLanguageCode(localeIdentifier), localeIdentifier.toString());
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale)
{
    // A QLocale has no identifier text from the caller, so its BCP 47 name stands in for one in
    // the message.
    return lookupByCode(canonicalLanguageCode(locale), locale.bcp47Name());
}

} // namespace nivora
