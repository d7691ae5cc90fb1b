/*
 * Shows the controller's units as pages between a title bar, a row of controls, a plan progress
 * bar and a navigation bar. Every change of the controller runs refresh, which brings these parts
 * into step, with key strings telling when the title bar or the pages must be made again. Buttons
 * and keys only ask the pager to move; the controller learns the new index in onPageSettled, once
 * the move has ended. Moves that merely follow the controller are suppressed there, so they are
 * not reported back. Pages are built on the pager's demand from m_style, which must therefore be
 * set before the pager is reset or rebuilt.
 */
#include "engine/documents/riwaya_info.h"
#include "ui/reader/reader_screen.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <QCoroTask>

#include "domain/enum_names.h"
#include "services/reader/reader_modes_info.h"
#include "state/controller/app_controller.h"
#include "state/controller/controller_log.h"
#include "ui/icons/app_icons.h"
#include "ui/reader/accessible_role.h"
#include "ui/reader/ayah_marker_legend.h"
#include "ui/reader/position_selector.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/reader_page_setup.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_position.h"
#include "ui/riwaya/detached_task.h"
#include "ui/riwaya/riwaya_flow.h"
#include "ui/widgets/frameless_scroll_area.h"
#include "ui/widgets/input_policy.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"
#include "ui/shell/app_shell.h"
#include "ui/widgets/progress_indicators.h"
#include "ui/widgets/retire_widget.h"
#include "ui/widgets/session_text.h"
#include "ui/widgets/tab_order.h"

namespace nivora {

namespace {

// Without a default in the switch, the compiler can warn about a new mode that has no key. The
// empty text at the end is reached only by a value outside the enumeration.
QString modeLabelKey(ReaderDisplayMode mode)
{
    switch (mode) {
    case ReaderDisplayMode::mushafPages:
        return QStringLiteral("mushafPages");
    case ReaderDisplayMode::tadabbur:
        return QStringLiteral("tadabbur");
    case ReaderDisplayMode::traditional:
        return QStringLiteral("traditional");
    case ReaderDisplayMode::companions:
        return QStringLiteral("companionsDivision");
    case ReaderDisplayMode::surah:
        return QStringLiteral("surahs");
    case ReaderDisplayMode::tajRukus:
        return QStringLiteral("tajMushafRukus");
    case ReaderDisplayMode::tattawiMaqari:
        return QStringLiteral("tattawiMaqari");
    case ReaderDisplayMode::bukharaRukus:
        return QStringLiteral("bukharaHistoricalRukus");
    }
    return {};
}

// The order here is the order in the mode drop-down, and a mode missing from this list cannot be
// chosen there.
constexpr ReaderDisplayMode kAllModes[] = {
    ReaderDisplayMode::mushafPages, ReaderDisplayMode::tadabbur, ReaderDisplayMode::traditional,
    ReaderDisplayMode::companions,  ReaderDisplayMode::surah,    ReaderDisplayMode::tajRukus,
    ReaderDisplayMode::tattawiMaqari, ReaderDisplayMode::bukharaRukus,
};

// The clock starts at the first call, so the value means nothing by itself; only the difference of
// two calls does. The double tap test uses it that way.
qint64 monotonicMilliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// One line, cut with an ellipsis at the end.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // A plain label without word wrap asks for the width of its whole text. A minimum width of 0
    // lets the navigation bar narrow the hint instead of being held open by it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // The cut is worked out at each paint from the current width, so resizing needs no further
        // step and text() keeps the full wording.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
    }
};

// A row of exclusive toggle buttons; choosing another one calls `choose`
// with its position.
QWidget *segmentedControl(const QString &name, const QString &accessibleName,
                          const std::vector<std::pair<QString, QString>> &segments, int selected,
                          std::function<void(int)> choose, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group is a child of the box, so it goes together with the buttons it manages.
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    for (std::size_t position = 0; position < segments.size(); ++position) {
        auto *button = new QPushButton(segments[position].second, box);
        button->setObjectName(segments[position].first);
        button->setAccessibleName(segments[position].second);
        button->setCheckable(true);
        // Checking a button in code does not emit idClicked, so setting the initial state never
        // calls `choose`.
        button->setChecked(static_cast<int>(position) == selected);
        button->setProperty("segment", true);
        setAccessibleRole(button, QAccessible::RadioButton);
        button->setFocusPolicy(Qt::StrongFocus);
        group->addButton(button, static_cast<int>(position));
        layout->addWidget(button);
    }
    // A click on the button already checked emits idClicked too, hence the comparison. `selected`
    // is the position at the time of building and does not follow later clicks, so the control has
    // to be made again after a choice; the controls key contains the granularity and the plan
    // level for this.
    QObject::connect(group, &QButtonGroup::idClicked, box, [selected, choose](int id) {
        if (id != selected)
            choose(id);
    });
    return box;
}

