/*
 * Shows the controller's plans as a column of cards, or a page inviting the user to create one
 * when there are none. build() makes the fixed parts once; refresh() then runs at the start and on
 * each changed signal, matching cards to plans by id, refilling them and putting them in the
 * controller's order. A card remembers the id of its plan and not the plan itself, and its menu
 * and button start detached tasks on the controller instead of editing anything. Deleting runs in
 * a coroutine tied to the window, because the card disappears with its plan.
 */
#include "ui/plans/plans_screen.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/saved_plan.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/builder/plan_builder_screen.h"
#include "ui/icons/app_icons.h"
#include "ui/plans/plan_section_count.h"
#include "ui/plans/plan_type_icon.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/shell/app_shell.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/content_width.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/notice_area.h"
#include "ui/widgets/progress_indicators.h"
#include "ui/widgets/session_text.h"

namespace nivora {

// A plan of type nivora with level counts is described by its levels, any other by its days and
// sessions per day. Counts 3 and 5 with a single label give "3 <label> × 5 <sectionName text>".
// Digits are left plain here; the card converts them to the session's numerals.
QString planDescription(const SavedPlan &plan, const AppStrings &strings)
{
    const std::vector<int> &counts = plan.levelCounts();
    if (plan.type() == PlanType::nivora && !counts.empty()) {
        const std::vector<std::string> &labels = plan.levelLabels();
        QStringList levels;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // There may be fewer labels than counts, so a level without one takes the general
            // section name instead of reading past the end.
            const QString label = i < labels.size() ? strings.displayedName(QString::fromStdString(labels[i]))
                                                    : strings.t(QStringLiteral("sectionName"));
            levels << QString::number(counts[i]) + u' ' + label;
        }
        return levels.join(QStringLiteral(" × "));
    }
    // Both kinds print sessionsPerDay(); just the wording differs, rakats for a prayer plan and
    // readings for the rest.
    const QString perDay = plan.type() == PlanType::prayer ? QStringLiteral("rakatsCount")
                                                           : QStringLiteral("readingsPerDayCount");
    return strings.count(QStringLiteral("daysCount"), plan.days()) + QStringLiteral(" • ")
           + strings.count(perDay, plan.sessionsPerDay());
}

namespace {

// Deletes the plan at once and offers, in the notice, to put it back as it
// was. The card goes with the plan, so the notice belongs to its window.
QCoro::Task<> deleteWithUndo(QPointer<QWidget> window, AppController &controller, std::string id)
{
    // Looked up before the deletion, since the notice needs the name and the plan is no longer in
    // the list afterwards. An unknown id leaves it empty.
    QString name;
    for (const SavedPlan &plan : controller.plans()) {
        if (plan.id() == id)
            name = controller.displayPlanName(plan);
    }
    co_await controller.deletePlan(id);
    // No notice appears if the window has gone during the wait or if the controller has nothing to
    // restore for this id.
    if (!window || !controller.canRestoreDeletedPlan(id))
        co_return;
    // Read after the wait, so the notice uses the language and numerals in force when it appears.
    const AppStrings strings = stringsOf(controller);
    const AppNumerals numerals(controller.session().numeralSystem);
    // The name is inserted before the numerals are converted, so digits inside it change too. The
    // undo action copies the id because it can run long after this coroutine has ended; the
    // controller is captured by reference and must still exist then.
    showNotice(window, numerals.format(strings.t(QStringLiteral("planDeleted")).arg(name)),
               strings.t(QStringLiteral("undo")), [&controller, id] {
                   // The bool result is dropped, which leaves a task without a value.
                   startDetached(controller.restoreDeletedPlan(id).then([](bool) {}),
                                 QStringLiteral("Failed to restore the deleted plan"));
               });
}

} // namespace

// One saved plan: type, name, active chip and menu; description; progress;
// count and the open button. Filled again on every change of the controller.
class PlanListCard : public QFrame {
public:
    PlanListCard(AppController &controller, std::string planId, QWidget *parent)
        : QFrame(parent), m_controller(controller), m_planId(std::move(planId))
    {
        // Uses the member, because the parameter was moved from in the initialiser list and no
        // longer holds the id. The children made below have no texts yet; refresh() calls fill()
        // right after constructing a card.
        setObjectName(QStringLiteral("plan-card-") + QString::fromStdString(m_planId));
        setThemeRole(this, AppThemeRole::card);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 14, 14, 14);
        layout->setSpacing(8);

