/*
 * Holds a saved plan whose large parts, settings and plan document, sit in one block shared by all
 * copies. The document may start as unread text; planJson turns it into JSON and plan decodes
 * that, each at most once per block after success. These const methods fill the shared block, so
 * work done through one copy serves the others. Decoding a record checks its members first and
 * builds the block last.
 */
#include "domain/saved_plan.h"

#include <type_traits>

#include "domain/record_json.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// The sections of a plan's last (finest) level; none when it has no levels.
const std::vector<NivoraSegment> &leafSegmentsOf(const NivoraPlan &plan)
{
    // Static, so the returned reference outlives the call.
    static const std::vector<NivoraSegment> none;
    return plan.levels.empty() ? none : plan.levels.back().second;
}

} // namespace

SavedPlan::SavedPlan(Fields fields)
    : m_id(std::move(fields.id)),
      m_name(std::move(fields.name)),
      m_type(fields.type),
      m_riwayaCode(std::move(fields.riwayaCode)),
      m_days(fields.days),
      m_sessionsPerDay(fields.sessionsPerDay),
      m_createdAt(fields.createdAt),
      m_levelCounts(std::move(fields.levelCounts)),
      m_levelLabels(std::move(fields.levelLabels)),
      m_progress(std::move(fields.progress)),
      m_shared(std::make_shared<Shared>(
          Shared{std::move(fields.settings), std::move(fields.plan), std::nullopt}))
{
}

// Needs unread text to be present. It parses anew on each call and keeps nothing; a document that
// is not an object fails.
Json SavedPlan::readStoredPlan() const
{
    Json document = m_shared->stored->read(m_shared->stored->text);
    json::toObject(document, "plan");
    return document;
}

const Json &SavedPlan::planJson() const
{
    if (m_shared->stored) {
        // The text is dropped only after it was read, so a failed read throws and leaves it for
        // the next call.
        m_shared->plan = readStoredPlan();
        m_shared->stored.reset();
    }
    return m_shared->plan;
}

// Null once planJson has turned the text into JSON. That step also ends the life of the object an
// earlier pointer referred to.
const SavedPlan::StoredDocument *SavedPlan::storedPlan() const
{
    return m_shared->stored ? &*m_shared->stored : nullptr;
}

const NivoraPlan &SavedPlan::plan() const
{
    if (!m_shared->decoded)
        m_shared->decoded = NivoraPlanCodec::fromJson(planJson());
    return *m_shared->decoded;
}

// The first decoded plan wins and a later one is discarded, so references already handed out by
// plan() stay valid. The argument is not compared with the document.
const NivoraPlan &SavedPlan::cacheDecodedPlan(NivoraPlan plan) const
{
    if (!m_shared->decoded)
        m_shared->decoded = std::move(plan);
    return *m_shared->decoded;
}

const std::vector<NivoraSegment> &SavedPlan::leafSegments() const
{
    return leafSegmentsOf(plan());
}

std::size_t SavedPlan::leafSectionCount() const
{
    // With a decoded plan or JSON at hand the count comes from plan(), which keeps its result.
    if (m_shared->decoded || !m_shared->stored)
        return leafSegments().size();
    if (!m_shared->leafSectionCount) {
        // Only the number is kept: the JSON and the decoded plan are temporary and the unread text
        // stays, so counting does not hold a large plan in memory.
        m_shared->leafSectionCount = leafSegmentsOf(NivoraPlanCodec::fromJson(readStoredPlan())).size();
    }
    return *m_shared->leafSectionCount;
}

// The copy points to the same shared block, so changing progress does not duplicate the plan
// document.
SavedPlan SavedPlan::copyWith(PlanProgress progress) const
{
    SavedPlan copy = *this;
    copy.m_progress = std::move(progress);
    return copy;
}

Json SavedPlan::toJson(PlanDocumentForm form) const
{
    Json object = Json::object();
    object["id"] = m_id;
    object["name"] = m_name;
    object["type"] = storedName(m_type);
    object["riwaya_code"] = m_riwayaCode;
    object["days"] = m_days;
    object["sessions_per_day"] = m_sessionsPerDay;
    object["created_at"] = formatUtcTime(m_createdAt);
    object["settings"] = m_shared->settings;
    // The included form reads any unread text and can fail there; otherwise an empty object holds
    // the place.
    object["plan"] = form == PlanDocumentForm::included ? planJson() : Json::object();
    // Empty lists are left out, and decode reads a missing list as empty.
    if (!m_levelCounts.empty())
        object["level_counts"] = m_levelCounts;
    if (!m_levelLabels.empty())
        object["level_labels"] = m_levelLabels;
    object["progress"] = m_progress.toJson();
    return object;
}

