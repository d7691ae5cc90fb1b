/*
 * Gives failure codes the text that log lines carry. UpdateException::toString() puts the name
 * from updateFailureCodeName() before the message, so a storageFailure with the message "disk
 * full" reads "UpdateException(storageFailure): disk full". The underlying cause is not part of
 * that text and has to be read through cause().
 */
#include "data/updates/update_exception.h"

namespace nivora {

QString updateFailureCodeName(UpdateFailureCode code)
{
    // There is no default label, so a compiler that checks enum switches can point out a code that
    // was added to the enum but not here.
    switch (code) {
    case UpdateFailureCode::offline:
        return QStringLiteral("offline");
    case UpdateFailureCode::timeout:
        return QStringLiteral("timeout");
    case UpdateFailureCode::httpStatus:
        return QStringLiteral("httpStatus");
    case UpdateFailureCode::responseTooLarge:
        return QStringLiteral("responseTooLarge");
    case UpdateFailureCode::invalidSignature:
        return QStringLiteral("invalidSignature");
    case UpdateFailureCode::invalidManifest:
        return QStringLiteral("invalidManifest");
    case UpdateFailureCode::unsupportedManifestSchema:
        return QStringLiteral("unsupportedManifestSchema");
    case UpdateFailureCode::wrongApplication:
        return QStringLiteral("wrongApplication");
    case UpdateFailureCode::unsafePackageUri:
        return QStringLiteral("unsafePackageUri");
    case UpdateFailureCode::missingRequiredPackage:
        return QStringLiteral("missingRequiredPackage");
    case UpdateFailureCode::packageSizeMismatch:
        return QStringLiteral("packageSizeMismatch");
    case UpdateFailureCode::packageHashMismatch:
        return QStringLiteral("packageHashMismatch");
    case UpdateFailureCode::decompressionFailed:
        return QStringLiteral("decompressionFailed");
    case UpdateFailureCode::corpusInvariantFailed:
        return QStringLiteral("corpusInvariantFailed");
    case UpdateFailureCode::activationFailed:
        return QStringLiteral("activationFailed");
    case UpdateFailureCode::storageFailure:
        return QStringLiteral("storageFailure");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

QString UpdateException::toString() const
{
    return QStringLiteral("UpdateException(%1): %2").arg(updateFailureCodeName(m_code), message());
}

} // namespace nivora
