// nivora-content: builds the content package.
//
//   nivora-content [--sources DIR] [--out DIR] [--addons-out DIR] [--addon CODE=TEXT.json.gz,FONT.ttf]...
//
// Reads the pinned inputs of DIR (default content-sources) and writes the
// package into the assets folder (default assets). The narration add-ons
// built from the Complex's texts are described in the manifest and, with
// --addons-out, written into that folder for the publisher. Each --addon
// describes a further add-on in the manifest; its files are not copied.

#include <cstdio>
#include <iostream>
#include <string>

#include "content_builder.h"

namespace {

void printUsage()
{
    std::cerr << "usage: nivora-content [--sources DIR] [--out DIR] [--addons-out DIR] "
                 "[--addon CODE=TEXT.json.gz,FONT.ttf]...\n";
}

// Takes a fraction, not a percentage: 0.034 prints as "3.4 %".
std::string percent(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", value * 100.0);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    nivora::content::BuildOptions options;
    options.sourcesDir = "content-sources";
    options.outputDir = "assets";
    // Repeating a folder option replaces the earlier value, whereas each --addon appends another
    // entry.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The test for a following argument is part of the match, so an option given last without
        // its value falls through to the usage message and exit code 2. The following argument is
        // taken as the value whatever it looks like, even if it begins with two hyphens.
        if ((argument == "--sources" || argument == "--out" || argument == "--addons-out" || argument == "--addon")
            && i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--sources") {
                options.sourcesDir = value;
            } else if (argument == "--addons-out") {
                options.addonsOutputDir = value;
            } else if (argument == "--out") {
                options.outputDir = value;
            } else {
                const auto equals = value.find('=');
                // The comma is searched for from the equals sign onwards, so a comma inside the
                // code part cannot be mistaken for the separator between the two files. Without an
                // equals sign the search starts at 0 merely to have a valid position; the check
                // below rejects that value anyway.
                const auto comma = value.find(',', equals == std::string::npos ? 0 : equals);
                if (equals == std::string::npos || comma == std::string::npos) {
                    printUsage();
                    return 2;
                }
                // For "warsh=a.json.gz,b.ttf" the equals sign is at 5 and the comma at 15, which
                // gives "warsh", the 9 characters "a.json.gz" and "b.ttf". Any later comma stays
                // in the font path.
                options.addons.push_back({value.substr(0, equals), value.substr(equals + 1, comma - equals - 1),
                                          value.substr(comma + 1)});
            }
        } else {
            printUsage();
            return 2;
        }
    }

    // The report is printed only once the build has returned. An exception from the build goes to
    // standard error and ends with exit code 1, apart from the 2 used for bad arguments.
    try {
        const nivora::content::BuildReport report = nivora::content::buildContentPackage(options);
        std::cout << "Wrote " << report.files.size() << " files and the manifest into " << options.outputDir.string()
                  << "\n"
                  << "Quantities: " << report.tokens << " tokens, " << report.words << " words, " << report.letters
                  << " letters\n"
                  << "Common boundary keys: " << report.commonBoundaryKeys << " ("
                  << report.otherUncommonVerseEnds.size()
                  << " verse ends left out beyond 1:1 and the opening letters)\n"
                  << "Verse ends: " << report.semantic.preferred << " preferred, " << report.semantic.acceptable
                  << " acceptable, " << report.semantic.topicForbidden << " topic_forbidden, "
                  << report.semantic.hardForbidden << " hard_forbidden (" << report.semantic.continuityConflicts
                  << " traditional ends given up for continuity, " << report.semantic.openingsAtTraditionalEnds
                  << " traditional ends kept before a dependent opening, " << report.semantic.links << " links)\n";
        std::cout << "Add-ons:";
        for (const std::string &code : report.addons)
            std::cout << " " << code;
        std::cout << (options.addonsOutputDir.empty() ? " (described in the manifest)\n"
                                                      : " (written into " + options.addonsOutputDir.string() + ")\n");
        for (const auto &figure : report.traditional)
            std::cout << "Mushaf " << figure.level << " (" << figure.sections
                      << "): largest deviation " << percent(figure.largestDeviation) << "\n";
        // Without the engine there are no eighths or default plan figures to print, so the report
        // ends here. Exit code 3 lets a calling script tell this reduced package from a complete
        // one (0) and from a failed build (1).
        if (!report.engineAvailable) {
            std::cout << "The division engine is not built: the eighths of a hizb, the ready plans and the default "
                         "plan were not written.\n";
            return 3;
        }
        std::cout << "Eighths: " << report.eighthsFromPreferred << " with the default settings, "
                  << report.eighthsFromAcceptable << " with acceptable ends, " << report.eighthsFromFallback
                  << " with the policy fallback, " << report.eighthsFromOpenPolicy << " with every end allowed\n";
        for (const auto &figure : report.defaultPlan)
            std::cout << "Default plan " << figure.level << " (" << figure.sections
                      << "): largest deviation " << percent(figure.largestDeviation) << "\n";
    } catch (const std::exception &error) {
        std::cerr << "nivora-content: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
