/*
 * Brings a narration into use, with all the questions and notices that may take. Choosing one in
 * the dialog and opening a saved plan both pass through ensureRiwayaAvailable, which looks up the
 * catalog, asks for consent and runs the download before anything is selected or opened. The steps
 * are coroutines that can outlast the screen they began on, so they hold it in a QPointer and test
 * it after waiting, ending quietly when it is gone. The controller is held by plain reference and
 * must outlive every flow. Failures while downloading, selecting or opening become a notice and a
 * false result, not an exception.
 */
#include "ui/riwaya/riwaya_flow.h"

#include <cmath>
#include <exception>
#include <utility>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/content/narration_fonts.h"
#include "domain/saved_plan.h"
#include "l10n/app_strings.h"
#include "services/addons/riwaya_addon_exception.h"
#include "state/controller/app_controller.h"
#include "ui/riwaya/dialog_wait.h"
#include "ui/riwaya/riwaya_picker.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

void showMessage(QWidget *context, const AppController &controller, const char *key)
{
    // The texts are fetched at the moment of showing, not kept from before a long wait.
    showNotice(context, stringsOf(controller).t(QString::fromLatin1(key)));
}

// One decimal below 100, none from 100 on.
QString scaled(double value)
{
    // The test is on the unrounded value: 12.34 gives "12.3" and 256.4 gives "256", while 99.96
    // still counts as below 100 and gives "100.0".
    return value < 100.0 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
}

// A dialog of the flow: its name, title (also shown as a heading) and a
// column to fill.
QVBoxLayout *flowDialog(QDialog *dialog, const QString &name, const QString &title)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    // The dialog owns the layout. Callers add their content to it after the heading and the
    // buttons last.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialog-title"));
    QFont headingFont = heading->font();
    headingFont = AppTheme::scaled(headingFont, 1.35);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    return layout;
}

// The dialog's two buttons at its end: "<prefix>-cancel" rejects,
// "<prefix>-<acceptName>" (the default) accepts.
void addDialogButtons(QDialog *dialog, QVBoxLayout *layout, const QString &prefix, const QString &cancelText,
                      const QString &acceptName, const QIcon &acceptIcon, const QString &acceptText)
{
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(prefix + QStringLiteral("-cancel"));
    cancel->setAccessibleName(cancel->text());
    // Sets QPushButton's own property, which draws the button without a raised frame and leaves
    // the emphasis to the accepting one.
    cancel->setProperty("flat", true);
    auto *accept = new QPushButton(acceptIcon, acceptText, dialog);
    accept->setObjectName(prefix + u'-' + acceptName);
    accept->setAccessibleName(accept->text());
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    // Both slots end in the dialog's finished signal, which is what openAndWait waits for.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
}

// "<narration> is not available for this data version."
void showMissingFromDataVersion(QWidget *context, const AppController &controller, const QString &code)
{
    const AppStrings strings = stringsOf(controller);
    // Starts from a name made of the code alone, which stands if the common data is not loaded or
    // its catalog lacks the narration.
    QString name = strings.riwayaName(code, code);
    // The shared pointer keeps the data alive for the length of the loop.
    if (const std::shared_ptr<const QuranCommonData> common = controller.commonOrNull()) {
        for (const RiwayaCatalogEntry &entry : common->catalog()) {
            if (entry.code == code.toStdString())
                name = strings.riwayaName(entry);
        }
    }
    showNotice(context, strings.t(QStringLiteral("riwayaNotInDataVersion")).arg(name));
}

// Tells whether a stored failure means that the application itself must be updated. An
// exception_ptr can't be inspected directly, so the failure is thrown again and sorted by type.
bool applicationTooOld(const std::exception_ptr &failure)
{
    // Rethrowing a null pointer is undefined, and null is the normal state when nothing has
    // failed.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const RiwayaAddonException &error) {
        return error.code() == RiwayaAddonFailureCode::incompatibleApplication;
    } catch (...) {
        return false;
    }
}

// The texts for the catalog or the download failing, in that order of tests.
const char *catalogFailureKey(const AppController &controller)
{
    // Reads the controller's current error, so it must be asked before another operation can
    // replace that error.
    return applicationTooOld(controller.riwayaError()) ? "riwayaAppUpdateRequired" : "riwayaCatalogUnavailable";
}