        auto *header = new QHBoxLayout();
        header->setSpacing(10);
        m_typeIcon = new QLabel(this);
        header->addWidget(m_typeIcon);
        m_name = new QLabel(this);
        m_name->setObjectName(QStringLiteral("plan-name"));
        m_name->setWordWrap(true);
        setThemeRole(m_name, AppThemeRole::title);
        header->addWidget(m_name, 1);
        m_chip = new QFrame(this);
        m_chip->setObjectName(QStringLiteral("plan-active-chip"));
        auto *chipLayout = new QHBoxLayout(m_chip);
        chipLayout->setContentsMargins(8, 4, 12, 4);
        chipLayout->setSpacing(4);
        m_chipIcon = new QLabel(m_chip);
        m_chipText = new QLabel(m_chip);
        chipLayout->addWidget(m_chipIcon);
        chipLayout->addWidget(m_chipText);
        header->addWidget(m_chip);
        m_menuButton = new QToolButton(this);
        m_menuButton->setObjectName(QStringLiteral("plan-menu"));
        m_menuButton->setAutoRaise(true);
        // A press opens the menu directly, as the button has no action of its own. The style sheet
        // below hides the small arrow Qt would draw beside the icon.
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        m_menu = new QMenu(m_menuButton);
        m_reset = m_menu->addAction(QString());
        m_reset->setObjectName(QStringLiteral("plan-reset"));
        m_delete = m_menu->addAction(QString());
        m_delete->setObjectName(QStringLiteral("plan-delete"));
        m_menuButton->setMenu(m_menu);
        QObject::connect(m_reset, &QAction::triggered, this, [this] {
            startDetached(m_controller.resetPlan(m_planId),
                          QStringLiteral("Failed to reset the plan"));
        });
        QObject::connect(m_delete, &QAction::triggered, this, [this] {
            // window() is resolved at the click, and the coroutine has its own copy of the id, so
            // neither depends on this card surviving the deletion.
            startDetached(deleteWithUndo(window(), m_controller, m_planId), QStringLiteral("Failed to delete the plan"));
        });
        header->addWidget(m_menuButton);
        layout->addLayout(header);

        m_description = new QLabel(this);
        m_description->setObjectName(QStringLiteral("plan-description"));
        m_description->setWordWrap(true);
        setThemeRole(m_description, AppThemeRole::bodySmall);
        layout->addWidget(m_description);

        m_bar = new LinearProgressBar(this);
        m_bar->setObjectName(QStringLiteral("plan-bar"));
        layout->addWidget(m_bar);

