#pragma once

#include <vector>

#include <QString>

#include "engine/documents/ayah_ref.h"
#include "engine/json_access.h"

namespace nivora {

enum class ReaderDivisionAvailability { complete, documentedCountOnly };

// One unit of a reader division, both ends inclusive.
struct ReaderDivisionRange {
    AyahRef start;
    AyahRef end;

    // [start surah, start ayah, end surah, end ayah]; anything else is
    // "Invalid reader-division range.".
    static ReaderDivisionRange fromCompact(const Json &array);

    friend bool operator==(const ReaderDivisionRange &, const ReaderDivisionRange &) = default;
};

// A traditional division of the reader that the mushaf itself does not give
// (rukus of a tradition, maqari). Complete divisions list every unit; the
// others document only how many units the tradition counts.
struct ReaderDivision {
    ReaderDivisionAvailability availability = ReaderDivisionAvailability::complete;
    QString id;
    int expectedCount = 0;
    std::vector<ReaderDivisionRange> ranges;
    QString noteAr;
    QString noteEn;

    static ReaderDivision fromJson(const Json &object);

    // "ar": the Arabic note; "fr": the application's French note where the
    // division has one, else the English note; anything else: English.
    QString localizedNote(const QString &languageCode) const;
};

} // namespace nivora
