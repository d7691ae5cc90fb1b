#pragma once

#include <exception>

#include <QString>

#include "engine/errors.h"

namespace nivora {

// What failed in the download, verification, storage or activation of a
// content update or a narration add-on.
enum class UpdateFailureCode {
    offline,
    timeout,
    httpStatus,
    responseTooLarge,
    invalidSignature,
    invalidManifest,
    unsupportedManifestSchema,
    wrongApplication,
    unsafePackageUri,
    missingRequiredPackage,
    packageSizeMismatch,
    packageHashMismatch,
    decompressionFailed,
    corpusInvariantFailed,
    activationFailed,
    storageFailure,
};

// The member name of a code ("responseTooLarge"), as logs show it.
QString updateFailureCodeName(UpdateFailureCode code);

// The coded failure of the update and add-on machinery. what() is the English
// message; cause() keeps the underlying error, if any, for the log.
class UpdateException : public NivoraError {
public:
    UpdateException(UpdateFailureCode code, const QString &message, std::exception_ptr cause = nullptr)
        : NivoraError(message.toStdString()), m_code(code), m_cause(std::move(cause)) {}

    UpdateFailureCode code() const noexcept { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }
    const std::exception_ptr &cause() const noexcept { return m_cause; }

    // "UpdateException(<code name>): <message>"
    QString toString() const;

private:
    UpdateFailureCode m_code;
    std::exception_ptr m_cause;
};

} // namespace nivora