// The button shows only an icon, so the tooltip doubles as the name for assistive technology. Tab
// reaches it, but a click does not take the keyboard away from the pages.
QToolButton *actionButton(AppIcon icon, const QString &name, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(appIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Runs the default tadabbur generation behind the long-operation dialog; a
// failure becomes a transient message in the screen's window.
QCoro::Task<> generateTadabburInDialog(QPointer<QWidget> screen, AppController &controller)
{
    // These locals live in the coroutine's frame, so they remain valid while the function is
    // suspended and the dialog runs.
    const AppStrings strings = stringsOf(controller);
    const AppNumerals numerals(controller.session().numeralSystem);
    AppController *target = &controller;
    auto operation = [target](LongOperationReporter) -> QCoro::Task<> { co_await target->generateDefaultTadabbur(); };
    const QString status = strings.t(QStringLiteral("generating"));
    // The failure is carried out of the handler and shown afterwards. If the screen was destroyed
    // while the dialog ran, its QPointer is null and the failure is dropped, as there is no window
    // left to show it in.
    std::exception_ptr failure;
    try {
        QCoro::Task<> running =
            runLongOperationDialog(screen.data(), strings, numerals, std::move(operation), LongOperationProgress{}, status);
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && screen) {
        showNotice(screen.data(), numerals.format(strings.t(QStringLiteral("planGenerationFailed")) + QStringLiteral(": ")
                                                  + failureText(failure)));
    }
}

// A window-modal dialog: its title in large type over one body widget that
// `body` makes as the dialog's child, and a close button.
void openTitledDialog(QWidget *parent, const AppStrings &strings, const QString &objectName, const QString &title,
                      int maximumWidth, const std::function<QWidget *(QDialog *)> &body)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    // Nobody keeps a pointer to the dialog; it deletes itself, and its children with it, when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    dialog->setMaximumWidth(maximumWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    // The body is made here, before the function returns, so callers may capture their own locals
    // by reference in the callback. A connection made inside it must not rely on those references,
    // since the dialog stays open after the return.
    layout->addWidget(body(dialog));
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(strings.t(QStringLiteral("close")), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("reader-dialog-close"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Returns at once; the dialog goes on under the application's event loop and blocks only its
    // parent's window.
    dialog->open();
}

} // namespace

// ---- construction -------------------------------------------------------------

ReaderScreen::ReaderScreen(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_clock(monotonicMilliseconds)
{
    setObjectName(QStringLiteral("reader-screen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Empty widgets that hold two places in the layout. refresh swaps the real title bar and
    // controls in once there is something to read, and replaceWidget needs an existing widget to
    // replace. Having no layout also tells rebuildTitleBar that nothing was built yet.
    m_titleBar = new QWidget(this);
    m_controls = new QWidget(this);
    m_layout->addWidget(m_titleBar);
    m_layout->addWidget(m_controls);

    m_progress = new LinearProgressBar(this);
    m_progress->setObjectName(QStringLiteral("reader-plan-progress"));
    m_progress->setThickness(3);
    m_layout->addWidget(m_progress);

    // Shows one of three widgets: the tadabbur panel, the loading text or the pager. Which one is
    // current also serves as state: moveTo and takesKeyFor do nothing unless it is the pager.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("reader-body"));

    // The panel that offers a tadabbur division for a narration without one.
    m_tadabburPanel = new QWidget(m_body);
    m_tadabburPanel->setObjectName(QStringLiteral("reader-generate-tadabbur"));
    {
        auto *panel = new QVBoxLayout(m_tadabburPanel);
        panel->addStretch(1);
        auto *icon = new QLabel(m_tadabburPanel);
        icon->setObjectName(QStringLiteral("reader-generate-tadabbur-icon"));
        icon->setPixmap(appIcon(AppIcon::autoStories).pixmap(64, 64));
        icon->setAlignment(Qt::AlignCenter);
        panel->addWidget(icon);
        auto *text = new QLabel(m_tadabburPanel);
        text->setObjectName(QStringLiteral("reader-generate-tadabbur-text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        panel->addWidget(text);
        m_tadabburButton = new QPushButton(m_tadabburPanel);
        m_tadabburButton->setObjectName(QStringLiteral("reader-generate-tadabbur-button"));
        connect(m_tadabburButton, &QPushButton::clicked, this, &ReaderScreen::generateTadabbur);
        auto *busy = new QProgressBar(m_tadabburPanel);
        busy->setObjectName(QStringLiteral("reader-generate-tadabbur-busy"));
        // A range of 0 to 0 turns the bar into a busy indicator without a value. It stays hidden
        // until refreshBody finds that a plan is being created.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(28, 6);
        busy->hide();
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(busy);
        row->addWidget(m_tadabburButton);
        row->addStretch(1);
        panel->addLayout(row);
        panel->addStretch(1);
    }
    m_body->addWidget(m_tadabburPanel);

    m_loading = new QLabel(m_body);
    m_loading->setObjectName(QStringLiteral("reader-loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_pager = new ReaderPager(m_body);
    // The pages one moves through with the arrow keys.
    setAccessibleRole(m_pager, QAccessible::PageTabList);
    // The factory and the three connections come before the first refresh, which may already reset
    // the pager and make pages.
    m_pager->setPageFactory([this](int index) { return buildPage(index); });
    connect(m_pager, &ReaderPager::pageSettled, this, &ReaderScreen::onPageSettled);
    connect(m_pager, &ReaderPager::overscrolled, this, &ReaderScreen::onOverscroll);
    // A new page brings its own tab stops, which have to be put into the chain.
    connect(m_pager, &ReaderPager::pageCreated, this, [this] { applyTabOrder(); });
    m_body->addWidget(m_pager);
    m_layout->addWidget(m_body, 1);

    // Navigation bar: previous, the hint from 720 px, next.
    m_navBar = new QWidget(this);
    m_navBar->setObjectName(QStringLiteral("reader-navigation"));
    {
        auto *bar = new QHBoxLayout(m_navBar);
        bar->setContentsMargins(12, 6, 12, 8);
        bar->setSpacing(12);
        m_previous = new QPushButton(m_navBar);
        m_previous->setObjectName(QStringLiteral("reader-previous"));
        // Clicking a button leaves the keyboard with the pages.
        m_previous->setFocusPolicy(Qt::TabFocus);
        connect(m_previous, &QPushButton::clicked, this, &ReaderScreen::goPrevious);
        m_hint = new ElidedLabel(m_navBar);
        m_hint->setObjectName(QStringLiteral("reader-hint"));
        m_hint->setAlignment(Qt::AlignCenter);
        m_next = new QPushButton(m_navBar);
        m_next->setObjectName(QStringLiteral("reader-next"));
        m_next->setFocusPolicy(Qt::TabFocus);
        connect(m_next, &QPushButton::clicked, this, &ReaderScreen::goNext);
        bar->addWidget(m_previous);
        bar->addWidget(m_hint, 1);
        bar->addWidget(m_next);
    }
    m_navBar->installEventFilter(this);
    m_layout->addWidget(m_navBar);

    // Focus mode's way out, floating at the top of the text's end corner.
    m_exitFocus = new QToolButton(this);
    m_exitFocus->setObjectName(QStringLiteral("reader-exit-focus"));
    m_exitFocus->setIcon(appIcon(AppIcon::fullscreenExit));
    m_exitFocus->setIconSize(QSize(20, 20));
    m_exitFocus->setAutoRaise(true);
    m_exitFocus->setFocusPolicy(Qt::TabFocus);
    m_exitFocus->hide();
    connect(m_exitFocus, &QToolButton::clicked, this, [this] {
        // The call only toggles, so without this test a click that arrives after focus mode has
        // ended would switch it on again.
        if (m_controller.readerFocusMode())
            m_controller.toggleReaderFocusMode();
    });

    // The paging keys work wherever the keyboard is in the reader's window,
    // so they come to the screen before any widget sees them.
    qApp->installEventFilter(this);

    // Connected before the first refresh, so no change after that refresh is missed. The keys and
    // comparisons in the refresh methods make repeated calls harmless.
    connect(&m_controller, &AppController::changed, this, &ReaderScreen::refresh);
    refresh();
}

ReaderScreen::~ReaderScreen() = default;

// Names the set of pages on show: when this text changes, syncPager starts the pager afresh at the
// session's unit instead of updating pages in place. Absent plan values are written as "null", so
// level 0 differs from no level. The number of units is included because it can change while
// everything before it stays the same.
QString ReaderScreen::layoutSignatureOf(const AppController &controller)
{
    const AppSessionState &session = controller.session();
    const QString null = QStringLiteral("null");
    return QStringList{
        QString::fromStdString(session.riwayaCode),
        QString::fromUtf8(storedName(session.displayMode).data(),
                          static_cast<qsizetype>(storedName(session.displayMode).size())),
        QString::fromUtf8(storedName(session.granularity).data(),
                          static_cast<qsizetype>(storedName(session.granularity).size())),
        session.readerPlanId ? QString::fromStdString(*session.readerPlanId) : null,
        session.readerPlanLevel ? QString::number(*session.readerPlanLevel) : null,
        QString::number(controller.readerUnits().size()),
    }
        .join(QLatin1Char('|'));
}

// Null when the pager has no widget at that index, which is the usual case for pages away from the
// view, or when the widget is of another class. Callers have to test the result.
QuranPageWidget *ReaderScreen::pageWidget(int index) const
{
    return qobject_cast<QuranPageWidget *>(m_pager->pageAt(index));
}

// ---- keeping in step with the controller ---------------------------------------

void ReaderScreen::refresh()
{
    // The steps below depend on their order. The menu button is looked up before the title bar
    // that takes it in, visibility is set after the bars were replaced, and the tab order comes
    // last because it lists widgets that the earlier steps may have made anew.
    m_pager->setAccessibleName(stringsOf(m_controller).t(QStringLiteral("reader")));
    if (!m_controller.hasReadableContent()) {
        // Nothing to read yet, or the content is being reloaded.
        m_titleBar->hide();
        m_controls->hide();
        m_progress->hide();
        m_navBar->hide();
        m_loading->setText(stringsOf(m_controller).t(QStringLiteral("loading")));
        m_body->setCurrentWidget(m_loading);
        return;
    }
    const bool focus = m_controller.readerFocusMode();
    // The shell's menu button starts the title bar whenever the shell has
    // a drawer; it hides itself while the drawer is absent.
    if (!m_menuButton) {
        // The lookup may give nothing, so it is repeated at each refresh until it succeeds.
        // Clearing the key then makes rebuildTitleBar build a bar with the button in it.
        m_menuButton = appMenuButton(this);
        if (m_menuButton)
            m_titleKey.clear();
    }
    rebuildTitleBar();
    rebuildControls();
    m_titleBar->setVisible(!focus);
    m_controls->setVisible(!focus);

    const std::optional<SavedPlan> plan = m_controller.readerPlan();
    // The bar belongs to a plan and is hidden in focus mode like the other surroundings of the
    // text; its value is still updated while hidden, so it is right when focus mode ends.
    m_progress->setVisible(!focus && plan.has_value());
    if (plan) {
        const double ratio = plan->progress().ratio(plan->leafSegments().size());
        m_progress->setFraction(std::clamp(ratio, 0.0, 1.0));
        m_progress->setAccessibleName(stringsOf(m_controller).t(QStringLiteral("activePlan")));
    }
    refreshBody();
    refreshNavigation();
    const QString exitText = stringsOf(m_controller).t(QStringLiteral("exitFocusMode"));
    m_exitFocus->setToolTip(exitText);
    m_exitFocus->setAccessibleName(exitText);
    m_exitFocus->setVisible(focus);
    placeExitFocusButton();
    applyTabOrder();
}

// The title bar's texts depend on the language alone, so nothing else needs to be in its key.
QString ReaderScreen::titleKey() const
{
    return QString::fromStdString(m_controller.session().localeCode);
}

void ReaderScreen::rebuildTitleBar()
{
    const QString key = titleKey();
    // The layout test makes the first call build even if the key happens to equal the stored one,
    // as the placeholder has no layout.
    if (key == m_titleKey && m_titleBar->layout())
        return;
    m_titleKey = key;
    const AppStrings strings = stringsOf(m_controller);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("reader-title-bar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    if (m_menuButton) {
        // Changing a widget's parent hides it, so the shell's choice is read before and set again
        // after. The button must also leave the old bar before that bar is retired, or it would go
        // with it.
        const bool shown = !m_menuButton->isHidden();
        m_menuButton->setParent(bar);
        layout->addWidget(m_menuButton);
        m_menuButton->setVisible(shown);
    }
    auto *title = new QLabel(strings.t(QStringLiteral("reader")), bar);
    title->setObjectName(QStringLiteral("reader-title"));
    title->setAccessibleName(title->text());
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    layout->addSpacing(8);
    layout->addWidget(title, 1);

    QToolButton *legend = actionButton(AppIcon::palette, QStringLiteral("reader-legend-button"),
                                       strings.t(QStringLiteral("boundaryColorLegend")), bar);
    connect(legend, &QToolButton::clicked, this, &ReaderScreen::showLegendDialog);
    QToolButton *focus = actionButton(AppIcon::fullscreen, QStringLiteral("reader-focus-button"),
                                      strings.t(QStringLiteral("enterFocusMode")), bar);
    connect(focus, &QToolButton::clicked, this, [this] { m_controller.toggleReaderFocusMode(); });
    QToolButton *riwaya = actionButton(AppIcon::menuBook, QStringLiteral("reader-riwaya-button"),
                                       strings.t(QStringLiteral("selectRiwaya")), bar);
    connect(riwaya, &QToolButton::clicked, this, &ReaderScreen::openNarrationSelection);
    layout->addWidget(legend);
    layout->addWidget(focus);
    layout->addWidget(riwaya);

    // replaceWidget hands back the layout item of the old widget, and the caller has to delete it.
    // That does not touch the widget itself, which is retired separately before the member takes
    // the new one.
    delete m_layout->replaceWidget(m_titleBar, bar);
    retire(m_titleBar);
    m_titleBar = bar;
}

// Adds to the layout signature what else the row displays: language, numerals and, with a plan,
// its name, its level and the number of levels. Something new shown in the row belongs in here
// too, or a change of it would leave the key the same.
QString ReaderScreen::controlsKey() const
{
    const AppSessionState &session = m_controller.session();
    const std::optional<SavedPlan> plan = m_controller.readerPlan();
    QStringList parts{layoutSignatureOf(m_controller), QString::fromStdString(session.localeCode),
                      QString::number(static_cast<int>(session.numeralSystem))};
    if (plan) {
        parts << m_controller.displayPlanName(*plan) << QString::number(m_controller.readerPlanLevelIndex())
              << QString::number(plan->plan().levels.size());
    }
    return parts.join(QLatin1Char('|'));
}

void ReaderScreen::rebuildControls()
{
    const QString key = controlsKey();
    if (key == m_controlsKey && m_controls->layout())
        return;
    m_controlsKey = key;
    const AppSessionState &session = m_controller.session();
    const AppStrings strings = stringsOf(m_controller);
    const AppNumerals numerals(session.numeralSystem);
    const QString riwayaCode = QString::fromStdString(session.riwayaCode);

    // One row that scrolls sideways when the window is narrow.
    auto *scroller = createFramelessScrollArea(this);
    scroller->setObjectName(QStringLiteral("reader-controls"));
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *row = new QWidget(scroller);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 6);
    layout->setSpacing(10);

    const std::optional<SavedPlan> plan = m_controller.readerPlan();
    // Without a plan the row offers modes and granularities; with one it offers the way back to
    // the mushaf, the plan's name and its levels.
    if (!plan) {
        auto *modes = new QComboBox(row);
        modes->setObjectName(QStringLiteral("reader-mode"));
        modes->setAccessibleName(strings.t(modeLabelKey(session.displayMode)));
        for (ReaderDisplayMode mode : kAllModes) {
            const ReaderModeAvailability availability = m_controller.readerModeAvailability(mode);
            // Left out of the list altogether, unlike a mode whose limits are unavailable, which
            // is listed but disabled.
            if (availability == ReaderModeAvailability::needsHafs)
                continue;
            modes->addItem(strings.t(modeLabelKey(mode)), static_cast<int>(mode));
            const int item = modes->count() - 1;
            if (availability == ReaderModeAvailability::limitsUnavailable) {
                // Listed, so that the user learns it exists, but not to be chosen.
                if (auto *model = qobject_cast<QStandardItemModel *>(modes->model()))
                    model->item(item)->setEnabled(false);
                const QString reason = strings.t(QStringLiteral("divisionPositionsUnavailable")) + QStringLiteral(". ")
                                       + strings.t(QStringLiteral("divisionPositionsUnavailableBody"));
                // The drop-down draws its items in the text colour whatever their state.
                modes->setItemData(item, modes->palette().brush(QPalette::Disabled, QPalette::Text),
                                   Qt::ForegroundRole);
                modes->setItemData(item, reason, Qt::ToolTipRole);
                modes->setItemData(item, reason, Qt::AccessibleDescriptionRole);
            }
            if (mode == session.displayMode)
                modes->setCurrentIndex(item);
        }
        // activated comes from a choice by the user only, so selecting the current mode while the
        // list is filled does not call chooseMode.
        connect(modes, &QComboBox::activated, this, [this, modes](int position) {
            // The mode is read from the item's data, not from its position, because modes left out
            // of the list shift the positions against kAllModes.
            const auto mode = static_cast<ReaderDisplayMode>(modes->itemData(position).toInt());
            chooseMode(mode);
        });
        layout->addWidget(modes);

        const std::span<const ReaderGranularity> granularities = granularitiesForMode(session.displayMode);
        std::vector<std::pair<QString, QString>> segments;
        // Stays −1 if the session's granularity is not among those of the mode. Then no segment is
        // checked, and a click on any of them counts as a choice.
        int selected = -1;
        for (std::size_t position = 0; position < granularities.size(); ++position) {
            const QString labelKey = granularityLabelKey(granularities[position]);
            segments.emplace_back(QStringLiteral("reader-granularity-") + labelKey, strings.t(labelKey));
            if (granularities[position] == session.granularity)
                selected = static_cast<int>(position);
        }
        // The callback lives as long as the control, so it gets its own copy instead of a view
        // into storage it does not hold.
        std::vector<ReaderGranularity> choices(granularities.begin(), granularities.end());
        layout->addWidget(segmentedControl(
            QStringLiteral("reader-granularity"), strings.t(granularityLabelKey(session.granularity)), segments,
            selected, [this, choices](int position) { m_controller.setGranularity(choices[position]); }, row));
    } else {
        auto *back = new QPushButton(strings.t(QStringLiteral("returnToMushaf")), row);
        back->setObjectName(QStringLiteral("reader-return-to-mushaf"));
        back->setAccessibleName(back->text());
        back->setIcon(appIcon(AppIcon::menuBook));
        connect(back, &QPushButton::clicked, this, [this] { m_controller.openRegularReader(); });
        layout->addWidget(back);

        auto *name = new QLabel(numerals.format(strings.t(QStringLiteral("activePlan")) + QStringLiteral(": ")
                                                + m_controller.displayPlanName(*plan)),
                                row);
        name->setObjectName(QStringLiteral("reader-active-plan"));
        // A label guesses by default whether its text is markup; a plan name that contains tags is
        // shown here as it was written.
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);

        const int levels = static_cast<int>(plan->plan().levels.size());
        // A plan with one level leaves nothing to choose, so the control is omitted.
        if (levels > 1) {
            std::vector<QString> labels;
            for (const std::string &label : plan->levelLabels())
                labels.push_back(QString::fromStdString(label));
            std::vector<std::pair<QString, QString>> segments;
            for (int level = 0; level < levels; ++level) {
                // planLevelLabel also names the levels in the position buttons, so both places use
                // the same words. The segment's position is the level index passed to
                // setReaderPlanLevel.
                segments.emplace_back(QStringLiteral("reader-plan-level-") + QString::number(level),
                                      numerals.format(planLevelLabel(strings, plan->type(), labels, level)));
            }
            layout->addWidget(segmentedControl(QStringLiteral("reader-plan-levels"),
                                               strings.t(QStringLiteral("activePlan")), segments,
                                               m_controller.readerPlanLevelIndex(),
                                               [this](int level) { m_controller.setReaderPlanLevel(level); }, row));
        }
    }

    auto *riwayaName = new QLabel(strings.riwayaName(m_controller.selectedRiwaya()), row);
    riwayaName->setObjectName(QStringLiteral("reader-riwaya-name"));
    riwayaName->setTextFormat(Qt::PlainText);
    layout->addWidget(riwayaName);
    // The note about divisions concerns every narration but Hafs, so the button is present only
    // for the others.
    if (riwayaCode != QLatin1String(kHafsCode)) {
        const QString note = strings.t(QStringLiteral("traditionalHafsOnly"));
        auto *info = new QToolButton(row);
        info->setObjectName(QStringLiteral("reader-hafs-only-info"));
        info->setIcon(appIcon(AppIcon::infoOutline));
        info->setAutoRaise(true);
        info->setToolTip(note);
        info->setAccessibleName(note);
        info->setFocusPolicy(Qt::TabFocus);
        // Tooltips normally need a hovering pointer; showing the note on a click makes it
        // reachable by touch and keyboard as well.
        connect(info, &QToolButton::clicked, info,
                [info, note] { QToolTip::showText(info->mapToGlobal(info->rect().bottomLeft()), note, info); });
        layout->addWidget(info);
    }
    layout->addStretch(1);
    scroller->setWidget(row);
    // Ties the height to what the row asks for, plus 4 px, so the layout gives the area no spare
    // height.
    scroller->setFixedHeight(row->sizeHint().height() + 4);

    // The same exchange as for the title bar: delete the returned layout item, retire the old
    // widget, then keep the new one.
    delete m_layout->replaceWidget(m_controls, scroller);
    retire(m_controls);
    m_controls = scroller;
}

void ReaderScreen::refreshBody()
{
    const AppStrings strings = stringsOf(m_controller);
    // Asked before the test for empty units, because a missing tadabbur division would otherwise
    // be shown as loading.
    if (m_controller.needsDefaultTadabburPlan()) {
        auto *text = m_tadabburPanel->findChild<QLabel *>(QStringLiteral("reader-generate-tadabbur-text"));
        text->setText(strings.t(QStringLiteral("generateTadabbur")));
        const bool creating = m_controller.isCreatingPlan();
        m_tadabburButton->setEnabled(!creating);
        m_tadabburButton->setText(strings.t(creating ? QStringLiteral("generating") : QStringLiteral("generateTadabbur")));
        m_tadabburButton->setAccessibleName(m_tadabburButton->text());
        m_tadabburPanel->findChild<QProgressBar *>(QStringLiteral("reader-generate-tadabbur-busy"))->setVisible(creating);
        m_body->setCurrentWidget(m_tadabburPanel);
        // Forgetting the signature makes syncPager reset the pager the next time there are units,
        // even if the signature is then the same as before.
        m_signature.reset();
        return;
    }
    if (m_controller.readerUnits().empty()) {
        m_loading->setText(strings.t(QStringLiteral("loading")));
        m_body->setCurrentWidget(m_loading);
        m_signature.reset();
        return;
    }
    // The keyboard goes to the pages only when the pager replaces another widget. A refresh during
    // reading leaves it where it is, and a screen still hidden leaves this to showEvent.
    const bool wasShown = m_body->currentWidget() == m_pager;
    m_body->setCurrentWidget(m_pager);
    syncPager();
    if (!wasShown && isVisible())
        m_pager->setFocus();
}

void ReaderScreen::refreshNavigation()
{
    const AppStrings strings = stringsOf(m_controller);
    const int count = static_cast<int>(m_controller.readerUnits().size());
    // Taken from the session and not from the pager, so during an animated move the buttons keep
    // their state until the page has settled and the controller has the new index.
    const int index = m_controller.session().unitIndex;
    const bool hasPlan = m_controller.readerPlan().has_value();
    m_navBar->setVisible(count > 0 && !m_controller.readerFocusMode());
    m_previous->setText(strings.t(QStringLiteral("previous")));
    m_previous->setAccessibleName(m_previous->text());
    m_previous->setIcon(appIcon(AppIcon::arrowBack));
    // A button that goes disabled under the keyboard hands it to the pages
    // rather than to whatever follows it.
    if ((index < 1 && m_previous->hasFocus()) || (!(index < count - 1 || hasPlan) && m_next->hasFocus()))
        m_pager->setFocus(Qt::OtherFocusReason);
    m_previous->setEnabled(index >= 1);
    m_next->setText(strings.t(QStringLiteral("next")));
    m_next->setAccessibleName(m_next->text());
    m_next->setIcon(appIcon(AppIcon::arrowForward));
    // With a plan the button stays usable on the last unit, because goNext completes the section
    // there. For 10 units at index 9 it is enabled with a plan and disabled without one.
    m_next->setEnabled(index < count - 1 || hasPlan);
    // The icon after the text: the button lays out against the reading
    // direction.
    m_next->setLayoutDirection(QApplication::layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight
                                                                                   : Qt::RightToLeft);
    // Below the minimum width only the text is emptied. The label stays in the layout, and its
    // stretch keeps the two buttons at the ends of the bar.
    const bool wide = m_navBar->width() >= kHintMinimumWidth;
    m_hint->setText(wide ? strings.t(QStringLiteral("aboutReader")) : QString());
    m_hint->setAccessibleName(m_hint->text());
}

// Lists what is fixed into a page when it is built, beyond the layout signature. When only this
// key changes, the pages are made again but the pager keeps its position. The address of the
// common data is part of it because pages refer to those data directly and must not outlast a
// change of them.
QString ReaderScreen::pageContentKey() const
{
    const AppSessionState &session = m_controller.session();
    QStringList parts{QString::fromStdString(session.localeCode), QString::number(static_cast<int>(session.numeralSystem)),
                      QString::number(static_cast<int>(applicationBrightness())),
                      QString::number(session.colorAyahMarkers), QString::number(m_controller.readerFocusMode()),
                      QString::number(reinterpret_cast<quintptr>(&m_controller.common()))};
    if (const std::optional<SavedPlan> plan = m_controller.readerPlan()) {
        parts << QString::number(static_cast<int>(plan->type())) << QString::number(plan->sessionsPerDay())
              << QString::number(m_controller.readerPlanLevelIndex());
    }
    return parts.join(QLatin1Char('|'));
}

void ReaderScreen::suppressFor(int frames)
{
    // Released after `frames` passes of the event loop.
    ++m_suppressions;
    QPointer<ReaderScreen> self(this);
    QTimer::singleShot(0, this, [self, frames] {
        if (!self)
            return;
        // The nested call raises the count before the line below lowers it, so it does not reach 0
        // between two passes. For two frames it runs 1, 2, 1, 0.
        if (frames > 1)
            self->suppressFor(frames - 1);
        --self->m_suppressions;
    });
}

// Updates as little as will do, in three stages: a new signature resets the pager, a new content
// key rebuilds its pages in place, and otherwise only pages whose completion changed are rebuilt.
// After the last two it also follows an index that the controller has moved.
void ReaderScreen::syncPager()
{
    const int count = static_cast<int>(m_controller.readerUnits().size());
    // The inner max keeps the bounds of the clamp in order when there are no units.
    const int index = std::clamp(m_controller.session().unitIndex, 0, std::max(0, count - 1));
    const QString signature = layoutSignatureOf(m_controller);
    const QString contentKey = pageContentKey();
    if (!m_signature || *m_signature != signature) {
        // A fresh view at the session's unit; what it settles on while it
        // comes up is not reported.
        m_signature = signature;
        m_pageContentKey = contentKey;
        // Style and completion record are renewed before the reset, because buildPage reads the
        // one and fills the other when the pager asks for pages.
        m_style = readerPageStyle(m_controller);
        suppressFor(1);
        m_pageCompleted.clear();
        m_pager->reset(count, index);
        return;
    }
    if (contentKey != m_pageContentKey) {
        m_pageContentKey = contentKey;
        m_style = readerPageStyle(m_controller);
        m_pageCompleted.clear();
        m_pager->rebuildPages();
    } else {
        // builtPages returns a list of its own, so rebuilding a page inside the loop does not
        // disturb the iteration.
        for (int built : m_pager->builtPages()) {
            // The map holds the state each page was built with. A page without an entry counts as
            // outdated; rebuilding goes through buildPage, which records the new state.
            const auto made = m_pageCompleted.find(built);
            if (made == m_pageCompleted.end() || made->second != m_controller.isReaderUnitCompleted(built))
                m_pager->rebuildPage(built);
        }
    }
    // During a move the session still has the old index, and following it would pull the view back
    // from where the user is going. The controller hears of the new page when the move settles.
    if (!m_pager->isMoving() && m_pager->currentPage() != index) {
        // The controller moved elsewhere: follow it without reporting.
        ++m_suppressions;
        QPointer<ReaderScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Count and index are read again, as both may have changed since the timer was set.
            const int units = static_cast<int>(self->m_controller.readerUnits().size());
            self->m_pager->jumpTo(std::clamp(self->m_controller.session().unitIndex, 0, std::max(0, units - 1)));
            // The new suppression begins before the one taken outside the timer ends, so reports
            // stay off from the decision to follow until the pass after the jump.
            self->suppressFor(1);
            --self->m_suppressions;
        });
    }
}

// The pager's factory. It copies the controller's present state into the page's input, so a later
// change shows only once syncPager has the page made again. The position selector is added for
// pages that provide a place for it.
QWidget *ReaderScreen::buildPage(int index)
{
    const std::vector<ReaderUnit> &units = m_controller.readerUnits();
    if (index < 0 || index >= static_cast<int>(units.size()))
        return nullptr;
    const AppSessionState &session = m_controller.session();
    const int count = static_cast<int>(units.size());
    const std::optional<SavedPlan> plan = m_controller.readerPlan();
    const int planLevel = m_controller.readerPlanLevelIndex();

    QuranPageInput input(units[static_cast<std::size_t>(index)]);
    input.unitIndex = index;
    input.unitCount = count;
    input.isCurrent = index == session.unitIndex;
    input.displayMode = m_controller.shownReaderMode();
    input.granularity = m_controller.shownReaderGranularity();
    input.riwayaCode = QString::fromStdString(session.riwayaCode);
    input.focusMode = m_controller.readerFocusMode();
    const bool completed = m_controller.isReaderUnitCompleted(index);
    if (plan) {
        QuranPagePlan pagePlan;
        pagePlan.type = plan->type();
        pagePlan.sessionsPerDay = plan->sessionsPerDay();
        // Levels count from 0, so in a plan with 2 levels the last one is level 1.
        pagePlan.showsLastLevel = planLevel == static_cast<int>(plan->plan().levels.size()) - 1;
        pagePlan.unitCompleted = completed;
        input.plan = pagePlan;
    }
    // Records what this page shows, for the comparison in syncPager.
    m_pageCompleted[index] = completed;

    // The page shares the controller's common data; pages are made again
    // whenever the data change (the key holds their address).
    std::shared_ptr<const QuranCommonData> common(std::shared_ptr<const QuranCommonData>(), &m_controller.common());
    // `common` owns nothing: built with an empty owner, the shared pointer only carries the
    // address and keeps no data alive. The controller's data must therefore outlive the page.
    auto *page = new QuranPageWidget(std::move(input), common, m_style);
    connect(page, &QuranPageWidget::textPointerPressed, this, &ReaderScreen::onTextPointerPressed);

    if (QWidget *slot = page->positionSelectorSlot()) {
        ReaderPositionInput position;
        position.index = index;
        position.count = count;
        position.mode = m_controller.shownReaderMode();
        position.granularity = m_controller.shownReaderGranularity();
        // Needed in mushafPages mode, where the button shows the page number and not the unit's
        // position.
        position.startPage = units[static_cast<std::size_t>(index)].startPage();
        position.unitLabel = units[static_cast<std::size_t>(index)].label();
        if (plan) {
            ReaderPositionPlan shape;
            shape.type = plan->type();
            // Only the plan's shape is passed on. The selector works by index arithmetic and needs
            // counts, labels, days and sessions, not the sections themselves.
            shape.levelCounts = plan->levelCounts();
            for (const std::string &label : plan->levelLabels())
                shape.levelLabels.push_back(QString::fromStdString(label));
            shape.days = plan->days();
            shape.sessionsPerDay = plan->sessionsPerDay();
            shape.level = planLevel;
            position.plan = std::move(shape);
        }
        // The selector keeps the callback, so the callback holds a guarded pointer and does
        // nothing once the screen is gone.
        QPointer<ReaderScreen> self(this);
        auto *selector = new ReaderPositionSelector(
            readerPositionChoices(position, m_style.strings, m_style.numerals), m_controller.common().surahs(),
            m_style.strings, m_style.numerals,
            [self](int target) {
                if (self)
                    self->moveTo(target);
            },
            slot);
        // The slot is expected to bring a layout; its parent role alone would not give the
        // selector a place or a size.
        slot->layout()->addWidget(selector);
    }
    return page;
}

// ---- moving -------------------------------------------------------------------------

void ReaderScreen::moveTo(int index)
{
    // Starts the animation and leaves the controller alone, which gets the index when the page
    // settles. Requests are ignored while the loading text or the tadabbur panel is shown.
    const int count = static_cast<int>(m_controller.readerUnits().size());
    if (count == 0 || m_body->currentWidget() != m_pager)
        return;
    m_pager->animateTo(std::clamp(index, 0, count - 1));
}

void ReaderScreen::goNext()
{
    const int count = static_cast<int>(m_controller.readerUnits().size());
    if (count == 0)
        return;
    // Counts from where the view is going, so quick clicks add up: during a move from page 3 to 4,
    // another click leads to 5. currentPage would still give 3 in the first half of the move.
    const int target = m_pager->targetPage();
    if (target >= count - 1) {
        // The last section of a plan is completed where it stands.
        if (m_controller.readerPlan())
            m_controller.completeCurrentPlanSegment();
        return;
    }
    moveTo(target + 1);
}

void ReaderScreen::goPrevious()
{
    // Counts from the target of a running move, like goNext. At the first page nothing happens.
    const int target = m_pager->targetPage();
    if (target > 0)
        moveTo(target - 1);
}

void ReaderScreen::onPageSettled(int page)
{
    // Marks the page and renews the tab order even while reports are suppressed, since both depend
    // on what is in view and not on who moved it.
    for (int built : m_pager->builtPages()) {
        if (auto *widget = pageWidget(built))
            widget->setCurrent(built == page);
    }
    applyTabOrder();
    if (suppressed())
        return;
    // An unchanged index is not reported. After a real report the pager already rests on that
    // page, so the refresh that a change brings finds nothing to follow.
    if (page != m_controller.session().unitIndex)
        m_controller.setReaderIndex(page);
}

void ReaderScreen::onOverscroll(qreal pixels)
{
    const int count = static_cast<int>(m_controller.readerUnits().size());
    // Pushing past the end has a meaning only on a plan's last unit, where it completes the
    // section just as the next button does.
    if (count == 0 || !m_controller.readerPlan() || m_controller.session().unitIndex != count - 1)
        return;
    // The pager reports signed pixels, and a small push must not complete anything by accident, so
    // only a distance above the threshold counts.
    if (std::abs(pixels) > kOverscrollToComplete)
        m_controller.completeCurrentPlanSegment();
}

void ReaderScreen::onTextPointerPressed(QPointF globalPosition)
{
    const qint64 now = m_clock();
    // Two presses form a double tap when they are close in both time and place; global positions
    // are compared, so it does not matter which widget took each press.
    if (m_lastTap && now - m_lastTap->time <= kDoubleTapMs) {
        const QPointF apart = globalPosition - m_lastTap->position;
        if (std::hypot(apart.x(), apart.y()) <= kDoubleTapDistance) {
            // Forgetting the first press makes a third quick one start a new pair instead of
            // toggling back.
            m_lastTap.reset();
            // After the press has reached the text: the toggle remakes the
            // pages.
            QPointer<ReaderScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->m_controller.toggleReaderFocusMode();
            });
            return;
        }
    }
    // Also reached by a press that came too late or too far away, which then becomes the first of
    // a new pair.
    m_lastTap = Tap{now, globalPosition};
}

// ---- keyboard -------------------------------------------------------------------------

bool ReaderScreen::takesKeyFor(QObject *receiver) const
{
    // The event filter sees the keys of the whole application, so this decides which of them are
    // the reader's. They are left alone unless the screen is visible and enabled and shows its
    // pages.
    if (!isVisible() || !isEnabled() || m_body->currentWidget() != m_pager)
        return false;
    // An open drop-down or a modal dialog needs the arrows, Escape and the paging keys for itself.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // A key press passes the filter first for the native window object, which is no widget. It is
    // let through there and judged when it arrives at the widget with the focus.
    auto *target = qobject_cast<QWidget *>(receiver);
    if (!target)
        return false;
    // A key a text field or value control has focus for is its own, also
    // when it hands it on to its parents unused.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != target && takesNavigationKeys(focus))
        return false;
    // Keys in another top-level window are not taken, even while the reader is visible behind it.
    return target->window() == window() && !takesNavigationKeys(target);
}

// Scrolls the page's text by one step and tells whether it could. The false at the end of the text
// is what lets Down and Up go on to turn the page.
bool ReaderScreen::scrollText(int direction)
{
    QuranPageWidget *page = pageWidget(m_pager->targetPage());
    if (!page || !page->textArea() || m_pager->isMoving())
        return false;
    QScrollBar *bar = page->textArea()->verticalScrollBar();
    // A text that fits has equal minimum and maximum, so it counts as being at both ends and the
    // key turns the page at once.
    if (direction > 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum())
        return false;
    bar->triggerAction(direction > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    return true;
}

bool ReaderScreen::handleKey(QKeyEvent *event)
{
    const int count = static_cast<int>(m_controller.readerUnits().size());
    // Combinations with Ctrl, Alt or Shift are left to others. The keypad modifier is ignored, so
    // the arrows on the keypad work like the rest.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int target = m_pager->targetPage();
    switch (event->key()) {
    case Qt::Key_F11:
        m_controller.toggleReaderFocusMode();
        return true;
    case Qt::Key_Escape:
        // Outside focus mode Escape is not consumed and goes on to whichever widget has the
        // keyboard.
        if (!m_controller.readerFocusMode())
            return false;
        m_controller.toggleReaderFocusMode();
        return true;
    case Qt::Key_Down:
        if (scrollText(1))
            return true;
        [[fallthrough]];
    case Qt::Key_Left:
    case Qt::Key_PageDown:
        // The text runs right to left: the next unit lies to the left.
        if (count > 0 && target < count - 1)
            moveTo(target + 1);
        // Consumed even on the last page, so no widget underneath reacts to the key. Unlike the
        // next button, a key never completes a plan's section here.
        return true;
    case Qt::Key_Up:
        if (scrollText(-1))
            return true;
        [[fallthrough]];
    case Qt::Key_Right:
    case Qt::Key_PageUp:
        if (count > 0 && target > 0)
            moveTo(target - 1);
        return true;
    case Qt::Key_Home:
        // Compared with the target, so a repeated key does not restart a move that is already
        // heading there.
        if (count > 0 && target != 0)
            moveTo(0);
        return true;
    case Qt::Key_End:
        if (count > 0 && target != count - 1)
            moveTo(count - 1);
        return true;
    default:
        return false;
    }
}

bool ReaderScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the widget it was meant for; one that handleKey declines
    // continues on its normal way.
    if (event->type() == QEvent::KeyPress && takesKeyFor(watched)) {
        if (handleKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    // The hint depends on the bar's width. The event itself is passed on, as the bar still needs
    // it.
    if (watched == m_navBar && event->type() == QEvent::Resize)
        refreshNavigation();
    return QWidget::eventFilter(watched, event);
}

void ReaderScreen::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the screen from its other controls: only focus mode.
    if (event->key() == Qt::Key_F11 || (event->key() == Qt::Key_Escape && m_controller.readerFocusMode())) {
        // The condition lets through only the two focus mode keys, because handleKey would take
        // the paging keys as well.
        handleKey(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReaderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers the case that refreshBody leaves out, when the pager became current before the screen
    // was visible.
    if (m_body->currentWidget() == m_pager)
        m_pager->setFocus();
}

void ReaderScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Uncovered again (a page over the window went): the keyboard comes back
    // to the pages unless it is somewhere in the screen already.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isVisible() && m_body->currentWidget() == m_pager
        && !isAncestorOf(QApplication::focusWidget()))
        m_pager->setFocus(Qt::OtherFocusReason);
}

void ReaderScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The exit button floats outside any layout, so it has to be placed by hand whenever the size
    // changes.
    placeExitFocusButton();
}

void ReaderScreen::placeExitFocusButton()
{
    const QSize size = m_exitFocus->sizeHint();
    const int margin = 8;
    // The end corner is on the left in a right-to-left layout. Otherwise, with a width of 1000 and
    // a button 30 wide, x is 1000 − 30 − 8 = 962.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - size.width() - margin;
    m_exitFocus->setGeometry(x, margin, size.width(), size.height());
    // Widgets made later, such as a new title bar, are stacked above older siblings and would
    // cover the button without this.
    m_exitFocus->raise();
}

QList<QWidget *> ReaderScreen::tabOrder() const
{
    QList<QWidget *> order;
    // Visibility is asked relative to the screen, so the answer is right even while the screen
    // itself is hidden.
    if (m_exitFocus->isVisibleTo(this))
        order.append(m_exitFocus);
    order << layoutTabStops(m_titleBar) << layoutTabStops(m_controls);
    order.append(m_pager);
    // Neighbouring pages exist as widgets too, but only the page in view contributes stops, or Tab
    // would lead into text that is out of sight.
    if (QuranPageWidget *page = pageWidget(m_pager->currentPage())) {
        if (QWidget *slot = page->positionSelectorSlot()) {
            for (QWidget *child : slot->findChildren<QWidget *>()) {
                if (child->focusPolicy() & Qt::TabFocus)
                    order.append(child);
            }
        }
        if (QScrollArea *text = page->textArea()) {
            if (text->focusPolicy() & Qt::TabFocus)
                order.append(text);
            // Stops within the text, in the text's order.
            if (text->widget()) {
                for (QWidget *child : text->widget()->findChildren<QWidget *>()) {
                    if (child->focusPolicy() & Qt::TabFocus)
                        order.append(child);
                }
            }
        }
    }
    order.append(m_previous);
    order.append(m_next);
    return order;
}

// Has to run again whenever the stops change: after a refresh, after a page was made and after
// another page came to rest.
void ReaderScreen::applyTabOrder()
{
    chainTabOrder(tabOrder());
}

// ---- dialogs and actions --------------------------------------------------------------

void ReaderScreen::chooseMode(ReaderDisplayMode mode)
{
    if (m_controller.readerModeAvailable(mode)) {
        m_controller.setReaderMode(mode);
        return;
    }
    // The drop-down goes back to the mode in use.
    m_controlsKey.clear();
    // The session still has the old mode, so the new drop-down selects that one. Clearing the key
    // first is necessary because nothing in it has changed.
    rebuildControls();
    showUnavailableDialog(mode);
}

void ReaderScreen::showUnavailableDialog(ReaderDisplayMode mode)
{
    const AppStrings strings = stringsOf(m_controller);
    const AppNumerals numerals(m_controller.session().numeralSystem);
    const std::shared_ptr<const ReaderDivision> division = m_controller.readerDivisionForMode(mode);
    // The division's own note explains the case best; the general text steps in when there is no
    // division or its note is blank.
    QString body = division ? division->localizedNote(strings.languageCode()) : QString();
    if (body.trimmed().isEmpty())
        body = strings.t(QStringLiteral("divisionPositionsUnavailableBody"));

    openTitledDialog(window(), strings, QStringLiteral("reader-unavailable-dialog"),
                     strings.t(QStringLiteral("divisionPositionsUnavailable")), 560, [&](QDialog *dialog) {
                         auto *text = new QLabel(numerals.format(body), dialog);
                         text->setObjectName(QStringLiteral("reader-unavailable-body"));
                         text->setTextFormat(Qt::PlainText);
                         text->setWordWrap(true);
                         return text;
                     });
}

void ReaderScreen::showLegendDialog()
{
    const AppStrings strings = stringsOf(m_controller);
    openTitledDialog(window(), strings, QStringLiteral("reader-legend-dialog"),
                     strings.t(QStringLiteral("boundaryColorLegend")), 520, [&](QDialog *dialog) {
                         // The style is taken fresh from the controller, since the title bar can
                         // open the legend before syncPager has set m_style for the first time.
                         return new AyahMarkerLegend(readerPageStyle(m_controller), dialog);
                     });
}

void ReaderScreen::openNarrationSelection()
{
    // The lambda captures nothing on purpose: a coroutine keeps its parameters in its frame, while
    // captures would vanish with the temporary lambda at the first suspension.
    startDetached([](QPointer<QWidget> screen, AppController &controller) -> QCoro::Task<> {
        co_await showRiwayaSelectionFlow(screen, controller);
    }(this, m_controller),
                  QStringLiteral("Narration selection failed"));
}

void ReaderScreen::generateTadabbur()
{
    // The button is disabled only by the next refresh, so a click that comes before it must not
    // start a second generation.
    if (m_controller.isCreatingPlan())
        return;
    startDetached(generateTadabburInDialog(this, m_controller), QStringLiteral("Tadabbur generation failed"));
}

} // namespace nivora
