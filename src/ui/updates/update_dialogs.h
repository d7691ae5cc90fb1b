#pragma once

// The offer of a content-data update and the blocking dialog shown while it
// is downloaded, verified and installed. When to offer, and the notices
// after the installation, are the root's.
//
// Usage (inside the root's coroutine; await into locals):
//
//     bool install = co_await showUpdateOfferDialog(this, update, strings, numerals);
//     if (!self) co_return;
//     if (install) {
//         auto installation = controller.installAvailableDataUpdate();
//         std::optional<UpdateInstallResult> result =
//             co_await runUpdateInstallDialog(this, std::move(installation), strings.t("installingUpdate"));
//         ...
//     }

#include <optional>

#include <QDialog>
#include <QString>

#include <QCoroTask>

#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "services/updates/update_results.h"

class QPushButton;

namespace nivora {

class AppController;

// The notice after a data update or rollback (`notice`), followed by what
// it did to the narration in use: "The data update does not include Warsh
// from Nafi; the reader now uses Hafs from Asim." when the reader had to
// leave it, "Warsh from Nafi is in use again." when it came back.
QString withNarrationSwitch(const QString &notice, const AppController &controller, const AppStrings &strings);

// The download size of an update: bytes / 1,048,576 with one decimal below
// 10 and none from 10 on (halves away from zero), " MiB", in the numeral
// system: 12,582,912 bytes give "12 MiB", 1,572,864 give "1.5 MiB".
QString formatDownloadSize(qint64 bytes, const AppNumerals &numerals);

// The offer: title, body, data version, download size, release notes in the
// interface language (else Arabic, else the first), and the buttons "Later"
// (rejects) and "Download and install" (accepts).
class UpdateOfferDialog : public QDialog {
    Q_OBJECT

public:
    UpdateOfferDialog(const VerifiedNivoraUpdate &update, const AppStrings &strings, const AppNumerals &numerals,
                      QWidget *parent = nullptr);

    QPushButton *laterButton() const { return m_later; }
    QPushButton *installButton() const { return m_install; }

private:
    QPushButton *m_later;
    QPushButton *m_install;
};

// Shows the offer over `parent`'s window; true when the user chose
// "Download and install", false for "Later", Escape, closing the window, or
// when the window went away.
QCoro::Task<bool> showUpdateOfferDialog(QWidget *parent, VerifiedNivoraUpdate update, const AppStrings &strings,
                                        const AppNumerals &numerals);

// A spinner and the text, no buttons; the user cannot close it.
class UpdateInstallDialog : public QDialog {
    Q_OBJECT

public:
    explicit UpdateInstallDialog(const QString &text, QWidget *parent = nullptr);
    // Closes the dialog for good.
    void finish();
    bool isFinished() const { return m_finished; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_finished = false;
};

// Shows UpdateInstallDialog with `text` until `operation` ends and yields its
// result. A failed operation yields none (the user sees updateFailed from
// the caller, never the failure); so does a dialog that was closed by
// anything but the end of the operation.
QCoro::Task<std::optional<UpdateInstallResult>> runUpdateInstallDialog(
    QWidget *parent, QCoro::Task<std::optional<UpdateInstallResult>> operation, QString text);

} // namespace nivora
