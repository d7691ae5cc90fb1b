/*
 * Holds the arithmetic and text handling behind the settings form as functions without state:
 * slider positions, settings that must move together, and the tolerance list as text.
 */
#include "ui/builder/plan_settings_values.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "engine/documents/settings_ranges.h"

namespace nivora {

int SliderRange::positionOf(double value) const
{
    // NaN would pass through clamp unchanged and has no meaningful rounding, so it sits at the
    // left end.
    if (std::isnan(value))
        return 0;
    const double clamped = std::clamp(value, minimum, maximum);
    // Rounds to the nearest position: over 0.01 to 1 in 99 steps, 0.5 gives 0.49 / 0.01, position
    // 49.
    return std::clamp(static_cast<int>(std::lround((clamped - minimum) / step())), 0, steps);
}

double SliderRange::valueAt(int position) const
{
    // Returns the exact maximum, free of the rounding error that steps * step() may carry.
    if (position >= steps)
        return maximum;
    return minimum + std::clamp(position, 0, steps) * step();
}

PlanSettings withQuantityWeight(const PlanSettings &settings, double value)
{
    return settings.copyWith({.quantityWeight = value, .semanticWeight = 1.0 - value});
}

PlanSettings withPreferredMinimumQuantity(const PlanSettings &settings, double value)
{
    PlanSettings::Changes changes{.preferredMinimumQuantityRatio = value};
    // Lowering the preferred ratio to 0.3 with a minimum of 0.5 sets both to 0.3.
    if (settings.minimumQuantityRatio > value)
        changes.minimumQuantityRatio = value;
    return settings.copyWith(changes);
}

PlanSettings withMinimumQuantity(const PlanSettings &settings, double value)
{
    PlanSettings::Changes changes{.minimumQuantityRatio = value};
    // The reverse case: raising the minimum to 0.6 with a preferred ratio of 0.5 sets both to 0.6.
    if (settings.preferredMinimumQuantityRatio < value)
        changes.preferredMinimumQuantityRatio = value;
    return settings.copyWith(changes);
}

QString formatTolerances(const std::vector<double> &tolerances, const AppNumerals &numerals)
{
    QStringList pieces;
    for (double value : tolerances)
        pieces.append(numerals.format(value));
    return pieces.join(QStringLiteral(", "));
}

std::optional<std::vector<double>> parseTolerances(QStringView text)
{
    std::vector<double> values;
    const QString normalized = AppNumerals::normalize(text);
    for (const QString &piece : normalized.split(QLatin1Char(','))) {
        bool ok = false;
        const double value = piece.trimmed().toDouble(&ok);
        // What the settings would refuse reads like a piece that does not
        // read: a tolerance beyond the largest, or one too many.
        if (ok && std::isfinite(value) && value > 0 && value <= settings_ranges::kMaximumTolerance
            && values.size() < settings_ranges::kMaximumTolerances)
            values.push_back(value);
    }
    // "abc, 0, -1" ends here, with no usable number.
    if (values.empty())
        return std::nullopt;
    return values;
}

QString tolerancesFieldKey(const std::vector<double> &tolerances, NumeralSystem system)
{
    QStringList pieces;
    // Seventeen significant digits tell any two different doubles apart.
    for (double value : tolerances)
        pieces.append(QString::number(value, 'g', 17));
    return pieces.join(QLatin1Char(',')) + QLatin1Char(':') + (system == NumeralSystem::indian ? QStringLiteral("indian") : QStringLiteral("arabic"));
}

} // namespace nivora