        auto *footer = new QHBoxLayout();
        m_count = new QLabel(this);
        m_count->setObjectName(QStringLiteral("plan-count"));
        footer->addWidget(m_count, 1);
        m_open = new QPushButton(this);
        m_open->setObjectName(QStringLiteral("plan-open"));
        setThemeRole(m_open, AppThemeRole::filledButton);
        QObject::connect(m_open, &QPushButton::clicked, this, [this] { open(); });
        footer->addWidget(m_open);
        layout->addLayout(footer);
    }

    // Sets whatever depends on the plan, language, numerals or theme, and can be repeated on the
    // same card. The order matters in places: later lines read texts back from m_name, m_reset,
    // m_delete and m_chipText.
    void fill(const SavedPlan &plan, bool active)
    {
        const AppStrings strings = stringsOf(m_controller);
        const AppNumerals numerals(m_controller.session().numeralSystem);
        const AppColorScheme &colors = AppTheme::current();
        // Counts 0 when the plan's document cannot be read, so the card still appears and can be
        // deleted.
        const std::size_t leaves = leafSectionCount(plan);
        const std::size_t completed = plan.progress().completedIndexes.size();

        m_typeIcon->setPixmap(appIcon(planTypeIcon(plan.type()), colors.primary).pixmap(appIconSize, appIconSize));
        m_name->setText(numerals.format(m_controller.displayPlanName(plan)));
        m_chip->setVisible(active);
        // A hidden chip keeps its old text and colours, which are replaced before it is shown
        // again.
        if (active) {
            m_chipIcon->setPixmap(appIcon(AppIcon::check, colors.onSecondaryContainer).pixmap(18, 18));
            m_chipText->setText(strings.t(QStringLiteral("activePlan")));
            m_chip->setAccessibleName(m_chipText->text());
            // The background is bound to the object name because QLabel is itself a QFrame: a bare
            // QFrame selector would paint the icon and text labels as well.
            m_chip->setStyleSheet(QStringLiteral("QFrame#plan-active-chip { background-color: %1; border-radius: 8px; }"
                                                 " QLabel { color: %2; font-weight: 500; }")
                                      .arg(AppTheme::css(colors.secondaryContainer),
                                           AppTheme::css(colors.onSecondaryContainer)));
        }
        m_menuButton->setIcon(appIcon(AppIcon::moreVert));
        m_reset->setText(strings.t(QStringLiteral("reset")));
        m_reset->setIcon(appIcon(AppIcon::restartAlt));
        m_delete->setText(strings.t(QStringLiteral("delete")));
        m_delete->setIcon(appIcon(AppIcon::deleteOutline));
        m_menuButton->setAccessibleName(strings.t(QStringLiteral("planActions")));
        // Tells screen readers what the menu offers. It must follow the two setText() calls above,
        // or it would hold the texts of the previous language.
        m_menuButton->setAccessibleDescription(joinedForSpeech({m_reset->text(), m_delete->text()}, strings.languageCode()));
        m_menuButton->setToolTip(m_menuButton->accessibleName());
        m_description->setText(numerals.format(planDescription(plan, strings)));
        // Limits the bar to its range: a ratio of 1.2, say, is drawn as a full bar.
        m_bar->setFraction(std::clamp(plan.progress().ratio(leaves), 0.0, 1.0));
        m_bar->setAccessibleName(m_name->text());
        // The line is put together with plain digits, such as 3 / 30 and the word for sections,
        // and converted as a whole.
        m_count->setText(numerals.format(QString::number(completed) + QStringLiteral(" / ") + QString::number(leaves)
                                         + u' ' + strings.t(QStringLiteral("sections"))));
        m_open->setText(strings.t(QStringLiteral("open")));
        m_open->setAccessibleName(m_open->text() + QStringLiteral(": ") + m_name->text());
        setOpenIcon();
        setAccessibleName(m_name->text());
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QFrame::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            setOpenIcon();
    }

private:
    // The arrow points forward in the reading direction: the icon is made
    // again (mirrored or not) whenever the direction changes.
    void setOpenIcon()
    {
        // A direction change delivered before the constructor has made the button is ignored; this
        // relies on m_open starting as null.
        if (m_open)
            m_open->setIcon(appIcon(AppIcon::arrowForward, AppTheme::current().onPrimary));
    }

    void open()
    {
        // The plan is looked up at the click, because the list may have changed since the card was
        // filled. If it is gone, the click does nothing.
        const auto &plans = m_controller.plans();
        const auto found = std::find_if(plans.begin(), plans.end(),
                                        [this](const SavedPlan &plan) { return plan.id() == m_planId; });
        if (found == plans.end())
            return;
        startDetached(openPlanWithRiwayaDownload(this, m_controller, *found).then([](bool) {}),
                      QStringLiteral("Opening the plan failed"));
    }

    AppController &m_controller;
    std::string m_planId;
    QLabel *m_typeIcon;
    QLabel *m_name;
    QFrame *m_chip;
    QLabel *m_chipIcon;
    QLabel *m_chipText;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_reset;
    QAction *m_delete;
    QLabel *m_description;
    LinearProgressBar *m_bar;
    QLabel *m_count;
    QPushButton *m_open = nullptr;
};

