/*
 * Checks the rules for a single package entry of an update manifest. Each table row edits a valid
 * package and names the code and message that parsing must raise, including which fault wins when
 * there are several. The remaining tests cover what is accepted, what is normalised on reading and
 * what is written back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/updates/update_manifest_exception.h"
#include "data/updates/update_package.h"
#include "manifest_samples.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using nivora::test::samplePackageJson;

namespace {

// One row of the rejection table. The edit receives a valid package with the id common, which is
// why many expected messages end in that id.
struct PackageCase {
    const char *name;
    std::function<void(Json &)> edit;
    UpdateManifestErrorCode code;
    const char *message;
};

// Lets GoogleTest print the row's name for a failing parameter instead of its bytes. It has to
// share a namespace with PackageCase to be found.
void PrintTo(const PackageCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

using test::invalidField;
using test::unsafePath;

// Makes an edit that replaces just the path. The lambda keeps the pointer and not a copy of the
// text, so the argument must outlive the table; string literals do.
std::function<void(Json &)> setPath(const char *path)
{
    return [path](Json &p) { p["path"] = path; };
}

// Some messages quote the offending value and others the package id, so each row spells out its
// full text. Bad paths raise unsafePath, the other faults invalidField. The byte count must be an
// integer by type: 12.0 is refused although it is whole, and so is the largest unsigned 64-bit
// value, which does not fit a signed one. Compression names and the .gz suffix are compared with
// case, so GZIP and .GZ both fail.
const PackageCase packageCases[] = {
    {"idMissing", [](Json &p) { p.erase("id"); }, invalidField, "id must be a non-empty string."},
    {"roleBlank", [](Json &p) { p["role"] = " "; }, invalidField, "role must be a non-empty string."},
    {"pathNumber", [](Json &p) { p["path"] = 3; }, invalidField, "path must be a non-empty string."},
    {"sha256Missing", [](Json &p) { p.erase("sha256"); }, invalidField, "sha256 must be a non-empty string."},
    {"compressionMissing", [](Json &p) { p.erase("compression"); }, invalidField,
     "compression must be a non-empty string."},
    {"riwayaCodeBlank", [](Json &p) { p["riwaya_code"] = " "; }, invalidField,
     "riwaya_code must be a non-empty string when present."},
    {"riwayaCodeNumber", [](Json &p) { p["riwaya_code"] = 4; }, invalidField,
     "riwaya_code must be a non-empty string when present."},
    // All fields are read before any rule is checked.
    {"readingBeforeChecking",
     [](Json &p) {
         // The id is invalid and compression is missing. The missing field is reported although id
         // comes first, because the id's form is judged only after reading is done.
         p["id"] = "Bad";
         p.erase("compression");
     },
     invalidField, "compression must be a non-empty string."},
    {"idUpperCase", [](Json &p) { p["id"] = "Common"; }, invalidField, "Invalid package id: Common"},
    {"idLeadingDot", [](Json &p) { p["id"] = ".common"; }, invalidField, "Invalid package id: .common"},
    {"idBeforeRole",
     [](Json &p) {
         // Both values can be read but break a rule, and the id is judged before the role.
         p["id"] = "a b";
         p["role"] = "font";
     },
     invalidField, "Invalid package id: a b"},
    {"roleUnknown", [](Json &p) { p["role"] = "font"; }, invalidField, "Unsupported package role: font"},
    {"pathDoubleSlash", setPath("quran//common.json.gz"), unsafePath, "Unsafe package path: quran//common.json.gz"},
    {"pathDotSegment", setPath("./common.json.gz"), unsafePath, "Unsafe package path: ./common.json.gz"},
    {"pathParent", setPath("quran/../common.json.gz"), unsafePath, "Unsafe package path: quran/../common.json.gz"},
    {"pathOnlyParent", setPath(".."), unsafePath, "Unsafe package path: .."},
    {"pathLeadingSlash", setPath("/common.json.gz"), unsafePath, "Unsafe package path: /common.json.gz"},
    {"pathTrailingSlash", setPath("quran/"), unsafePath, "Unsafe package path: quran/"},
    {"pathBackslash", setPath("quran\\common.json.gz"), unsafePath, "Unsafe package path: quran\\common.json.gz"},
    {"pathBlank", setPath("common .json.gz"), unsafePath, "Unsafe package path: common .json.gz"},
    {"pathPercent", setPath("%2e%2e/common.json.gz"), unsafePath, "Unsafe package path: %2e%2e/common.json.gz"},
    {"pathUrl", setPath("https://evil.example/common.json.gz"), unsafePath,
     "Unsafe package path: https://evil.example/common.json.gz"},
    {"bytesZero", [](Json &p) { p["bytes"] = 0; }, invalidField, "Package bytes must be a positive integer: common"},
    {"bytesNegative", [](Json &p) { p["bytes"] = -5; }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"bytesReal", [](Json &p) { p["bytes"] = 12.5; }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"bytesWholeReal", [](Json &p) { p["bytes"] = 12.0; }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"bytesText", [](Json &p) { p["bytes"] = "12"; }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"bytesMissing", [](Json &p) { p.erase("bytes"); }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"bytesBeyond64Bits", [](Json &p) { p["bytes"] = std::numeric_limits<std::uint64_t>::max(); }, invalidField,
     "Package bytes must be a positive integer: common"},
    {"digestShort", [](Json &p) { p["sha256"] = "abc"; }, invalidField, "Invalid SHA-256 digest: common"},
    {"digestNotHex",
     [](Json &p) { p["sha256"] = "zf86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"; },
     invalidField, "Invalid SHA-256 digest: common"},
    {"requiredText", [](Json &p) { p["required"] = "true"; }, invalidField,
     "Package required must be a boolean: common"},
    {"requiredMissing", [](Json &p) { p.erase("required"); }, invalidField,
     "Package required must be a boolean: common"},
    {"compressionUpperCase", [](Json &p) { p["compression"] = "GZIP"; }, invalidField,
     "Unsupported package compression: GZIP"},
    {"compressionOther", [](Json &p) { p["compression"] = "zstd"; }, invalidField,
     "Unsupported package compression: zstd"},
    {"gzipUpperCaseSuffix", setPath("common.json.GZ"), invalidField, "A gzip package must use the .gz suffix: common"},
    {"gzipPlainSuffix", setPath("common.json"), invalidField, "A gzip package must use the .gz suffix: common"},
    {"riwayaWithoutCode", [](Json &p) { p["role"] = "riwaya"; }, invalidField,
     "A riwaya package requires riwaya_code: common"},
    {"riwayaNullCode",
     [](Json &p) {
         // A null code counts as absent: it gets past the "when present" check that stops the
         // number 4, and then fails because this role needs a code.
         p["role"] = "riwaya";
         p["riwaya_code"] = nullptr;
     },
     invalidField, "A riwaya package requires riwaya_code: common"},
    {"riwayaCodeNotAnId",
     [](Json &p) {
         // The code is a non-empty string, so reading accepts it. The role then requires the form
         // of an id, which the capital W breaks, and the message is the same as for a missing
         // code.
         p["role"] = "riwaya";
         p["riwaya_code"] = "Warsh";
     },
     invalidField, "A riwaya package requires riwaya_code: common"},
};

class PackageRejection : public testing::TestWithParam<PackageCase> {};

TEST_P(PackageRejection, RaisesTheCodeAndMessage)
{
    // Each row edits its own copy of the valid package.
    Json package = samplePackageJson();
    GetParam().edit(package);
    try {
        UpdatePackage::fromJson(package);
        // FAIL returns from the test without throwing, so the handler below is not involved. An
        // exception of another type is not caught here and is reported by GoogleTest as a failure.
        FAIL() << "accepted";
    } catch (const UpdateManifestException &error) {
        EXPECT_EQ(error.code(), GetParam().code);
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
    }
}

// Row names become test names, so they must be unique and limited to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Packages, PackageRejection, testing::ValuesIn(packageCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UpdatePackage, NestedSafePathIsAccepted)
{
    // Dots inside a segment are allowed, as in warsh-1.0_b+c.json.gz; it is a segment of just . or
    // .. that the table rejects. The path keeps its .gz suffix because the sample's compression is
    // gzip.
    const UpdatePackage package =
        UpdatePackage::fromJson(samplePackageJson("riwaya-warsh", "riwaya/warsh-1.0_b+c.json.gz"));
    EXPECT_EQ(package.path(), QStringLiteral("riwaya/warsh-1.0_b+c.json.gz"));
}

TEST(UpdatePackage, UpperCaseDigestIsStoredInLowerCase)
{
    Json json = samplePackageJson();
    // This is the sample's digest in capitals. Both cases are accepted as input but one form is
    // stored, so digests can later be compared as plain text.
    json["sha256"] = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    EXPECT_EQ(UpdatePackage::fromJson(json).sha256(),
              QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"));
}

TEST(UpdatePackage, CommonPackageKeepsAnyRiwayaCode)
{
    Json json = samplePackageJson();
    // The role is still common, so the code needs only to be non-empty. The same text would be
    // rejected for the role riwaya, which demands the form of an id.
    json["riwaya_code"] = "Not An Id";
    EXPECT_EQ(UpdatePackage::fromJson(json).riwayaCode(), QStringLiteral("Not An Id"));
}

TEST(UpdatePackage, ToJsonWritesTheFixedKeyOrder)
{
    Json json = samplePackageJson("riwaya-warsh", "riwaya/warsh.json.gz", "riwaya");
    json["riwaya_code"] = "warsh";
    // An unknown key is accepted on reading and must be missing from the written keys below.
    json["extra"] = true;
    const Json written = UpdatePackage::fromJson(json).toJson();
    std::vector<std::string> keys;
    for (const auto &item : written.items())
        keys.push_back(item.key());
    // The list is compared in order, with the optional riwaya_code last. Adding a written key or
    // moving one makes this fail.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "role", "path", "bytes", "sha256", "compression", "required",
                                               "riwaya_code"}));
    EXPECT_EQ(written["bytes"], 1234);
    // A package without a code leaves the key out altogether; it is not written as null.
    EXPECT_FALSE(UpdatePackage::fromJson(samplePackageJson()).toJson().contains("riwaya_code"));
}

} // namespace
