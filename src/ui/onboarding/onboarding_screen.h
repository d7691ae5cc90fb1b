#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "domain/app_enums.h"
#include "engine/documents/riwaya_info.h"

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace nivora {

class AppController;
class LanguagePicker;
class RiwayaPicker;

// The first-run page: the interface language, whether to begin by reading
// or by creating a plan, and the narration; "Continue" makes the narration
// available (downloading it when needed) and completes onboarding.
//
// Object names: "onboarding-language-title", "onboarding-section-reader",
// "onboarding-section-plans", "onboarding-riwaya-title",
// "onboarding-continue".
class OnboardingScreen : public QWidget {
    Q_OBJECT

public:
    // Fails with StateError "Quran assets are not loaded." before the
    // content data are loaded.
    OnboardingScreen(AppController &controller, QWidget *parent = nullptr);

    AppSection chosenSection() const { return m_section; }
    const QString &chosenNarration() const { return m_narration; }
    bool isBusy() const { return m_busy; }

private:
    void build();
    void retranslate();
    void chooseSection(AppSection section);
    void setBusy(bool busy);
    static QCoro::Task<> continueOnboarding(QPointer<OnboardingScreen> screen, AppController &controller,
                                            AppSection section, QString narration);

    AppController &m_controller;
    // The choices of this page; nothing else is kept.
    AppSection m_section = AppSection::reader;
    QString m_narration = QString::fromLatin1(kHafsCode);
    bool m_busy = false;

    QScrollArea *m_scroll = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_welcome = nullptr;
    QLabel *m_welcomeBody = nullptr;
    QLabel *m_languageTitle = nullptr;
    LanguagePicker *m_languages = nullptr;
    QButtonGroup *m_sections = nullptr;
    QPushButton *m_readButton = nullptr;
    QPushButton *m_planButton = nullptr;
    QLabel *m_riwayaTitle = nullptr;
    RiwayaPicker *m_riwayat = nullptr;
    QPushButton *m_continue = nullptr;
    QProgressBar *m_busyIndicator = nullptr;
};

} // namespace nivora
