// nivora-plan: runs the plan worker on a generation request and prints the
// plan. Exit status 0 on success, 1 when the generation fails (the failure's
// message on standard error), 2 when the command line is wrong.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/documents/plan_codec.h"
#include "engine/documents/plan_settings.h"
#include "engine/documents/riwaya_info.h"
#include "engine/enumerations.h"
#include "engine/errors.h"
#include "engine/json_access.h"
#include "engine/worker/plan_generation_request.h"
#include "engine/worker/plan_worker.h"
#include "support/content_payload.h"
#include "support/sample_corpus.h"

using namespace nivora;

namespace {

// The defaults and the size limit appear here as plain text. They are set in Options and
// kMaximumRequestBytes, so a change there has to be repeated here.
constexpr const char *kUsage = R"(Usage:
  nivora-plan REQUEST.json [--summary]      divide as the generation request says
  nivora-plan - [--summary]                 read the request from standard input
  nivora-plan --content DIR [OPTIONS]       divide a content package folder (assets/quran)
  nivora-plan --sample [OPTIONS]            divide the generated full-size sample corpus

Options with --content and --sample:
  --riwaya hafs                   narration of the content package (default hafs)
  --levels 30x2x8                 level factors, outermost first (default 30x2x8)
  --strategy top-down|atomic      hierarchy strategy (default top-down)
  --metric tokens|words|letters   quantity to balance (default tokens)
  --range 2:1-2:286               verses to divide (default 1:1-114:6)

--summary prints a table of the levels instead of the plan JSON. A request
file must be a regular file of at most 64 MiB.
)";

// A wrong command line, kept apart from generation failures because main answers it with status 2
// instead of 1. An empty message asks for the usage text alone.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parsed command line. When parseArguments returns, exactly one of requestPath,
// contentDirectory and sample is set.
struct Options {
    // "-" stands for standard input.
    std::optional<std::string> requestPath;
    std::optional<std::string> contentDirectory;
    std::string riwayaCode = kHafsCode;
    bool sample = false;
    bool summary = false;
    std::vector<int> levels = kDefaultDivisionLevels;
    // Only the hierarchy strategy and the quantity metric can be changed from the command line;
    // the other settings keep their defaults.
    PlanSettings settings;
    QuranRange range{kFirstAyah, kLastAyah};
    // Set by the five options that shape a built request, so that they can be refused next to a
    // request file, even when the value given equals the default.
    bool buildOptionGiven = false;
};

// Accepts a number from 1 up that fills the whole text; `what` names the value in the message.
int positiveInteger(const std::string &text, const std::string &what)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    // stoi stops at the first character it cannot use, so "30a" gives 30 with used at 2, and the
    // comparison with the length 3 refuses it. Text without a number and values too large for int
    // arrive here with used at 0.
    if (used == 0 || used != text.size() || value < 1)
        throw UsageError("Invalid " + what + ": " + text);
    return value;
}

// "30x2x8" gives 30, 2, 8. An empty part, as in "30x" or "30xx8", is refused by positiveInteger.
std::vector<int> parseLevels(const std::string &text)
{
    std::vector<int> levels;
    std::size_t start = 0;
    while (true) {
        const std::size_t x = text.find('x', start);
        // For the last part x is npos, and the count is then larger than what remains, so substr
        // takes everything to the end.
        levels.push_back(positiveInteger(text.substr(start, x - start), "levels"));
        if (x == std::string::npos)
            break;
        start = x + 1;
    }
    return levels;
}

// Splits at the first colon, so "2:1:3" leaves "1:3" as the verse, which positiveInteger refuses.
// Only the form is checked here, not whether the surah has such a verse.
AyahRef parseRef(const std::string &text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("Invalid verse: " + text);
    return {positiveInteger(text.substr(0, colon), "surah"), positiveInteger(text.substr(colon + 1), "verse")};
}

QuranRange parseRange(const std::string &text)
{
    // Verse numbers carry no sign, so the first dash is the separator: "2:1-2:286" splits into 2:1
    // and 2:286. A further dash ends up in the second verse and is refused there.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos)
        throw UsageError("Invalid range: " + text);
    return {parseRef(text.substr(0, dash)), parseRef(text.substr(dash + 1))};
}

