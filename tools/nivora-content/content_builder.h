#pragma once

// Builds the content package from the pinned sources: the common data, the
// Hafs text, the baseline, the reader divisions, the ready plans, the default
// plan, the fonts, the licence texts and, last, the manifest.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json_access.h"
#include "semantic_rules.h"

namespace nivora::content {

// A narration add-on whose files a publisher distributes beside the
// application; the manifest describes them, the package does not carry them.
struct AddonInput {
    std::string code;
    std::filesystem::path textFile;  // riwaya_<code>.json.gz
    std::filesystem::path fontFile;  // the narration's font
};

struct BuildOptions {
    std::filesystem::path sourcesDir;  // content-sources/
    std::filesystem::path outputDir;   // assets/
    std::vector<AddonInput> addons;
    // Where the narration add-ons built from the Complex's texts are written
    // (riwaya_<code>.json.gz and the font under its family name); not
    // written when empty. The manifest describes them either way.
    std::filesystem::path addonsOutputDir;
    // Whether to produce what the division engine computes (the eighths of
    // the baseline, the ready plans and the default plan). Without it the
    // package lacks those files.
    bool engineOutputs = true;
};

struct LevelFigure {
    std::string level;
    int sections = 0;
    double largestDeviation = 0.0;
};

struct BuildReport {
    bool engineAvailable = false;
    SemanticCounts semantic;
    long tokens = 0;
    long words = 0;
    long letters = 0;
    int commonBoundaryKeys = 0;
    // Hafs verse ends that some counting tradition does not share, beyond
    // the end of 1:1 and the verses of separated opening letters.
    std::vector<std::string> otherUncommonVerseEnds;
    // The narration add-ons built from the Complex's texts, by code.
    std::vector<std::string> addons;
    int eighthsFromPreferred = 0;
    int eighthsFromAcceptable = 0;
    int eighthsFromFallback = 0;
    int eighthsFromOpenPolicy = 0;
    std::vector<LevelFigure> defaultPlan;   // juz, hizb, eighth_hizb
    std::vector<LevelFigure> traditional;   // juz, hizb, quarter_hizb of the mushaf
    std::vector<std::string> files;         // manifest paths, in manifest order
};

BuildReport buildContentPackage(const BuildOptions &options);

// The narration catalog of the common data (20 entries).
Json narrationCatalog();

// Verse ends documented as not counted in every counting tradition (the end
// of 1:1 and the verses of separated opening letters), as verse keys. The
// aligned texts must agree.
const std::vector<std::string> &uncommonVerseEnds();

} // namespace nivora::content
