#pragma once

// The whole application as a person meets it: the real controller, the
// content package that ships with it and a profile in a temporary folder
// that outlives each run, behind the application object with its window.
// Journeys drive it only through the window, with mouse and key input on
// the widgets they find by accessible name or object name.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "state/controller/app_controller.h"

class QAbstractButton;
class QWidget;

namespace nivora {
class AppRoot;
class AppShell;
class NivoraApp;
class NoticeArea;
} // namespace nivora

namespace nivora::test {

// The per-user data of one person, kept across runs of the application.
class JourneyProfile {
public:
    JourneyProfile();
    QString path() const { return m_dir.path(); }
    // The interface fonts, as the executable registers them before its
    // first window.
    static void registerFonts();

private:
    QTemporaryDir m_dir;
};

// One run of the application on a profile: created, shown and started like
// the executable does; quit() ends it as closing the window does.
class RunningNivora {
public:
    struct Setup {
        QLocale systemLocale = QLocale(QLocale::Arabic);
        std::shared_ptr<QuranAssetService> content{};
        std::shared_ptr<RiwayaAddonService> addons{};
        std::shared_ptr<NivoraUpdateService> updates{};
        AppController::Options options{};
        bool useOptions = false;
        std::chrono::milliseconds saveDelay{350};
    };

    explicit RunningNivora(const JourneyProfile &profile);
    RunningNivora(const JourneyProfile &profile, Setup setup);
    RunningNivora(const QString &profilePath, Setup setup);
    ~RunningNivora();
    RunningNivora(const RunningNivora &) = delete;
    RunningNivora &operator=(const RunningNivora &) = delete;

    AppController &controller() { return *m_controller; }
    NivoraApp &app() { return *m_app; }
    QWidget *window() const;
    AppRoot *root() const;
    // The shell once the root shows it; fails the test's step otherwise.
    AppShell *shell() const;
    NoticeArea *notices() const;

    // Disposes the controller as the window's closing does and destroys the
    // application; the profile keeps what it wrote.
    void quit();

private:
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<NivoraApp> m_app;
};

// The interface text of a string key in English, or in Arabic.
QString en(const char *key);
QString ar(const char *key);

// Runs the event loop until `condition` holds or `timeout` passes.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The name assistive technology reads for the widget.
QString accessibleNameOf(QWidget *widget);
// The visible widget under `root` (or in any top-level window when null)
// whose accessible name is `name`; throws when there is none.
QWidget *named(QWidget *root, const QString &name);
template <typename T>
T *named(QWidget *root, const QString &name)
{
    return qobject_cast<T *>(named(root, name));
}
// The visible child called `objectName` under `root`; throws when none.
QWidget *object(QWidget *root, const QString &objectName);
template <typename T>
T *object(QWidget *root, const QString &objectName)
{
    auto *found = qobject_cast<T *>(object(root, objectName));
    if (!found)
        throw std::runtime_error("widget of another type: " + objectName.toStdString());
    return found;
}
// Clicks the widget with the left button at its centre.
void click(QWidget *widget);
// Sends one key press and release to the widget that has the focus (or to
// `fallback` when none has).
void press(Qt::Key key, QWidget *fallback, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Every container (a widget with a layout) under `root` that is shown and
// lays out its children in another direction than `direction`, as
// "class/objectName" lines. Single controls may turn their own icon round.
QStringList widgetsNotIn(QWidget *root, Qt::LayoutDirection direction);

} // namespace nivora::test
