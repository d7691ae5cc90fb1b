/*
 * Builds the home page once, then rewrites its texts, icons and visibility from the controller's
 * state. build() has to run before refresh(), which writes into the widgets it creates. Later
 * refreshes follow the controller's changed signal and changes of style or layout direction.
 * Clicks either navigate to another section or start a detached task, for choosing the narration
 * or opening the active plan. The controller is held by reference and must outlive the screen's
 * use of it.
 */
#include "ui/home/home_screen.h"

#include <cmath>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "domain/saved_plan.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/home/card_button.h"
#include "ui/icons/app_icons.h"
#include "ui/plans/plan_section_count.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/shell/app_shell.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/content_width.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/progress_indicators.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

// Side of the round badge; refresh() uses half of it, 22, as the corner radius, which makes the
// square a circle.
constexpr int kBadgeSize = 44;
// Makes a themed label for use inside a card. Without the click pass-through, a press on the text
// would land on the label instead of the card.
QLabel *passiveLabel(QWidget *parent, AppThemeRole role)
{
    auto *label = new QLabel(parent);
    setThemeRole(label, role);
    CardButton::passClicksThrough(label);
    return label;
}

} // namespace

// The division is done in double, since whole-number division would give 0 for every unfinished
// plan. 1 of 8 is 12.5 and gives 13; 997 of 1000 is 99.7 and gives 100, so 100 does not prove that
// a plan is complete.
int planPercent(std::size_t completed, std::size_t leafSections)
{
    if (leafSections == 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(completed) / static_cast<double>(leafSections) * 100.0));
}

HomeScreen::HomeScreen(AppController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    build();
    refresh();
    // Naming this screen as the receiver ends the connection when the screen is destroyed.
    connect(&controller, &AppController::changed, this, &HomeScreen::refresh);
}

