/*
 * Turns add-on failures into text for logs and messages, whether they are codes, single exceptions
 * or stored lists of exceptions.
 */
#include "services/addons/riwaya_addon_exception.h"

#include <QStringList>

namespace nivora {

QString riwayaAddonFailureCodeName(RiwayaAddonFailureCode code)
{
    switch (code) {
    case RiwayaAddonFailureCode::unavailableRiwaya:
        return QStringLiteral("unavailableRiwaya");
    case RiwayaAddonFailureCode::incompatibleApplication:
        return QStringLiteral("incompatibleApplication");
    case RiwayaAddonFailureCode::wrongDataRelease:
        return QStringLiteral("wrongDataRelease");
    case RiwayaAddonFailureCode::wrongAssetManifest:
        return QStringLiteral("wrongAssetManifest");
    case RiwayaAddonFailureCode::storageFailure:
        return QStringLiteral("storageFailure");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("unknown");
}

QString RiwayaAddonException::toString() const
{
    // The two-argument arg() replaces both markers in one pass, so a "%1" inside the message stays
    // as it is.
    return QStringLiteral("RiwayaAddonException(%1): %2").arg(riwayaAddonFailureCodeName(m_code), message());
}

QString describeFailure(const std::exception_ptr &failure)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!failure)
        return QStringLiteral("no error");
    // A stored exception shows its type only when rethrown and caught.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

std::string joinedMessages(const std::vector<std::exception_ptr> &failures)
{
    QStringList messages;
    for (const std::exception_ptr &failure : failures)
        messages << describeFailure(failure);
    return messages.join(QStringLiteral("; ")).toStdString();
}

} // namespace

// The base is initialised before the member, so the messages are read before the vector is moved.
// An empty list gives an empty message.
CombinedFailure::CombinedFailure(std::vector<std::exception_ptr> failures)
    : NivoraError(joinedMessages(failures)), m_failures(std::move(failures))
{
}

} // namespace nivora