Options parseArguments(int argc, char **argv)
{
    Options options;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Takes the next argument as the option's value and moves the loop index past it, so it
        // must be called once per option. `argument` still refers to the option itself, which is
        // what the message names.
        const auto value = [&]() -> const std::string & {
            if (i + 1 >= arguments.size())
                throw UsageError("Missing value for " + argument);
            return arguments[++i];
        };
        try {
            if (argument == "--summary") {
                options.summary = true;
            } else if (argument == "--sample") {
                options.sample = true;
            } else if (argument == "--content") {
                options.contentDirectory = value();
            } else if (argument == "--riwaya") {
                options.riwayaCode = value();
                options.buildOptionGiven = true;
            } else if (argument == "--levels") {
                options.levels = parseLevels(value());
                options.buildOptionGiven = true;
            } else if (argument == "--strategy") {
                options.settings.hierarchyStrategy = hierarchyStrategyFromWireName(value());
                options.buildOptionGiven = true;
            } else if (argument == "--metric") {
                options.settings.quantityMetric = quantityMetricFromWireName(value());
                options.buildOptionGiven = true;
            } else if (argument == "--range") {
                options.range = parseRange(value());
                options.buildOptionGiven = true;
            } else if (argument == "-h" || argument == "--help") {
                // Leaves through the same path as an error, so help goes to standard error and the
                // status is 2.
                throw UsageError("");
            } else if (argument == "-" || argument.rfind("--", 0) != 0) {
                // A word that does not start with "--" is the request, and a second one is refused
                // rather than replacing the first. Repeating an option such as --levels is
                // allowed, and its last value counts.
                if (options.requestPath)
                    throw UsageError("Only one request may be given");
                options.requestPath = argument;
            } else {
                throw UsageError("Unknown option: " + argument);
            }
        } catch (const FormatError &error) {
            // Turns a FormatError raised while reading an option's value into a usage error, so
            // that main prints the usage and returns 2. UsageErrors thrown above are not
            // FormatErrors and pass through unchanged.
            throw UsageError(error.what());
        }
    }
    // The three ways to name the input exclude one another. This is checked after the loop so that
    // the order of the arguments does not matter.
    const int sources = (options.sample ? 1 : 0) + (options.contentDirectory ? 1 : 0) + (options.requestPath ? 1 : 0);
    if (sources != 1)
        throw UsageError(sources == 0 ? "No request given" : "Give one request, --content or --sample");
    // A request file already carries its own narration, levels, settings and range. --summary is
    // not in this group, as it only changes the output.
    if (options.buildOptionGiven && options.requestPath)
        throw UsageError("--riwaya, --levels, --strategy, --metric and --range apply to --content and --sample");
    return options;
}

// A request holds a narration's text and common data: a few megabytes.
constexpr std::size_t kMaximumRequestBytes = 64u * 1024 * 1024;

// `what` is "file" or "input".
[[noreturn]] void requestTooLarge(const std::string &path, const char *what = "file")
{
    throw NivoraError("Cannot read " + path + ": the " + what + " is too large for a request (more than "
                      + std::to_string(kMaximumRequestBytes / (1024 * 1024)) + " MiB)");
}

// Reads at most kMaximumRequestBytes from `stream`; more is a failure.
std::string readLimited(std::istream &stream, const std::string &path)
{
    std::string text;
    char buffer[1 << 16];
    // A last block shorter than the buffer makes read fail but still leaves its bytes in gcount.
    // With 100,000 bytes, the first pass takes 65,536 and the second, failed read still delivers
    // 34,464; the third finds nothing and ends the loop.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (text.size() > kMaximumRequestBytes)
            requestTooLarge(path, "input");
    }
    // Reaching the end of the input also stops the loop and is normal; only a real read error sets
    // bad.
    if (stream.bad())
        throw NivoraError("Cannot read " + path);
    return text;
}

// Only a regular file is read: a FIFO would block the open and a device such
// as /dev/zero never ends. The file is opened without blocking, its type and
// size are checked on the open descriptor, and the read stops at the limit.
std::string readRequest(const std::string &path)
{
    if (path == "-")
        return readLimited(std::cin, "standard input");
    // O_NOCTTY keeps a terminal named by the path from becoming the controlling terminal of the
    // process.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw NivoraError("Cannot read " + path + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, including the exceptions below. It is created only
    // after the open has succeeded, so it never holds -1.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    // Asks the open descriptor and not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0)
        throw NivoraError("Cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw NivoraError("Cannot read " + path + ": not a regular file");
    // Refuses an oversized file before reading any of it; exactly 64 MiB still passes.
    if (static_cast<std::uintmax_t>(status.st_size) > kMaximumRequestBytes)
        requestTooLarge(path);
    // Back to blocking reads: a regular file never blocks for long.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            // A signal interrupted the call before any data arrived, so the read is simply
            // repeated.
            if (errno == EINTR)
                continue;
            throw NivoraError("Cannot read " + path + ": " + std::strerror(errno));
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > kMaximumRequestBytes) // the file grew while it was read
            requestTooLarge(path);
    }
    return text;
}

// The request for --content or --sample.
std::string builtRequest(const Options &options)
{
    PlanGenerationRequest request;
    // The sample corpus takes no narration code, so with --sample the code goes into the request
    // but does not choose the text.
    request.assets = generationPayloadFromJson(options.contentDirectory
                                                   ? test::contentPayload(*options.contentDirectory, options.riwayaCode)
                                                   : test::sampleCorpusPayload());
    request.riwayaCode = options.riwayaCode;
    request.levels = options.levels;
    request.settings = options.settings;
    request.range = options.range;
    // Returned as text so that a built request takes the same way as one read from a file: to the
    // worker, and to surahLastVerses for the summary.
    return request.toJsonText();
}

