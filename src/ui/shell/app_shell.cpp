/*
 * Surrounds the section screens with navigation: a rail when the shell is wide, a bottom bar when
 * it is narrow, neither in the reader's focus mode, and a drawer over it all while hasDrawer()
 * allows one. A clicked button only tells the controller; rebuild() takes the section, texts and
 * colours from there, and applyLayout() fits the parts to the width, replaces the screen if needed
 * and last of all switches full screen. A resize joins the same path at applyLayout(). Rail, bar
 * and drawer buttons share one index, the position in `sections`.
 */
#include "ui/shell/app_shell.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/shell/section_screens.h"
#include "ui/icons/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/cover_parent.h"
#include "ui/widgets/input_policy.h"
#include "ui/widgets/session_text.h"

namespace nivora {

namespace {

// This is the order of the buttons in all three places. openDrawer() indexes the drawer's buttons
// by the enum value, so the order here must also be that of the enum values, counted from 0.
constexpr std::array<AppSection, 5> sections{AppSection::home, AppSection::reader, AppSection::plans,
                                             AppSection::surahs, AppSection::settings};
constexpr int railWidth = 80;
constexpr int railWithLabelsWidth = 220;
constexpr int drawerWidth = 304;
constexpr QSize destinationIconSize(24, 24);

// Each section has one icon for when it is selected and one for when it is not. The switch has no
// default, so compilers can warn about a section left out; the last return serves only values
// outside the enum.
AppIcon sectionIcon(AppSection section, bool selected)
{
    switch (section) {
    case AppSection::home:
        return selected ? AppIcon::home : AppIcon::homeOutline;
    case AppSection::reader:
        return selected ? AppIcon::menuBook : AppIcon::menuBookOutline;
    case AppSection::plans:
        return selected ? AppIcon::eventNote : AppIcon::eventNoteOutline;
    case AppSection::surahs:
        return selected ? AppIcon::list : AppIcon::formatListNumbered;
    case AppSection::settings:
        return selected ? AppIcon::tune : AppIcon::tuneOutline;
    }
    return AppIcon::home;
}

QToolButton *destinationButton(QWidget *parent, Qt::ToolButtonStyle style)
{
    auto *button = new QToolButton(parent);
    // Checkable so that rebuild() can mark the section on show.
    button->setCheckable(true);
    setAccessibleRole(button, QAccessible::PageTab);
    button->setAutoRaise(true);
    button->setToolButtonStyle(style);
    button->setIconSize(destinationIconSize);
    // Tool buttons take focus only by Tab unless told otherwise; this adds focus by click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

AppShell::AppShell(AppController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_section(controller.session().section)
{
    installInputPolicy();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    buildRail();
    row->addWidget(m_rail);
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setFixedWidth(1);
    m_divider->setProperty("nivoraRole", QStringLiteral("divider"));
    m_divider->setObjectName(QStringLiteral("shellDivider"));
    row->addWidget(m_divider);

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // Needs m_content as its parent. The bar is the last item of the content column, and
    // showScreen() inserts the screen at index 0, above it.
    buildBottomBar();
    m_contentLayout->addWidget(m_bottomBar);
    row->addWidget(m_content, 1);

    buildDrawer();

    connect(&controller, &AppController::changed, this, [this] { rebuild(); });
    // Every part must exist by now, since rebuild() writes to the buttons and labels and
    // applyLayout() shows or hides the rest. AppRoot makes the shell without a parent, so it is
    // its own window here, and a focus mode that is already on gets its full screen only in
    // showEvent().
    rebuild();
}

void AppShell::buildRail()
{
    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("navigationRail"));
    auto *layout = new QVBoxLayout(m_rail);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(8);
    m_railBook = new QLabel(m_rail);
    m_railBook->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_railBook);
    layout->addSpacing(16);
    // The buttons start without text or icon; rebuild() fills them in and applyLayout() chooses
    // between icon only and icon with label.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        QToolButton *button = destinationButton(m_rail, Qt::ToolButtonIconOnly);
        connect(button, &QToolButton::clicked, this, [this, i] { choose(sections[i]); });
        layout->addWidget(button);
        m_railButtons[i] = button;
    }
    layout->addStretch(1);
}

void AppShell::buildBottomBar()
{
    m_bottomBar = new QWidget(m_content);
    m_bottomBar->setObjectName(QStringLiteral("bottomNavigationBar"));
    auto *layout = new QHBoxLayout(m_bottomBar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        QToolButton *button = destinationButton(m_bottomBar, Qt::ToolButtonTextUnderIcon);
        // Expanding lets the buttons take up the whole width of the bar.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(button, &QToolButton::clicked, this, [this, i] { choose(sections[i]); });
        layout->addWidget(button);
        m_barButtons[i] = button;
    }
}

void AppShell::buildDrawer()
{
    // The drawer covers the shell: a scrim that closes it when clicked and,
    // at the start edge, the panel with the title and the sections.
    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("navigationDrawer"));
    // The scrim is a plain widget, so its painting, clicks and Escape key are handled in
    // eventFilter().
    m_drawer->installEventFilter(this);
    m_drawerPanel = new QWidget(m_drawer);
    m_drawerPanel->setObjectName(QStringLiteral("navigationDrawerPanel"));
    // Without a filled background the scrim painted by the parent would show through the panel.
    m_drawerPanel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_drawerPanel);
    layout->setContentsMargins(12, 24, 12, 12);
    layout->setSpacing(4);
    m_drawerTitle = new QLabel(m_drawerPanel);
    QFont titleFont = m_drawerTitle->font();
    titleFont = AppTheme::scaled(titleFont, 1.4);
    titleFont.setWeight(QFont::Medium);
    m_drawerTitle->setFont(titleFont);
    m_drawerTitle->setContentsMargins(16, 0, 16, 16);
    layout->addWidget(m_drawerTitle);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        QToolButton *button = destinationButton(m_drawerPanel, Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(48);
        connect(button, &QToolButton::clicked, this, [this, i] { choose(sections[i]); });
        layout->addWidget(button);
        m_drawerButtons[i] = button;
    }
    layout->addStretch(1);
    // The drawer is in no layout: placeDrawer() gives it its geometry, and it stays hidden until
    // openDrawer().
    m_drawer->hide();
    // While open, the drawer is all the keyboard reaches.
    coverParent(m_drawer);
}

