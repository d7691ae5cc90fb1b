/*
 * Keeps the application's state as JSON records in one local database, reached through m_database
 * alone. Single records in the meta store are decoded on load and fall back to a default when
 * missing. Plans take a cheaper path: readPlanRecord cuts the large plan document out as text,
 * loadPlans builds and sorts the plans around it, and planRecordText splices the same text back on
 * saving, so a document nobody opened is neither decoded nor re-encoded. Writes run inside a
 * database transaction, and records that must change together share one.
 */
#include "data/store/local_store.h"

#include <algorithm>
#include <optional>

#include <QStandardPaths>

#include "data/store/database_error.h"
#include "data/store/json_text.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// These texts name records already on disk: after a change to one, its old record is no longer
// found and loading gives the default.
constexpr const char *kSessionKey = "session";
constexpr const char *kSettingsKey = "settings";
constexpr const char *kDefaultPlansKey = "default_plans";

RecordKey key(std::string text)
{
    return RecordKey(std::move(text));
}

std::string keyText(const RecordKey &recordKey)
{
    return database_format::keyToJson(recordKey).dump();
}

// Whether the member's name, as the text holds it, is `name`.
bool isMemberNamed(std::string_view text, const json_text::MemberSpan &member, std::string_view name)
{
    const std::string_view quoted = text.substr(member.keyBegin, member.keyEnd - member.keyBegin);
    if (quoted.find('\\') == std::string_view::npos)
        return quoted.size() == name.size() + 2 && quoted.substr(1, name.size()) == name;
    const Json decoded = Json::parse(quoted.begin(), quoted.end(), nullptr, false);
    return decoded.is_string() && decoded.get_ref<const std::string &>() == name;
}

// A plan record read with its plan document apart: every other member
// decoded, the document kept as the text the file holds, to be read when
// the plan is first used. A record without a "plan" object member is
// decoded whole, and fails as it does in SavedPlan::fromJson.
struct PlanRecord {
    RecordKey key;
    // Holds an empty object under "plan" whenever the field below is set.
    Json object;
    std::optional<SavedPlan::StoredDocument> plan;
};

PlanRecord readPlanRecord(const LocalDatabase::StoredText &record)
{
    const std::string_view text = record.text;
    std::vector<json_text::MemberSpan> found;
    const std::vector<json_text::MemberSpan> *members = record.members;
    if (members->empty()) { // a record written since the file was read
        json_text::accept(text, &found);
        members = &found;
    }
    const json_text::MemberSpan *plan = nullptr;
    for (const json_text::MemberSpan &member : *members) {
        if (isMemberNamed(text, member, "plan"))
            plan = &member; // of repeated members the parser keeps the last
    }
    if (!plan || text[plan->valueBegin] != '{')
        return {record.key, database_format::decodeValue(text), std::nullopt};

    // Swaps the plan value for {} to keep the rest valid JSON. For {"id":"a","plan":{"x":1}}, 25
    // characters long, the value spans 17 to 24, so rest becomes {"id":"a","plan":{}} with 25 - 7
    // + 2 = 20 characters.
    std::string rest;
    rest.reserve(text.size() - (plan->valueEnd - plan->valueBegin) + 2);
    rest.append(text.substr(0, plan->valueBegin));
    rest += "{}";
    rest.append(text.substr(plan->valueEnd));
    return {record.key, database_format::decodeValue(rest),
            SavedPlan::StoredDocument{record.owner, text.substr(plan->valueBegin, plan->valueEnd - plan->valueBegin),
                                      &database_format::decodeValue}};
}

