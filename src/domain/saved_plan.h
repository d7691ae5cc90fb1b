#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_enums.h"
#include "domain/plan_progress.h"
#include "engine/documents/plan.h"
#include "engine/json_access.h"
#include "engine/utc_time.h"

namespace nivora {

// A generated or ready-made plan as the user keeps it. Immutable: changes
// are made by copying. The settings and the plan document are kept as the
// raw JSON objects they were stored as; the plan document is decoded only
// when plan() is first asked for, and the decoded value is shared by every
// copy of this record (copies are cheap). A plan read from the local store
// may keep its plan document as the stored text until planJson() or plan()
// first needs it. Not for use from several threads at once: the first
// planJson() and plan() calls fill caches.
class SavedPlan {
public:
    struct Fields {
        std::string id{};
        std::string name{};
        PlanType type = PlanType::khatma;
        std::string riwayaCode{};
        int days = 0;
        int sessionsPerDay = 0;
        UtcTime createdAt{};
        Json settings = Json::object(); // PlanSettings JSON
        Json plan = Json::object();     // plan document JSON
        std::vector<int> levelCounts{}; // user-defined plans only
        std::vector<std::string> levelLabels{};
        PlanProgress progress{};
    };

    // A plan document as the text it was stored in (kept alive by `owner`),
    // and the function that reads that text into the document's JSON object.
    struct StoredDocument {
        std::shared_ptr<const void> owner;
        std::string_view text;
        Json (*read)(std::string_view text) = nullptr;
    };
    // What toJson() writes for the plan document.
    enum class PlanDocumentForm { included, emptyPlaceholder };

    explicit SavedPlan(Fields fields);

    // Generated plans: the creation time in microseconds since the epoch, as
    // decimal digits; ready plans: "ready_plan_" followed by the template id.
    const std::string &id() const { return m_id; }
    const std::string &name() const { return m_name; }
    PlanType type() const { return m_type; }
    const std::string &riwayaCode() const { return m_riwayaCode; }
    int days() const { return m_days; }
    int sessionsPerDay() const { return m_sessionsPerDay; }
    UtcTime createdAt() const { return m_createdAt; }
    const Json &settings() const { return m_shared->settings; }
    // The plan document's JSON object; read from its stored text on first
    // use when it has one (failing with the reader's error).
    const Json &planJson() const;
    // The stored text of the plan document while it has not been read; null
    // once planJson() has read it, and for plans made otherwise.
    const StoredDocument *storedPlan() const;
    const std::vector<int> &levelCounts() const { return m_levelCounts; }
    const std::vector<std::string> &levelLabels() const { return m_levelLabels; }
    // The progress when this record was last written.
    const PlanProgress &progress() const { return m_progress; }

    // The decoded plan document, decoded on first use and cached. Fails with
    // the plan codec's errors.
    const NivoraPlan &plan() const;
    // Caches an already decoded plan when nothing is cached yet, so that a
    // plan just generated or loaded is never decoded again. Returns the
    // cached value.
    const NivoraPlan &cacheDecodedPlan(NivoraPlan plan) const;
    // The sections of the plan's last (finest) level.
    const std::vector<NivoraSegment> &leafSegments() const;
    // How many sections the last level has. A plan whose document is still
    // stored text is read for it and then forgotten again (only the count
    // is kept), so that listing a heavy user's plans does not hold every
    // plan document in memory. Fails as plan() does.
    std::size_t leafSectionCount() const;

    SavedPlan copyWith(PlanProgress progress) const;

    // With emptyPlaceholder, "plan" is written as {} in its place, so that
    // the document need not be read (the local store puts its stored text
    // there).
    Json toJson(PlanDocumentForm form = PlanDocumentForm::included) const;
    static SavedPlan fromJson(const Json &object);
    // Takes the settings and the plan document over instead of copying them.
    static SavedPlan fromJson(Json &&object);
    // Decodes every member but "plan" as fromJson does; the plan document is
    // the given stored text instead, which must hold a JSON object.
    static SavedPlan fromJson(Json &&object, StoredDocument plan);

    // Compares the stored fields; the decoded-plan cache plays no part.
    friend bool operator==(const SavedPlan &a, const SavedPlan &b);

private:
    struct Shared {
        Json settings;
        Json plan;                           // empty while `stored` holds it
        std::optional<StoredDocument> stored; // the plan document not read yet
        std::optional<NivoraPlan> decoded = {};
        std::optional<std::size_t> leafSectionCount = {}; // counted without keeping the plan
    };

    SavedPlan() = default;
    // The stored plan document read into its JSON object; `stored` must hold it.
    Json readStoredPlan() const;
    template <typename JsonRef>
    static SavedPlan decode(JsonRef &&object, std::optional<StoredDocument> storedPlan);

    std::string m_id;
    std::string m_name;
    PlanType m_type = PlanType::khatma;
    std::string m_riwayaCode;
    int m_days = 0;
    int m_sessionsPerDay = 0;
    UtcTime m_createdAt{};
    std::vector<int> m_levelCounts;
    std::vector<std::string> m_levelLabels;
    PlanProgress m_progress;
    std::shared_ptr<Shared> m_shared;
};

} // namespace nivora
