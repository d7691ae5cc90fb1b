#pragma once

#include "domain/app_enums.h"
#include "ui/icons/app_icons.h"

namespace nivora {

// The icon a plan of this type is shown with, on its card and in the builder.
inline AppIcon planTypeIcon(PlanType type)
{
    switch (type) {
    case PlanType::khatma:
        return AppIcon::menuBook;
    case PlanType::prayer:
        return AppIcon::mosque;
    case PlanType::nivora:
        return AppIcon::list;
    }
    return AppIcon::menuBook;
}

} // namespace nivora
