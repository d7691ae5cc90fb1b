#pragma once

// The pinned inputs of the content package (content-sources/), checked
// against SOURCES.tsv and read into plain records.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json_access.h"

namespace nivora::content {

// One row of SOURCES.tsv.
struct SourceFile {
    std::string package;
    std::string version;
    std::string path;    // inside the npm tarball or the Debian archive
    std::string sha256;
    std::string origin;  // "npm", "debian" or "kfgqpc" (stored copies only)
    std::string stored;  // under content-sources/, "-" for an archive row
};

// Reads SOURCES.tsv; a malformed row is a FormatError naming its line.
std::vector<SourceFile> readSourceTable(const std::filesystem::path &sourcesDir);

// A correction of the verse text, applied to exactly one occurrence.
struct TextCorrection {
    int surah = 0;
    int ayah = 0;
    std::string from;
    std::string to;
    std::string why;
};

// The corrections applied to quran-json's text: whitespace defects only.
const std::vector<TextCorrection> &verseTextCorrections();

struct SourceVerse {
    int surah = 0;
    int ayah = 0;
    std::string text;
};

struct SourceSurah {
    int number = 0;
    std::string nameAr;            // quran-json
    std::string transliteration;   // quran-json
    std::string meaningEn;         // quran-meta, English
    std::string transliterationAlt; // quran-meta, English
    bool meccan = false;
    int ayahCount = 0;
    int firstAyahId = 0;           // 1 for 1:1
    int rukuCount = 0;
};

// The traditional lists of quran-meta as the 1-based ids of the verses that
// start each unit (1 = 1:1), without the list's leading 0 and closing sentinel.
struct MushafLists {
    std::vector<int> pageStarts;     // 604
    std::vector<int> juzStarts;      // 30
    std::vector<int> quarterStarts;  // 240
    std::vector<int> rukuStarts;     // 556
    std::vector<int> sajdaAyahs;     // 15 verse ids
};

// A correction of a traditional list.
struct ListCorrection {
    std::string list;
    std::string from;  // verse key
    std::string to;
    std::string why;
};

struct PinnedSources {
    std::vector<SourceFile> files;
    std::vector<SourceVerse> verses;   // 6,236, corrected, in reading order
    std::vector<SourceSurah> surahs;   // 114
    MushafLists lists;
    std::vector<ListCorrection> listCorrections;

    // Reads and checks every input: each stored file must match its digest,
    // the lists must be complete and ascending, the surah records must agree
    // with one another and with the text.
    static PinnedSources load(const std::filesystem::path &sourcesDir);

    const SourceFile &file(const std::string &stored) const;
};

} // namespace nivora::content
