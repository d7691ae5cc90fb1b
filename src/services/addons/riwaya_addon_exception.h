#pragma once

#include <exception>
#include <vector>

#include <QString>

#include "engine/errors.h"

namespace nivora {

// Why a narration add-on cannot be offered, installed or read.
enum class RiwayaAddonFailureCode {
    unavailableRiwaya,       // not downloadable, or the catalog does not offer it
    incompatibleApplication, // the catalog needs a newer application
    wrongDataRelease,        // the catalog is for another content data release
    wrongAssetManifest,      // the catalog is for another asset manifest
    storageFailure,          // the add-on storage could not be read, written or confirmed
};

// The member name of a code ("wrongDataRelease"), as logs show it.
QString riwayaAddonFailureCodeName(RiwayaAddonFailureCode code);

// The coded failure of the add-on service. what() is the English message;
// cause() keeps the underlying error, if any, for the log.
class RiwayaAddonException : public NivoraError {
public:
    RiwayaAddonException(RiwayaAddonFailureCode code, const QString &message, std::exception_ptr cause = nullptr)
        : NivoraError(message.toStdString()), m_code(code), m_cause(std::move(cause))
    {
    }

    RiwayaAddonFailureCode code() const noexcept { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }
    const std::exception_ptr &cause() const noexcept { return m_cause; }

    // "RiwayaAddonException(<code name>): <message>"
    QString toString() const;

private:
    RiwayaAddonFailureCode m_code;
    std::exception_ptr m_cause;
};

// Several failures that together caused one, such as a confirmation that
// failed and the undo that failed after it. The message joins theirs.
class CombinedFailure : public NivoraError {
public:
    explicit CombinedFailure(std::vector<std::exception_ptr> failures);
    const std::vector<std::exception_ptr> &failures() const noexcept { return m_failures; }

private:
    std::vector<std::exception_ptr> m_failures;
};

// The message of a stored failure ("unknown error" for a foreign type).
QString describeFailure(const std::exception_ptr &failure);

} // namespace nivora
