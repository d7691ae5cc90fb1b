#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace nivora {

class AppController;
class CardButton;
class LinearProgressBar;

// The first section: the way back into reading, the active plan with its
// progress, and links to the plans, the surah index and the settings.
// Everything shown comes from the controller on each of its changes.
//
// Object names: "home-title", "home-riwaya-button", "home-app-title",
// "home-resume-card" (with "home-resume-subtitle"), "home-no-plan-card",
// "home-plan-card" (with "home-plan-name", "home-plan-percent",
// "home-plan-bar", "home-plan-count"), "home-action-plans",
// "home-action-surahs", "home-action-settings".
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    // The width from which the three small actions stand side by side.
    static constexpr int sideBySideWidth = 650;

    explicit HomeScreen(AppController &controller, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct ActionCardParts {
        CardButton *card = nullptr;
        QLabel *badge = nullptr;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
        QLabel *chevron = nullptr;
    };
    struct SmallActionParts {
        CardButton *card = nullptr;
        QLabel *icon = nullptr;
        QLabel *label = nullptr;
    };

    void build();
    void refresh();
    void placeSmallActions();
    ActionCardParts makeActionCard(QWidget *parent, const char *name);
    SmallActionParts makeSmallAction(QWidget *parent, const char *name);
    void openRiwayaSelection();
    void openActivePlan();

    AppController &m_controller;

    QHBoxLayout *m_titleBar = nullptr;
    QPointer<QToolButton> m_menuButton;
    QLabel *m_title = nullptr;
    QPushButton *m_riwayaButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_appTitle = nullptr;
    ActionCardParts m_resume;
    ActionCardParts m_noPlan;
    CardButton *m_planCard = nullptr;
    QLabel *m_planName = nullptr;
    QLabel *m_planPercent = nullptr;
    LinearProgressBar *m_planBar = nullptr;
    QLabel *m_planCount = nullptr;
    QWidget *m_smallActions = nullptr;
    QBoxLayout *m_smallActionsLayout = nullptr;
    SmallActionParts m_createPlan;
    SmallActionParts m_surahs;
    SmallActionParts m_settings;
};

// The share of completed leaf sections as a whole percentage, halves
// rounded away from zero; 0 without leaf sections.
int planPercent(std::size_t completed, std::size_t leafSections);

} // namespace nivora