// Builds the empty frame of a large card: badge, two lines of text and a chevron. The returned
// pointers are not owning; the widgets belong to the card, and the card to the parent. refresh()
// fills in the content, so nothing here depends on language or theme colours.
HomeScreen::ActionCardParts HomeScreen::makeActionCard(QWidget *parent, const char *name)
{
    ActionCardParts parts;
    parts.card = new CardButton(parent);
    parts.card->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(parts.card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    parts.badge = new QLabel(parts.card);
    parts.badge->setFixedSize(kBadgeSize, kBadgeSize);
    parts.badge->setAlignment(Qt::AlignCenter);
    CardButton::passClicksThrough(parts.badge);
    layout->addWidget(parts.badge);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    parts.title = passiveLabel(parts.card, AppThemeRole::titleSmall);
    parts.subtitle = passiveLabel(parts.card, AppThemeRole::bodySmall);
    // The subtitle's name is the whole card name plus a suffix: "home-resume-card" gives
    // "home-resume-card-subtitle".
    parts.subtitle->setObjectName(QString::fromLatin1(name) + QStringLiteral("-subtitle"));
    parts.subtitle->setWordWrap(true);
    texts->addWidget(parts.title);
    texts->addWidget(parts.subtitle);
    // The stretch gives the texts all spare width and so keeps the chevron at the far end.
    layout->addLayout(texts, 1);
    parts.chevron = new QLabel(parts.card);
    CardButton::passClicksThrough(parts.chevron);
    layout->addWidget(parts.chevron);
    return parts;
}

// The compact counterpart of makeActionCard, with an icon and one label. The label wraps, so a
// long translation makes the card taller instead of forcing the row wider.
HomeScreen::SmallActionParts HomeScreen::makeSmallAction(QWidget *parent, const char *name)
{
    SmallActionParts parts;
    parts.card = new CardButton(parent);
    parts.card->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(parts.card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    parts.icon = new QLabel(parts.card);
    CardButton::passClicksThrough(parts.icon);
    layout->addWidget(parts.icon);
    parts.label = passiveLabel(parts.card, AppThemeRole::titleSmall);
    parts.label->setWordWrap(true);
    layout->addWidget(parts.label, 1);
    return parts;
}

// Creates every widget exactly once and connects the clicks. A second call would try to install a
// second layout on the same widget. Texts stay empty until refresh() runs.
void HomeScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: the drawer's button (narrow windows), the title, and the
    // narration in use at the end.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("home-title-bar"));
    // Kept as a member because refresh() may later insert the menu button at its start.
    m_titleBar = new QHBoxLayout(bar);
    m_titleBar->setContentsMargins(12, 8, 12, 8);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("home-title"));
    setThemeRole(m_title, AppThemeRole::headline);
    m_titleBar->addWidget(m_title, 1);
    m_riwayaButton = new QPushButton(bar);
    m_riwayaButton->setObjectName(QStringLiteral("home-riwaya-button"));
    setThemeRole(m_riwayaButton, AppThemeRole::textButton);
    connect(m_riwayaButton, &QPushButton::clicked, this, &HomeScreen::openRiwayaSelection);
    m_titleBar->addWidget(m_riwayaButton);
    outer->addWidget(bar);

    m_scroll = createFramelessScrollArea(this);
    outer->addWidget(m_scroll, 1);

    // Starts without a parent; it is handed to ContentWidth at the end, and the scroll area takes
    // ownership of that wrapper.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 12, 20, 24);
    layout->setSpacing(14);

    m_appTitle = new QLabel(column);
    m_appTitle->setObjectName(QStringLiteral("home-app-title"));
    QFont appTitleFont = m_appTitle->font();
    appTitleFont.setPixelSize(32);
    appTitleFont.setWeight(QFont::Medium);
    m_appTitle->setFont(appTitleFont);
    layout->addWidget(m_appTitle);

    m_resume = makeActionCard(column, "home-resume-card");
    connect(m_resume.card, &CardButton::clicked, this, [this] { m_controller.navigate(AppSection::reader); });
    layout->addWidget(m_resume.card);

    // This card and the plan card below share one place in the column: both exist all the time,
    // and refresh() shows one of them.
    m_noPlan = makeActionCard(column, "home-no-plan-card");
    connect(m_noPlan.card, &CardButton::clicked, this, [this] { m_controller.navigate(AppSection::plans); });
    layout->addWidget(m_noPlan.card);

    m_planCard = new CardButton(column);
    m_planCard->setObjectName(QStringLiteral("home-plan-card"));
    auto *planLayout = new QVBoxLayout(m_planCard);
    planLayout->setContentsMargins(18, 16, 18, 16);
    planLayout->setSpacing(10);
    auto *planHeader = new QHBoxLayout();
    m_planName = passiveLabel(m_planCard, AppThemeRole::title);
    m_planName->setObjectName(QStringLiteral("home-plan-name"));
    m_planName->setWordWrap(true);
    m_planPercent = passiveLabel(m_planCard, AppThemeRole::title);
    m_planPercent->setObjectName(QStringLiteral("home-plan-percent"));
    planHeader->addWidget(m_planName, 1);
    planHeader->addWidget(m_planPercent);
    planLayout->addLayout(planHeader);
    m_planBar = new LinearProgressBar(m_planCard);
    m_planBar->setObjectName(QStringLiteral("home-plan-bar"));
    // The bar is a child widget like the labels and would otherwise swallow clicks on the plan
    // card.
    CardButton::passClicksThrough(m_planBar);
    planLayout->addWidget(m_planBar);
    m_planCount = passiveLabel(m_planCard, AppThemeRole::bodySmall);
    m_planCount->setObjectName(QStringLiteral("home-plan-count"));
    planLayout->addWidget(m_planCount);
    connect(m_planCard, &CardButton::clicked, this, &HomeScreen::openActivePlan);
    layout->addWidget(m_planCard);

    m_smallActions = new QWidget(column);
    m_smallActions->setObjectName(QStringLiteral("home-small-actions"));
    // The direction given here is only a start; placeSmallActions() sets it from the real width.
    m_smallActionsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_smallActions);
    m_smallActionsLayout->setContentsMargins(0, 0, 0, 0);
    m_smallActionsLayout->setSpacing(12);
    m_createPlan = makeSmallAction(m_smallActions, "home-action-plans");
    m_surahs = makeSmallAction(m_smallActions, "home-action-surahs");
    m_settings = makeSmallAction(m_smallActions, "home-action-settings");
    // The list copies the part structs, but these hold only pointers, so the cards themselves are
    // shared. Equal stretch gives the three cards equal shares of the row.
    for (const SmallActionParts &action : {m_createPlan, m_surahs, m_settings})
        m_smallActionsLayout->addWidget(action.card, 1);
    connect(m_createPlan.card, &CardButton::clicked, this, [this] { m_controller.navigate(AppSection::plans); });
    connect(m_surahs.card, &CardButton::clicked, this, [this] { m_controller.navigate(AppSection::surahs); });
    connect(m_settings.card, &CardButton::clicked, this, [this] { m_controller.navigate(AppSection::settings); });
    layout->addWidget(m_smallActions);
    layout->addStretch(1);
    // The column is watched, not the screen, because its own width decides how the small actions
    // are laid out, and that can differ from the window's.
    column->installEventFilter(this);

    m_scroll->setWidget(new ContentWidth(column, 1100));
}

