/*
 * Starts and ends whole application runs for the journeys and finds, clicks and checks the widgets
 * in them. A run builds the controller first and the application object on a reference to it,
 * shows the window and then waits for initialization; quit() takes them down in the opposite
 * order. Lookups by accessible name and by object name share one polling search. Failed start-ups
 * and lookups surface as exceptions, so a journey stops at the step that went wrong.
 */
#include "journeys/journey_fixture.h"

#include <stdexcept>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "state/controller/controller_log.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/interface_fonts.h"
#include "ui/shell/nivora_app.h"
#include "l10n/app_strings.h"

namespace nivora::test {

QString en(const char *key)
{
    return AppStrings::forLocale(QStringLiteral("en")).t(QString::fromLatin1(key));
}

QString ar(const char *key)
{
    return AppStrings::forLocale(QStringLiteral("ar")).t(QString::fromLatin1(key));
}

JourneyProfile::JourneyProfile()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary profile folder");
    registerFonts();
}

void JourneyProfile::registerFonts()
{
    // The static local makes the registration run once per process, however many profiles and runs
    // ask for it.
    static const int fonts = registerInterfaceFonts(QString::fromStdString(sourceDir().string()));
    (void)fonts;
}

RunningNivora::RunningNivora(const JourneyProfile &profile) : RunningNivora(profile, Setup{}) {}

RunningNivora::RunningNivora(const JourneyProfile &profile, Setup setup) : RunningNivora(profile.path(), setup) {}

RunningNivora::RunningNivora(const QString &profilePath, Setup setup)
{
    // Repeated here because a run made from a plain path need not have had a JourneyProfile built
    // before it.
    JourneyProfile::registerFonts();
    // With useOptions set, setup.options is taken whole, and profilePath, systemLocale and
    // saveDelay have no effect; without it those three shape the options.
    AppController::Options options = setup.useOptions
                                         ? setup.options
                                         : controllerOptions(profilePath, setup.systemLocale, setup.saveDelay);
    // Only a null content service is replaced by a default; null addons and updates are passed on
    // as they are.
    m_controller = std::make_unique<AppController>(setup.content ? setup.content : shippedContentService(),
                                                   setup.addons, setup.updates, std::move(options));
    m_app = std::make_unique<NivoraApp>(*m_controller);
    m_app->window()->resize(1200, 820);
    m_app->show();
    QApplication::setActiveWindow(m_app->window());
    // QApplication::focusWidget() is null while no window of the application is active, and
    // press() would then send every key to its fallback.
    if (!QTest::qWaitForWindowActive(m_app->window()))
        throw std::runtime_error("the window did not become active");
    // The constructor returns only once start-up has ended. A throw from this body skips the
    // destructor; the members then go in reverse order of declaration, m_app before the controller
    // it refers to.
    waitForTask(m_controller->initialize());
    if (m_controller->startupError())
        throw std::runtime_error("start-up failed: " + failureText(m_controller->startupError()).toStdString());
}

RunningNivora::~RunningNivora()
{
    quit();
}

QWidget *RunningNivora::window() const
{
    return m_app->window();
}

AppRoot *RunningNivora::root() const
{
    return m_app->root();
}

AppShell *RunningNivora::shell() const
{
    AppShell *shell = m_app->root()->shell();
    if (!shell)
        throw std::runtime_error("the window shows no shell");
    return shell;
}

NoticeArea *RunningNivora::notices() const
{
    return m_app->root()->noticeArea();
}

void RunningNivora::quit()
{
    // A null m_app marks a run already ended, so the destructor does nothing after an explicit
    // quit().
    if (!m_app)
        return;
    // Dialogs and other windows still open are closed while the controller they may use is alive.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != m_app->window() && widget->isVisible())
            widget->close();
    // The result is kept rather than acted on, so that a late shutdown still destroys both objects
    // and resets the direction before the exception.
    const bool inTime = m_app->disposeController();
    m_app.reset();
    m_controller.reset();
    // The layout direction belongs to the process: an Arabic run would otherwise hand
    // right-to-left to the next test.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    if (!inTime)
        throw std::runtime_error("the controller did not shut down in time");
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return waitUntil(condition, timeout);
}

namespace {

QList<QWidget *> candidates(QWidget *root)
{
    // Hidden descendants are included, so callers test visibility themselves. With a null root, a
    // dialog parented to a shown window appears twice, as its descendant and as a top-level
    // widget.
    QList<QWidget *> all;
    if (root) {
        all.append(root);
        all.append(root->findChildren<QWidget *>());
        return all;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        all.append(top);
        all.append(top->findChildren<QWidget *>());
    }
    return all;
}

} // namespace

namespace {

// The first visible widget that `matches`, waiting for widgets a layout
// shows after the current event.
QWidget *visibleWidget(QWidget *root, const std::function<bool(QWidget *)> &matches)
{
    // Polling runs events that may delete the root. The QPointer then turns null, which ends the
    // wait with nothing found instead of searching a dead widget.
    QPointer<QWidget> scope(root);
    QWidget *found = nullptr;
    waitUntil(
        [&] {
            if (root && !scope)
                return true;
            // The list is built anew at each poll, since widgets come and go between polls.
            for (QWidget *widget : candidates(root))
                if (widget->isVisible() && matches(widget)) {
                    found = widget;
                    return true;
                }
            return false;
        },
        std::chrono::seconds(10));
    // The outcome is read from here and not from waitUntil, which also reports success when the
    // root has gone.
    return found;
}

} // namespace

QString accessibleNameOf(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QWidget *named(QWidget *root, const QString &name)
{
    if (QWidget *found = visibleWidget(root, [&](QWidget *widget) { return accessibleNameOf(widget) == name; }))
        return found;
    throw std::runtime_error("no visible widget named " + name.toStdString());
}

QWidget *object(QWidget *root, const QString &objectName)
{
    if (QWidget *found = visibleWidget(root, [&](QWidget *widget) { return widget->objectName() == objectName; }))
        return found;
    throw std::runtime_error("no visible widget called " + objectName.toStdString());
}

void click(QWidget *widget)
{
    // Qt ignores a click on a disabled widget, and the journey would fail only at some later wait.
    if (!widget->isEnabled())
        throw std::runtime_error("disabled: " + widget->objectName().toStdString());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    // Screens a click replaced go now, as they would once the application's
    // event loop had run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void press(Qt::Key key, QWidget *fallback, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    QTest::keyClick(target, key, modifiers);
}

QStringList widgetsNotIn(QWidget *root, Qt::LayoutDirection direction)
{
    QStringList wrong;
    for (QWidget *widget : candidates(root))
        if (widget->isVisible() && widget->layout() && widget->layoutDirection() != direction)
            wrong.append(QString::fromLatin1(widget->metaObject()->className()) + u'/' + widget->objectName());
    return wrong;
}

} // namespace nivora::test