const char *downloadFailureKey(const AppController &controller)
{
    return applicationTooOld(controller.riwayaError()) ? "riwayaAppUpdateRequired" : "riwayaDownloadFailed";
}

// The installation as the long operation awaits it; its value is what the
// dialog hands back.
struct Installed {
    // The value carries no information: success is that the task returned without throwing.
    bool done = true;
};

// The code and the catalog are taken by value, so they live in this coroutine's frame for as long
// as the installation runs, whatever becomes of the caller.
QCoro::Task<Installed> install(AppController &controller, QString code, VerifiedRiwayaCatalog catalog)
{
    co_await controller.installRiwayaAddon(std::move(code), std::move(catalog));
    co_return Installed{};
}

} // namespace

// Steps by 1024: 1023 stays "1023 B", 1536 becomes "1.5 KB" and 5242880 becomes "5.0 MB". MB is
// the largest unit, so bigger sizes only get more digits. The numerals are applied last, to the
// finished text.
QString formatRiwayaDownloadSize(qint64 bytes, const AppNumerals &numerals)
{
    QString text;
    if (bytes < 1024) {
        text = QString::number(bytes) + QStringLiteral(" B");
    } else {
        const double kilobytes = static_cast<double>(bytes) / 1024.0;
        if (kilobytes >= 1024.0)
            text = scaled(kilobytes / 1024.0) + QStringLiteral(" MB");
        else
            text = scaled(kilobytes) + QStringLiteral(" KB");
    }
    return numerals.format(text);
}

// True means the narration is installed and the screen still exists. The tests run from cheap to
// costly, and the user is asked only once it is known that there is something to download. The
// code is taken by value because a reference could dangle across the waits.
QCoro::Task<bool> ensureRiwayaAvailable(QWidget *context, AppController &controller, QString code)
{
    const QPointer<QWidget> screen(context);
    // The usual case ends here, with no dialog, notice or network request.
    if (controller.isRiwayaInstalled(code))
        co_return true;

    bool hasFullText = false;
    // The common data may not be loaded yet, and that throws; the flow turns it into a notice.
    try {
        hasFullText = controller.common().riwaya(code.toStdString()).hasFullText;
    } catch (...) {
        showMessage(screen, controller, "riwayaDownloadFailed");
        co_return false;
    }
    if (!hasFullText || !controller.hasAddonService()) {
        showMessage(screen, controller, "riwayaCatalogUnavailable");
        co_return false;
    }

    // A catalog the controller already has is used as it is; only without one is it refreshed. The
    // local copy is what the rest of the flow works from, even if the controller gets another one
    // during the waits.
    std::optional<VerifiedRiwayaCatalog> catalog = controller.riwayaCatalog();
    if (!catalog) {
        try {
            std::optional<VerifiedRiwayaCatalog> refreshed = co_await controller.refreshRiwayaCatalog();
            catalog = std::move(refreshed);
        } catch (...) {
            // The exception itself is dropped. The flow goes on as without a catalog, and the
            // notice below is chosen from the error the controller holds.
            catalog.reset();
        }
        if (!screen)
            co_return false;
    }
    // Treat the entry as pointing into the local catalog, which must stay unchanged until the
    // entry was last used.
    const RiwayaAddonCatalogEntry *entry = catalog ? catalog->manifest.entryFor(code) : nullptr;
    // An application that is too old is tested first, since updating it is then the useful advice;
    // a narration missing from this data comes second, and the general notice is left for the
    // rest.
    if (!entry) {
        // The host answered, for other data or without this narration: say
        // so rather than that the catalog is unavailable.
        if (!applicationTooOld(controller.riwayaError()) && controller.riwayaMissingFromDataVersion(code))
            showMissingFromDataVersion(screen, controller, code);
        else
            showMessage(screen, controller, catalogFailureKey(controller));
        co_return false;
    }

    // The narration's text and its font are downloaded together, so the user is told their sum:
    // 614400 and 409600 bytes show as "1000 KB".
    const qint64 bytes = entry->text().bytes() + entry->font().bytes();
    const bool confirmed = co_await confirmRiwayaDownload(screen, controller, bytes, code);
    // Declining is the user's own choice and gets no notice.
    if (!screen || !confirmed)
        co_return false;

    const AppStrings strings = stringsOf(controller);
    // The lambda is not a coroutine itself: it calls install, which copies its arguments into its
    // own frame. A coroutine lambda would reach its captures through the closure and break if the
    // closure went first.
    auto operation = [&controller, code, installFrom = *catalog](LongOperationReporter) {
        return install(controller, code, installFrom);
    };
    const AppNumerals numerals = numeralsOf(controller);
    const LongOperationProgress noProgress;
    const std::optional<QString> status = strings.t(QStringLiteral("riwayaDownloading"));
    const std::optional<QString> title = strings.t(QStringLiteral("riwayaDownloadTitle"));
    bool failed = false;
    try {
        QCoro::Task<Installed> running =
            runLongOperationDialog(screen.data(), strings, numerals, std::move(operation), noProgress, status, title);
        co_await running;
    } catch (...) {
        // Only noted here, so that the screen is tested before a notice is shown on it.
        failed = true;
    }
    // With the screen gone the answer is false even if the installation succeeded, because the
    // caller has nothing left to continue on.
    if (!screen)
        co_return false;
    if (failed) {
        showMessage(screen, controller, downloadFailureKey(controller));
        co_return false;
    }
    // A task that ended without throwing is not taken as proof; the controller has the last word
    // on what is installed.
    if (!controller.isRiwayaInstalled(code)) {
        showMessage(screen, controller, "riwayaDownloadFailed");
        co_return false;
    }
    showMessage(screen, controller, "riwayaDownloadComplete");
    co_return true;
}