PlansScreen::PlansScreen(AppController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    // refresh() writes into the widgets build() makes, so the order is fixed. The signal is
    // connected last, after the first fill.
    build();
    refresh();
    connect(&controller, &AppController::changed, this, &PlansScreen::refresh);
}

void PlansScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    // Kept as a member because refresh() may later insert the shell's menu button in front of the
    // title.
    m_titleBar = new QHBoxLayout(bar);
    m_titleBar->setContentsMargins(12, 8, 12, 8);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("plans-title"));
    setThemeRole(m_title, AppThemeRole::headline);
    m_titleBar->addWidget(m_title, 1);
    m_addButton = new QToolButton(bar);
    m_addButton->setObjectName(QStringLiteral("plans-add"));
    m_addButton->setAutoRaise(true);
    m_addButton->setIconSize(QSize(appIconSize, appIconSize));
    connect(m_addButton, &QToolButton::clicked, this, &PlansScreen::openBuilder);
    m_titleBar->addWidget(m_addButton);
    outer->addWidget(bar);

    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    m_empty = new QWidget(m_pages);
    m_empty->setObjectName(QStringLiteral("plans-empty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    // With a stretch of 2 below, the content sits above the middle: 300 spare pixels are split
    // into 100 above and 200 below.
    emptyLayout->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    setThemeRole(m_emptyText, AppThemeRole::title);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addSpacing(8);
    m_emptyCreate = new QPushButton(m_empty);
    m_emptyCreate->setObjectName(QStringLiteral("plans-empty-create"));
    setThemeRole(m_emptyCreate, AppThemeRole::filledButton);
    connect(m_emptyCreate, &QPushButton::clicked, this, &PlansScreen::openBuilder);
    emptyLayout->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_pages->addWidget(m_empty);

    m_scroll = createFramelessScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("plans-list"));
    auto *column = new QWidget;
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(20, 12, 20, 88); // room below the last card for the floating button
    m_list->setSpacing(12);
    // Takes the spare height so that a few cards stay at the top. refresh() inserts cards by index
    // in front of it, which keeps it last.
    m_list->addStretch(1);
    m_scroll->setWidget(new ContentWidth(column, 1100));
    m_pages->addWidget(m_scroll);

    // Belongs to the screen and to no layout, so it floats over the pages and
    // placeFloatingButton() has to position it.
    m_floatingButton = new QPushButton(this);
    m_floatingButton->setObjectName(QStringLiteral("plans-new-plan"));
    setThemeRole(m_floatingButton, AppThemeRole::filledButton);
    m_floatingButton->setMinimumHeight(56);
    connect(m_floatingButton, &QPushButton::clicked, this, &PlansScreen::openBuilder);
}

