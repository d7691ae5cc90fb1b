/*
 * Checks how update manifests are read from JSON and written back, and the text forms of update
 * failures. A table of edits, each applied to a fresh valid sample, fixes the error code, the
 * message and the order in which problems are reported. Further tests decode raw bytes, compare
 * what is written with what was read, and look up localized notes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/updates/update_exception.h"
#include "data/updates/update_manifest.h"
#include "data/updates/update_manifest_exception.h"
#include "manifest_samples.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using nivora::test::sampleManifestJson;
using nivora::test::samplePackageJson;

namespace {

struct Rejection {
    UpdateManifestErrorCode code;
    QString message;
};

// Runs the given parse and turns its manifest exception into a value, so that tests can compare
// code and message afterwards. An empty result means the parse succeeded. Other exception types
// pass through and fail the running test.
std::optional<Rejection> rejectionOf(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const UpdateManifestException &error) {
        return Rejection{error.code(), error.message()};
    }
    return std::nullopt;
}

// One row of the rejection table: an edit that spoils a valid document, and the error expected
// from it. The name becomes part of the test's name.
struct ManifestCase {
    const char *name;
    std::function<void(Json &)> edit;
    UpdateManifestErrorCode code;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ManifestCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ManifestCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

using test::invalidField;

// The sample is valid before the edit, so the error can come from the edit alone. Messages are
// compared in full, which also shows how values are quoted: the real 1.0 is refused although it
// equals 1 and prints as 1.0, while a missing schema prints as null. Rows that spoil several
// fields at once fix which one is reported first.
const ManifestCase manifestCases[] = {
    {"schemaAsReal", [](Json &m) { m["schema_version"] = 1.0; }, UpdateManifestErrorCode::unsupportedSchema,
     "Unsupported update manifest schema: 1.0"},
    {"schemaAsText", [](Json &m) { m["schema_version"] = "1"; }, UpdateManifestErrorCode::unsupportedSchema,
     "Unsupported update manifest schema: 1"},
    {"schemaMissing", [](Json &m) { m.erase("schema_version"); }, UpdateManifestErrorCode::unsupportedSchema,
     "Unsupported update manifest schema: null"},
    {"schemaTwo", [](Json &m) { m["schema_version"] = 2; }, UpdateManifestErrorCode::unsupportedSchema,
     "Unsupported update manifest schema: 2"},
    // The schema is judged before anything else.
    {"schemaBeforeFields", [](Json &m) { m["schema_version"] = 3; m.erase("app_id"); },
     UpdateManifestErrorCode::unsupportedSchema, "Unsupported update manifest schema: 3"},
    {"appIdMissing", [](Json &m) { m.erase("app_id"); }, invalidField, "app_id must be a non-empty string."},
    {"appIdBlank", [](Json &m) { m["app_id"] = " \t"; }, invalidField, "app_id must be a non-empty string."},
    {"appIdNumber", [](Json &m) { m["app_id"] = 7; }, invalidField, "app_id must be a non-empty string."},
    {"releaseVersionBad", [](Json &m) { m["release_version"] = "1.0"; }, invalidField,
     "Invalid semantic version: 1.0"},
    // Versions are parsed as they are read: release before minimum before
    // the publication time.
    {"releaseVersionFirst",
     [](Json &m) {
         // Three fields are bad at once, and the message names x. A reader that first checked for
         // missing fields would complain about published_at instead.
         m["release_version"] = "x";
         m["minimum_app_version"] = "y";
         m.erase("published_at");
     },
     invalidField, "Invalid semantic version: x"},
    {"minimumBeforePublishedAt",
     [](Json &m) {
         // The release version stays valid here, so reading goes on to the minimum version and
         // stops there. The missing publication time is not reported.
         m["minimum_app_version"] = "1.0.0-01";
         m.erase("published_at");
     },
     invalidField, "Numeric prerelease identifiers may not contain leading zeroes."},
    {"minimumNotText", [](Json &m) { m["minimum_app_version"] = 1; }, invalidField,
     "minimum_app_version must be a non-empty string."},
    {"publishedAtMissing", [](Json &m) { m.erase("published_at"); }, invalidField,
     "published_at must be a non-empty string."},
    {"publishedAtOffset", [](Json &m) { m["published_at"] = "2025-03-01T08:30:00+00:00"; }, invalidField,
     "published_at must be an RFC 3339 UTC timestamp."},
    {"publishedAtLowerZ", [](Json &m) { m["published_at"] = "2025-03-01T08:30:00z"; }, invalidField,
     "published_at must be an RFC 3339 UTC timestamp."},
    {"notesArray", [](Json &m) { m["notes"] = Json::array({"x"}); }, invalidField, "notes must be an object."},
    {"notesMissing", [](Json &m) { m.erase("notes"); }, invalidField, "notes must be an object."},
    {"noteBlank", [](Json &m) { m["notes"]["ar"] = "   "; }, invalidField,
     "Every localized release note must be non-empty."},
    {"noteNotText", [](Json &m) { m["notes"]["de"] = 5; }, invalidField,
     "Every localized release note must be non-empty."},
    {"noteFrenchMissing", [](Json &m) { m["notes"].erase("fr"); }, invalidField,
     "Release notes must include ar, fr, and en."},
    {"packagesEmpty", [](Json &m) { m["packages"] = Json::array(); }, invalidField,
     "packages must be a non-empty array."},
    {"packagesObject", [](Json &m) { m["packages"] = Json::object(); }, invalidField,
     "packages must be a non-empty array."},
    {"packageNotObject", [](Json &m) { m["packages"].push_back("common"); }, invalidField,
     "Every package must be an object."},
    {"notesBeforePackages",
     [](Json &m) {
         // Both notes and packages are invalid, and the notes are reported.
         m["notes"].erase("en");
         m["packages"] = Json::array();
     },
     invalidField, "Release notes must include ar, fr, and en."},
    {"duplicateId", [](Json &m) { m["packages"].push_back(samplePackageJson("common", "other.json.gz")); },
     UpdateManifestErrorCode::duplicatePackage, "Package ids and paths must be unique."},
    {"duplicatePath", [](Json &m) { m["packages"].push_back(samplePackageJson("other", "common.json.gz")); },
     UpdateManifestErrorCode::duplicatePackage, "Package ids and paths must be unique."},
    // Every package is read before duplicates are looked for.
    {"badPackageBeforeDuplicates",
     [](Json &m) {
         // The sample's three packages become five: the fourth repeats an id and a path, the fifth
         // has an invalid id. Looking for duplicates while reading would stop at the fourth with
         // duplicatePackage, whereas the expected error names the fifth.
         m["packages"].push_back(samplePackageJson("common", "common.json.gz"));
         m["packages"].push_back(samplePackageJson("Bad"));
     },
     invalidField, "Invalid package id: Bad"},
    {"allOptional",
     [](Json &m) {
         // The loop variable has to be a reference, or the edit would change copies and leave the
         // document valid.
         for (Json &package : m["packages"])
             package["required"] = false;
     },
     invalidField, "At least one package must be required."},
};

class ManifestRejection : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestRejection, RaisesTheCodeAndMessage)
{
    // A new document for each row keeps one edit from leaking into the next.
    Json document = sampleManifestJson();
    GetParam().edit(document);
    // The edited object goes straight to fromJson, so no text is decoded and the error comes from
    // the field rules.
    const auto rejection = rejectionOf([&] { UpdateManifest::fromJson(document); });
    // A fatal assertion is needed, since the next lines dereference the optional.
    ASSERT_TRUE(rejection.has_value()) << "accepted";
    EXPECT_EQ(rejection->code, GetParam().code);
    EXPECT_EQ(rejection->message, QString::fromUtf8(GetParam().message));
}

// The name generator replaces the default numbering, so a failure shows the row's name. GoogleTest
// needs these names to be unique and made of letters, digits and underscores, which limits what a
// new row may be called.
INSTANTIATE_TEST_SUITE_P(Documents, ManifestRejection, testing::ValuesIn(manifestCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateManifest, SampleIsReadFieldByField)
{
    // Starting from bytes takes the sample through text decoding and field reading together.
    const UpdateManifest manifest = UpdateManifest::decode(test::sampleManifestBytes());
    EXPECT_EQ(manifest.schemaVersion(), 1);
    EXPECT_EQ(manifest.appId(), QStringLiteral("nivora"));
    EXPECT_EQ(manifest.releaseVersion().toString(), QStringLiteral("1.2.0"));
    EXPECT_EQ(manifest.minimumAppVersion().toString(), QStringLiteral("1.0.0"));
    // The sample's time has no fraction, but the formatted form carries three digits of it.
    EXPECT_EQ(formatUtcTimestamp(manifest.publishedAt()), QStringLiteral("2025-03-01T08:30:00.000Z"));
    // The size is asserted fatally because the following lines index up to element 2. Packages
    // keep the order of the document.
    ASSERT_EQ(manifest.packages().size(), 3);
    EXPECT_EQ(manifest.packages()[0].id(), QStringLiteral("common"));
    EXPECT_EQ(manifest.packages()[1].riwayaCode(), QStringLiteral("warsh"));
    EXPECT_FALSE(manifest.packages()[2].required());
    EXPECT_EQ(manifest.notes().size(), 3);
    EXPECT_EQ(manifest.notes()[0].first, QStringLiteral("ar"));
}

TEST(UpdateManifest, UnknownKeysAreIgnored)
{
    Json document = sampleManifestJson();
    // Extra keys are added both at the top level and inside a package, since the two are read by
    // different parsers.
    document["channel"] = "beta";
    document["packages"][0]["mirror"] = Json::array({1, 2});
    EXPECT_NO_THROW(UpdateManifest::fromJson(document));
}

TEST(UpdateManifest, DecodeRejectsBytesThatAreNotUtf8Json)
{
    // Only this prefix is compared, because the text after the colon varies with the kind of
    // damage.
    const QByteArray prefix = "The update manifest is not valid UTF-8 JSON: ";
    const QByteArray valid = test::sampleManifestBytes();
    // An overlong "/" inside a string, a lone continuation byte, a surrogate
    // and a truncated document.
    QByteArray overlong = valid;
    // The space after \xAF also ends the hex escape; a following hex digit would be taken as part
    // of it.
    overlong.replace("Data update", "Data \xC0\xAF update");
    // The last input is empty, and it must give the same kind of error as damaged text.
    const QByteArray inputs[] = {overlong, QByteArray("{\"a\": \"\x80\"}"), QByteArray("\"\xED\xA0\x80\""),
                                 valid.left(valid.size() / 2), QByteArray()};
    for (const QByteArray &bytes : inputs) {
        const auto rejection = rejectionOf([&] { UpdateManifest::decode(bytes); });
        ASSERT_TRUE(rejection.has_value());
        EXPECT_EQ(rejection->code, invalidField);
        EXPECT_TRUE(rejection->message.startsWith(QString::fromUtf8(prefix))) << rejection->message.toStdString();
    }
}

TEST(UpdateManifest, DecodeRejectsATopLevelThatIsNotAnObject)
{
    // These are valid JSON, so they pass the decoding step and fail on the type of the top-level
    // value. The message therefore lacks the prefix used for undecodable bytes.
    for (const char *text : {"[]", "1", "\"manifest\"", "null"}) {
        const auto rejection = rejectionOf([&] { UpdateManifest::decode(QByteArray(text)); });
        ASSERT_TRUE(rejection.has_value()) << text;
        EXPECT_EQ(rejection->message, QStringLiteral("The update manifest must be an object.")) << text;
    }
}

TEST(UpdateManifest, ToJsonWritesTheFixedKeyOrderAndReadsBack)
{
    Json document = sampleManifestJson();
    // The fraction and the fourth language go beyond the plain sample, so the round trip would
    // show a dropped fraction or a note language outside the required three.
    document["published_at"] = "2025-03-01T08:30:00.250Z";
    document["notes"]["de"] = "Datenaktualisierung";
    const UpdateManifest manifest = UpdateManifest::fromJson(document);

    const Json written = manifest.toJson();
    // Keys are collected in iteration order and compared as a list. The expected order is not
    // alphabetical, so this also relies on Json keeping insertion order.
    std::vector<std::string> keys;
    for (const auto &item : written.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "app_id", "release_version", "published_at",
                                               "minimum_app_version", "notes", "packages"}));
    EXPECT_EQ(written["published_at"], "2025-03-01T08:30:00.250Z");
    EXPECT_EQ(written["notes"], document["notes"]);
    // Packages come back equal to the input, with riwaya_code present just on the package that had
    // it.
    EXPECT_EQ(written["packages"], document["packages"]);

    const UpdateManifest reread = UpdateManifest::fromJson(written);
    EXPECT_EQ(reread.toJson(), written);
    // The stored times are compared as well as the text, so the check does not depend on
    // formatting alone.
    EXPECT_EQ(reread.publishedAt(), manifest.publishedAt());
}

TEST(UpdateManifest, MicrosecondsSurviveTheRoundTrip)
{
    Json document = sampleManifestJson();
    // Six fraction digits must come back as six, while .250 in the test above stays at three. The
    // writer therefore has to choose the length by the value.
    document["published_at"] = "2025-03-01T08:30:00.250123Z";
    const Json written = UpdateManifest::fromJson(document).toJson();
    EXPECT_EQ(written["published_at"], "2025-03-01T08:30:00.250123Z");
}

TEST(UpdateManifest, LocalizedNotesFallBackToArabicThenToTheFirstNote)
{
    Json document = sampleManifestJson();
    document["notes"]["de"] = "Datenaktualisierung";
    const UpdateManifest manifest = UpdateManifest::fromJson(document);
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("de")), QStringLiteral("Datenaktualisierung"));
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("fr")), QStringLiteral("Mise à jour des données"));
    // There is no note for tr, so the Arabic one is returned.
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("tr")), QStringLiteral("تحديث البيانات"));
}

TEST(UpdateManifest, NotesAreStoredUntrimmed)
{
    Json document = sampleManifestJson();
    // A note of blanks alone is rejected, but that check must not trim what is stored: the leading
    // spaces and the line feed have to survive.
    document["notes"]["en"] = "  Data update\n";
    EXPECT_EQ(UpdateManifest::fromJson(document).localizedNotes(QStringLiteral("en")),
              QStringLiteral("  Data update\n"));
}

TEST(UpdateException, TextFormNamesTheCode)
{
    // The code's name appears in toString, while what() carries the bare message. No cause is
    // passed, so cause() must be empty.
    const UpdateException error(UpdateFailureCode::responseTooLarge, QStringLiteral("Too big."));
    EXPECT_EQ(error.toString(), QStringLiteral("UpdateException(responseTooLarge): Too big."));
    EXPECT_STREQ(error.what(), "Too big.");
    EXPECT_FALSE(error.cause());
}

TEST(UpdateException, EveryCodeHasItsMemberName)
{
    // The loop below checks just the listed pairs, so a new failure code needs its own row here to
    // be covered.
    const std::pair<UpdateFailureCode, const char *> names[] = {
        {UpdateFailureCode::offline, "offline"},
        {UpdateFailureCode::timeout, "timeout"},
        {UpdateFailureCode::httpStatus, "httpStatus"},
        {UpdateFailureCode::responseTooLarge, "responseTooLarge"},
        {UpdateFailureCode::invalidSignature, "invalidSignature"},
        {UpdateFailureCode::invalidManifest, "invalidManifest"},
        {UpdateFailureCode::unsupportedManifestSchema, "unsupportedManifestSchema"},
        {UpdateFailureCode::wrongApplication, "wrongApplication"},
        {UpdateFailureCode::unsafePackageUri, "unsafePackageUri"},
        {UpdateFailureCode::missingRequiredPackage, "missingRequiredPackage"},
        {UpdateFailureCode::packageSizeMismatch, "packageSizeMismatch"},
        {UpdateFailureCode::packageHashMismatch, "packageHashMismatch"},
        {UpdateFailureCode::decompressionFailed, "decompressionFailed"},
        {UpdateFailureCode::corpusInvariantFailed, "corpusInvariantFailed"},
        {UpdateFailureCode::activationFailed, "activationFailed"},
        {UpdateFailureCode::storageFailure, "storageFailure"},
    };
    for (const auto &[code, name] : names)
        EXPECT_EQ(updateFailureCodeName(code), QString::fromLatin1(name));
}

} // namespace
