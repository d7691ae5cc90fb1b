/*
 * Turns one JSON catalog entry into a plan template and picks the name to show for a language.
 * Arabic and English names travel in the entry itself, while French ones come from a fixed table
 * here, looked up by the template's id.
 */
#include "data/content/ready_plan_template.h"

#include <array>

namespace nivora {

namespace {

struct FrenchName {
    const char *id;
    const char *name;
};

// Ids are plain ASCII and are compared as Latin-1; the names hold characters such as "ʿ" and must
// be decoded as UTF-8.
constexpr std::array<FrenchName, 5> kFrenchNames{{
    {"khatma_7_days", "Khatma du Coran en sept jours"},
    {"ramadan_29x8", "Prière nocturne du Ramadan : 29 nuits, 8 rakʿas"},
    {"ramadan_29x10", "Prière nocturne du Ramadan : 29 nuits, 10 rakʿas"},
    {"ramadan_29x12", "Prière nocturne du Ramadan : 29 nuits, 12 rakʿas"},
    {"ramadan_29x20", "Prière nocturne du Ramadan : 29 nuits, 20 rakʿas"},
}};

QString templateText(const Json &object, std::string_view key)
{
    return QString::fromStdString(json::requireString(object, key));
}

int integer(const Json &object, std::string_view key)
{
    return static_cast<int>(json::requireInt(object, key));
}

} // namespace

ReadyPlanTemplate ReadyPlanTemplate::fromJson(const Json &object)
{
    json::toObject(object, "ready plan");
    ReadyPlanTemplate plan;
    plan.id = templateText(object, "id");
    plan.asset = templateText(object, "asset");
    plan.nameAr = templateText(object, "name_ar");
    plan.nameEn = templateText(object, "name_en");
    // Unlike the required fields, a missing or non-string type is tolerated and leaves the
    // member's default, khatma.
    const Json *type = json::find(object, "type");
    if (type && type->is_string())
        plan.type = enumByName(std::optional<std::string_view>(type->get_ref<const std::string &>()), PlanType::khatma);
    plan.riwayaCode = templateText(object, "riwaya_code");
    plan.days = integer(object, "days");
    plan.sessionsPerDay = integer(object, "sessions_per_day");
    plan.expectedSegments = integer(object, "expected_segments");
    // An entry without this field counts as introduced in version 1.
    plan.introducedInSeedVersion = static_cast<int>(json::intOr(object, "introduced_in_seed_version", 1));
    return plan;
}

// Codes match exactly, so "fr-FR" gets the English name, as does "fr" for an id outside the table.
QString ReadyPlanTemplate::localizedName(const QString &languageCode) const
{
    if (languageCode == QLatin1String("ar"))
        return nameAr;
    if (languageCode == QLatin1String("fr")) {
        for (const FrenchName &french : kFrenchNames) {
            if (id == QLatin1String(french.id))
                return QString::fromUtf8(french.name);
        }
    }
    return nameEn;
}

} // namespace nivora
