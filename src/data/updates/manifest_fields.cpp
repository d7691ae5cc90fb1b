/*
 * Reads and checks single members of an update manifest. The text predicates only answer yes or
 * no, while requireNonEmptyText fetches its member through memberOrNull and reports failure
 * through invalidField, the one place here that throws.
 */
#include "data/updates/manifest_fields.h"

#include <algorithm>

#include <QRegularExpression>
#include <QStringList>

#include "data/updates/update_manifest_exception.h"

namespace nivora::manifest_fields {

void invalidField(const QString &message)
{
    throw UpdateManifestException(UpdateManifestErrorCode::invalidField, message);
}

QString requireNonEmptyText(const Json &object, const char *key)
{
    const Json &value = memberOrNull(object, key);
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get_ref<const std::string &>());
        if (!text.trimmed().isEmpty())
            return text;
    }
    // Missing, null, non-text and blank members all end here; no return follows because
    // invalidField never returns.
    invalidField(QString::fromLatin1(key) + QStringLiteral(" must be a non-empty string."));
}

const Json &memberOrNull(const Json &object, const char *key)
{
    // Static, so the reference handed out for a missing member stays valid.
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

bool isPackageId(const QString &text)
{
    // Anchoring matters: without it a match anywhere would do, and "A b" would pass through its b.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9._-]*")));
    return pattern.match(text).hasMatch();
}

bool isSafeRelativePath(const QString &path)
{
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._+/-]+")));
    if (!allowed.match(path).hasMatch() || path.startsWith(u'/') || path.contains(u'\\'))
        return false;
    // The pattern lets dots and slashes through, so segments are checked singly: a/../b has a ".."
    // segment, a//b and a/ an empty one.
    const QStringList segments = path.split(u'/');
    return std::none_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment.isEmpty() || segment == u"." || segment == u"..";
    });
}

bool isSha256Hex(const QString &digest)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern.match(digest).hasMatch();
}

} // namespace nivora::manifest_fields
