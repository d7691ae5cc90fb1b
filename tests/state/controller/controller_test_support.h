#pragma once

#include <functional>
#include <memory>

#include <QLocale>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "data/content/quran_asset_service.h"
#include "data/store/local_store.h"
#include "state/controller/app_controller.h"

namespace nivora::test {

// The content package that ships with the application (the repository's
// assets folder), read through a fresh content service.
std::shared_ptr<QuranAssetService> shippedContentService(QuranAssetService::ActivePayloadReader activePayload = {},
                                                         QuranAssetService::AddonReader addons = {});

// Controller options for tests: the local store in `storeDirectory`, the
// given platform locale, and shorter save delays when asked.
AppController::Options controllerOptions(const QString &storeDirectory, QLocale systemLocale = QLocale(QLocale::Arabic),
                                         std::chrono::milliseconds saveDelay = std::chrono::milliseconds(350));

// Stored state for a start-up to find: opens the store in `directory`,
// writes the plans, then the session when given, and closes it again.
void writeStore(const QString &directory, const std::optional<AppSessionState> &session,
                const std::vector<SavedPlan> &plans = {});
// The same with records written as they are, in one transaction.
void writeRawRecords(const QString &directory, const std::function<void(DatabaseTransaction &)> &body);
// Reads the store in `directory` as a later start would.
struct StoredState {
    AppSessionState session;
    std::vector<SavedPlan> plans;
};
StoredState readStore(const QString &directory);

// Makes every later write of the open store in `directory` fail, as a disk
// that refuses writes would: the database file and the file a rewrite would
// use give way to folders of the same names. Reads keep working, from what
// the store holds in memory.
void breakStoreWrites(const QString &directory);
// Lets writes succeed again; the next one rewrites the whole file.
void mendStoreWrites(const QString &directory);

// Every line the controller logs while it exists.
class ControllerLog {
public:
    ControllerLog();
    ~ControllerLog();
    ControllerLog(const ControllerLog &) = delete;
    ControllerLog &operator=(const ControllerLog &) = delete;

    const QStringList &lines() const;
    // The lines that start with `prefix`.
    QStringList linesStartingWith(const QString &prefix) const;
};

// Runs the event loop until `condition` holds or `timeout` passes; returns
// whether it holds.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace nivora::test