// Rewrites everything shown, whatever caused the call, and keeps no record of what changed. It can
// run any number of times: widgets are reused, and only the menu button may be added.
void HomeScreen::refresh()
{
    const AppStrings strings = stringsOf(m_controller);
    const AppNumerals numerals(m_controller.session().numeralSystem);
    const AppColorScheme &colors = AppTheme::current();

    // The menu button may not be available, so each refresh asks again until there is one. The
    // QPointer turns null if the button is destroyed, and the next refresh then asks for a new
    // one.
    if (!m_menuButton) {
        m_menuButton = appMenuButton(this);
        if (m_menuButton)
            m_titleBar->insertWidget(0, m_menuButton);
    }
    m_title->setText(strings.t(QStringLiteral("home")));

    QString riwayaName;
    // Looking up the narration may throw. The stored code then stands in for the name, so the rest
    // of the page is still filled and no exception leaves the constructor or the slot.
    try {
        riwayaName = strings.riwayaName(m_controller.selectedRiwaya());
    } catch (...) {
        riwayaName = QString::fromStdString(m_controller.session().riwayaCode);
    }
    m_riwayaButton->setText(riwayaName);
    // The visible text is only the narration's name; the spoken name puts the action in front of
    // it.
    m_riwayaButton->setAccessibleName(strings.t(QStringLiteral("selectRiwaya")) + QStringLiteral(": ") + riwayaName);
    m_riwayaButton->setIcon(appIcon(AppIcon::menuBook, colors.primary));

    m_appTitle->setText(strings.t(QStringLiteral("appTitle")));
    // A Latin name still starts where the page's lines start.
    m_appTitle->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute
                             | Qt::AlignVCenter);

    // Resume reading.
    QString subtitle = riwayaName;
    // Without a current unit the subtitle is the narration alone. A unit without ayahs counts as
    // page 1, so startPage() is not asked of an empty unit.
    if (const std::optional<ReaderUnit> unit = m_controller.currentUnit()) {
        const int page = unit->ayahs().empty() ? 1 : unit->startPage();
        subtitle += QStringLiteral(" • ") + strings.t(QStringLiteral("page")) + u' ' + QString::number(page);
    }
    // Fills either large card. The badge's style sheet is built anew on each call because it
    // contains the current theme's colour as text.
    const auto fillActionCard = [&](ActionCardParts &parts, AppIcon icon, const QString &title,
                                    const QString &text) {
        parts.badge->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                                       .arg(AppTheme::css(colors.primaryContainer))
                                       .arg(kBadgeSize / 2));
        parts.badge->setPixmap(appIcon(icon, colors.onPrimaryContainer).pixmap(appIconSize, appIconSize));
        parts.title->setText(title);
        // Numbers reach this point in plain digits, such as the page number above, and get the
        // chosen numerals here.
        parts.subtitle->setText(numerals.format(text));
        parts.chevron->setPixmap(appIcon(AppIcon::chevronRight).pixmap(appIconSize, appIconSize));
        parts.card->setAccessibleName(title);
        // Taken from the label and not from the argument, so that the spoken text has the same
        // numerals as the shown one.
        parts.card->setAccessibleDescription(parts.subtitle->text());
    };
    fillActionCard(m_resume, AppIcon::menuBook, strings.t(QStringLiteral("resumeReading")), subtitle);

    // The active plan, or the way to make one.
    const std::optional<SavedPlan> plan = m_controller.activePlan();
    // The two conditions are opposites, so exactly one of the two cards is visible.
    m_noPlan.card->setVisible(!plan);
    m_planCard->setVisible(plan.has_value());
    if (!plan) {
        fillActionCard(m_noPlan, AppIcon::eventNote, strings.t(QStringLiteral("noActivePlan")),
                       strings.t(QStringLiteral("createPlan")));
    } else {
        const std::size_t leaves = leafSectionCount(*plan);
        const std::size_t completed = plan->progress().completedIndexes.size();
        const double ratio = plan->progress().ratio(leaves);
        m_planName->setText(numerals.format(m_controller.displayPlanName(*plan)));
        m_planPercent->setText(numerals.format(QString::number(planPercent(completed, leaves)) + u'%'));
        // The bar gets the exact share, not the rounded percentage, held within 0 and 1.
        m_planBar->setFraction(std::clamp(ratio, 0.0, 1.0));
        m_planCount->setText(numerals.format(QString::number(completed) + QStringLiteral(" / ")
                                             + QString::number(leaves) + u' '
                                             + strings.t(QStringLiteral("sections"))));
        m_planBar->setAccessibleName(m_planName->text());
        m_planCard->setAccessibleName(m_planName->text());
        // Joins the texts just set, so it must follow them; 3 of 10 sections reads as the
        // percentage 30%, a comma, then the count 3 / 10.
        m_planCard->setAccessibleDescription(m_planPercent->text() + QStringLiteral(", ") + m_planCount->text());
    }

    const auto fillSmallAction = [&](SmallActionParts &parts, AppIcon icon, const char *key) {
        parts.icon->setPixmap(appIcon(icon, colors.primary).pixmap(appIconSize, appIconSize));
        parts.label->setText(strings.t(QString::fromLatin1(key)));
        parts.card->setAccessibleName(parts.label->text());
    };
    fillSmallAction(m_createPlan, AppIcon::playlistAddCheck, "createPlan");
    fillSmallAction(m_surahs, AppIcon::formatListNumbered, "surahIndex");
    fillSmallAction(m_settings, AppIcon::tune, "settings");
    // Sets the direction now, since a refresh need not be followed by a resize of the column.
    placeSmallActions();
}