// The record text of a saved plan. A plan document that was never read is
// written back as the text it was read from.
std::string planRecordText(const SavedPlan &plan)
{
    const SavedPlan::StoredDocument *stored = plan.storedPlan();
    // Stored text may be spliced in only if it is in this database's own encoding, which the
    // reader function identifies; any other plan is encoded in full.
    if (!stored || stored->read != &database_format::decodeValue)
        return database_format::encodeValue(plan.toJson());
    // Asks for an empty plan member, so that the document is not decoded here; the loop puts the
    // stored text in its place.
    const Json object = plan.toJson(SavedPlan::PlanDocumentForm::emptyPlaceholder);
    std::string text = "{";
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it != object.begin())
            text += ',';
        text += Json(it.key()).dump();
        text += ':';
        if (it.key() == "plan")
            text += stored->text;
        else
            text += database_format::encodeValue(it.value());
    }
    text += '}';
    return text;
}

} // namespace

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::open()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (directory.isEmpty())
        throw DatabaseError(DatabaseError::fileAccess, "No application data folder is available");
    co_return co_await open(directory);
}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::open(QString directory, LocalDatabase::Options options)
{
    co_return std::make_unique<LocalStore>(LocalDatabase::open(directory, options));
}

LocalStore::LocalStore(std::unique_ptr<LocalDatabase> database) : m_database(std::move(database)) {}

QCoro::Task<AppSessionState> LocalStore::loadSession()
{
    const std::optional<Json> value = m_database->get(kMetaStore, key(kSessionKey));
    // Tests whether a record exists, not what it holds: a stored JSON null still goes to fromJson.
    co_return value ? AppSessionState::fromJson(*value) : AppSessionState{};
}

QCoro::Task<PlanSettings> LocalStore::loadSettings()
{
    const std::optional<Json> value = m_database->get(kMetaStore, key(kSettingsKey));
    co_return value ? PlanSettings::fromJson(*value) : PlanSettings{};
}

QCoro::Task<std::vector<SavedPlan>> LocalStore::loadPlans()
{
    // Plan documents are most of the file; they stay text here.
    std::vector<PlanRecord> records;
    for (const LocalDatabase::StoredText &record : m_database->getAllText(kPlansStore))
        records.push_back(readPlanRecord(record));
    // Progress is looked up by plan key below; a record whose plan is gone is simply never used.
    std::map<RecordKey, Json> progress;
    for (auto &[recordKey, value] : m_database->getAll(kProgressStore))
        progress.emplace(std::move(recordKey), std::move(value));

    // Returns a pointer into the record to avoid copying texts during the sort; null stands for a
    // missing or non-text time.
    auto createdAt = [](const Json &value) -> const std::string * {
        if (!value.is_object())
            return nullptr;
        const auto it = value.find("created_at");
        return it != value.end() && it->is_string() ? &it->get_ref<const std::string &>() : nullptr;
    };
    // getAllText gives ascending keys; a stable sort keeps them for equal
    // times.
    std::stable_sort(records.begin(), records.end(), [&](const PlanRecord &a, const PlanRecord &b) {
        const std::string *timeA = createdAt(a.object);
        const std::string *timeB = createdAt(b.object);
        // Two records without a time compare as equal, which the sort needs for a consistent
        // order. Times "2", none, "3" come out as "3", "2", none.
        if (!timeA || !timeB)
            return timeA != nullptr && timeB == nullptr; // records without a time go last
        return *timeA > *timeB;
    });

    // A record that cannot be read is skipped, not allowed to hide every
    // other plan; it stays in the file as it is.
    std::vector<SavedPlan> plans;
    plans.reserve(records.size());
    for (PlanRecord &record : records) {
        std::optional<SavedPlan> plan;
        try {
            // Moves out the object and document but not the key, which the log message and the
            // progress lookup still need.
            plan = record.plan ? SavedPlan::fromJson(std::move(record.object), std::move(*record.plan))
                               : SavedPlan::fromJson(std::move(record.object));
        } catch (const NivoraError &error) {
            qWarning("Local store: skipped the saved plan %s: %s", keyText(record.key).c_str(), error.what());
            continue;
        }
        if (auto it = progress.find(record.key); it != progress.end()) {
            try {
                // If the progress fails to decode, the assignment never happens and the plan keeps
                // what it had.
                plan = plan->copyWith(PlanProgress::fromJson(it->second));
            } catch (const NivoraError &error) {
                qWarning("Local store: kept the progress inside the saved plan %s; its progress record: %s",
                         keyText(record.key).c_str(), error.what());
            }
        }
        plans.push_back(std::move(*plan));
    }
    co_return plans;
}

