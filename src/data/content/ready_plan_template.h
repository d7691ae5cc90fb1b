#pragma once

#include <QString>

#include "domain/app_enums.h"
#include "engine/json_access.h"

namespace nivora {

// A ready-made plan that ships with the content: its catalog entry. The plan
// document itself is at "assets/" + asset.
struct ReadyPlanTemplate {
    QString id;
    QString asset;
    QString nameAr;
    QString nameEn;
    PlanType type = PlanType::khatma;
    QString riwayaCode;
    int days = 0;
    int sessionsPerDay = 0;
    int expectedSegments = 0;
    int introducedInSeedVersion = 1;

    static ReadyPlanTemplate fromJson(const Json &object);

    // "ar": Arabic; "fr": the application's French name where the template
    // has one, else English; anything else: English.
    QString localizedName(const QString &languageCode) const;

    friend bool operator==(const ReadyPlanTemplate &, const ReadyPlanTemplate &) = default;
};

} // namespace nivora
