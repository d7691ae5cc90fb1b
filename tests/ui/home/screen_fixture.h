#pragma once

// What the screen suites share: the real controller on the shipped content
// package in a temporary profile, a window that holds one screen with the
// window's notice area, saved plans of a chosen shape, and screenshots.

#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "domain/app_session_state.h"
#include "domain/saved_plan.h"
#include "state/controller/app_controller.h"

namespace nivora {
class NoticeArea;
}

namespace nivora::test {

// A started controller on the shipped content, without update or add-on
// services, whose store first holds `plans` and `session` (when given).
class ScreenWorld {
public:
    explicit ScreenWorld(const std::optional<AppSessionState> &session = std::nullopt,
                         const std::vector<SavedPlan> &plans = {},
                         QLocale systemLocale = QLocale(QLocale::English, QLocale::UnitedKingdom));
    ~ScreenWorld();
    ScreenWorld(const ScreenWorld &) = delete;
    ScreenWorld &operator=(const ScreenWorld &) = delete;

    AppController &controller() { return *m_controller; }
    QString storeDirectory() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppController> m_controller;
};

// A session after onboarding, in `locale`.
AppSessionState launchedSession(const std::string &locale = "en",
                                NumeralSystem numerals = NumeralSystem::arabic);

// A saved plan whose last level has `leaves` sections, `completed` of them
// (the first ones) read.
struct TestPlanShape {
    std::string id = "plan-1";
    std::string name = "Test plan";
    PlanType type = PlanType::khatma;
    int leaves = 8;
    int completed = 0;
    int days = 8;
    int sessionsPerDay = 1;
    std::vector<int> levelCounts{};
    std::vector<std::string> levelLabels{};
};
SavedPlan testPlan(const TestPlanShape &shape);

// A top-level window holding a screen (laid out to fill it) and a notice
// area over it, in the theme and direction of the controller's session.
class ScreenWindow {
public:
    explicit ScreenWindow(AppController &controller, QSize size = {900, 760}, bool dark = false);
    ~ScreenWindow();

    QWidget &window() { return *m_window; }
    NoticeArea &notices() { return *m_notices; }
    // Every notice shown so far, oldest first.
    const QStringList &noticesShown() const { return *m_shown; }

    // Puts `screen` into the window (which takes it) and shows it.
    template <typename Screen>
    Screen *show(Screen *screen)
    {
        place(screen);
        return screen;
    }

private:
    void place(QWidget *screen);

    std::unique_ptr<QWidget> m_window;
    NoticeArea *m_notices = nullptr;
    std::shared_ptr<QStringList> m_shown;
};

// Applies the light or dark theme and the session's layout direction.
void applyLook(const AppController &controller, bool dark = false);

// Writes the widget to "<NIVORA_SCREENSHOT_DIR>/<name>.png"; does nothing
// when the variable is not set.
void saveScreenshot(QWidget &widget, const QString &name);
bool screenshotsWanted();

// The child of `root` with that object name, and a test failure when there
// is none.
template <typename T>
T *child(QObject &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found)
        throw std::runtime_error("no child named " + name.toStdString());
    return found;
}

// The dialog shown now (window modal over any window), or none.
QWidget *openDialog(const QString &objectName);

} // namespace nivora::test