void AppShell::rebuild()
{
    const AppSessionState &session = m_controller.session();
    m_section = session.section;
    // Focus mode counts only in the reader: if the controller still has it on while the section is
    // plans, this is false and the navigation stays visible.
    m_focusMode = m_controller.readerFocusMode() && m_section == AppSection::reader;

    const AppStrings strings = stringsOf(m_controller);
    const QString title = strings.t(QStringLiteral("appTitle"));
    const AppColorScheme &colors = AppTheme::current();
    // Texts and icons are set again at every change, so a new language or theme reaches widgets
    // that already exist.
    m_railBook->setPixmap(appIcon(AppIcon::menuBook, colors.primary).pixmap(QSize(32, 32), devicePixelRatioF()));
    m_railBook->setAccessibleName(title);
    m_railBook->setToolTip(title);
    m_drawerTitle->setText(title);
    m_drawerTitle->setAccessibleName(title);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const QString label = strings.t(sectionLabelKey(sections[i]));
        const bool selected = sections[i] == m_section;
        for (QToolButton *button : {m_railButtons[i], m_barButtons[i], m_drawerButtons[i]}) {
            button->setText(label);
            button->setToolTip(label);
            button->setAccessibleName(label);
            button->setChecked(selected);
            const QColor color = selected ? colors.onSecondaryContainer : colors.onSurfaceVariant;
            button->setIcon(appIcon(sectionIcon(sections[i], selected), color));
        }
    }
    applyLayout();
}

