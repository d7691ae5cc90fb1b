/*
 * Builds the surroundings of a controller under test and looks at what it left behind. Content
 * comes from the repository folder, while stored state goes through a LocalStore in a directory
 * the test names, so the writing helpers and the controller meet only in the files there. The
 * writing helpers open, write and close before they return, and so belong before a controller
 * start. Log capture rests on one pair of file-wide pointers, which allows one ControllerLog at a
 * time.
 */
#include "state/controller/controller_test_support.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageLogContext>

#include "data/content/asset_bundle.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/theme/application_font_loader.h"

namespace nivora::test {

std::shared_ptr<QuranAssetService> shippedContentService(QuranAssetService::ActivePayloadReader activePayload,
                                                         QuranAssetService::AddonReader addons)
{
    const QString root = QString::fromStdString(sourceDir().string());
    return std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(root),
                                               std::make_shared<ApplicationFontLoader>(), std::move(activePayload),
                                               std::move(addons));
}

AppController::Options controllerOptions(const QString &storeDirectory, QLocale systemLocale,
                                         std::chrono::milliseconds saveDelay)
{
    AppController::Options options;
    // The directory is captured by value because the controller calls this later, when the
    // caller's string may be gone.
    options.openStore = [storeDirectory] { return LocalStore::open(storeDirectory); };
    options.systemLocale = [systemLocale] { return systemLocale; };
    options.saveDelay = saveDelay;
    return options;
}

void writeStore(const QString &directory, const std::optional<AppSessionState> &session,
                const std::vector<SavedPlan> &plans)
{
    std::unique_ptr<LocalStore> store = waitForTask(LocalStore::open(directory));
    // Each write is awaited before the next begins, so the plans are stored before the session
    // that may refer to them.
    for (const SavedPlan &plan : plans)
        waitForTask(store->savePlan(plan));
    if (session)
        waitForTask(store->saveSession(*session));
    waitForTask(store->close());
}

void writeRawRecords(const QString &directory, const std::function<void(DatabaseTransaction &)> &body)
{
    std::unique_ptr<LocalStore> store = waitForTask(LocalStore::open(directory));
    waitForTask(store->database().transaction(body));
    waitForTask(store->close());
}

StoredState readStore(const QString &directory)
{
    // A look beside the controller, which holds the store open.
    std::unique_ptr<LocalStore> store =
        waitForTask(LocalStore::open(directory, LocalDatabase::Options{.readOnly = true}));
    StoredState state{waitForTask(store->loadSession()), waitForTask(store->loadPlans())};
    waitForTask(store->close());
    return state;
}

void breakStoreWrites(const QString &directory)
{
    const QDir folder(directory);
    for (const char *name : {LocalDatabase::kFileName, LocalDatabase::kTemporaryFileName}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        // The file has to go first, since a folder cannot be made under a name that is taken. A
        // missing file is fine here: the temporary one need not exist.
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error("cannot remove " + path.toStdString());
        if (!folder.mkdir(QString::fromLatin1(name)))
            throw std::runtime_error("cannot make the folder " + path.toStdString());
    }
}

void mendStoreWrites(const QString &directory)
{
    QDir folder(directory);
    // rmdir removes empty folders only, so a real database file under one of these names stays.
    for (const char *name : {LocalDatabase::kFileName, LocalDatabase::kTemporaryFileName})
        folder.rmdir(QString::fromLatin1(name));
}

namespace {

QStringList *capturedLines = nullptr;
QtMessageHandler previousHandler = nullptr;

void captureControllerLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Lines of other categories go on to the handler that was there before, so this capture can be
    // stacked with others.
    if (capturedLines && context.category && QByteArrayView(context.category) == "nivora.controller")
        capturedLines->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

ControllerLog::ControllerLog()
{
    capturedLines = new QStringList;
    previousHandler = qInstallMessageHandler(captureControllerLines);
}

ControllerLog::~ControllerLog()
{
    // The handler goes before the list it appends to.
    qInstallMessageHandler(previousHandler);
    delete std::exchange(capturedLines, nullptr);
}

const QStringList &ControllerLog::lines() const
{
    return *capturedLines;
}

QStringList ControllerLog::linesStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : *capturedLines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace nivora::test
