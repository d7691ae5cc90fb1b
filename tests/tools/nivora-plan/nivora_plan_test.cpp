/*
 * Each test drives the built plan tool as a separate process through the shell and judges it by
 * its exit status, standard output and standard error. The fixture gives a test its own scratch
 * directory, where request files are written and the two output streams are captured for reading
 * back. Successful plans are decoded with the codec, and failures are mostly compared word for
 * word. The statuses follow one scheme: 0 for a result, 1 for a request or input that cannot be
 * served, 2 for a wrong command line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/documents/plan_codec.h"
#include "engine/worker/plan_generation_request.h"
#include "engine/nesting_fixture.h"
#include "support/content_payload.h"
#include "support/sample_corpus.h"
#include "support/test_paths.h"

using namespace nivora;
namespace fs = std::filesystem;

namespace {

// status stays -1 when the shell did not exit normally, so it can never match an expected exit
// code.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class NivoraPlanTool : public testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes that run at the same time out of each other's
        // directories.
        m_dir = fs::temp_directory_path() / ("nivora-plan-test-" + std::to_string(std::random_device()()));
        fs::create_directories(m_dir);
    }

    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string &name, const std::string &text) const
    {
        const fs::path path = m_dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool can open the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the tool through the shell; `arguments` is shell text.
    ToolRun run(const std::string &arguments, const std::string &prefix = {}) const
    {
        // The shell truncates both files on each run, so a second run in one test reads only its
        // own output. Earlier results keep their text.
        const fs::path out = m_dir / "out.txt";
        const fs::path err = m_dir / "err.txt";
        // The quotes keep paths with spaces in one piece. The arguments stay unquoted, so callers
        // quote their own paths and may add a redirection such as "- <'file'".
        const std::string command = prefix + "'" + NIVORA_PLAN_BINARY + "' " + arguments + " >'" + out.string()
                                    + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        ToolRun result;
        // std::system returns a wait status, not the exit code, which has to be extracted before
        // it can be compared with 1 or 2.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = test::readFile(out);
        result.err = test::readFile(err);
        return result;
    }

    // As run, but the tool is killed when it has not ended after a minute,
    // so that a tool that blocks fails the test instead of hanging it.
    ToolRun runGuarded(const std::string &arguments) const { return run(arguments, "timeout -s KILL 60 "); }

    // The narration code is put in unchecked, so a code the corpus lacks still gives a well-formed
    // request that fails only inside the tool.
    std::string smallRequest(const std::string &code) const
    {
        PlanGenerationRequest request;
        request.assets = generationPayloadFromJson(test::SmallCorpus({{5, 5}, {5, 5}}).payload());
        request.riwayaCode = code;
        request.levels = {2};
        request.range = {{1, 1}, {2, 2}};
        return request.toJsonText();
    }

    fs::path m_dir;
};

TEST_F(NivoraPlanTool, WritesThePlanOfARequestFile)
{
    const fs::path request = write("request.json", smallRequest("hafs"));
    const ToolRun result = run("'" + request.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty());
    const NivoraPlan plan = NivoraPlanCodec::decode(result.out);
    // The single factor 2 in the request gives one level with two parts. The assertion also guards
    // the index below.
    ASSERT_EQ(plan.levels.size(), 1u);
    EXPECT_EQ(plan.levels[0].second.size(), 2u);
}

TEST_F(NivoraPlanTool, ReadsTheRequestFromStandardInput)
{
    const fs::path request = write("request.json", smallRequest("hafs"));
    const ToolRun result = run("- <'" + request.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(NivoraPlanCodec::decode(result.out).levels.size(), 1u);
}

TEST_F(NivoraPlanTool, ReportsAFailureAsOneLine)
{
    const fs::path request = write("request.json", smallRequest("warsh"));
    const ToolRun result = run("'" + request.string() + "'");
    EXPECT_EQ(result.status, 1);
    // Comparing the whole text, newline included, proves that nothing else is printed around the
    // message.
    EXPECT_EQ(result.err, "Riwaya is not loaded: warsh\n");
    EXPECT_TRUE(result.out.empty());

    const ToolRun missing = run("'" + (m_dir / "none.json").string() + "'");
    EXPECT_EQ(missing.status, 1);
}

TEST_F(NivoraPlanTool, RefusesAWrongCommandLine)
{
    // No request.json is written here. Status 2, not the 1 of a missing file, shows that the
    // command line is refused before the file matters.
    for (const std::string arguments :
         {"", "--sample --levels 0x2", "--bogus", "--sample request.json", "request.json --levels 30",
          "--sample --strategy sideways", "--sample --content assets/quran", "--content"}) {
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.err.find("Usage:"), std::string::npos) << arguments;
    }
}

TEST_F(NivoraPlanTool, SummarisesTheFullSizeSample)
{
    const ToolRun result = run("--sample --summary");
    ASSERT_EQ(result.status, 0) << result.err;
    // The searched text includes the column padding, so a change to the table's layout breaks
    // these checks as well as a wrong count. The last count is 60 * 8 = 480.
    EXPECT_NE(result.out.find("juz                  30"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("hizb                 60"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("eighth_hizb         480"), std::string::npos) << result.out;
}

TEST_F(NivoraPlanTool, DividesTheBundledContent)
{
    const ToolRun result = run("--content '" + test::bundledQuranDirectory().string()
                               + "' --levels 4x2 --strategy atomic --range 2:1-2:286");
    ASSERT_EQ(result.status, 0) << result.err;
    const NivoraPlan plan = NivoraPlanCodec::decode(result.out);
    ASSERT_EQ(plan.levels.size(), 2u);
    // Factors multiply down the levels: "4x2" gives 4 parts, then 4 * 2 = 8.
    EXPECT_EQ(plan.levels[0].second.size(), 4u);
    EXPECT_EQ(plan.levels[1].second.size(), 8u);
    EXPECT_EQ(plan.settings["hierarchy_strategy"], "atomic");
    EXPECT_EQ(plan.effectiveRange, (QuranRange{{2, 1}, {2, 286}}));

    // The directory exists but holds no content, so this is a failure with status 1, not a usage
    // error.
    const ToolRun missing = run("--content '" + m_dir.string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("common.json.gz"), std::string::npos);
}

// Only a regular file of a request's size is read: a FIFO would block the
// open for ever and /dev/zero never ends.
TEST_F(NivoraPlanTool, RefusesInputsThatAreNotRequestFiles)
{
    const fs::path fifo = m_dir / "request.fifo";
    // Mode 0600 lets the tool's user open the FIFO, so the refusal comes from its type and not
    // from its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path large = m_dir / "large.json";
    std::ofstream(large, std::ios::binary) << "{";
    // Extends the file to one byte over the limit, 67108865 bytes, without writing them out.
    fs::resize_file(large, 64u * 1024 * 1024 + 1);

    struct Case {
        std::string arguments;
        std::string message;
    };
    // Standard input is not held to being a regular file, so /dev/zero gets as far as the size
    // limit there, while as a path it is refused by type.
    const std::vector<Case> cases{
        {"'" + fifo.string() + "'", "Cannot read " + fifo.string() + ": not a regular file\n"},
        {"/dev/zero", "Cannot read /dev/zero: not a regular file\n"},
        {"'" + m_dir.string() + "'", "Cannot read " + m_dir.string() + ": not a regular file\n"},
        {"'" + large.string() + "'",
         "Cannot read " + large.string() + ": the file is too large for a request (more than 64 MiB)\n"},
        {"- </dev/zero", "Cannot read standard input: the input is too large for a request (more than 64 MiB)\n"},
    };
    for (const Case &c : cases) {
        const ToolRun result = runGuarded(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.err, c.message) << c.arguments;
        EXPECT_TRUE(result.out.empty()) << c.arguments;
    }
}

// Requests that would crash the tool or cost it unbounded time and memory
// end with their error.
TEST_F(NivoraPlanTool, ReportsHostileRequestsAsFailures)
{
    const Json small = Json::parse(smallRequest("hafs"));
    struct Case {
        const char *name;
        std::string request;
        std::string message;
    };
    std::string deep = small.dump();
    // Index 1 is just after the opening brace, so {"a":1} becomes {"notes":...,"a":1}. Splicing
    // text avoids building the deep value as a Json here.
    deep.insert(1, R"("notes":)" + test::deeplyNestedObject(test::kHostileDepth) + ",");
    Json manyLevels = small;
    // Factors of 1 keep the product at 1, so it is the number of factors that is refused, not the
    // number of parts.
    manyLevels["levels"] = Json(std::vector<int>(100001, 1));
    Json hostileRatio = small;
    hostileRatio["settings"]["minimum_quantity_ratio"] = -1e9;
    const std::vector<Case> cases{
        {"deep", deep,
         "Invalid JSON in plan generation request: the value is nested too deeply (more than 512 levels)\n"},
        {"levels", manyLevels.dump(), "Must contain at most 64 factors\n"},
        {"ratio", hostileRatio.dump(), "minimum_quantity_ratio must be between 0 and 1 (found -1e+09).\n"},
    };
    for (const Case &c : cases) {
        const fs::path request = write(std::string(c.name) + ".json", c.request);
        const ToolRun result = runGuarded("'" + request.string() + "' --summary");
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, c.message) << c.name;
    }
}

} // namespace
