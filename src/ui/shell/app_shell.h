#pragma once

#include <array>

#include <QWidget>

#include "domain/app_enums.h"

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class AppController;

// The frame around the sections' screens. From 900 px wide: a navigation
// rail (labels beside the icons from 1180 px), a divider and the screen.
// Narrower: the screen, a bottom navigation bar and a drawer headed by the
// application's title. The reader's focus mode leaves out all navigation.
class AppShell : public QWidget {
    Q_OBJECT

public:
    static constexpr int railMinimumWidth = 900;
    static constexpr int railLabelsMinimumWidth = 1180;

    explicit AppShell(AppController &controller, QWidget *parent = nullptr);

    AppSection section() const { return m_section; }
    bool isWide() const { return m_wide; }
    bool isFocusMode() const { return m_focusMode; }
    // Focus mode shows the window full screen; leaving it gives the window
    // back the state it had before.
    bool isWindowFullScreenForFocus() const { return m_fullScreen; }
    // The narrow layout outside focus mode has a drawer.
    bool hasDrawer() const { return !m_wide && !m_focusMode; }
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    // The tooltip and accessible name of the button that opens the drawer,
    // in the interface language.
    QString openDrawerText() const;

    QWidget *navigationRail() const { return m_rail; }
    bool railShowsLabels() const { return m_railLabels; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QWidget *drawer() const { return m_drawer; }
    QWidget *currentScreen() const { return m_screen; }
    // The destination buttons of the rail, the bottom bar and the drawer, in
    // section order.
    const std::array<QToolButton *, 5> &railButtons() const { return m_railButtons; }
    const std::array<QToolButton *, 5> &bottomBarButtons() const { return m_barButtons; }
    const std::array<QToolButton *, 5> &drawerButtons() const { return m_drawerButtons; }

signals:
    void drawerAvailabilityChanged(bool available);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRail();
    void buildBottomBar();
    void buildDrawer();
    void rebuild();
    void applyLayout();
    void showScreen();
    void choose(AppSection section);
    void placeDrawer();
    void setWindowFullScreen(bool fullScreen);

    AppController &m_controller;
    AppSection m_section;
    bool m_wide = true;
    bool m_railLabels = false;
    bool m_focusMode = false;
    bool m_screenWide = true;
    bool m_fullScreen = false;
    Qt::WindowStates m_stateBeforeFullScreen;

    QWidget *m_rail = nullptr;
    QLabel *m_railBook = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_screen = nullptr;
    QWidget *m_bottomBar = nullptr;
    QWidget *m_drawer = nullptr;
    QWidget *m_drawerPanel = nullptr;
    QLabel *m_drawerTitle = nullptr;
    std::array<QToolButton *, 5> m_railButtons{};
    std::array<QToolButton *, 5> m_barButtons{};
    std::array<QToolButton *, 5> m_drawerButtons{};
};

// A button that opens the enclosing shell's drawer, for the start of a
// screen's title bar; none when the page has no drawer (wide layout, focus
// mode, or no shell). The button hides itself while the drawer is absent.
QToolButton *appMenuButton(QWidget *context);

} // namespace nivora
