#include "data/updates/manifest_fields.h"

#include <QRegularExpression>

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
    invalidField(QString::fromLatin1(key) + QStringLiteral(" must be a non-empty string."));
}

const Json &memberOrNull(const Json &object, const char *key)
{
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

bool isInteger(const Json &value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

bool isPackageId(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9._-]*")));
    return pattern.match(text).hasMatch();
}

} // namespace nivora::manifest_fields
