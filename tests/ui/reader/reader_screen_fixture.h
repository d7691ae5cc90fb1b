#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "state/controller/app_controller.h"
#include "ui/reader/reader_screen.h"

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

    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ReaderScreen> screen;
};

} // namespace nivora::test