// Compares the room inside the column's margins with sideBySideWidth. With side margins of 20
// each, a column 690 wide leaves 650 and puts the actions in a row; at 689 they are stacked.
void HomeScreen::placeSmallActions()
{
    const QWidget *column = m_smallActions->parentWidget();
    const QMargins margins = column->layout()->contentsMargins();
    const int available = column->width() - margins.left() - margins.right();
    m_smallActionsLayout->setDirection(available >= sideBySideWidth ? QBoxLayout::LeftToRight
                                                                    : QBoxLayout::TopToBottom);
}

// Only observes the column's resize. The event is passed on to the base class, so the column still
// handles it itself.
bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_smallActions->parentWidget() && event->type() == QEvent::Resize)
        placeSmallActions();
    return QWidget::eventFilter(watched, event);
}

// The style sheets set by refresh() go on the badge labels, not on this widget, so they do not
// lead back here.
void HomeScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        refresh(); // the chevron points forward in the reading direction
}

void HomeScreen::openRiwayaSelection()
{
    // The flow's bool result is dropped; the text goes along as the message for a failure.
    startDetached(showRiwayaSelectionFlow(this, m_controller).then([](bool) {}),
                  QStringLiteral("Narration selection failed"));
}

void HomeScreen::openActivePlan()
{
    // Asks for the plan again at the click instead of keeping the one last shown. Without an
    // active plan the click does nothing.
    const std::optional<SavedPlan> plan = m_controller.activePlan();
    if (!plan)
        return;
    startDetached(openPlanWithRiwayaDownload(this, m_controller, *plan).then([](bool) {}),
                  QStringLiteral("Opening the plan failed"));
}

} // namespace nivora
