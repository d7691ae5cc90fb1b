#pragma once

// The rules of the plan settings editor that need no widget: the coupled
// weights and minimum ratios, slider positions, and the text of the
// tolerance list.

#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

#include "engine/documents/plan_settings.h"
#include "l10n/app_numerals.h"

namespace nivora {

// A slider's range: `steps` equal steps from `minimum` to `maximum`.
struct SliderRange {
    double minimum = 0.0;
    double maximum = 1.0;
    int steps = 20;

    double step() const { return (maximum - minimum) / steps; }
    // The slider position (0 … steps) of a value; values outside the range
    // sit at its ends.
    int positionOf(double value) const;
    // The value at a slider position.
    double valueAt(int position) const;
};

// The quantity weight moves the semantic weight with it: they add up to 1.
PlanSettings withQuantityWeight(const PlanSettings &settings, double value);
// The preferred minimum never falls below the emergency minimum: lowering it
// lowers the emergency minimum with it, and raising the emergency minimum
// raises the preferred one.
PlanSettings withPreferredMinimumQuantity(const PlanSettings &settings, double value);
PlanSettings withMinimumQuantity(const PlanSettings &settings, double value);

// "0.2, 0.25, 1.0" in the given numerals: each value in its shortest
// round-trip form, whole numbers with ".0".
QString formatTolerances(const std::vector<double> &tolerances, const AppNumerals &numerals);
// The positive values of a typed list, in the typed order; digits of any
// supported set are read. Pieces that do not read and values not above 0 are
// dropped; no value when none remains.
std::optional<std::vector<double>> parseTolerances(QStringView text);
// What identifies the tolerance field's text: the list and the numerals.
QString tolerancesFieldKey(const std::vector<double> &tolerances, NumeralSystem system);

} // namespace nivora