QCoro::Task<bool> confirmRiwayaDownload(QWidget *context, AppController &controller, qint64 bytes, QString code)
{
    const QPointer<QWidget> screen(context);
    if (!screen)
        co_return false;
    const AppStrings strings = stringsOf(controller);
    QString name = code;
    // The name is only for display, so a failed lookup leaves the bare code in its place and the
    // question is still asked.
    try {
        name = strings.riwayaName(controller.common().riwaya(code.toStdString()));
    } catch (...) {
    }

    // A child of the screen, so it is destroyed along with it; the QPointer then turns null and
    // the wait ends with -1.
    QPointer<QDialog> dialog = new QDialog(screen);
    QVBoxLayout *layout = flowDialog(dialog, QStringLiteral("riwaya-download-dialog"),
                                     strings.t(QStringLiteral("riwayaDownloadTitle")));

    auto *title = new QLabel(name, dialog);
    title->setObjectName(QStringLiteral("riwaya-download-name"));
    QFont titleFont = title->font();
    titleFont = AppTheme::scaled(titleFont, 1.15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *body = new QLabel(strings.t(QStringLiteral("riwayaDownloadBody")), dialog);
    body->setWordWrap(true);
    layout->addWidget(body);

    auto *size = new QLabel(strings.t(QStringLiteral("downloadSize")) + QStringLiteral(": ")
                                + formatRiwayaDownloadSize(bytes, numeralsOf(controller)),
                            dialog);
    size->setObjectName(QStringLiteral("riwaya-download-size"));
    layout->addWidget(size);
    layout->addSpacing(8);

    addDialogButtons(dialog, layout, QStringLiteral("riwaya-download"), strings.t(QStringLiteral("cancel")),
                     QStringLiteral("accept"), riwayaStatusIcon(RiwayaStatus::downloadRequired),
                     strings.t(QStringLiteral("downloadAndUse")));

    dialog->setMaximumWidth(480);
    // The height comes from the size hint, so this has to follow the last widget added.
    dialog->resize(480, dialog->sizeHint().height());
    const int result = co_await openAndWait(dialog);
    if (dialog)
        dialog->deleteLater();
    // Cancel, Escape and a destroyed dialog all give a result other than Accepted, so each counts
    // as a refusal.
    co_return screen && result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> showRiwayaDialog(QWidget *context, AppController &controller,
                                                     QString selectedCode)
{
    const QPointer<QWidget> screen(context);
    if (!screen)
        co_return std::nullopt;
    const AppStrings strings = stringsOf(controller);

    QPointer<QDialog> dialog = new QDialog(screen);
    QVBoxLayout *layout = flowDialog(dialog, QStringLiteral("riwaya-dialog"), strings.t(QStringLiteral("selectRiwaya")));

    // The dialog's own choice; the picker only changes this.
    auto choice = std::make_shared<QString>(selectedCode);
    auto *picker = new RiwayaPicker(controller, selectedCode, {}, dialog);
    // The callback records the choice and moves the picker's mark, and leaves the controller
    // alone, so cancelling has nothing to undo. The choice is shared with the coroutine, which
    // reads it after the dialog has closed.
    picker->setOnSelected([choice, picker](const QString &code) {
        *choice = code;
        picker->setSelectedCode(code);
    });
    // The stretch gives the list the spare height, while the heading and buttons keep theirs.
    layout->addWidget(picker->scrollable(dialog), 1);

    addDialogButtons(dialog, layout, QStringLiteral("riwaya-dialog"), strings.t(QStringLiteral("cancel")),
                     QStringLiteral("confirm"), QIcon(), strings.t(QStringLiteral("confirm")));

    // The 48 are the column's left and right margins of 24 each, which leaves 520 for the content.
    dialog->setMaximumWidth(520 + 48);
    dialog->resize(520 + 48, 560);
    const int result = co_await openAndWait(dialog);
    if (dialog)
        dialog->deleteLater();
    if (!screen || result != QDialog::Accepted)
        co_return std::nullopt;
    // Confirming without touching the list returns the code the dialog opened with; nullopt is
    // kept for a dialog that was not confirmed.
    co_return QString(*choice);
}

QCoro::Task<bool> showRiwayaSelectionFlow(QWidget *context, AppController &controller)
{
    controller.common(); // StateError "Quran assets are not loaded." before they are
    const AppSessionState &session = controller.session();
    // A narration that was requested goes before the one in use, so the dialog opens on what the
    // user last asked for. It is copied into a QString before the wait, and the session reference
    // is not used after it.
    const QString current = QString::fromStdString(session.requestedRiwayaCode.value_or(session.riwayaCode));
    const std::optional<QString> chosen = co_await showRiwayaDialog(context, controller, current);
    if (!chosen)
        co_return false;
    // A choice comes back only while the screen exists, so the context still points at a widget
    // here.
    const bool selected = co_await selectRiwayaWithDownload(context, controller, *chosen);
    co_return selected;
}

QCoro::Task<bool> selectRiwayaWithDownload(QWidget *context, AppController &controller, QString code)
{
    const QPointer<QWidget> screen(context);
    const bool available = co_await ensureRiwayaAvailable(screen, controller, code);
    // The availability check has shown its own notices, so nothing is added here.
    if (!available || !screen)
        co_return false;
    bool failed = false;
    try {
        // Selecting comes after the check, when the narration is installed, and can still fail on
        // its own.
        co_await controller.selectRiwaya(code);
    } catch (...) {
        failed = true;
    }
    if (!screen)
        co_return false;
    if (failed) {
        showMessage(screen, controller, "riwayaDownloadFailed");
        co_return false;
    }
    co_return true;
}

// The same shape as selecting a narration, with the plan deciding which one is needed. The plan is
// taken by value, so its id is still there after a download that may take long.
QCoro::Task<bool> openPlanWithRiwayaDownload(QWidget *context, AppController &controller, SavedPlan plan)
{
    const QPointer<QWidget> screen(context);
    const bool available =
        co_await ensureRiwayaAvailable(screen, controller, QString::fromStdString(plan.riwayaCode()));
    if (!available || !screen)
        co_return false;
    bool failed = false;
    try {
        co_await controller.openPlan(plan.id(), true);
    } catch (...) {
        failed = true;
    }
    if (!screen)
        co_return false;
    if (failed) {
        // A failure to open the plan has its own text, apart from the notices about getting its
        // narration.
        showMessage(screen, controller, "planSavedOpenFailed");
        co_return false;
    }
    co_return true;
}

} // namespace nivora
