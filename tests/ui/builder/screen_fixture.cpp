/*
 * Gives the builder tests a started controller, fixed fonts and simulated keyboard input. A test
 * starts a controller on its own temporary profile, drives widgets with Qt key events, and ends by
 * passing the controller to stopController, which waits for disposal before destroying it. Focus
 * helpers depend on the application's focus widget, so the window under test has to be shown and
 * active first.
 */
#include "screen_fixture.h"

#include <stdexcept>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>

#include "state/controller/controller_test_support.h"
#include "support/qt/type_text.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"

namespace nivora::test {

std::unique_ptr<AppController> startController(const QTemporaryDir &profile, const QString &language)
{
    auto controller = std::make_unique<AppController>(
        shippedContentService(), nullptr, nullptr,
        controllerOptions(profile.path(), QLocale(language), std::chrono::milliseconds(50)));
    // A failed start is read from startupError(), which has its final value only once the
    // initialize task has finished, so the wait comes first.
    waitForTask(controller->initialize());
    if (controller->startupError())
        throw std::runtime_error("controller did not start");
    return controller;
}

void stopController(std::unique_ptr<AppController> &controller)
{
    // Disposal has to finish while the object still exists; the reset then leaves the caller's
    // pointer null, which makes a second call harmless.
    if (controller)
        waitForTask(controller->dispose());
    controller.reset();
}

void useInterfaceFonts()
{
    // The initializer of a function-local static runs once per process, so later calls leave the
    // fonts alone.
    static const bool loaded = [] {
        QStringList families;
        for (const QString &path :
             {QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"),
              QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"),
              QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"),
              QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf")}) {
            const int id = QFontDatabase::addApplicationFont(path);
            // A file that cannot be loaded gives a negative id and is passed over. Files reporting
            // the same family add it once, and load order becomes fallback order.
            if (id >= 0 && !families.contains(QFontDatabase::applicationFontFamilies(id).value(0)))
                families.append(QFontDatabase::applicationFontFamilies(id).value(0));
        }
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(14);
        QApplication::setFont(font);
        return true;
    }();
    (void)loaded;
}

bool tabTo(QWidget *target)
{
    // Focus is checked before each press, so the result of the 80th press is seen only by the
    // check after the loop.
    for (int i = 0; i < 80; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget *focused = QApplication::focusWidget();
        if (focused)
            QTest::keyClick(focused, Qt::Key_Tab);
        else
            QTest::keyClick(target->window(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

void typeOver(QLineEdit *edit, const QString &text)
{
    // Real key presses make the line edit emit textEdited as it does for a user, which setText
    // would not. The field is briefly empty before the new text arrives.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    QString folder = QDir::tempPath();
    if (!qEnvironmentVariableIsEmpty("NIVORA_SCREENSHOTS"))
        folder = QString::fromStdString(sourceDir().string()) + QStringLiteral("/docs/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

} // namespace nivora::test