// JsonRef is a const reference when the record is to be copied from and a plain Json when it may
// be emptied.
template <typename JsonRef>
SavedPlan SavedPlan::decode(JsonRef &&object, std::optional<StoredDocument> storedPlan)
{
    SavedPlan plan;
    plan.m_id = json::requireString(object, "id");
    plan.m_name = json::requireString(object, "name");
    plan.m_riwayaCode = json::requireString(object, "riwaya_code");
    plan.m_days = record_json::requireInt(object, "days");
    plan.m_sessionsPerDay = record_json::requireInt(object, "sessions_per_day");

    const std::string &createdAt = json::requireString(object, "created_at");
    const std::optional<UtcTime> time = record_json::parseTimestamp(createdAt);
    if (!time)
        throw FormatError("Invalid timestamp for created_at: " + createdAt);
    plan.m_createdAt = *time;

    const Json &settings = json::requireObject(object, "settings");
    static const Json none = Json::object();
    // With separate text the record's own "plan" member is neither required nor looked at.
    const Json &document = storedPlan ? none : json::requireObject(object, "plan");

    // A missing or unknown type becomes khatma instead of failing.
    plan.m_type = enumByName(json::optionalString(object, "type"), PlanType::khatma);
    if (json::has(object, "level_counts")) {
        for (const Json &value : json::requireArray(object, "level_counts"))
            plan.m_levelCounts.push_back(record_json::toInt(value, "level_counts element"));
    }
    if (json::has(object, "level_labels")) {
        for (const Json &value : json::requireArray(object, "level_labels"))
            plan.m_levelLabels.push_back(json::toString(value, "level_labels element"));
    }
    // Progress of another JSON type is ignored and the plan starts with empty progress.
    if (const Json *progress = json::find(object, "progress"); progress && progress->is_object())
        plan.m_progress = PlanProgress::fromJson(*progress);

    // Everything is checked; only now are the two large objects copied, or
    // taken over when the caller gave the record away.
    if constexpr (std::is_lvalue_reference_v<JsonRef>) {
        plan.m_shared = std::make_shared<Shared>(Shared{settings, document, std::move(storedPlan)});
    } else {
        // With separate text, document refers to the static empty object that later calls also
        // use, so a fresh one is made instead of moving from it.
        Json ownDocument = storedPlan ? Json::object() : std::move(const_cast<Json &>(document));
        plan.m_shared = std::make_shared<Shared>(Shared{std::move(const_cast<Json &>(settings)),
                                                        std::move(ownDocument), std::move(storedPlan)});
    }
    return plan;
}

SavedPlan SavedPlan::fromJson(const Json &object)
{
    return decode(object, std::nullopt);
}

// Takes the two large members out of the record; one that fails a check is left whole, since the
// checks come before the moves.
SavedPlan SavedPlan::fromJson(Json &&object)
{
    return decode(std::move(object), std::nullopt);
}

SavedPlan SavedPlan::fromJson(Json &&object, StoredDocument plan)
{
    return decode(std::move(object), std::move(plan));
}

bool operator==(const SavedPlan &a, const SavedPlan &b)
{
    auto samePlanDocument = [&] {
        const SavedPlan::StoredDocument *storedA = a.storedPlan();
        const SavedPlan::StoredDocument *storedB = b.storedPlan();
        // The same reader on the same text must give the same document, so neither is parsed.
        // Differing texts are still compared as JSON, since spacing alone may differ; this reads
        // both and can throw.
        if (storedA && storedB && storedA->read == storedB->read && storedA->text == storedB->text)
            return true;
        return a.planJson() == b.planJson();
    };
    // Copies made by copyWith share the block and need no comparison of settings or plan.
    const bool sameDocuments =
        a.m_shared == b.m_shared || (a.m_shared->settings == b.m_shared->settings && samePlanDocument());
    return a.m_id == b.m_id && a.m_name == b.m_name && a.m_type == b.m_type && a.m_riwayaCode == b.m_riwayaCode
           && a.m_days == b.m_days && a.m_sessionsPerDay == b.m_sessionsPerDay && a.m_createdAt == b.m_createdAt
           && a.m_levelCounts == b.m_levelCounts && a.m_levelLabels == b.m_levelLabels
           && a.m_progress == b.m_progress && sameDocuments;
}

} // namespace nivora