void PlansScreen::refresh()
{
    // The request is taken only by a screen that is shown: the shell may
    // replace the first screen it makes once it knows its width.
    if (m_controller.planBuilderRequested()) {
        // Waits for the event loop, by which time a screen being set up has been shown or
        // replaced; the timer is dropped if the screen is destroyed first. Visibility is tested
        // before the request is consumed, so a hidden screen leaves it for another.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && m_controller.consumePlanBuilderRequest())
                openBuilder();
        });
    }

    const AppStrings strings = stringsOf(m_controller);
    const AppColorScheme &colors = AppTheme::current();

    // appMenuButton() may give nothing, so the attempt is repeated on later refreshes until there
    // is a button. It is then kept and not inserted twice.
    if (!m_menuButton) {
        m_menuButton = appMenuButton(this);
        if (m_menuButton)
            m_titleBar->insertWidget(0, m_menuButton);
    }
    m_title->setText(strings.t(QStringLiteral("plans")));
    const QString newPlan = strings.t(QStringLiteral("newPlan"));
    m_addButton->setIcon(appIcon(AppIcon::add, colors.onSurface));
    m_addButton->setToolTip(newPlan);
    m_addButton->setAccessibleName(newPlan);
    m_floatingButton->setText(newPlan);
    m_floatingButton->setAccessibleName(newPlan);
    m_floatingButton->setIcon(appIcon(AppIcon::add, colors.onPrimary));
    m_floatingButton->adjustSize();

    m_emptyIcon->setPixmap(appIcon(AppIcon::eventNote, colors.primary).pixmap(72, 72));
    m_emptyText->setText(strings.t(QStringLiteral("noPlans")));
    m_emptyCreate->setText(strings.t(QStringLiteral("createPlan")));
    m_emptyCreate->setAccessibleName(m_emptyCreate->text());
    m_emptyCreate->setIcon(appIcon(AppIcon::add, colors.onPrimary));

    const std::vector<SavedPlan> &plans = m_controller.plans();
    const std::optional<std::string> &activeId = m_controller.session().activePlanId;

    // Cards are kept by plan so that focus and scrolling survive a change.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Collects the cards of the current plans apart from m_cards, so that whatever is in the old
    // map and missing here belongs to a removed plan.
    std::map<std::string, QPointer<PlanListCard>> cards;
    QWidget *column = m_list->parentWidget();
    for (const SavedPlan &plan : plans) {
        QPointer<PlanListCard> card;
        // The guarded pointer is tested too: a card destroyed elsewhere leaves a null entry, and a
        // new card is made in its place.
        if (const auto found = m_cards.find(plan.id()); found != m_cards.end() && found->second)
            card = found->second;
        else
            card = new PlanListCard(m_controller, plan.id(), column);
        // Runs for kept and new cards alike. Without an active plan in the session, no card shows
        // the chip.
        card->fill(plan, activeId && *activeId == plan.id());
        cards[plan.id()] = card;
    }
    // A removed card may be the one whose menu is still handling the chosen
    // action: it leaves the layout now and is deleted once that has returned.
    for (auto &[id, card] : m_cards)
        if (card && !cards.contains(id)) {
            m_list->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
    // From here on the map has a card for every current plan, so the lookups by id below do not
    // insert null entries.
    m_cards = std::move(cards);
    // Moves just the cards that are out of place. With cards A, B, C and plans C, A, B, the first
    // step takes C from index 2 to 0, after which A and B already match. A new card has index -1:
    // removing it does nothing and it is inserted at i.
    for (int i = 0; i < static_cast<int>(plans.size()); ++i) {
        PlanListCard *card = m_cards[plans[i].id()];
        if (m_list->indexOf(card) != i) {
            m_list->removeWidget(card);
            m_list->insertWidget(i, card);
        }
    }
    // Tab order follows the list.
    QWidget *previous = m_addButton;
    for (const SavedPlan &plan : plans) {
        PlanListCard *card = m_cards[plan.id()];
        // Finds the controls by the object names given in the card's constructor; renaming them
        // there would make these lookups return null. For two plans the chain runs: add button,
        // menu 1, open 1, menu 2, open 2, floating button.
        for (QWidget *control : {static_cast<QWidget *>(card->findChild<QToolButton *>(QStringLiteral("plan-menu"))),
                                 static_cast<QWidget *>(card->findChild<QPushButton *>(QStringLiteral("plan-open")))}) {
            setTabOrder(previous, control);
            previous = control;
        }
    }
    // With no plans, previous is still the add button, which then leads directly here.
    setTabOrder(previous, m_floatingButton);

    m_pages->setCurrentWidget(plans.empty() ? m_empty : static_cast<QWidget *>(m_scroll));
    // Restored after the cards have been rearranged. If the list has become shorter, Qt limits the
    // value to the scroll bar's range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // A new language changes the button's text and so its width, which moves its left edge in a
    // left-to-right layout.
    placeFloatingButton();
}

void PlansScreen::placeFloatingButton()
{
    const QSize size = m_floatingButton->sizeHint();
    const int margin = 20;
    // Keeps the button at the trailing edge. In a screen 900 wide, a button 140 wide starts at 740
    // from left to right and at 20 from right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - size.width() - margin;
    m_floatingButton->setGeometry(x, height() - size.height() - margin, size.width(), size.height());
    // Keeps it above the pages, which fill the same area and would otherwise be able to cover it.
    m_floatingButton->raise();
}

void PlansScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating button, so a resize has to place it again.
    placeFloatingButton();
}

void PlansScreen::openBuilder()
{
    openPlanBuilder(this, m_controller);
}

} // namespace nivora
