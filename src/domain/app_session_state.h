#pragma once

#include <optional>
#include <string>

#include "domain/app_enums.h"
#include "domain/clearable.h"
#include "domain/numeral_system.h"
#include "domain/reader_modes.h"
#include "engine/documents/ayah_ref.h"
#include "engine/documents/riwaya_info.h"
#include "engine/json_access.h"

namespace nivora {

// Where the user was and the interface preferences. A default-constructed
// value is the default session; the JSON form lists the members in the
// order of the fields below.
struct AppSessionState {
    bool hasLaunched = false; // onboarding finished
    AppSection section = AppSection::home;
    std::string riwayaCode = kHafsCode;
    std::optional<std::string> requestedRiwayaCode; // asked for, not (yet) usable
    ReaderDisplayMode displayMode = ReaderDisplayMode::mushafPages;
    ReaderGranularity granularity = ReaderGranularity::page;
    int unitIndex = 0;
    AyahRef anchor = kFirstAyah; // first verse of the unit shown
    std::optional<std::string> activePlanId;
    std::optional<std::string> readerPlanId;
    std::optional<int> readerPlanLevel;
    std::string localeCode = "ar";
    bool hasSelectedLocale = false;
    NumeralSystem numeralSystem = NumeralSystem::arabic;
    AppThemeMode themeMode = AppThemeMode::system;
    bool colorAyahMarkers = true;
    int readyPlansSeedVersion = 0;

    // Fields to replace in copyWith. A plain field left empty keeps its
    // value; a Clearable field replaces the value whenever it is given, even
    // as none, which is how the four optional fields are cleared:
    //   session.copyWith({.section = AppSection::reader, .readerPlanId = std::nullopt})
    struct Changes {
        std::optional<bool> hasLaunched{};
        std::optional<AppSection> section{};
        std::optional<std::string> riwayaCode{};
        Clearable<std::string> requestedRiwayaCode{};
        std::optional<ReaderDisplayMode> displayMode{};
        std::optional<ReaderGranularity> granularity{};
        std::optional<int> unitIndex{};
        std::optional<AyahRef> anchor{};
        Clearable<std::string> activePlanId{};
        Clearable<std::string> readerPlanId{};
        Clearable<int> readerPlanLevel{};
        std::optional<std::string> localeCode{};
        std::optional<bool> hasSelectedLocale{};
        std::optional<NumeralSystem> numeralSystem{};
        std::optional<AppThemeMode> themeMode{};
        std::optional<bool> colorAyahMarkers{};
        std::optional<int> readyPlansSeedVersion{};
    };

    AppSessionState copyWith(const Changes &changes) const;

    Json toJson() const;
    // Every member is optional: missing or null gives the default, and an
    // unknown enumeration name gives the default member. A member of the
    // wrong JSON type fails. Nothing is checked against what is available.
    static AppSessionState fromJson(const Json &object);

    friend bool operator==(const AppSessionState &, const AppSessionState &) = default;
};

} // namespace nivora
