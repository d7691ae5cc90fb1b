#pragma once

#include <map>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class AppController;
class AppStrings;
class PlanListCard;
class SavedPlan;

// The description of a plan on its card, digits not yet converted: for a
// division plan with level counts, "<count> <label>" per level joined by
// " × " (the stored label, or the text of sectionName where labels run
// out); otherwise "<days> <days text> • <sessions> <rakats or readings per
// day>".
QString planDescription(const SavedPlan &plan, const AppStrings &strings);

// The third section: every saved plan as a card (newest first, as the
// controller keeps them) with its shape and progress, and the way to the plan
// builder. Everything shown comes from the controller on each of its changes.
//
// Object names: "plans-title", "plans-add" (title bar), "plans-new-plan"
// (the floating button), "plans-empty", "plans-empty-create", "plans-list",
// and per plan "plan-card-<id>" with "plan-name", "plan-active-chip",
// "plan-menu", "plan-description", "plan-bar", "plan-count", "plan-open";
// the menu's actions are "plan-reset" and "plan-delete".
class PlansScreen : public QWidget {
    Q_OBJECT

public:
    explicit PlansScreen(AppController &controller, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void refresh();
    void placeFloatingButton();
    void openBuilder();

    AppController &m_controller;
    QHBoxLayout *m_titleBar = nullptr;
    QPointer<QToolButton> m_menuButton;
    QLabel *m_title = nullptr;
    QToolButton *m_addButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_emptyCreate = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    std::map<std::string, QPointer<PlanListCard>> m_cards;
    QPushButton *m_floatingButton = nullptr;
};

} // namespace nivora
