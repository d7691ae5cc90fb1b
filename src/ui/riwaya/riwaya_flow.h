#pragma once

// Making a narration available before it is used: the picker in a dialog,
// the confirmation of a download with its size, the download itself under
// the long-operation dialog, and the notices that tell how it ended.
//
// Every flow function takes the screen it runs for (`context`) and the
// controller first. After each wait it checks that the screen still exists
// and, when it does not, ends with false (or no choice) without any further
// dialog or notice; an installation already started goes on in the
// controller. Failures never escape: each ends in a notice at the bottom of
// the window (when the window has a notice area) and a result of false.
//
// Usage, from a button of a screen:
//
//     startDetached([](QPointer<QWidget> screen, AppController &controller) -> QCoro::Task<> {
//         co_await showRiwayaSelectionFlow(screen, controller);
//     }(this, controller), QStringLiteral("Narration selection failed"));

#include <optional>

#include <QString>
#include <QCoroTask>

#include "l10n/app_numerals.h"

class QWidget;

namespace nivora {

class AppController;
class SavedPlan;

// The size of a download for display: "512 B", "150 KB", "3.4 MB" (one
// decimal below 100, none from 100 on), in the given numeral system.
QString formatRiwayaDownloadSize(qint64 bytes, const AppNumerals &numerals = AppNumerals());

// The picker in a dialog, starting on `selectedCode`; the chosen code, or
// none when the dialog was cancelled or closed.
QCoro::Task<std::optional<QString>> showRiwayaDialog(QWidget *context, AppController &controller,
                                                     QString selectedCode);

// The dialog on the session's requested narration (else its narration),
// then selectRiwayaWithDownload. True when a narration was selected. Fails
// with StateError "Quran assets are not loaded." before the content data
// are loaded.
QCoro::Task<bool> showRiwayaSelectionFlow(QWidget *context, AppController &controller);

// ensureRiwayaAvailable, then selectRiwaya. True on success.
QCoro::Task<bool> selectRiwayaWithDownload(QWidget *context, AppController &controller, QString code);

// ensureRiwayaAvailable for the plan's narration, then openPlan. True on
// success.
QCoro::Task<bool> openPlanWithRiwayaDownload(QWidget *context, AppController &controller, SavedPlan plan);

// True when the narration is installed at the end: at once when it already
// is; otherwise after the catalog (refreshed when there is none), the
// confirmation of the download and the download itself.
QCoro::Task<bool> ensureRiwayaAvailable(QWidget *context, AppController &controller, QString code);

// The confirmation of a download of `bytes` for the narration `code`; true
// only for "Download and use".
QCoro::Task<bool> confirmRiwayaDownload(QWidget *context, AppController &controller, qint64 bytes, QString code);

} // namespace nivora
