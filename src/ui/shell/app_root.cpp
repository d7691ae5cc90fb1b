/*
 * Shows one page at a time, chosen from the controller's state and chosen again at each change it
 * signals: loading first, then a start-up failure, then onboarding until the session has launched,
 * then the shell. The loading and failure pages are made anew at each change, while onboarding and
 * the shell stay once shown. After launch each change also looks for a content update to offer.
 * The offer and the installation are coroutines that may outlive the widget, so they hold it by a
 * guarded pointer and test it after waiting.
 */
#include "ui/shell/app_root.h"

#include <utility>

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "state/controller/controller_log.h"
#include "ui/icons/app_icons.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_log.h"
#include "ui/theme/app_theme.h"
#include "ui/updates/update_dialogs.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

constexpr int loadingCardMaximumWidth = 520;

// `content` centred in a new page.
QWidget *centred(QWidget *content, int maximumWidth)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    content->setMaximumWidth(maximumWidth);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

AppRoot::AppRoot(AppController &controller, QWidget *parent, std::optional<AppSessionState> startupSession)
    : QWidget(parent), m_controller(controller), m_startupSession(std::move(startupSession))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must exist before the first rebuild(), because showPage() raises it.
    m_noticeArea = new NoticeArea(this);
    connect(&controller, &AppController::changed, this, [this] { rebuild(); });
    rebuild();
}

AppShell *AppRoot::shell() const
{
    // The cast holds because showPage() sets the page kind and the widget together, and rebuild()
    // passes an AppShell with Page::shell.
    return m_page == Page::shell ? static_cast<AppShell *>(m_pageWidget) : nullptr;
}

void AppRoot::rebuild()
{
    if (m_controller.isLoading()) {
        showPage(Page::loading, loadingPage());
        return;
    }
    if (m_controller.startupError()) {
        showPage(Page::startupFailure, startupFailurePage());
        return;
    }
    if (!m_controller.session().hasLaunched) {
        // The current onboarding page is kept, so a change in the controller does not throw away
        // the state it holds.
        if (m_page != Page::onboarding)
            showPage(Page::onboarding, onboardingPage());
        return;
    }
    // The offer is only queued here; its dialog opens from the event loop, after the shell below
    // is in place.
    scheduleUpdateOffer();
    if (m_page != Page::shell)
        showPage(Page::shell, new AppShell(m_controller));
}

void AppRoot::showPage(Page page, QWidget *widget)
{
    // The old page may be what is running now (a button of onboarding), so
    // it goes after the current event.
    if (m_pageWidget) {
        m_pageWidget->hide();
        layout()->removeWidget(m_pageWidget);
        m_pageWidget->deleteLater();
    }
    m_page = page;
    m_pageWidget = widget;
    widget->setParent(this);
    layout()->addWidget(widget);
    widget->show();
    // A widget added later lies above its older siblings, so the notices are put back on top.
    m_noticeArea->raise();
}

AppStrings AppRoot::startupStrings() const
{
    return m_startupSession ? AppStrings::forLocale(QString::fromStdString(m_startupSession->localeCode))
                            : stringsOf(m_controller);
}

AppNumerals AppRoot::startupNumerals() const
{
    return m_startupSession ? AppNumerals(m_startupSession->numeralSystem) : numeralsOf(m_controller);
}

QWidget *AppRoot::loadingPage()
{
    const AppStrings strings = startupStrings();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("loadingCard"));
    setThemeRole(card, AppThemeRole::card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    // No title, so the indicator shows longOperationTitle; no progress, so
    // its bar is indeterminate.
    layout->addWidget(new LongOperationIndicator(strings, startupNumerals(), LongOperationProgress{},
                                                 std::nullopt, strings.t(QStringLiteral("loading")), card));
    // Together with the maximum that centred() sets, this keeps the card between 360 and 520 wide.
    card->setMinimumWidth(360);
    return centred(card, loadingCardMaximumWidth);
}

