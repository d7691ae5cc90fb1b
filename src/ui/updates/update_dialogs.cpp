/*
 * Shows the two dialogs of an update, the offer and the progress of the installation, and words
 * its notices. Each dialog has a coroutine that creates it, shows it without a nested event loop
 * and waits: one for the user's answer, the other for the installation to end. Either dialog can
 * be destroyed with its parent window during the wait, so both coroutines hold it in a QPointer
 * and test that before touching it again. The offer can be declined at any time, while the install
 * dialog refuses to close until finish() is called.
 */
#include "ui/updates/update_dialogs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/errors.h"
#include "state/controller/app_controller.h"
#include "ui/icons/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/one_shot_gate.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {

namespace {

// The name of a narration of the content data in use, or of any code.
QString narrationName(const AppController &controller, const AppStrings &strings, const QString &code)
{
    // The local shared pointer keeps the common data alive while its catalogue is searched.
    if (const std::shared_ptr<const QuranCommonData> common = controller.commonOrNull()) {
        for (const RiwayaCatalogEntry &entry : common->catalog()) {
            if (entry.code == code.toStdString())
                return strings.riwayaName(entry);
        }
    }
    // Reached when no data is loaded or the catalogue lacks the code, as can happen for a
    // narration that the data no longer contains; the code then serves as the name too.
    return strings.riwayaName(code, code);
}

} // namespace

// Returns the notice unchanged when no switch is recorded. Otherwise the narration now in use
// picks the sentence: kHafsCode means the previous one was dropped, and both are named; any other
// code means a narration was restored, and that one alone is named.
QString withNarrationSwitch(const QString &notice, const AppController &controller, const AppStrings &strings)
{
    const std::optional<NarrationSwitch> &change = controller.narrationSwitch();
    if (!change)
        return notice;
    const QString previous = narrationName(controller, strings, change->previous);
    const QString current = narrationName(controller, strings, change->current);
    const QString sentence = change->current == QLatin1String(kHafsCode)
                                 ? strings.t(QStringLiteral("riwayaDroppedByUpdate")).arg(previous, current)
                                 : strings.t(QStringLiteral("riwayaRestoredByRollback")).arg(current);
    return notice + u' ' + sentence;
}

namespace {

Q_LOGGING_CATEGORY(updatesLog, "nivora.ui.updates")

constexpr int offerContentWidth = 480;

// Plain text is set explicitly because QLabel otherwise guesses the format, and release notes
// containing tags would be rendered as rich text.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// One decimal below 10 MiB, none from there on: 1572864 bytes give "1.5 MiB" and 13107200, which
// is 12.5, gives "13 MiB". The numerals are applied last, to the finished text.
QString formatDownloadSize(qint64 bytes, const AppNumerals &numerals)
{
    const double mebibytes = double(bytes) / 1048576.0;
    QString number;
    if (mebibytes < 10.0)
        number = QString::number(std::round(mebibytes * 10.0) / 10.0, 'f', 1);
    else
        number = QString::number(std::round(mebibytes), 'f', 0);
    return numerals.format(number + QStringLiteral(" MiB"));
}

UpdateOfferDialog::UpdateOfferDialog(const VerifiedNivoraUpdate &update, const AppStrings &strings,
                                     const AppNumerals &numerals, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateOfferDialog"));
    const QString title = strings.t(QStringLiteral("updateAvailableTitle"));
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);

