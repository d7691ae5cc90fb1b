#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "domain/app_enums.h"
#include "domain/reader_modes.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"

namespace nivora {

// Which dialog a position button opens.
enum class ReaderPickerKind {
    number,     // a drop-down of 1 .. maximum
    pageNumber, // a field for a mushaf page number
    surah,      // the list of surahs
};

// One button of a page header's position selector: its label and the picker
// behind it. The picker offers 1 .. maximum, opens at `current`, and a choice
// c moves the reader to base + (c − 1) × step.
struct ReaderPositionChoice {
    QString objectName; // "reader-position-primary", "reader-position-plan-level-1", ...
    QString label;      // the button's text, digits converted
    ReaderPickerKind picker = ReaderPickerKind::number;
    QString pickerLabel; // what the number picker is titled with
    int current = 1;
    int maximum = 1;
    int base = 0;
    int step = 1;

    int targetFor(int choice) const { return base + (choice - 1) * step; }
};

// The plan open in the reader, as far as the selector needs it.
struct ReaderPositionPlan {
    PlanType type = PlanType::nivora;
    std::vector<int> levelCounts{};  // user-defined plans: the sections per level
    std::vector<QString> levelLabels{};
    int days = 0;
    int sessionsPerDay = 0;
    int level = 0; // the level shown, already clamped into the plan's levels
};

struct ReaderPositionInput {
    int index = 0; // of the unit shown, from 0
    int count = 0; // units, at least 1
    ReaderDisplayMode mode = ReaderDisplayMode::mushafPages;
    ReaderGranularity granularity = ReaderGranularity::page;
    int startPage = 1;  // the unit's first mushaf page
    QString unitLabel;  // the unit's label (a surah's Arabic name in surah mode)
    std::optional<ReaderPositionPlan> plan;
};

// The buttons that name where a unit lies, in the terms of the division shown.
// Pure index arithmetic: every division is assumed to come in its regular
// structure (16 maqari to a juz, 2, 4 or 8 parts to a hizb, a fixed number of
// sessions a day, the plan's level counts), with a short last group.
//
// Two cases have no regular structure to show and fall back to numbering the
// units 1 .. n with one button:
// - a khatma or prayer plan with fewer than one session a day, shown below
//   its first level: the units are sessions that cannot be grouped into
//   days, so the one button counts sessions ("Reading 14");
// - a division plan whose level counts do not reach the level shown or hold
//   a count below 1: one "Section" button, as for a plan without counts.
std::vector<ReaderPositionChoice> readerPositionChoices(const ReaderPositionInput &input, const AppStrings &strings,
                                                       const AppNumerals &numerals);

// The label of a plan level: a division plan's own level label (or
// "Section"); a prayer plan's "Night", "Rakah"; a khatma's "Day", "Reading";
// "Section" for any deeper level.
QString planLevelLabel(const AppStrings &strings, PlanType type, const std::vector<QString> &levelLabels,
                       int levelIndex);

} // namespace nivora