void AppShell::applyLayout()
{
    // Read before the width flags change, for the comparison near the end of the method.
    const bool hadDrawer = hasDrawer();
    m_wide = width() >= railMinimumWidth;
    m_railLabels = width() >= railLabelsMinimumWidth;

    // Wide shows the rail and its divider, narrow shows the bottom bar, and focus mode hides all
    // three.
    m_rail->setVisible(m_wide && !m_focusMode);
    m_divider->setVisible(m_wide && !m_focusMode);
    m_bottomBar->setVisible(!m_wide && !m_focusMode);
    m_rail->setFixedWidth(m_railLabels ? railWithLabelsWidth : railWidth);
    for (QToolButton *button : m_railButtons) {
        button->setToolButtonStyle(m_railLabels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(m_railLabels ? 48 : 56);
    }
    // A drawer left open when the window grows wide, for example, must not stay over a layout that
    // has no drawer.
    if (!hasDrawer())
        closeDrawer();
    // Comes after the width flags, because a screen being made may call appMenuButton(), which
    // asks hasDrawer(). The signal below follows, so menu buttons of the new screen hear it too.
    showScreen();
    placeDrawer();
    if (hadDrawer != hasDrawer())
        emit drawerAvailabilityChanged(hasDrawer());
    // Stays last: while focus mode is being left, showScreen() must still find m_fullScreen set,
    // or it would remake the reader for the width of the full screen.
    if (m_fullScreen != m_focusMode)
        setWindowFullScreen(m_focusMode);
}

void AppShell::setWindowFullScreen(bool fullScreen)
{
    // Only the window the shell is in, once it is in one.
    QWidget *shown = window();
    // When the shell is its own window the flag is left unchanged, so showEvent() can try again
    // later. The equality test also keeps a repeated call from saving the full-screen state as the
    // one to return to.
    if (fullScreen == m_fullScreen || shown == this)
        return;
    // Set before the window state changes, because the resize that follows runs applyLayout(),
    // which compares this flag and must not switch again.
    m_fullScreen = fullScreen;
    if (fullScreen) {
        m_stateBeforeFullScreen = shown->windowState();
        shown->setWindowState(m_stateBeforeFullScreen | Qt::WindowFullScreen);
    } else {
        // A window that was maximised before focus mode comes back maximised.
        shown->setWindowState(m_stateBeforeFullScreen);
    }
}

void AppShell::showScreen()
{
    // A screen is made anew for another section and when the layout changes
    // between wide and narrow, so that it asks again for its menu button.
    // Not while the window is full screen for focus mode, nor on the way out
    // of it before the window has its size back: focus mode has no menu
    // button, and the reader keeps its pages, its move under way and the
    // keyboard.
    // The old one goes after the current event: it may be what called.
    const bool layoutChanged = m_screenWide != m_wide && !m_focusMode && !m_fullScreen;
    // Take a narrow window leaving focus mode: the full-screen width makes m_wide true while
    // m_screenWide is false, but m_fullScreen is still true, so the reader stays. Once the window
    // is narrow again both are false and there is nothing to replace.
    const bool replace = !m_screen || m_screen->property("nivoraSection").toInt() != static_cast<int>(m_section)
                         || layoutChanged;
    if (!replace)
        return;
    if (m_screen) {
        m_screen->hide();
        m_contentLayout->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    // Updated only when a screen is made, so it tells which layout the present screen was made
    // for, not the latest one.
    m_screenWide = m_wide;
    // With m_content as parent, the new screen can find the shell by walking up its parents, as
    // appMenuButton() does.
    m_screen = createSectionScreen(m_section, m_controller, m_content);
    m_screen->setProperty("nivoraSection", static_cast<int>(m_section));
    m_contentLayout->insertWidget(0, m_screen, 1);
    m_screen->show();
}

void AppShell::choose(AppSection section)
{
    // The drawer closes even if the current section is chosen again. m_section is not set here;
    // rebuild() reads it from the session.
    closeDrawer();
    m_controller.navigate(section);
}

void AppShell::openDrawer()
{
    // Asked again at the moment of opening, since the layout may have changed after the menu
    // button was made.
    if (!hasDrawer())
        return;
    placeDrawer();
    m_drawer->show();
    m_drawer->raise();
    // Focus starts on the current section's button; a value beyond the array falls back to the
    // first one.
    const auto current = static_cast<std::size_t>(m_section);
    m_drawerButtons[current < m_drawerButtons.size() ? current : 0]->setFocus(Qt::PopupFocusReason);
}

void AppShell::closeDrawer()
{
    m_drawer->hide();
}

bool AppShell::isDrawerOpen() const
{
    return m_drawer->isVisible();
}

// The toolkit's own text for opening the navigation menu, as the standard
// controls carry theirs; Qt has none, so the shell keeps it for the three
// interface languages beside the application's string table.
QString AppShell::openDrawerText() const
{
    const QString language = stringsOf(m_controller).languageCode();
    if (language == QLatin1String("ar"))
        return QStringLiteral("فتح قائمة التنقل");
    if (language == QLatin1String("fr"))
        return QStringLiteral("Ouvrir le menu de navigation");
    return QStringLiteral("Open navigation menu");
}

void AppShell::placeDrawer()
{
    m_drawer->setGeometry(rect());
    // At least 56 of the scrim stays free beside the panel as long as the shell is that wide: a
    // width of 400 gives a panel of 304, 320 gives 264, and 40 gives 0 instead of a negative
    // width.
    const int panelWidth = std::min(drawerWidth, std::max(0, width() - 56));
    // The start edge is on the right in right-to-left layouts: at a width of 400 the panel begins
    // at 96.
    const int x = isRightToLeft() ? width() - panelWidth : 0;
    m_drawerPanel->setGeometry(x, 0, panelWidth, height());
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void AppShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on a full screen that could not be set while the shell had no window, or that
    // hideEvent() took back.
    if (m_fullScreen != m_focusMode)
        setWindowFullScreen(m_focusMode);
}

void AppShell::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Taken out of the window (not the window minimised): the window gets
    // its state back.
    if (isHidden())
        setWindowFullScreen(false);
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_drawer)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_drawer);
        // Black at 82 of 255, about a third opaque. Returning true skips the drawer's own
        // painting; the panel is a child widget and still paints itself.
        painter.fillRect(m_drawer->rect(), QColor(0, 0, 0, 82));
        return true;
    }
    case QEvent::MouseButtonPress:
        // A press on an empty part of the panel is passed up to the drawer in the drawer's
        // coordinates, so the position decides whether it fell outside. Either way the press ends
        // here and does not reach the shell below.
        if (!m_drawerPanel->geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            closeDrawer();
        return true;
    case QEvent::KeyPress:
        // Escape gets here from the focused button, which leaves the key to its parents. Other
        // keys go on as usual.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closeDrawer();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QToolButton *appMenuButton(QWidget *context)
{
    AppShell *shell = nullptr;
    // The search starts at `context` itself and goes up, so `context` must already have its parent
    // when this is called.
    for (QWidget *widget = context; widget && !shell; widget = widget->parentWidget())
        shell = qobject_cast<AppShell *>(widget);
    // Callers must be ready for null: there is no button outside a shell or while the shell has no
    // drawer.
    if (!shell || !shell->hasDrawer())
        return nullptr;
    auto *button = new QToolButton(context);
    button->setAutoRaise(true);
    button->setIcon(appIcon(AppIcon::menu, AppTheme::current().onSurface));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(shell->openDrawerText());
    button->setAccessibleName(shell->openDrawerText());
    button->setFocusPolicy(Qt::StrongFocus);
    // The connection below lives as long as the button, so the shell is held by a guarded pointer
    // and a click after it is gone does nothing.
    QPointer<AppShell> guarded(shell);
    QObject::connect(button, &QToolButton::clicked, button, [guarded] {
        if (guarded)
            guarded->openDrawer();
    });
    // The button follows later layout changes even when its screen is kept; the connection ends
    // with the button.
    QObject::connect(shell, &AppShell::drawerAvailabilityChanged, button, &QWidget::setVisible);
    return button;
}

} // namespace nivora
