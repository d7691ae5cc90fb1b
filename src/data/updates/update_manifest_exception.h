#pragma once

#include <QString>

#include "engine/errors.h"

namespace nivora {

enum class UpdateManifestErrorCode {
    unsupportedSchema, // "schema_version" other than the integer 1
    invalidField,      // any other malformed field, bad versions, undecodable bytes
    duplicatePackage,  // two packages sharing an id or a path
    unsafePath,        // a package path that fails the path rules
};

// A malformed update manifest (or a text that is not a semantic version).
// what() is the English message.
class UpdateManifestException : public FormatError {
public:
    UpdateManifestException(UpdateManifestErrorCode code, const QString &message)
        : FormatError(message.toStdString()), m_code(code) {}

    UpdateManifestErrorCode code() const noexcept { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    UpdateManifestErrorCode m_code;
};

} // namespace nivora
