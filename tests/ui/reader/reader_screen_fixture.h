#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "state/controller/app_controller.h"
#include "ui/reader/reader_screen.h"
#include "ui/theme/app_theme.h"

namespace nivora::test {

// The real controller on the shipped content in a temporary profile, and a
// reader screen on it, shown offscreen at 1000 × 800.
class ReaderScreenTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lets the screen follow the controller: runs the event loop until the
    // paged view rests, then a few more passes for the frames it waits.
    void settle();
    // Opens a ready plan of the shipped content in the reader.
    void openPlan(const QString &id);
    // Mouse clicks and key presses go to the widget; then settle().
    void click(QWidget *widget);
    void key(Qt::Key key);
    // The interface language (with its direction and digits) and theme as
    // the application sets them, style sheet included; the screen is made
    // again at `size`, as the shell does on a language change. TearDown
    // puts the application back to English, left to right, light.
    void useInterface(const QString &language, AppThemeMode theme, QSize size = QSize(1100, 860));

    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ReaderScreen> screen;

private:
    bool m_themed = false;
};

} // namespace nivora::test
