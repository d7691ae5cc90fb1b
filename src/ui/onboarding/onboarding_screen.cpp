/*
 * Lays out the first-run page as a scrolling column above a fixed footer and keeps the chosen
 * section and narration in members until the button is pressed. The language is handled
 * differently: its picker passes it straight to the controller, whose changed signal then runs
 * retranslate(). build() makes the widgets and must come first, because retranslate() fills in
 * their texts, icons and segment style. A press sets the busy state and starts
 * continueOnboarding(), a static coroutine that works on copies of the choices and checks after
 * its waits whether the screen still exists.
 */
#include "ui/onboarding/onboarding_screen.h"

#include <utility>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/icons/app_icons.h"
#include "ui/onboarding/choice_style.h"
#include "ui/onboarding/language_picker.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/notice_area.h"
#include "ui/riwaya/riwaya_picker.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/progress_indicators.h"
#include "ui/widgets/session_text.h"
#include "ui/widgets/tab_order.h"

namespace nivora {

namespace {

constexpr int kMaximumWidth = 760;
constexpr int kHeroIconSize = 72;

// A column of at most kMaximumWidth across `host`, `margins` around it: the
// page and its footer line up. Its children go into the returned layout.
QVBoxLayout *boundedColumn(QWidget *host, const QMargins &margins)
{
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(margins);
    auto *column = new QWidget(host);
    // The row centres a column that has reached its maximum. In a host 1000 wide with side margins
    // of 24, 952 remain, the column takes 760 and 96 are left free on either side.
    column->setMaximumWidth(kMaximumWidth);
    row->addWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Callers get the column widget back through parentWidget() of this layout and use it as
    // parent for what they add.
    return layout;
}

QLabel *centredLabel(QWidget *parent, AppThemeRole role, const char *name = nullptr)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setThemeRole(label, role);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

OnboardingScreen::OnboardingScreen(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    controller.common(); // StateError before the content data are loaded
    build();
    retranslate();
    // Connected after the first fill. With this screen as receiver, Qt drops the connection when
    // the screen is destroyed.
    connect(&controller, &AppController::changed, this, &OnboardingScreen::retranslate);
}

void OnboardingScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = createFramelessScrollArea(this);
    outer->addWidget(m_scroll, 1);

    auto *page = new QWidget(m_scroll);
    QVBoxLayout *layout = boundedColumn(page, QMargins(24, 32, 24, 32));
    QWidget *column = layout->parentWidget();
    layout->setSpacing(12);

    m_icon = new QLabel(column);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(appIcon(AppIcon::menuBook, AppTheme::current().primary).pixmap(kHeroIconSize, kHeroIconSize));
    layout->addWidget(m_icon);

    m_welcome = centredLabel(column, AppThemeRole::headline, "onboarding-welcome");
    layout->addWidget(m_welcome);
    m_welcomeBody = centredLabel(column, AppThemeRole::bodySmall, "onboarding-welcome-body");
    layout->addWidget(m_welcomeBody);
    layout->addSpacing(12);

    m_languageTitle = centredLabel(column, AppThemeRole::title, "onboarding-language-title");
    layout->addWidget(m_languageTitle);
    // The controller form of the picker: the language takes effect at once and is not among the
    // choices handed over by the button.
    m_languages = new LanguagePicker(m_controller, column);
    m_languages->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_languages);
    layout->addSpacing(12);

    // The segmented choice of where to begin.
    auto *segments = new QWidget(column);
    segments->setObjectName(QStringLiteral("onboarding-section"));
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(8);
    m_sections = new QButtonGroup(this);
    m_sections->setExclusive(true);
    m_readButton = new QPushButton(segments);
    m_readButton->setObjectName(QStringLiteral("onboarding-section-reader"));
    m_planButton = new QPushButton(segments);
    m_planButton->setObjectName(QStringLiteral("onboarding-section-plans"));
    for (QPushButton *button : {m_readButton, m_planButton}) {
        button->setCheckable(true);
        button->setProperty("segment", true);
        setAccessibleRole(button, QAccessible::RadioButton);
        button->setMinimumHeight(40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segmentsLayout->addWidget(button);
    }
    m_readButton->setProperty("segmentPosition", QStringLiteral("first"));
    m_planButton->setProperty("segmentPosition", QStringLiteral("last"));
    // Matches the initial value of m_section, so pressing the button without touching the segments
    // passes on what is shown.
    m_readButton->setChecked(true);
    connect(m_readButton, &QPushButton::clicked, this, [this] { chooseSection(AppSection::reader); });
    connect(m_planButton, &QPushButton::clicked, this, [this] { chooseSection(AppSection::plans); });
    layout->addWidget(segments);
    layout->addSpacing(12);

    m_riwayaTitle = new QLabel(column);
    m_riwayaTitle->setObjectName(QStringLiteral("onboarding-riwaya-title"));
    setThemeRole(m_riwayaTitle, AppThemeRole::title);
    layout->addWidget(m_riwayaTitle);
    m_riwayat = new RiwayaPicker(m_controller, m_narration, {}, column);
    // The choice is stored first and then marked in the picker, so the narration handed to
    // continueOnboarding() is the marked one. Nothing is downloaded at this point.
    m_riwayat->setOnSelected([this](const QString &code) {
        m_narration = code;
        m_riwayat->setSelectedCode(code);
    });
    layout->addWidget(m_riwayat);
    layout->addStretch(1);
    // The page already has its layout and content here; Qt asks for the layout to be set before
    // the widget is given to the scroll area.
    m_scroll->setWidget(page);

    // The primary action stays in sight below the page, however long the
    // list of narrations grows.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("onboarding-footer"));
    QVBoxLayout *footerLayout = boundedColumn(footer, QMargins(24, 12, 24, 16));
    QWidget *footerColumn = footerLayout->parentWidget();
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("onboarding-footer-divider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setProperty("nivoraRole", QStringLiteral("divider"));
    outer->addWidget(divider);
    outer->addWidget(footer);

    m_continue = new QPushButton(footerColumn);
    m_continue->setObjectName(QStringLiteral("onboarding-continue"));
    m_continue->setMinimumHeight(44);
    m_continue->setProperty(noticeClearanceProperty, true);
    setThemeRole(m_continue, AppThemeRole::filledButton);
    m_continue->setIcon(appIcon(AppIcon::arrowForward, AppTheme::current().onPrimary));
    // A child of the button but in no layout, so setBusy() has to place it by hand.
    m_busyIndicator = new CircularProgressIndicator(m_continue);
    m_busyIndicator->setFixedSize(20, 20);
    m_busyIndicator->hide();
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        // Must come before the coroutine starts. A QCoro task runs at once up to its first real
        // wait, so it may finish and call setBusy(false) before startDetached() returns; setting
        // busy afterwards would then lock the button for good.
        setBusy(true);
        startDetached(continueOnboarding(this, m_controller, m_section, m_narration),
                      QStringLiteral("Onboarding failed"));
    });
    footerLayout->addWidget(m_continue);
}