    auto *heading = wrappedLabel(title, this);
    setThemeRole(heading, AppThemeRole::headline);
    layout->addWidget(heading);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(wrappedLabel(strings.t(QStringLiteral("updateAvailableBody")), content));
    column->addSpacing(12);
    auto *version = wrappedLabel(strings.t(QStringLiteral("dataVersion")) + QStringLiteral(": ") +
                                     numerals.format(update.manifest.releaseVersion().toString()),
                                 content);
    version->setObjectName(QStringLiteral("dataVersion"));
    column->addWidget(version);
    auto *size = wrappedLabel(strings.t(QStringLiteral("downloadSize")) + QStringLiteral(": ") +
                                  formatDownloadSize(update.downloadBytes(), numerals),
                              content);
    size->setObjectName(QStringLiteral("downloadSize"));
    column->addWidget(size);
    column->addSpacing(12);
    auto *notesHeading = wrappedLabel(strings.t(QStringLiteral("releaseNotes")), content);
    setThemeRole(notesHeading, AppThemeRole::titleSmall);
    column->addWidget(notesHeading);
    auto *notes = wrappedLabel(update.manifest.localizedNotes(strings.languageCode()), content);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(notes);
    column->addStretch();
    // The width is fixed and the column filled before setWidget(), because a scroll area that does
    // not resize its widget relies on the widget's own size.
    content->setFixedWidth(offerContentWidth);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the vertical bar is added to the width, so the bar does not cover the text when it
    // appears.
    scroll->setFixedWidth(offerContentWidth + scroll->verticalScrollBar()->sizeHint().width());
    // For a content height of 200 both limits are 202 and the area fits exactly. At 600 they are
    // 602 and 322, so the area may be shorter than its content and scroll.
    scroll->setMaximumHeight(std::max(content->sizeHint().height(), 120) + 2);
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 320) + 2);
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll);

    m_later = new QPushButton(strings.t(QStringLiteral("later")), this);
    m_later->setObjectName(QStringLiteral("later"));
    setThemeRole(m_later, AppThemeRole::textButton);
    m_install = new QPushButton(strings.t(QStringLiteral("downloadAndInstall")), this);
    m_install->setObjectName(QStringLiteral("downloadAndInstall"));
    m_install->setIcon(appIcon(AppIcon::download, AppTheme::current().onPrimary));
    m_install->setIconSize(QSize(18, 18));
    setThemeRole(m_install, AppThemeRole::filledButton);
    m_install->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_later);
    buttons->addWidget(m_install);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_install, &QPushButton::clicked, this, &QDialog::accept);
    m_install->setFocus();
}

QCoro::Task<bool> showUpdateOfferDialog(QWidget *parent, VerifiedNivoraUpdate update, const AppStrings &strings,
                                        const AppNumerals &numerals)
{
    // Everything the dialog needs is taken before the first wait.
    QPointer<UpdateOfferDialog> dialog =
        new UpdateOfferDialog(update, strings, numerals, parent ? parent->window() : nullptr);
    // Gate and answer are shared with the handlers, which may run after this coroutine has ended.
    // The gate opens when the dialog finishes or is destroyed; destroyed without an answer, it
    // leaves `accepted` false, which counts as declined.
    auto closed = std::make_shared<OneShotGate>();
    auto accepted = std::make_shared<bool>(false);
    QObject::connect(dialog.data(), &QDialog::finished, [closed, accepted](int result) {
        *accepted = result == QDialog::Accepted;
        closed->open();
    });
    QObject::connect(dialog.data(), &QObject::destroyed, [closed] { closed->open(); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();

    OneShotGate::Awaiter closing{closed};
    co_await closing;
    if (dialog)
        dialog->deleteLater();
    const bool install = *accepted;
    co_return install;
}

// The window hints ask for a title bar without a close button, as the installation cannot be
// cancelled from here.
UpdateInstallDialog::UpdateInstallDialog(const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("updateInstallDialog"));
    setWindowTitle(text);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto *spinner = new CircularProgressIndicator(this);
    spinner->setAccessibleName(text);
    layout->addWidget(spinner);
    auto *label = wrappedLabel(text, this);
    label->setMinimumWidth(240);
    label->setMaximumWidth(400);
    layout->addWidget(label, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateInstallDialog::finish()
{
    // Set first, because reject() and closeEvent() hold the dialog open until it is true. The
    // dialog deletes itself afterwards, so callers must not.
    m_finished = true;
    done(QDialog::Accepted);
    deleteLater();
}

// Escape ends up here and is ignored while the installation runs.
void UpdateInstallDialog::reject()
{
    if (m_finished)
        QDialog::reject();
}

void UpdateInstallDialog::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Waits for the operation behind an application-modal dialog. An empty result can mean that the
// operation returned none, that it threw, or that the dialog was gone; the caller cannot tell
// these apart. Exceptions are logged and not passed on, so the dialog is still closed after a
// failure.
QCoro::Task<std::optional<UpdateInstallResult>> runUpdateInstallDialog(
    QWidget *parent, QCoro::Task<std::optional<UpdateInstallResult>> operation, QString text)
{
    QPointer<UpdateInstallDialog> dialog = new UpdateInstallDialog(text, parent ? parent->window() : nullptr);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();

    std::optional<UpdateInstallResult> result;
    try {
        std::optional<UpdateInstallResult> installed = co_await operation;
        result = std::move(installed);
    } catch (const std::exception &error) {
        qCWarning(updatesLog).noquote() << "Update installation failed: " + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(updatesLog) << "Update installation failed";
    }
    // Checked after the wait, since the dialog may have vanished meanwhile. In that case even a
    // successful result is dropped.
    if (!dialog || dialog->isFinished() || !dialog->isVisible()) {
        // Closed by something else: the caller offers the update again.
        if (dialog && !dialog->isFinished())
            dialog->finish();
        co_return std::nullopt;
    }
    dialog->finish();
    co_return result;
}

} // namespace nivora
