#pragma once

#include <memory>

#include <QApplication>
#include <QStringList>

#include "ui/settings/settings_screen.h"

namespace nivora::test {

// The settings screen shown on its own at a size that shows every card,
// with the messages it shows collected in `messages`.
inline std::unique_ptr<SettingsScreen> showSettingsScreen(AppController &controller, QStringList &messages)
{
    auto screen = std::make_unique<SettingsScreen>(controller);
    screen->resize(900, 1100);
    QObject::connect(screen.get(), &SettingsScreen::messageShown,
                     [&messages](const QString &text) { messages.append(text); });
    screen->show();
    QApplication::setActiveWindow(screen.get());
    return screen;
}

} // namespace nivora::test
