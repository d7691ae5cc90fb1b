/*
 * Turns caught exceptions into text for the controller's log. logControllerFailure() writes the
 * context and the failure, then looks one level down for a cause and adds it on a second line; a
 * cause of the cause is not followed. The two application exception types supply their own text,
 * others go through describeFailure().
 */
#include "state/controller/controller_log.h"

#include <exception>

#include "data/updates/update_exception.h"
#include "services/addons/riwaya_addon_exception.h"

namespace nivora {

Q_LOGGING_CATEGORY(controllerLog, "nivora.controller")

namespace {

// The failure must not be null, since it is rethrown to find its type. nullptr means there is no
// cause to report.
std::exception_ptr causeOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException &error) {
        return error.cause();
    } catch (const RiwayaAddonException &error) {
        return error.cause();
    } catch (const std::nested_exception &error) {
        // A failure raised with std::throw_with_nested keeps its cause there.
        return error.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException &error) {
        return error.toString();
    } catch (const RiwayaAddonException &error) {
        return error.toString();
    } catch (...) {
        return describeFailure(failure);
    }
}

void logControllerFailure(const QString &context, const std::exception_ptr &failure)
{
    QString entry = context + QStringLiteral(": ") + failureText(failure);
    if (const std::exception_ptr cause = causeOf(failure))
        entry += QStringLiteral("\ncaused by: ") + failureText(cause);
    qCWarning(controllerLog).noquote() << entry;
}

void logControllerEvent(const QString &text)
{
    qCInfo(controllerLog).noquote() << text;
}

} // namespace nivora
