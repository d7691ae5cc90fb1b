/*
 * Decodes reader divisions from JSON and picks the note to show for a language.
 * ReaderDivision::fromJson reads the fields, hands each element of "ranges" to
 * ReaderDivisionRange::fromCompact, and last compares the number of ranges with the availability,
 * so a division whose counts disagree is never returned. The French notes do not come from the
 * JSON: they are compiled in here and looked up by the division's id.
 */
#include "data/content/reader_division.h"

#include "engine/errors.h"

namespace nivora {

namespace {

QString text(const Json &object, std::string_view key)
{
    return QString::fromStdString(json::requireString(object, key));
}

// An id without a French note gives a null QString, which localizedNote takes as the cue to fall
// back to English. The ids must match the decoded "id" exactly, case included.
QString frenchNote(const QString &id)
{
    if (id == QLatin1String("bukhara_historical_540"))
        return QStringLiteral("Le décompte historique de 540 rukūʿ est documenté, mais aucune liste complète et "
                              "vérifiée de leurs limites n’est disponible.");
    if (id == QLatin1String("taj_rukus_558"))
        return QStringLiteral("Liste complète et vérifiée de 558 rukūʿ.");
    if (id == QLatin1String("tattawi_maqari_480"))
        return QStringLiteral("Seize maqāriʾ par juzʾ. La première unité affichée comprend al-Fātiḥa, bien que le "
                              "décompte de la source commence à al-Baqara.");
    return {};
}

} // namespace

ReaderDivisionRange ReaderDivisionRange::fromCompact(const Json &array)
{
    if (!array.is_array() || array.size() != 4)
        throw FormatError("Invalid reader-division range.");
    // Captures the array by reference and names a bad element in the error. [2, 142, 2, 252]
    // becomes start 2:142 and end 2:252.
    const auto cell = [&](std::size_t i) {
        return static_cast<int>(json::toInt(array[i], "reader-division range element"));
    };
    return {{cell(0), cell(1)}, {cell(2), cell(3)}};
}

ReaderDivision ReaderDivision::fromJson(const Json &object)
{
    json::toObject(object, "reader division");
    ReaderDivision division;
    const std::string &availability = json::requireString(object, "availability");
    if (availability == "complete")
        division.availability = ReaderDivisionAvailability::complete;
    else if (availability == "documented_count_only")
        division.availability = ReaderDivisionAvailability::documentedCountOnly;
    else
        throw FormatError("Unknown reader-division availability: " + availability);
    division.id = text(object, "id");
    // Called only so that a missing name fails the decoding; the result is dropped because the
    // struct has no field for it. The same holds for name_en, unit and source.
    text(object, "name_ar");
    text(object, "name_en");
    text(object, "unit");
    division.expectedCount = static_cast<int>(json::requireInt(object, "expected_count"));
    for (const Json &range : json::requireArray(object, "ranges"))
        division.ranges.push_back(ReaderDivisionRange::fromCompact(range));
    text(object, "source");
    division.noteAr = text(object, "note_ar");
    division.noteEn = text(object, "note_en");

    // Signed, so that the comparison with the int expectedCount does not mix signed and unsigned
    // values.
    const auto rangeCount = static_cast<qsizetype>(division.ranges.size());
    // A complete division that expects 558 units but lists 557 fails with "has 557 of 558 ranges".
    if (division.availability == ReaderDivisionAvailability::complete && rangeCount != division.expectedCount)
        throw FormatError("Reader division " + division.id.toStdString() + " has " + std::to_string(rangeCount)
                          + " of " + std::to_string(division.expectedCount) + " ranges.");
    // A count-only division keeps its expectedCount, say 540, with an empty range list, so callers
    // cannot mistake a partial list for a full one.
    if (division.availability != ReaderDivisionAvailability::complete && rangeCount > 0)
        throw FormatError("Unavailable reader division " + division.id.toStdString() + " must not contain ranges.");
    return division;
}

QString ReaderDivision::localizedNote(const QString &languageCode) const
{
    if (languageCode == QLatin1String("ar"))
        return noteAr;
    if (languageCode == QLatin1String("fr")) {
        const QString french = frenchNote(id);
        return french.isEmpty() ? noteEn : french;
    }
    return noteEn;
}

} // namespace nivora
