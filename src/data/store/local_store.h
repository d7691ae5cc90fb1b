#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QCoroTask>

#include "data/store/local_database.h"
#include "domain/app_session_state.h"
#include "domain/plan_progress.h"
#include "domain/saved_plan.h"
#include "engine/documents/plan_settings.h"
#include "engine/json_access.h"

namespace nivora {

// Everything the application remembers between runs, in one local
// database:
//   meta/"session"          the session
//   meta/"settings"         the plan settings
//   meta/"default_plans"    narration code -> cached default plan document
//   plans/<id>              saved plans
//   plan_progress/<id>      the latest progress of a plan, which overrides
//                           the copy inside the plan record
// Each operation completes once its effect is committed; failures of the
// database and of decoding propagate.
class LocalStore {
public:
    static constexpr const char *kMetaStore = "meta";
    static constexpr const char *kPlansStore = "plans";
    static constexpr const char *kProgressStore = "plan_progress";

    // Opens the database in the per-user application-support folder.
    static QCoro::Task<std::unique_ptr<LocalStore>> open();
    static QCoro::Task<std::unique_ptr<LocalStore>> open(QString directory,
                                                         LocalDatabase::Options options = LocalDatabase::Options{});

    explicit LocalStore(std::unique_ptr<LocalDatabase> database);

    // A missing record gives the default; one that does not decode fails.
    QCoro::Task<AppSessionState> loadSession();
    QCoro::Task<PlanSettings> loadSettings();
    // Newest first by the stored "created_at" text, then by key. A plan
    // record that does not decode is skipped and logged; a progress record
    // that does not decode leaves the plan with the progress stored inside
    // it, logged too.
    QCoro::Task<std::vector<SavedPlan>> loadPlans();
    // Every member must be a JSON object.
    QCoro::Task<std::map<std::string, Json>> loadDefaultPlans();

    QCoro::Task<> saveDefaultPlan(std::string riwayaCode, Json plan);
    QCoro::Task<> savePlan(SavedPlan plan);
    // One transaction.
    QCoro::Task<> savePlanAndSession(SavedPlan plan, AppSessionState session);
    QCoro::Task<> saveSession(AppSessionState session);
    QCoro::Task<> saveSettings(PlanSettings settings);
    // The progress of one plan, in a transaction of its own.
    QCoro::Task<> savePlanProgress(std::string planId, PlanProgress progress);
    // Removes the plan and its progress in one transaction.
    QCoro::Task<> deletePlan(std::string id);

    // Every transaction has completed by the time its call returns, so this
    // only closes the database; any later call fails with a StateError.
    QCoro::Task<> close();

    LocalDatabase &database() { return *m_database; }

private:
    Json defaultPlansObject(const DatabaseTransaction *transaction) const;

    std::unique_ptr<LocalDatabase> m_database;
};

} // namespace nivora
