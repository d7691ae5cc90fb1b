/*
 * Copies, stores and restores the session as a plain value. copyWith overlays the given changes on
 * a copy, toJson writes each field under a fixed key, and fromJson reads the same keys over a
 * default session. The three functions list the fields by hand, so a new field has to be added to
 * each of them, and to Changes, or it is silently not changed, saved or restored.
 */
#include "domain/app_session_state.h"

#include "domain/record_json.h"

namespace nivora {

namespace {

// Tests whether a change is present, not its value, so a given false or 0 is written.
template <typename T>
void apply(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// Chosen for the optional fields, whose changes are Clearable. A change given as none empties the
// field, which the overload above could not express.
template <typename T>
void apply(std::optional<T> &field, const Clearable<T> &change)
{
    field = change.applyTo(field);
}

// Keeps the key in the document with a null value, which fromJson reads back as none.
Json orNull(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Matching is case-sensitive: "Reader" is not "reader" and yields the fallback, so an unknown name
// does not make the whole session unreadable.
template <typename E>
E enumMember(const Json &object, std::string_view name, E fallback)
{
    return enumByName(json::optionalString(object, name), fallback);
}

} // namespace

AppSessionState AppSessionState::copyWith(const Changes &changes) const
{
    AppSessionState copy = *this;
    apply(copy.hasLaunched, changes.hasLaunched);
    apply(copy.section, changes.section);
    apply(copy.riwayaCode, changes.riwayaCode);
    apply(copy.requestedRiwayaCode, changes.requestedRiwayaCode);
    apply(copy.displayMode, changes.displayMode);
    apply(copy.granularity, changes.granularity);
    apply(copy.unitIndex, changes.unitIndex);
    apply(copy.anchor, changes.anchor);
    apply(copy.activePlanId, changes.activePlanId);
    apply(copy.readerPlanId, changes.readerPlanId);
    apply(copy.readerPlanLevel, changes.readerPlanLevel);
    apply(copy.localeCode, changes.localeCode);
    apply(copy.hasSelectedLocale, changes.hasSelectedLocale);
    apply(copy.numeralSystem, changes.numeralSystem);
    apply(copy.themeMode, changes.themeMode);
    apply(copy.colorAyahMarkers, changes.colorAyahMarkers);
    apply(copy.readyPlansSeedVersion, changes.readyPlansSeedVersion);
    return copy;
}

Json AppSessionState::toJson() const
{
    Json object = Json::object();
    object["has_launched"] = hasLaunched;
    // Enumerations are stored by name, not number. storedName indexes the names array with the
    // member's value, so that array has to follow the declaration order.
    object["section"] = storedName(section);
    object["riwaya_code"] = riwayaCode;
    object["requested_riwaya_code"] = orNull(requestedRiwayaCode);
    object["display_mode"] = storedName(displayMode);
    object["granularity"] = storedName(granularity);
    object["unit_index"] = unitIndex;
    object["anchor"] = anchor.toJson();
    object["active_plan_id"] = orNull(activePlanId);
    object["reader_plan_id"] = orNull(readerPlanId);
    // Written out here because orNull takes only strings.
    object["reader_plan_level"] = readerPlanLevel ? Json(*readerPlanLevel) : Json(nullptr);
    object["locale_code"] = localeCode;
    object["has_selected_locale"] = hasSelectedLocale;
    object["numeral_system"] = storedName(numeralSystem);
    object["theme_mode"] = storedName(themeMode);
    object["color_ayah_markers"] = colorAyahMarkers;
    object["ready_plans_seed_version"] = readyPlansSeedVersion;
    return object;
}

AppSessionState AppSessionState::fromJson(const Json &object)
{
    // Fallbacks come from a default-constructed session, so the field initialisers are the one
    // place where defaults are set.
    const AppSessionState defaults;
    AppSessionState session;
    session.hasLaunched = json::boolOr(object, "has_launched", defaults.hasLaunched);
    session.section = enumMember(object, "section", defaults.section);
    session.riwayaCode = json::stringOr(object, "riwaya_code", defaults.riwayaCode);
    session.requestedRiwayaCode = json::optionalString(object, "requested_riwaya_code");
    session.displayMode = enumMember(object, "display_mode", defaults.displayMode);
    session.granularity = enumMember(object, "granularity", defaults.granularity);
    // A number that does not fit an int throws instead of giving the default.
    session.unitIndex = record_json::intOr(object, "unit_index", defaults.unitIndex);
    // An anchor that is not an object is passed over and the first verse stays, whereas a mistyped
    // text or number member fails.
    if (const Json *anchor = json::find(object, "anchor"); anchor && anchor->is_object())
        session.anchor = AyahRef::fromJson(*anchor);
    session.activePlanId = json::optionalString(object, "active_plan_id");
    session.readerPlanId = json::optionalString(object, "reader_plan_id");
    session.readerPlanLevel = record_json::optionalInt(object, "reader_plan_level");
    session.localeCode = json::stringOr(object, "locale_code", defaults.localeCode);
    session.hasSelectedLocale = json::boolOr(object, "has_selected_locale", defaults.hasSelectedLocale);
    session.numeralSystem = enumMember(object, "numeral_system", defaults.numeralSystem);
    session.themeMode = enumMember(object, "theme_mode", defaults.themeMode);
    session.colorAyahMarkers = json::boolOr(object, "color_ayah_markers", defaults.colorAyahMarkers);
    session.readyPlansSeedVersion =
        record_json::intOr(object, "ready_plans_seed_version", defaults.readyPlansSeedVersion);
    return session;
}

} // namespace nivora
