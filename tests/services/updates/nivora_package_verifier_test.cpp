/*
 * Runs sample packages, sound and damaged, through NivoraPackageVerifier and checks which error
 * comes out. Most tests call verifyFile, which turns a thrown UpdateException into an Outcome
 * holding its code, message and cause. A table of documents covers the content rules of the
 * package kinds, and single tests cover the steps before them: length, digest, decompression, size
 * limit and JSON form. A content rule is reached only when the announced length and digest fit the
 * bytes, so the helpers describe a package by the bytes it serves. The mutation test finally
 * drives damaged variants through the same path and accepts only coded update errors.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/updates/nivora_package_verifier.h"
#include "signed_release_fixture.h"
#include "support/mutations/byte_mutations.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The message of an error held in an exception_ptr.
std::string messageOf(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is handled first. The gzip
    // test compares against this text to tell that a cause was set.
    if (!error)
        return "(none)";
    try {
        // An exception_ptr gives no direct access to its exception; rethrowing and catching it is
        // the way to reach what(). The text is copied into the returned string.
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return exception.what();
    }
}

// An empty code is the mark of acceptance. The cause is empty for an accepted file but "(none)"
// for a refusal that carries no inner exception, so the two can be told apart.
struct Outcome {
    std::optional<UpdateFailureCode> code; // nothing: accepted
    std::string message;
    std::string cause;
};

// The bytes are passed apart from the file so that a test can deliver something other than what
// the package announces. Only UpdateException is caught: any other exception type escapes and
// fails the calling test.
Outcome verifyFile(const ReleaseFile &file, QByteArray bytes, qint64 limit = NivoraPackageVerifier::defaultMaxUncompressedBytes)
{
    try {
        NivoraPackageVerifier(limit).verify(file.package(), bytes);
        return {};
    } catch (const UpdateException &error) {
        return {error.code(), error.what(), messageOf(error.cause())};
    }
}

// Delivers just what the package announces, which leaves the content to decide the outcome.
Outcome verifyFile(const ReleaseFile &file)
{
    return verifyFile(file, file.served);
}

// A file of the given role at the given path (gzip when it ends in .gz).
ReleaseFile fileOf(const QString &role, const QString &path, const Json &document,
                   std::optional<QString> riwayaCode = std::nullopt)
{
    // The id set here reappears in the expected messages, as in "Package pkg failed SHA-256
    // verification." Deriving compression from the suffix keeps path and encoding in agreement.
    ReleaseFile file = ReleaseFile::of(QStringLiteral("pkg"), role, path, document, path.endsWith(u".gz"));
    file.riwayaCode = std::move(riwayaCode);
    return file;
}

// The document is taken by value, so the change edits a copy and one sample can feed many cases.
Json with(Json document, const std::function<void(Json &)> &change)
{
    change(document);
    return document;
}

// The name becomes part of the test's name and must therefore be unique and free of spaces and
// punctuation. The cause is the text of the inner exception, not of the UpdateException around it.
struct ContentCase {
    const char *name;
    ReleaseFile file;
    const char *cause; // nullptr: accepted
};

// GoogleTest finds this function by argument-dependent lookup and uses it when it prints a
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ContentCase &contentCase, std::ostream *out)
{
    *out << contentCase.name;
}

const QString common = QStringLiteral("common");
const QString plan = QStringLiteral("plan");
const QString riwaya = QStringLiteral("riwaya");
const QString hafsText = QStringLiteral("quran/riwaya_hafs.json.gz");
const QString khatma = QStringLiteral("quran/ready_plan_khatma_7_days.json.gz");
const std::optional<QString> hafs = QStringLiteral("hafs");

// The cases for all package kinds stand in one list, since the path and role inside each file
// select the rules that apply to it.
std::vector<ContentCase> contentCases()
{
    // The returned lambda outlives this call, so it captures key and size by value. Resizing the
    // underlying array drops elements from the end: 113 surahs or 603 pages are one short of the
    // full 114 and 604.
    const auto truncateArray = [](const char *key, std::size_t size) {
        return [=](Json &document) { document[key].get_ref<Json::array_t &>().resize(size); };
    };
    // Replaces the member, or adds it if the document has none.
    const auto setMember = [](const char *key, Json value) {
        return [=](Json &document) { document[key] = value; };
    };
    // Verse rows are positional: index 1 holds the verse number and index 8 the page. So
    // setLastRow(1, 5) makes the text end at verse 5, and setLastRow(8, 603) makes it end on page
    // 603.
    const auto setLastRow = [](std::size_t index, Json value) {
        return [=](Json &document) { document["ayahs"].back()[index] = value; };
    };
    const Json planDocument = samplePlan();

    // Accepted cases mark where a rule stops: 25 catalog entries pass and 19 fail, a last verse of
    // 7 passes and 5 fails, and common.json.gz is recognised with or without its directory. A
    // baseline file is held to less, as {"levels": 1} passes and only the empty object is refused.
    return {
        {"commonData", fileOf(common, QStringLiteral("quran/common.json.gz"), sampleCommonData()), nullptr},
        {"commonDataWith25CatalogEntries", fileOf(common, QStringLiteral("quran/common.json.gz"), sampleCommonData(25)),
         nullptr},
        {"commonDataAtTheTop", fileOf(common, QStringLiteral("common.json.gz"), sampleCommonData()), nullptr},
        {"commonDataWith19CatalogEntries", fileOf(common, QStringLiteral("quran/common.json.gz"), sampleCommonData(19)),
         "Incomplete common Quran corpus."},
        {"commonDataWith113Surahs",
         fileOf(common, QStringLiteral("quran/common.json.gz"), with(sampleCommonData(), truncateArray("surahs", 113))),
         "Incomplete common Quran corpus."},
        {"commonDataWith603Pages",
         fileOf(common, QStringLiteral("quran/common.json.gz"), with(sampleCommonData(), truncateArray("pages", 603))),
         "Incomplete common Quran corpus."},
        {"commonDataOfSchema2",
         fileOf(common, QStringLiteral("quran/common.json.gz"), with(sampleCommonData(), setMember("schema_version", 2))),
         "Incomplete common Quran corpus."},
        // The path of the common data decides before the role does.
        {"commonDataPathWithPlanRole", fileOf(plan, QStringLiteral("quran/common.json.gz"), planDocument),
         "Incomplete common Quran corpus."},

        {"riwaya", fileOf(riwaya, hafsText, sampleRiwaya(), hafs), nullptr},
        {"riwayaOfAnotherCode",
         fileOf(riwaya, QStringLiteral("quran/riwaya_qaloun.json.gz"), sampleRiwaya(QStringLiteral("warsh")),
                QStringLiteral("qaloun")),
         "Incomplete riwaya corpus."},
        {"riwayaWithAWrongAyahCount", fileOf(riwaya, hafsText, with(sampleRiwaya(), setMember("ayah_count", 3)), hafs),
         "Incomplete riwaya corpus."},
        {"riwayaWithoutAyahs", fileOf(riwaya, hafsText, with(sampleRiwaya(), [](Json &document) {
                                          document["ayahs"] = Json::array();
                                          // The count has to follow the emptied list. Left as it
                                          // was, the mismatch between the two would already cause
                                          // the same message, and the case would say nothing about
                                          // an empty text.
                                          document["ayah_count"] = 0;
                                      }), hafs),
         "Incomplete riwaya corpus."},
        {"riwayaOf603Pages", fileOf(riwaya, hafsText, with(sampleRiwaya(), setMember("page_count", 603)), hafs),
         "Incomplete riwaya corpus."},
        {"riwayaEndingAtAyah7", fileOf(riwaya, hafsText, with(sampleRiwaya(), setLastRow(1, 7)), hafs), nullptr},
        {"riwayaEndingAtAyah5", fileOf(riwaya, hafsText, with(sampleRiwaya(), setLastRow(1, 5)), hafs),
         "Riwaya endpoints are incomplete."},
        {"riwayaEndingOnPage603", fileOf(riwaya, hafsText, with(sampleRiwaya(), setLastRow(8, 603)), hafs),
         "Riwaya endpoints are incomplete."},
        {"riwayaWithAShortFirstRow", fileOf(riwaya, hafsText, with(sampleRiwaya(), [](Json &document) {
                                                // Eight values fill the indices 0 to 7, so the page
                                                // at index 8 does not exist. The verifier has to
                                                // refuse such a row instead of reading past its end.
                                                document["ayahs"][0] = Json::array({1, 1, 0, 0, 1, 4, 4, 19});
                                            }), hafs),
         "Riwaya endpoints are incomplete."},
        {"riwayaStartingAtAyah2", fileOf(riwaya, hafsText, with(sampleRiwaya(), [](Json &document) {
                                             // Row 0, index 1 is the number of the first verse.
                                             document["ayahs"][0][1] = 2;
                                         }), hafs),
         "Riwaya endpoints are incomplete."},

        {"readyPlanCatalog", fileOf(plan, QStringLiteral("quran/ready_plans.json"), sampleReadyPlanCatalog()), nullptr},
        {"readyPlanCatalogWithoutPlans",
         fileOf(plan, QStringLiteral("ready_plans.json"), with(sampleReadyPlanCatalog(), setMember("plans", Json::array()))),
         "Incomplete ready-plan catalog."},

        {"planDocument", fileOf(plan, khatma, planDocument), nullptr},
        {"planWithEmptyLevels", fileOf(plan, khatma, with(planDocument, setMember("levels", Json::object()))),
         "Plan has no levels."},
        {"planWithoutLevels", fileOf(plan, khatma, Json{{"schema_version", 10}}), "Plan has no levels."},
        {"planWithAnEmptyFinalLevel",
         fileOf(plan, khatma, with(planDocument, [](Json &document) { document["levels"]["eighth"] = Json::array(); })),
         "Plan has an empty final level."},
        {"planWhoseFinalSegmentHasNoEnd", fileOf(plan, khatma, with(planDocument, [](Json &document) {
                                                     // The final boundary is taken from the last segment
                                                     // of the last level, so removing this one end is
                                                     // enough, whatever the earlier segments hold.
                                                     document["levels"]["day"].back().erase("end");
                                                 })),
         "Plan has no final boundary."},
        {"planEndingAt114To5", fileOf(plan, khatma, samplePlan(114, 5)), "Plan does not end at Quran 114:6."},
        // The last level in document order decides, not the last by name.
        {"planWhoseEarlierLevelEndsElsewhere", fileOf(plan, khatma, with(planDocument, [](Json &document) {
                                                          // Copied before the levels are replaced, because the
                                                          // next statement discards the original.
                                                          const Json day = document["levels"]["day"];
                                                          document["levels"] = Json::object();
                                                          document["levels"]["z_short"] = samplePlan(114, 5)["levels"]["day"];
                                                          // Inserted second, a_full is the last level and ends
                                                          // properly, so the plan passes. If Json sorted its
                                                          // keys, z_short would come last and the plan would
                                                          // be refused for ending at 114:5.
                                                          document["levels"]["a_full"] = day;
                                                      })),
         nullptr},
        {"planWhoseFinalLevelEndsElsewhere", fileOf(plan, khatma, with(planDocument, [](Json &document) {
                                                        // Added after the existing day level, this one
                                                        // becomes the last and its end at 114:5 counts,
                                                        // although day still ends correctly.
                                                        document["levels"]["z_short"] = samplePlan(114, 5)["levels"]["day"];
                                                    })),
         "Plan does not end at Quran 114:6."},
        {"baselinePublishedAsPlan",
         fileOf(plan, QStringLiteral("quran/baseline_hafs.json.gz"), planDocument), nullptr},

        {"assetManifest", fileOf(common, QStringLiteral("quran/manifest.json"), sampleAssetManifest(QStringLiteral("x"))),
         nullptr},
        {"assetManifestWithoutFiles",
         fileOf(common, QStringLiteral("manifest.json"),
                with(sampleAssetManifest(QStringLiteral("x")), setMember("files", Json::array()))),
         "Incomplete embedded asset manifest."},

        {"readerDivisions", fileOf(common, QStringLiteral("quran/reader_divisions.json"), sampleReaderDivisions()),
         nullptr},
        {"readerDivisionsOfWarsh", fileOf(common, QStringLiteral("quran/reader_divisions.json"),
                                          with(sampleReaderDivisions(), setMember("riwaya_code", "warsh"))),
         "Incomplete reader divisions."},
        {"readerDivisionsWithoutDivisions", fileOf(common, QStringLiteral("reader_divisions.json"),
                                                   with(sampleReaderDivisions(), setMember("divisions", Json::array()))),
         "Incomplete reader divisions."},

        {"emptyBaselineAsCommon", fileOf(common, QStringLiteral("quran/baseline_hafs.json.gz"), Json::object()),
         "Empty JSON object."},
        {"baselineAsCommon", fileOf(common, QStringLiteral("quran/baseline_hafs.json.gz"), Json{{"levels", 1}}), nullptr},
    };
}

// The fixture holds no state; a test's whole input is its parameter.
class ContentCheck : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentCheck, AcceptsOrNamesTheFailedCheck)
{
    const ContentCase &contentCase = GetParam();
    const Outcome outcome = verifyFile(contentCase.file);
    // An accepted case has no error to compare, so it ends here. The streamed message and cause
    // show which check refused it if it fails.
    if (!contentCase.cause) {
        EXPECT_FALSE(outcome.code) << outcome.message << " / " << outcome.cause;
        return;
    }
    // Code and message are the same for every refused case in the table. The cause alone tells
    // which rule failed, so without the last comparison a case could pass by breaking a different
    // rule.
    EXPECT_EQ(outcome.code, UpdateFailureCode::corpusInvariantFailed);
    EXPECT_EQ(outcome.message, "Package pkg violates Nivora corpus invariants.");
    EXPECT_EQ(outcome.cause, contentCase.cause);
}

// Uses the case name as the suffix in place of a running number, so a failing test names its
// document and a filter can select it.
INSTANTIATE_TEST_SUITE_P(Packages, ContentCheck, testing::ValuesIn(contentCases()),
                         [](const testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

TEST(PackageVerifier, ReturnsTheDecompressedContent)
{
    const ReleaseFile file = fileOf(riwaya, hafsText, sampleRiwaya(), hafs);
    // The result is the unpacked document, byte for byte, and not the gzip bytes that were served.
    EXPECT_EQ(NivoraPackageVerifier().verify(file.package(), file.served), encode(sampleRiwaya()));

    const ReleaseFile plain = fileOf(plan, QStringLiteral("quran/ready_plans.json"), sampleReadyPlanCatalog());
    // A file without compression comes back unchanged.
    EXPECT_EQ(NivoraPackageVerifier().verify(plain.package(), plain.served), plain.served);
}

TEST(PackageVerifier, ALengthMismatchIsReportedBeforeADigestMismatch)
{
    const ReleaseFile file = fileOf(plan, khatma, samplePlan());
    // The extra byte alters the digest as well as the length, so both checks would fail. Getting
    // the size error shows that the length is compared first.
    QByteArray longer = file.served + 'x';
    const Outcome outcome = verifyFile(file, longer);
    EXPECT_EQ(outcome.code, UpdateFailureCode::packageSizeMismatch);
    EXPECT_EQ(outcome.message, "Package pkg has an unexpected byte length.");

    // One byte fewer must fail in the same way: the length has to match exactly, not merely stay
    // within a bound.
    QByteArray shorter = file.served.left(file.served.size() - 1);
    EXPECT_EQ(verifyFile(file, shorter).code, UpdateFailureCode::packageSizeMismatch);

    QByteArray changed = file.served;
    // Flipping the lowest bit of the middle byte keeps the length, so the size check passes. The
    // expected error is the digest's and not the decoder's, because the digest is compared before
    // anything is unpacked.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
    const Outcome mismatch = verifyFile(file, changed);
    EXPECT_EQ(mismatch.code, UpdateFailureCode::packageHashMismatch);
    EXPECT_EQ(mismatch.message, "Package pkg failed SHA-256 verification.");
}

// A package whose digest matches the bytes it announces, whatever they are.
ReleaseFile signedBytes(const QString &path, QByteArray bytes, bool gzip)
{
    // The fields are set one by one because the bytes need not be a JSON document, nor real gzip
    // when the flag says so. The id "common" is why the messages below read "Package common".
    ReleaseFile file;
    file.id = QStringLiteral("common");
    file.role = QStringLiteral("common");
    file.path = path;
    file.served = std::move(bytes);
    file.gzip = gzip;
    return file;
}

TEST(PackageVerifier, RefusesBrokenGzipWithTheDecoderErrorAsCause)
{
    const QByteArray valid = gzipDeterministic(encode(sampleCommonData()));
    QByteArray corrupt = valid;
    // Byte 12 lies beyond the fixed ten-byte gzip header, so the stream still announces itself as
    // gzip and the damage has to be found later.
    corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
    // A complete member followed by bytes that do not start another one; a decoder that stops at
    // the first end would miss them.
    const QByteArray trailingGarbage = valid + "garbage!";
    // The gzip trailer of checksum and length takes eight bytes, so removing nine also takes the
    // last byte of the compressed data.
    const QByteArray cutShort = valid.left(valid.size() - 9);
    for (const QByteArray &bytes : {corrupt, trailingGarbage, cutShort, QByteArray("not gzip at all, just text")}) {
        const Outcome outcome = verifyFile(signedBytes(QStringLiteral("quran/common.json.gz"), bytes, true), bytes);
        EXPECT_EQ(outcome.code, UpdateFailureCode::decompressionFailed);
        EXPECT_EQ(outcome.message, "Package common is not a valid gzip stream.");
        // Requires only that a cause is attached, since its wording belongs to the decoder and
        // differs between the four inputs.
        EXPECT_NE(outcome.cause, "(none)");
    }
}

TEST(PackageVerifier, AcceptsGzipMembersThatFollowOneAnother)
{
    const std::string text = encode(sampleCommonData()).toStdString();
    // The cut falls at a byte position without regard to JSON syntax, so neither half is a
    // document by itself. Only a decoder that goes on after the first member and joins the results
    // returns the whole text.
    const std::size_t half = text.size() / 2;
    const QByteArray bytes = gzipDeterministic(QByteArray::fromStdString(text.substr(0, half)))
                             + gzipDeterministic(QByteArray::fromStdString(text.substr(half)));
    const ReleaseFile file = signedBytes(QStringLiteral("quran/common.json.gz"), bytes, true);
    EXPECT_EQ(NivoraPackageVerifier().verify(file.package(), bytes), QByteArray::fromStdString(text));
}

TEST(PackageVerifier, RefusesAnEmptyOrOversizedUncompressedResult)
{
    const QString sizeMessage = QStringLiteral("Package common has an invalid uncompressed size.");
    // Compressing nothing still gives a valid gzip stream. The decoder has no complaint, and the
    // refusal comes from the size rule, which shares its code with broken streams and differs in
    // its message.
    const QByteArray empty = gzipDeterministic(QByteArray());
    const Outcome nothing = verifyFile(signedBytes(QStringLiteral("quran/common.json.gz"), empty, true), empty);
    EXPECT_EQ(nothing.code, UpdateFailureCode::decompressionFailed);
    EXPECT_EQ(nothing.message, sizeMessage.toStdString());

    // The production limit: one byte beyond 64 MiB, of a small download.
    const QByteArray bomb = gzipDeterministic(QByteArray(NivoraPackageVerifier::defaultMaxUncompressedBytes + 1, ' '));
    // Ensures that the download itself is small, so the refusal can only stem from the unpacked
    // size. The input is 67108865 spaces, which compress very well.
    ASSERT_LT(bomb.size(), 1024 * 1024);
    const Outcome oversized = verifyFile(signedBytes(QStringLiteral("quran/common.json.gz"), bomb, true), bomb);
    EXPECT_EQ(oversized.code, UpdateFailureCode::decompressionFailed);
    EXPECT_EQ(oversized.message, sizeMessage.toStdString());

    // At the limit exactly the content is accepted; one byte less is refused,
    // compressed or not.
    const QByteArray content = encode(sampleCommonData());
    // The limit applies to the content whether or not it was compressed, so both forms go through
    // the same two checks.
    for (const bool gzip : {true, false}) {
        const QByteArray served = gzip ? gzipDeterministic(content) : content;
        const ReleaseFile file = signedBytes(QStringLiteral("quran/common.json.gz"), served, gzip);
        EXPECT_FALSE(verifyFile(file, served, content.size()).code);
        const Outcome refused = verifyFile(file, served, content.size() - 1);
        // The uncompressed form also reports decompressionFailed, though nothing was unpacked: the
        // code covers the size rule in general.
        EXPECT_EQ(refused.code, UpdateFailureCode::decompressionFailed);
        EXPECT_EQ(refused.message, sizeMessage.toStdString());
    }
}

TEST(PackageVerifier, RefusesContentThatIsNotAJsonObject)
{
    // In the first case 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, while
    // the JSON around it is well formed. The last two are valid JSON whose top level is an array
    // and a string.
    const struct {
        QByteArray content;
        const char *message;
    } cases[] = {
        {"{\"schema_version\": 1, \"name\": \"\xC3\x28\"}", "Package common does not contain valid UTF-8 JSON."},
        {"{\"schema_version\": 1,", "Package common does not contain valid UTF-8 JSON."},
        {"[1, 2, 3]", "Package common must contain a JSON object."},
        {"\"text\"", "Package common must contain a JSON object."},
    };
    for (const auto &testCase : cases) {
        // This path has no rules of its own, so only the general demands on a package are tested.
        const ReleaseFile file = signedBytes(QStringLiteral("quran/extra.json"), testCase.content, false);
        const Outcome outcome = verifyFile(file, testCase.content);
        EXPECT_EQ(outcome.code, UpdateFailureCode::corpusInvariantFailed) << testCase.content.constData();
        EXPECT_EQ(outcome.message, testCase.message);
    }
}

// The decoder keeps its own stack: deeply nested content is just content.
TEST(PackageVerifier, DeeplyNestedContentDoesNotExhaustTheStack)
{
    const int depth = 500000;
    const QByteArray content = "{\"a\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    const ReleaseFile file = signedBytes(QStringLiteral("quran/extra.json"), content, false);
    // Nesting that deep is refused before it is parsed: reading, copying or
    // comparing such a document would recurse past the stack.
    EXPECT_EQ(verifyFile(file, content).code, UpdateFailureCode::corpusInvariantFailed);
    // The object and 511 arrays inside it make 512 levels, and that depth still passes.
    const QByteArray atTheLimit = "{\"a\":" + QByteArray(511, '[') + QByteArray(511, ']') + "}";
    EXPECT_FALSE(verifyFile(signedBytes(QStringLiteral("quran/extra.json"), atTheLimit, false), atTheLimit).code);
    // Without closing brackets the depth must be noticed while the arrays open; a check that
    // waited for matching pairs would never see it.
    const QByteArray unbalanced = "{\"a\":" + QByteArray(depth, '[') + "}";
    EXPECT_EQ(verifyFile(signedBytes(QStringLiteral("quran/extra.json"), unbalanced, false), unbalanced).code,
              UpdateFailureCode::corpusInvariantFailed);
}

// Verification is the last guard before stored bytes reach the content
// service: near-valid files of every kind must fail with a coded update
// error, never with anything else and never by crashing.
TEST(PackageVerifier, MutatedPackagesFailOnlyWithUpdateErrors)
{
    // The samples carry plain .json paths and stay uncompressed here, so the mutations below
    // strike the JSON text itself. Compression is added later for each round.
    const std::vector<ReleaseFile> samples = {
        fileOf(common, QStringLiteral("quran/common.json"), sampleCommonData()),
        fileOf(riwaya, QStringLiteral("quran/riwaya_hafs.json"), sampleRiwaya(), hafs),
        fileOf(plan, QStringLiteral("quran/ready_plans.json"), sampleReadyPlanCatalog()),
        fileOf(plan, QStringLiteral("quran/ready_plan_x.json"), samplePlan()),
        fileOf(common, QStringLiteral("quran/manifest.json"), sampleAssetManifest(QStringLiteral("1.0.0"))),
        fileOf(common, QStringLiteral("quran/reader_divisions.json"), sampleReaderDivisions()),
        fileOf(common, QStringLiteral("quran/other.json"), Json{{"a", Json::array({1, 2})}}),
    };
    ByteMutator mutator(20260115);
    int accepted = 0;
    int refused = 0;
    for (const ReleaseFile &sample : samples) {
        // Small documents mutate into every shape quickly; the common data's
        // arrays are cut down so that mutations reach its structure.
        const std::string valid = sample.path.contains(u"common")
                                      ? R"({"schema_version":1,"catalog":[{},{}],"surahs":[{}],"pages":[[1]]})"
                                      : sample.served.toStdString();
        // Seven samples, 1500 rounds and two encodings give up to 21000 attempts.
        for (int round = 0; round < 1500; ++round) {
            const QByteArray content = QByteArray::fromStdString(mutator.mutate(valid));
            for (const bool gzip : {false, true}) {
                QByteArray served = gzip ? gzipDeterministic(content) : content;
                // Even rounds damage the gzip stream too and so exercise the decoder. Odd rounds
                // leave it intact, which lets the mutated JSON get past decompression to the
                // content rules.
                if (gzip && round % 2 == 0)
                    served = QByteArray::fromStdString(mutator.mutate(served.toStdString()));
                // A mutation can leave no bytes at all; such a result is skipped and counts
                // neither as accepted nor as refused.
                if (served.isEmpty())
                    continue;
                ReleaseFile file = sample;
                // The package is described from the mutated bytes, so length and digest fit again.
                // Otherwise each attempt would end at those checks and never reach the content.
                file.served = served;
                file.gzip = gzip;
                // The suffix follows the encoding, because the path takes part in choosing the
                // rules.
                file.path = gzip ? sample.path + QStringLiteral(".gz") : sample.path;
                try {
                    // The limit here is 1 MiB (1048576 bytes), far below the default.
                    NivoraPackageVerifier(1 << 20).verify(file.package(), served);
                    ++accepted;
                } catch (const UpdateException &error) {
                    // Size and digest errors would be wrong here, as the announced values fit. An
                    // exception of another type is not caught and ends the test as a failure.
                    EXPECT_TRUE(error.code() == UpdateFailureCode::corpusInvariantFailed
                                || error.code() == UpdateFailureCode::decompressionFailed)
                        << error.what();
                    ++refused;
                }
            }
        }
    }
    // Both outcomes must occur. If everything were refused, or everything accepted, the loop would
    // have tried only one side of the verifier.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST(PackageVerifier, LimitMustBePositive)
{
    // Zero is refused by the constructor, before there is any package to verify.
    EXPECT_THROW(NivoraPackageVerifier(0), ArgumentError);
    // The default is 64 * 1024 * 1024 bytes, written out so that a change to the constant shows up
    // here.
    EXPECT_EQ(NivoraPackageVerifier().maxUncompressedBytes(), 67108864);
}

} // namespace
