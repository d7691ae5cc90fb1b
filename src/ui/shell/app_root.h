#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "domain/app_session_state.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "services/updates/update_results.h"

namespace nivora {

class AppController;
class AppShell;
class NoticeArea;

// The window's content: the loading card while the controller starts, the
// start-up failure screen, onboarding before it is done, then the shell.
// It owns the window's notice area and offers a content update that the
// controller found, once per release.
class AppRoot : public QWidget {
    Q_OBJECT

public:
    enum class Page { loading, startupFailure, onboarding, shell };

    // `startupSession`, the stored session read ahead of the controller,
    // gives the language of the loading card and of the start-up failure
    // screen; without it they follow the controller's session.
    explicit AppRoot(AppController &controller, QWidget *parent = nullptr,
                     std::optional<AppSessionState> startupSession = std::nullopt);

    Page page() const { return m_page; }
    QWidget *pageWidget() const { return m_pageWidget; }
    // The shell while it is shown, else none.
    AppShell *shell() const;
    NoticeArea *noticeArea() const { return m_noticeArea; }

    // The release version offered last, and whether its dialog is showing.
    const std::optional<QString> &lastOfferedVersion() const { return m_lastOfferedVersion; }
    bool isOfferShowing() const { return m_offerShowing; }

private:
    void rebuild();
    void showPage(Page page, QWidget *widget);
    AppStrings startupStrings() const;
    AppNumerals startupNumerals() const;
    QWidget *loadingPage();
    QWidget *startupFailurePage();
    QWidget *onboardingPage();
    void scheduleUpdateOffer();
    static QCoro::Task<> offerUpdate(QPointer<AppRoot> root, VerifiedNivoraUpdate update);
    static QCoro::Task<> installUpdate(QPointer<AppRoot> root);

    AppController &m_controller;
    std::optional<AppSessionState> m_startupSession;
    Page m_page = Page::loading;
    QWidget *m_pageWidget = nullptr;
    NoticeArea *m_noticeArea = nullptr;
    std::optional<QString> m_lastOfferedVersion;
    bool m_offerShowing = false;
};

} // namespace nivora