// The last verse of each surah, and the corpus's last verse, from the
// request's narration text.
std::map<int, int> surahLastVerses(const std::string &requestText)
{
    // The map stays empty when the request lacks the expected shape. The summary is still printed
    // then, with no section counted as a surah end.
    std::map<int, int> last;
    // The nesting is checked on the raw text, before a tree is built from it.
    if (json::nestsTooDeeply(requestText))
        return last;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    const Json request = Json::parse(requestText, nullptr, false);
    const Json *rows = nullptr;
    // Each member is tested before it is indexed, because operator[] on a constant object requires
    // the key to exist.
    if (request.is_object() && request.contains("assets") && request["assets"].is_object()
        && request["assets"].contains("riwaya") && request["assets"]["riwaya"].is_object()
        && request["assets"]["riwaya"].contains("ayahs"))
        rows = &request["assets"]["riwaya"]["ayahs"];
    if (!rows || !rows->is_array())
        return last;
    for (const Json &row : *rows) {
        // A row starts with its surah and verse numbers. A surah's entry begins at 0 and keeps the
        // maximum, so the order of rows does not matter: 1:1, 1:7 and 1:3 leave 7 for surah 1.
        if (row.is_array() && row.size() > 1 && row[0].is_number() && row[1].is_number())
            last[row[0].get<int>()] = std::max(last[row[0].get<int>()], row[1].get<int>());
    }
    return last;
}

void printSummary(const NivoraPlan &plan, const std::map<int, int> &lastVerses, double milliseconds)
{
    // The temporary strings live until printf returns, which keeps their c_str pointers valid.
    std::printf("%s, %s, %s", plan.riwaya.code.c_str(), std::string(toWireName(plan.quantityMetric)).c_str(),
                plan.settings.value("hierarchy_strategy", std::string("?")).c_str());
    if (plan.effectiveRange)
        std::printf(", %s..%s", plan.effectiveRange->start.key().c_str(), plan.effectiveRange->end.key().c_str());
    if (plan.countingPolicy)
        std::printf(", first surah shown but not counted");
    std::printf(", generated in %.0f ms\n\n", milliseconds);
    std::printf("%-14s %8s %10s %10s %11s %10s %11s %8s\n", "level", "sections", "mean dev", "max dev", "surah ends",
                "preferred", "acceptable", "other");
    for (const auto &[name, sections] : plan.levels) {
        double sum = 0.0;
        double largest = 0.0;
        int surahEnds = 0;
        int preferred = 0;
        int acceptable = 0;
        int other = 0;
        for (const NivoraSegment &section : sections) {
            sum += section.deviation;
            largest = std::max(largest, section.deviation);
            // Each section falls into exactly one of the four end columns, so they add up to the
            // section count. The surah end is tested first and wins over whatever status the
            // boundary carries.
            auto last = lastVerses.find(section.end.surah);
            if (last != lastVerses.end() && last->second == section.end.ayah)
                ++surahEnds;
            else if (section.endBoundaryScore.boundaryStatus == BoundaryDecisionStatus::preferred)
                ++preferred;
            else if (section.endBoundaryScore.boundaryStatus == BoundaryDecisionStatus::acceptable)
                ++acceptable;
            else
                ++other;
        }
        // A level without sections shows 0 instead of dividing by zero.
        const double mean = sections.empty() ? 0.0 : sum / static_cast<double>(sections.size());
        // Deviations are fractions and are printed as percentages: 0.02 and 0.04 give a mean of
        // 3.0% and a maximum of 4.0%.
        std::printf("%-14s %8zu %9.1f%% %9.1f%% %11d %10d %11d %8d\n", name.c_str(), sections.size(), mean * 100,
                    largest * 100, surahEnds, preferred, acceptable, other);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    // Parsing has its own try block so that a wrong command line ends with status 2; whatever
    // fails after it ends with 1.
    try {
        options = parseArguments(argc, argv);
    } catch (const UsageError &error) {
        if (*error.what())
            std::fprintf(stderr, "nivora-plan: %s\n\n", error.what());
        std::fputs(kUsage, stderr);
        return 2;
    }

    try {
        const std::string requestText = options.requestPath ? readRequest(*options.requestPath) : builtRequest(options);
        // The clock starts once the request text is complete, so the time shown covers the worker
        // alone, not reading or building the request.
        const auto started = std::chrono::steady_clock::now();
        const std::string planText = generatePlanWorker(requestText);
        const double milliseconds
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (options.summary) {
            // The plan is decoded and the request parsed before printSummary runs, so a failure in
            // either leaves standard output empty.
            printSummary(NivoraPlanCodec::decode(planText), surahLastVerses(requestText), milliseconds);
        } else {
            std::fwrite(planText.data(), 1, planText.size(), stdout);
            std::fputc('\n', stdout);
        }
        // Output may still sit in the buffer. Flushing here lets a failed write, for example on a
        // full disk, end with status 1; after the return it could no longer be reported.
        if (std::fflush(stdout) != 0)
            throw NivoraError("Cannot write the plan");
        return 0;
    } catch (const std::exception &error) {
        std::string message = error.what();
        // Line breaks become spaces so that a failure is always one line on standard error.
        for (char &c : message) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
}