Json LocalStore::defaultPlansObject(const DatabaseTransaction *transaction) const
{
    // saveDefaultPlan passes its transaction so that the read belongs to it; a plain load passes
    // null and reads the database directly.
    std::optional<Json> value = transaction ? transaction->get(kMetaStore, key(kDefaultPlansKey))
                                            : m_database->get(kMetaStore, key(kDefaultPlansKey));
    if (!value)
        return Json::object();
    // Called for the check alone; the label gives the failing place, such as default_plans.x for
    // member x.
    json::toObject(*value, kDefaultPlansKey);
    for (auto it = value->begin(); it != value->end(); ++it)
        json::toObject(it.value(), std::string(kDefaultPlansKey) + "." + it.key());
    return std::move(*value);
}

QCoro::Task<std::map<std::string, Json>> LocalStore::loadDefaultPlans()
{
    Json object = defaultPlansObject(nullptr);
    std::map<std::string, Json> plans;
    for (auto it = object.begin(); it != object.end(); ++it)
        plans.emplace(it.key(), std::move(it.value()));
    co_return plans;
}

QCoro::Task<> LocalStore::saveDefaultPlan(std::string riwayaCode, Json plan)
{
    // Checked before the transaction starts, so a plan that is no object changes nothing.
    json::toObject(plan, "plan");
    // Read and written in one transaction so that two saves cannot lose
    // each other's narration.
    co_await m_database->transaction([&](DatabaseTransaction &transaction) {
        Json plans = defaultPlansObject(&transaction);
        // Replaces or adds this one narration and keeps the others. The plan is moved out, so the
        // callback must run only once.
        plans[riwayaCode] = std::move(plan);
        transaction.put(kMetaStore, key(kDefaultPlansKey), plans);
    });
}

QCoro::Task<> LocalStore::savePlan(SavedPlan plan)
{
    // The lambda may capture by reference because the parameters live in the coroutine frame,
    // which lasts beyond the co_await. A progress record for this id is left alone and still
    // overrides the plan on loading.
    co_await m_database->transaction([&](DatabaseTransaction &transaction) {
        transaction.putStoredText(kPlansStore, key(plan.id()), planRecordText(plan));
    });
}

QCoro::Task<> LocalStore::savePlanAndSession(SavedPlan plan, AppSessionState session)
{
    co_await m_database->transaction([&](DatabaseTransaction &transaction) {
        transaction.putStoredText(kPlansStore, key(plan.id()), planRecordText(plan));
        transaction.put(kMetaStore, key(kSessionKey), session.toJson());
    });
}

QCoro::Task<> LocalStore::saveSession(AppSessionState session)
{
    co_await m_database->transaction(
        [&](DatabaseTransaction &transaction) { transaction.put(kMetaStore, key(kSessionKey), session.toJson()); });
}

QCoro::Task<> LocalStore::saveSettings(PlanSettings settings)
{
    co_await m_database->transaction(
        [&](DatabaseTransaction &transaction) { transaction.put(kMetaStore, key(kSettingsKey), settings.toJson()); });
}

QCoro::Task<> LocalStore::savePlanProgress(std::string planId, PlanProgress progress)
{
    co_await m_database->transaction(
        [&](DatabaseTransaction &transaction) { transaction.put(kProgressStore, key(planId), progress.toJson()); });
}

QCoro::Task<> LocalStore::deletePlan(std::string id)
{
    co_await m_database->transaction([&](DatabaseTransaction &transaction) {
        // Both go together, or a later plan with the same id would take over the old progress.
        transaction.remove(kPlansStore, key(id));
        transaction.remove(kProgressStore, key(id));
    });
}

QCoro::Task<> LocalStore::close()
{
    m_database->close();
    co_return;
}

} // namespace nivora
