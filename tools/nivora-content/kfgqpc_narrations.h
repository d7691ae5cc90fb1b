#pragma once

// The narration texts and fonts of the King Fahd Glorious Quran Printing
// Complex (KFGQPC), stored under content-sources/kfgqpc/: reading their
// per-verse JSON into plain verses, and the licence agreement that each of
// their fonts carries in its naming table.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::content {

// One narration of the Complex's data set.
struct KfgqpcNarration {
    const char *code;      // Nivora's narration code ("warsh")
    const char *dataFile;  // under content-sources/
    const char *fontFile;  // under content-sources/, empty when not stored
    int verseCount;        // what the file holds
    // Whether Nivora offers it as an add-on (all but Hafs, which ships in
    // the package).
    bool offered;
};

// The eight narrations, Hafs first.
const std::vector<KfgqpcNarration> &kfgqpcNarrations();

struct KfgqpcVerse {
    int surah = 0;
    int ayah = 0;
    int juz = 0;
    int page = 0;      // where the verse starts ("85-86" gives 85)
    std::string text;  // without its number, spaces normalised
};

// Reads a narration file: a JSON array of verse objects in reading order
// ("sura_no" or "sora", "aya_no", "jozz", "page", "aya_text"). Each text must
// end with its own verse number in Arabic-Indic digits, which is removed;
// no-break spaces become spaces, runs of spaces one space, and the ends are
// trimmed. Anything else is a FormatError naming the verse.
std::vector<KfgqpcVerse> readKfgqpcNarration(const std::filesystem::path &file);

// The text of name 13 (licence description) of a TrueType font, from the
// Windows Unicode record (platform 3, encoding 1, English), as UTF-8 with
// its line breaks as line feeds. A font without one is a FormatError.
std::string fontLicenseDescription(std::string_view fontBytes);

} // namespace nivora::content