void OnboardingScreen::retranslate()
{
    const AppStrings strings = stringsOf(m_controller);
    m_welcome->setText(strings.t(QStringLiteral("welcome")));
    m_welcomeBody->setText(strings.t(QStringLiteral("welcomeBody")));
    m_languageTitle->setText(strings.t(QStringLiteral("language")));
    m_readButton->setText(strings.t(QStringLiteral("readQuran")));
    m_readButton->setAccessibleName(m_readButton->text());
    m_readButton->setIcon(appIcon(AppIcon::menuBook));
    m_planButton->setText(strings.t(QStringLiteral("createPlan")));
    m_planButton->setAccessibleName(m_planButton->text());
    m_planButton->setIcon(appIcon(AppIcon::eventNote));
    // The same pill in either direction; the checked one in the theme's
    // checked look (fill, border and weight).
    const QString segmentStyle = choiceButtonStyle(20);
    for (QPushButton *segment : {m_readButton, m_planButton}) {
        // Setting a style sheet makes Qt style the widget again, so an unchanged one is skipped.
        // The text contains the theme's colours and therefore differs after a theme change.
        if (segment->styleSheet() != segmentStyle)
            segment->setStyleSheet(segmentStyle);
        segment->setIconSize(QSize(20, 20));
    }
    m_riwayaTitle->setText(strings.t(QStringLiteral("selectRiwaya")));
    m_continue->setText(strings.t(QStringLiteral("continue")));
    m_continue->setAccessibleName(m_continue->text());
    // A controller change can arrive while the coroutine is waiting; the arrow must then stay
    // away, because the busy ring is showing.
    m_continue->setIcon(m_busy ? QIcon() : appIcon(AppIcon::arrowForward, AppTheme::current().onPrimary));
    // Drawn again because the pixmap has the primary colour baked in and would keep the old
    // theme's.
    m_icon->setPixmap(appIcon(AppIcon::menuBook, AppTheme::current().primary).pixmap(kHeroIconSize, kHeroIconSize));
    // Parts made again for the language come last in the Tab chain: put it
    // back in the order shown.
    chainTabOrder(layoutTabStops(this));
}

void OnboardingScreen::chooseSection(AppSection section)
{
    m_section = section;
    // Both checks are set from m_section. A click on the chosen segment has just unchecked it, and
    // this checks it again.
    m_readButton->setChecked(section == AppSection::reader);
    m_planButton->setChecked(section == AppSection::plans);
}

void OnboardingScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_continue->setEnabled(!busy);
    m_continue->setIcon(busy ? QIcon() : appIcon(AppIcon::arrowForward, AppTheme::current().onPrimary));
    // The ring sits 12 from the leading edge. From right to left, 32 is its width of 20 plus that
    // inset: in a button 700 wide it starts at 668 and ends at 688. The place is computed on this
    // call alone and does not follow a later resize.
    m_busyIndicator->move(layoutDirection() == Qt::RightToLeft ? m_continue->width() - 32 : 12,
                          (m_continue->height() - m_busyIndicator->height()) / 2);
    m_busyIndicator->setVisible(busy);
}

QCoro::Task<> OnboardingScreen::continueOnboarding(QPointer<OnboardingScreen> screen, AppController &controller,
                                                   AppSection section, QString narration)
{
    // A failure is just noted in the catch block and reported further down, once the screen is
    // known to be alive.
    bool failed = false;
    try {
        // The parameters live in the coroutine's frame, so the choices stay as they were at the
        // press. The controller is a plain reference and must outlive both waits.
        const bool available = co_await ensureRiwayaAvailable(screen, controller, narration);
        // A narration that did not become available gives the button back without a notice. A
        // screen destroyed during the wait ends the coroutine before onboarding is completed.
        if (!available || !screen) {
            if (screen)
                screen->setBusy(false);
            co_return;
        }
        // Completing onboarding may lead to this screen being replaced, hence the second test of
        // the guarded pointer below.
        co_await controller.completeOnboarding(section, narration);
    } catch (...) {
        failed = true;
    }
    if (!screen)
        co_return;
    if (failed)
        showNotice(screen, stringsOf(controller).t(QStringLiteral("riwayaDownloadFailed")));
    // Reached after success as well as failure, so a screen that stays open can be used again.
    screen->setBusy(false);
}

} // namespace nivora