QWidget *AppRoot::startupFailurePage()
{
    const AppStrings strings = startupStrings();
    const AppNumerals numerals = startupNumerals();
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("startupFailure"));
    auto *layout = new QVBoxLayout(column);
    auto *icon = new QLabel(column);
    const QIcon error = appIcon(AppIcon::errorOutline, AppTheme::current().error);
    icon->setPixmap(error.pixmap(QSize(48, 48), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *message = new QLabel(strings.t(QStringLiteral("startupError")), column);
    message->setObjectName(QStringLiteral("startupErrorMessage"));
    setThemeRole(message, AppThemeRole::title);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *detail = new QLabel(numerals.format(failureText(m_controller.startupError())), column);
    detail->setObjectName(QStringLiteral("startupErrorDetail"));
    setThemeRole(detail, AppThemeRole::bodySmall);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, which give the label click focus only; the detail must also
    // be reachable with Tab.
    detail->setFocusPolicy(Qt::StrongFocus);
    detail->setAccessibleName(detail->text());
    layout->addWidget(detail);
    return centred(column, 640);
}

QWidget *AppRoot::onboardingPage()
{
    return new OnboardingScreen(m_controller);
}

void AppRoot::scheduleUpdateOffer()
{
    const std::optional<VerifiedNivoraUpdate> &update = m_controller.availableUpdate();
    if (!update) {
        // With no update at hand the version is forgotten, so the same release found again later
        // is offered again.
        m_lastOfferedVersion.reset();
        return;
    }
    const QString version = update->manifest.releaseVersion().toString();
    // m_offerShowing also covers the time between queuing the offer and the dialog opening.
    if (m_lastOfferedVersion == version || m_offerShowing)
        return;
    // Nothing is recorded on this path, so an offer held back by a running installation is
    // considered again at the next change.
    if (m_controller.isInstallingUpdate() || m_controller.installingRiwayaCode())
        return;
    // Both marks are set before the timer fires, so further changes meanwhile queue no second
    // dialog. The update is copied because the controller's own may have changed by then, and the
    // timer does nothing if the root is destroyed first.
    m_lastOfferedVersion = version;
    m_offerShowing = true;
    QTimer::singleShot(0, this, [this, offered = *update] { offerUpdate(QPointer<AppRoot>(this), offered); });
}

QCoro::Task<> AppRoot::offerUpdate(QPointer<AppRoot> root, VerifiedNivoraUpdate update)
{
    AppController &controller = root->m_controller;
    const AppStrings strings = stringsOf(controller);
    const AppNumerals numerals = numeralsOf(controller);
    bool install = false;
    // If the dialog throws, `install` stays false and the update is dismissed as if the user had
    // declined it.
    try {
        install = co_await showUpdateOfferDialog(root, std::move(update), strings, numerals);
    } catch (...) {
        logAppFailure(QStringLiteral("Failed to show the update offer"), std::current_exception());
    }
    // The root may have been destroyed while the dialog was open; nothing of it, nor the
    // controller, is used before this test.
    if (!root)
        co_return;
    root->m_offerShowing = false;
    if (install)
        co_await installUpdate(root);
    else
        controller.dismissAvailableDataUpdate();
}

QCoro::Task<> AppRoot::installUpdate(QPointer<AppRoot> root)
{
    AppController &controller = root->m_controller;
    const AppStrings strings = stringsOf(controller);
    // A QCoro task starts running when it is called, so the installation is already under way when
    // the dialog receives it.
    QCoro::Task<std::optional<UpdateInstallResult>> operation = controller.installAvailableDataUpdate();
    const std::optional<UpdateInstallResult> result =
        co_await runUpdateInstallDialog(root, std::move(operation), strings.t(QStringLiteral("installingUpdate")));
    if (!root)
        co_return;
    // Without a result there is no outcome to report: no notice appears, and forgetting the
    // version lets a later change offer it again.
    if (!result) {
        root->m_lastOfferedVersion.reset();
        co_return;
    }
    // Every status other than `installed` is reported with the failure text.
    const bool installed = result->status() == UpdateInstallStatus::installed;
    showNotice(root, withNarrationSwitch(
                         strings.t(installed ? QStringLiteral("updateInstalled") : QStringLiteral("updateFailed")),
                         controller, strings));
}

} // namespace nivora
