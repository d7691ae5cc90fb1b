/*
 * Damages the active update pointer in five ways and starts a controller over each, with and
 * without an earlier release to go back to. ControllerWorld installs the releases, a
 * DamagedPointer puts the bad form in place, and only then is the controller started. The outcome
 * is read from the content in use and from two message captures, one for the storages' lines and
 * one for the controller's own. Both captures install a process-wide message handler, so they must
 * be taken down in the reverse order of their making.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include "controller_release_fixture.h"
#include "controller_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The lines the storages log ("Update storage: ..."), caught while it lives.
QStringList *storageLines = nullptr;
QtMessageHandler handlerBeforeStorageLog = nullptr;

void catchStorageLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // What is not a storage line goes on to the earlier handler; in the fixture that is
    // ControllerLog's, which needs the controller's lines.
    if (storageLines && message.startsWith(QStringLiteral("Update storage: ")))
        storageLines->append(message);
    else if (handlerBeforeStorageLog)
        handlerBeforeStorageLog(type, context, message);
}

class StorageLog {
public:
    StorageLog()
    {
        // The target is set before the handler is installed, and the destructor undoes both in
        // reverse, so the handler does not write to a dead list.
        storageLines = &m_lines;
        handlerBeforeStorageLog = qInstallMessageHandler(catchStorageLines);
    }
    ~StorageLog()
    {
        qInstallMessageHandler(handlerBeforeStorageLog);
        storageLines = nullptr;
    }
    StorageLog(const StorageLog &) = delete;
    StorageLog &operator=(const StorageLog &) = delete;
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// What the application finds as the update pointer after a crash, a full
// disk or a stray hand: each form must start as a missing pointer does.
struct DamagedPointer {
    const char *name;
    std::function<bool(const QString &path)> place;
};

void PrintTo(const DamagedPointer &pointer, std::ostream *out)
{
    *out << pointer.name;
}

bool replaceWithText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The forms fail at different depths: no JSON at all, JSON broken off inside a string, valid JSON
// without a slot, a path that is no file, and a link whose reading has no end. The last two remove
// the pointer first, because its name must be free for a folder or a link.
const DamagedPointer damagedPointers[] = {
    {"empty", [](const QString &path) { return replaceWithText(path, ""); }},
    {"cutShort", [](const QString &path) { return replaceWithText(path, "{\"active_slot\":\"1.2.0-"); }},
    {"emptyObject", [](const QString &path) { return replaceWithText(path, "{}"); }},
    {"folder", [](const QString &path) { return QFile::remove(path) && QDir().mkdir(path); }},
    {"linkToDevZero",
     [](const QString &path) { return QFile::remove(path) && QFile::link(QStringLiteral("/dev/zero"), path); }},
};

class PointerAtStartUp : public testing::TestWithParam<DamagedPointer> {
protected:
    void TearDown() override
    {
        if (!controller)
            return;
        EXPECT_TRUE(settle(*controller));
        waitForTask(controller->dispose());
        controller.reset();
    }

    QString activePointer() const { return world->updatesDirectory() + QStringLiteral("/active.json"); }

    std::string startupFailure() const
    {
        if (!controller->startupError())
            return "none";
        try {
            std::rethrow_exception(controller->startupError());
        } catch (const std::exception &error) {
            return error.what();
        }
    }

    // Members die in reverse order: the controller first, then the two captures, whose handlers
    // unwind like a stack, and the world last.
    std::unique_ptr<ControllerWorld> world = std::make_unique<ControllerWorld>();
    ControllerLog log;
    StorageLog storageLog;
    std::unique_ptr<AppController> controller;
};

} // namespace

TEST_P(PointerAtStartUp, LeavesTheBackupReleaseInUse)
{
    // Two installations leave 1.2.0 active and 1.1.0 as its backup, which is the version expected
    // after the damage.
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    world->publishRelease(QStringLiteral("1.2.0"));
    world->installPublishedRelease();
    ASSERT_EQ(world->activeRelease(), "1.2.0");
    ASSERT_TRUE(GetParam().place(activePointer()));

    controller = world->startController();
    EXPECT_EQ(startupFailure(), "none");
    ASSERT_TRUE(controller->dataVersion());
    EXPECT_EQ(controller->dataVersion()->toString(), QStringLiteral("1.1.0"));
    ASSERT_TRUE(controller->currentUnit());
    EXPECT_EQ(controller->currentUnit()->ayahs().front().text, ControllerWorld::firstVerseOf(QStringLiteral("1.1.0")));
    ASSERT_FALSE(storageLog.lines().isEmpty());
    EXPECT_TRUE(storageLog.lines().front().startsWith(QStringLiteral("Update storage: ignored the unreadable pointer ")
                                                      + activePointer() + QStringLiteral(" (")))
        << storageLog.lines().front().toStdString();
    EXPECT_TRUE(storageLog.lines().front().endsWith(QStringLiteral("; using its backup")));
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Startup failed")).isEmpty());
}

TEST_P(PointerAtStartUp, WithoutABackupLeavesTheBuildsDataInUse)
{
    // A single installation leaves no earlier release, so the fallback is the bundled content and
    // not 1.1.0.
    world->publishRelease(QStringLiteral("1.1.0"));
    world->installPublishedRelease();
    ASSERT_EQ(world->activeRelease(), "1.1.0");
    ASSERT_TRUE(GetParam().place(activePointer()));

    controller = world->startController();
    EXPECT_EQ(startupFailure(), "none");
    ASSERT_TRUE(controller->currentUnit());
    EXPECT_EQ(controller->currentUnit()->ayahs().front().text, ControllerWorld::firstVerseOf(QStringLiteral("bundled")));
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Startup failed")).isEmpty());
    ASSERT_FALSE(storageLog.lines().isEmpty());
    EXPECT_TRUE(storageLog.lines().front().endsWith(QStringLiteral("; using the build's own content data")))
        << storageLog.lines().front().toStdString();
}

// The form's name ends the test's name, as in
// Forms/PointerAtStartUp.LeavesTheBackupReleaseInUse/cutShort, so it must be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, PointerAtStartUp, testing::ValuesIn(damagedPointers),
                         [](const auto &info) { return std::string(info.param.name); });
