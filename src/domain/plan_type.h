/*
 * Converts plan kinds to their stored names and back; reading compares against planTypeName, so
 * the spellings exist once.
 */
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace nivora {

// The kind of a saved plan, stored by member name.
enum class PlanType { khatma, prayer, nivora };

inline QString planTypeName(PlanType type)
{
    switch (type) {
    case PlanType::prayer:
        return QStringLiteral("prayer");
    case PlanType::nivora:
        return QStringLiteral("nivora");
    case PlanType::khatma:
        break;
    }
    // Reached for khatma, which leaves the switch by its break.
    return QStringLiteral("khatma");
}

inline std::optional<PlanType> planTypeFromName(QStringView name)
{
    // A new member must be listed here too, or its name reads as nothing.
    for (PlanType type : {PlanType::khatma, PlanType::prayer, PlanType::nivora}) {
        if (name == planTypeName(type))
            return type;
    }
    return std::nullopt;
}

} // namespace nivora
