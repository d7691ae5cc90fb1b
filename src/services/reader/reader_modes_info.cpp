/*
 * Maps reader modes and granularities to fixed names, choices and defaults through switches over
 * the two enumerations. The functions keep no state and depend on each other in one place:
 * modeRequiresHafs asks divisionIdForMode whether a mode rests on a division. A new mode has to be
 * considered in each function that takes one, and its default must be among the granularities
 * offered for it.
 */
#include "services/reader/reader_modes_info.h"

#include <array>

namespace nivora {

namespace {

using G = ReaderGranularity;

constexpr std::array<G, 1> kPage{G::page};
// Ordered from the largest part to the smallest. These arrays have static storage, so the spans
// handed out by granularitiesForMode stay valid for the life of the program.
constexpr std::array<G, 5> kHizbParts{G::juz, G::hizb, G::halfHizb, G::quarterHizb, G::eighthHizb};
constexpr std::array<G, 1> kHizb{G::hizb};
constexpr std::array<G, 1> kSurah{G::surah};
constexpr std::array<G, 1> kRuku{G::ruku};
constexpr std::array<G, 2> kMaqari{G::juz, G::maqra};

} // namespace

// These names serve as lookup keys for plan and baseline levels, so changing one makes that level
// impossible to find.
std::string_view granularityLevelName(ReaderGranularity granularity)
{
    switch (granularity) {
    case G::page:
        return "page";
    case G::juz:
        return "juz";
    case G::hizb:
        return "hizb";
    case G::halfHizb:
        return "half_hizb";
    case G::quarterHizb:
        return "quarter_hizb";
    case G::eighthHizb:
        return "eighth_hizb";
    case G::ruku:
        return "ruku";
    case G::maqra:
        return "maqra";
    case G::surah:
        return "surah";
    }
    // Reached only for a value outside the enumerators. Without a default label, compilers can
    // warn when a new enumerator is not handled.
    return "page";
}

QString granularityLabelKey(ReaderGranularity granularity)
{
    const std::string_view name = storedName(granularity);
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::span<const ReaderGranularity> granularitiesForMode(ReaderDisplayMode mode)
{
    switch (mode) {
    case ReaderDisplayMode::mushafPages:
        return kPage;
    case ReaderDisplayMode::tadabbur:
    case ReaderDisplayMode::traditional:
        return kHizbParts;
    case ReaderDisplayMode::companions:
        return kHizb;
    case ReaderDisplayMode::surah:
        return kSurah;
    case ReaderDisplayMode::tajRukus:
    case ReaderDisplayMode::bukharaRukus:
        return kRuku;
    case ReaderDisplayMode::tattawiMaqari:
        return kMaqari;
    }
    return kPage;
}

// Picks the last, finest entry of the mode's list in granularitiesForMode: eighthHizb out of five
// for tadabbur, maqra out of two for tattawiMaqari.
ReaderGranularity defaultGranularityForMode(ReaderDisplayMode mode)
{
    switch (mode) {
    case ReaderDisplayMode::mushafPages:
        return G::page;
    case ReaderDisplayMode::tadabbur:
    case ReaderDisplayMode::traditional:
        return G::eighthHizb;
    case ReaderDisplayMode::companions:
        return G::hizb;
    case ReaderDisplayMode::surah:
        return G::surah;
    case ReaderDisplayMode::tajRukus:
    case ReaderDisplayMode::bukharaRukus:
        return G::ruku;
    case ReaderDisplayMode::tattawiMaqari:
        return G::maqra;
    }
    return G::page;
}

bool modeRequiresHafs(ReaderDisplayMode mode)
{
    // traditional is named on its own because it has no division id. A mode that gains an id in
    // divisionIdForMode becomes bound to Hafs here without further change.
    return mode == ReaderDisplayMode::traditional || divisionIdForMode(mode).has_value();
}

std::optional<QString> divisionIdForMode(ReaderDisplayMode mode)
{
    switch (mode) {
    case ReaderDisplayMode::tajRukus:
        return QStringLiteral("taj_rukus_558");
    case ReaderDisplayMode::tattawiMaqari:
        return QStringLiteral("tattawi_maqari_480");
    case ReaderDisplayMode::bukharaRukus:
        return QStringLiteral("bukhara_historical_540");
    // The remaining modes have no division, and a new mode lands here silently, which also makes
    // modeRequiresHafs false for it.
    default:
        return std::nullopt;
    }
}

} // namespace nivora
