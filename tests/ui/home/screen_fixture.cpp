/*
 * Sets up what a real screen needs in order to run in a test. ScreenWorld writes the chosen
 * session and plans into a temporary profile and then starts a controller that reads them;
 * ScreenWindow takes the theme and direction from that controller and holds one screen under a
 * notice area. The store has to be written before the controller starts, and the world has to
 * outlive the window, whose screen refers to its controller.
 */
#include "screen_fixture.h"

#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "data/content/content_package_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/shell/interface_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/notice_area.h"

namespace nivora::test {

namespace {

void registerFontsOnce()
{
    // Runs on the first call only; the fonts then stay registered for the whole test process.
    static const bool registered = [] {
        registerInterfaceFonts(QString::fromStdString(sourceDir().string()));
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

ScreenWorld::ScreenWorld(const std::optional<AppSessionState> &session, const std::vector<SavedPlan> &plans,
                         QLocale systemLocale)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    // With neither a session nor plans nothing is written, and the controller starts on an empty
    // profile.
    if (session || !plans.empty())
        writeStore(m_dir.path(), session, plans);
    m_controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                   controllerOptions(m_dir.path(), systemLocale));
    waitForTask(m_controller->initialize());
    // Rethrowing the stored exception keeps its type and message, so the test report shows the
    // real cause.
    if (m_controller->startupError())
        std::rethrow_exception(m_controller->startupError());
}

ScreenWorld::~ScreenWorld()
{
    // Disposal is awaited while the profile still exists. Members go in reverse order afterwards:
    // first the controller, then the temporary directory with its files.
    waitForTask(m_controller->dispose());
}

AppSessionState launchedSession(const std::string &locale, NumeralSystem numerals)
{
    return AppSessionState{}.copyWith(
        {.hasLaunched = true,
         .localeCode = locale,
         .hasSelectedLocale = true,
         .numeralSystem = numerals,
         .readyPlansSeedVersion = 1000000}); // no ready plans are added
}

SavedPlan testPlan(const TestPlanShape &shape)
{
    PlanProgress progress;
    // Marks the first sections as read and makes the next one current: completed = 3 gives the
    // indexes 0, 1, 2 and current index 3. Nothing limits completed to leaves, so the caller has
    // to keep it in range.
    for (int i = 0; i < shape.completed; ++i)
        progress.completedIndexes.insert(i);
    progress.currentIndex = shape.completed;
    return SavedPlan(SavedPlan::Fields{.id = shape.id,
                                       .name = shape.name,
                                       .type = shape.type,
                                       .riwayaCode = "hafs",
                                       .days = shape.days,
                                       .sessionsPerDay = shape.sessionsPerDay,
                                       .createdAt = currentUtcTime(),
                                       .settings = PlanSettings{}.toJson(),
                                       .plan = makePlanDocument(shape.leaves),
                                       .levelCounts = shape.levelCounts,
                                       .levelLabels = shape.levelLabels,
                                       .progress = progress});
}

// Theme and direction belong to the whole application, so the last call decides the look of every
// open window. Only the locale "ar" gives right to left.
void applyLook(const AppController &controller, bool dark)
{
    registerFontsOnce();
    AppTheme::apply(dark ? AppThemeMode::dark : AppThemeMode::light);
    QApplication::setLayoutDirection(controller.session().localeCode == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

ScreenWindow::ScreenWindow(AppController &controller, QSize size, bool dark)
    : m_window(std::make_unique<QWidget>()), m_shown(std::make_shared<QStringList>())
{
    applyLook(controller, dark);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A child of the window that is not added to the layout, so it takes no space from the screen.
    m_notices = new NoticeArea(m_window.get());
    // The handler holds its own share of the list. m_shown is destroyed before m_window, so a
    // notice shown during teardown still has a list to go to.
    const std::shared_ptr<QStringList> shown = m_shown;
    QObject::connect(m_notices, &NoticeArea::noticeShown, [shown](const QString &text) { shown->append(text); });
    m_window->resize(size);
}

ScreenWindow::~ScreenWindow() = default;

void ScreenWindow::place(QWidget *screen)
{
    m_window->layout()->addWidget(screen);
    m_window->show();
    // The screen became a child after the notice area and would be stacked above it, hiding the
    // notices.
    m_notices->raise();
    QApplication::setActiveWindow(m_window.get());
    // Without an active window setFocus and Tab have no effect, so failing here is clearer than a
    // later failed focus check.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        throw std::runtime_error("the window did not become active");
    // Layout requests, and the changes they cause, are posted events.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

bool screenshotsWanted()
{
    return !qEnvironmentVariableIsEmpty("NIVORA_SCREENSHOT_DIR");
}

void saveScreenshot(QWidget &widget, const QString &name)
{
    if (!screenshotsWanted())
        return;
    const QString dir = qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    // Lets pending layout and style changes take effect before the widget is grabbed.
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // RGB32 drops the alpha channel, and quality 0 asks Qt for the smallest PNG file.
    if (!widget.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0))
        throw std::runtime_error("could not write " + path.toStdString());
}

QWidget *openDialog(const QString &objectName)
{
    // A closed dialog can remain among the top-level widgets until it is deleted, so the name
    // alone is not enough and it has to be visible.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName)
            return widget;
    return nullptr;
}

} // namespace nivora::test
