/*
 * Pins down how a riwaya catalog is named, read, checked and written. Helpers build one valid JSON
 * document, and most tests change a single thing in it and compare the resulting message, or
 * "accepted", with an exact text. Parameter tables hold the refused values and the nearest values
 * still allowed, so a limit is fixed from both sides. Later tests remove or add keys in each kind
 * of object and feed in randomly altered bytes, to show that bad input ends in the catalog's own
 * exception.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/addons/riwaya_catalog.h"
#include "data/content/narration_fonts.h"
#include "support/mutations/byte_mutations.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Lower case matters: the same length of upper-case letters is refused as a digest in the cases
// below.
const std::string kDigest(64, 'b');

// Builds one valid package object. Ids, paths and the font family come from the functions under
// test, so the sample follows the naming rules by itself; the RiwayaNaming tests compare those
// functions with literal texts. Keys are inserted in the order the catalog writes them, which the
// document order test depends on.
Json packageJson(const std::string &version, const std::string &code, RiwayaAddonKind kind)
{
    const QString qcode = QString::fromStdString(code);
    const SemanticVersion catalogVersion = SemanticVersion::parse(QString::fromStdString(version));
    Json object = Json::object();
    // The two kinds differ in their key sets: a text package is gzip and has no font_family, while
    // a font is uncompressed and must name its family.
    if (kind == RiwayaAddonKind::text) {
        object["id"] = riwayaTextPackageId(qcode).toStdString();
        object["path"] = riwayaPackagePath(catalogVersion, qcode, kind).toStdString();
        object["bytes"] = 350000;
        object["sha256"] = std::string(64, 'c');
        object["compression"] = "gzip";
    } else {
        object["id"] = riwayaFontPackageId(qcode).toStdString();
        object["path"] = riwayaPackagePath(catalogVersion, qcode, kind).toStdString();
        object["bytes"] = 140000;
        object["sha256"] = std::string(64, 'd');
        object["compression"] = "none";
        object["font_family"] = quranFontFamily(qcode).toStdString();
    }
    return object;
}

// The version goes into both package paths, so it has to equal the catalog_version of the document
// the entry is put in. The default fits sampleCatalog.
Json entryJson(const std::string &code, const std::string &version = "2.0.0")
{
    return Json{{"code", code},
                {"text", packageJson(version, code, RiwayaAddonKind::text)},
                {"font", packageJson(version, code, RiwayaAddonKind::font)}};
}

// A new valid document on each call, so a test can change it freely. The order of entries is
// relied on: warsh is at index 0 and douri_abu_amr at index 1.
Json sampleCatalog()
{
    return Json{{"document_type", "nivora-riwaya-catalog"},
                {"schema_version", 1},
                {"app_id", "nivora"},
                {"catalog_version", "2.0.0"},
                {"data_release_version", "1.0.0"},
                {"asset_manifest_sha256", kDigest},
                {"minimum_app_version", "0.1.0"},
                {"published_at", "2025-03-01T12:00:00Z"},
                {"riwayat", Json::array({entryJson("warsh"), entryJson("douri_abu_amr")})}};
}

// Gives the refusal's message, or "accepted". Only the catalog's own exception is turned into
// text; any other escapes and fails the test, so a wrong exception type cannot pass for a refusal.
std::string rejectionOf(const Json &document)
{
    try {
        RiwayaCatalogManifest::fromJson(document);
    } catch (const RiwayaCatalogException &error) {
        return error.what();
    }
    return "accepted";
}

// The same for raw bytes, which adds the UTF-8 and JSON syntax checks that a parsed document has
// already passed.
std::string decodeRejectionOf(const QByteArray &bytes)
{
    try {
        RiwayaCatalogManifest::decode(bytes);
    } catch (const RiwayaCatalogException &error) {
        return error.what();
    }
    return "accepted";
}

// Returns a reference into the caller's document, so assigning to the result changes the catalog
// itself. It goes by position and needs warsh to be the first entry.
Json &warshText(Json &catalog)
{
    return catalog["riwayat"][0]["text"];
}
Json &warshFont(Json &catalog)
{
    return catalog["riwayat"][0]["font"];
}

} // namespace

// Shows where the forms part: underscores of the code turn into hyphens in package ids, but stay
// in the text file's name and in the directory.
TEST(RiwayaNaming, IdsFileNamesAndPathsFollowFromTheCode)
{
    const QString douri = QStringLiteral("douri_abu_amr");
    EXPECT_EQ(riwayaTextPackageId(douri), "riwaya-douri-abu-amr");
    EXPECT_EQ(riwayaFontPackageId(douri), "font-douri-abu-amr");
    EXPECT_EQ(riwayaTextFileName(douri), "riwaya_douri_abu_amr.json.gz");
    // The font's name is not built from the full code: douri_abu_amr gives UthmanicDouri.
    EXPECT_EQ(riwayaFontFileName(douri), "UthmanicDouri.ttf");
    const SemanticVersion version = SemanticVersion::parse(QStringLiteral("2.0.0"));
    EXPECT_EQ(riwayaPackagePath(version, douri, RiwayaAddonKind::text),
              "releases/2.0.0/packages/douri_abu_amr/riwaya_douri_abu_amr.json.gz");
    EXPECT_EQ(riwayaPackagePath(version, douri, RiwayaAddonKind::font),
              "releases/2.0.0/packages/douri_abu_amr/UthmanicDouri.ttf");
}

TEST(RiwayaNaming, DownloadableCodesAreTheSevenBesideHafs)
{
    // Compared as a list, so the order of the codes is fixed along with the set.
    EXPECT_EQ(downloadableRiwayaCodes(), QStringList({"shuba", "qaloun", "warsh", "douri_abu_amr", "sousi", "bazzi",
                                                      "qunbul"}));
    EXPECT_FALSE(isDownloadableRiwayaCode(QStringLiteral("hafs")));
    // Having a package id and being downloadable are separate questions: hafs gets an id but is
    // not offered.
    EXPECT_EQ(riwayaTextPackageId(QStringLiteral("hafs")), "riwaya-hafs");
}

TEST(RiwayaNaming, UnknownCodeIsAnArgumentError)
{
    // The functions share one expected error, so they run through one loop. ADD_FAILURE records a
    // failure without leaving the test, so the remaining functions are still tried.
    for (const auto &name : std::vector<std::function<QString()>>{
             [] { return riwayaTextPackageId(QStringLiteral("kisai")); },
             [] { return riwayaFontPackageId(QStringLiteral("kisai")); },
             [] { return riwayaFontFileName(QStringLiteral("kisai")); }}) {
        try {
            name();
            ADD_FAILURE() << "accepted an unknown code";
        } catch (const ArgumentError &error) {
            EXPECT_STREQ(error.what(), "Unknown riwaya");
            EXPECT_EQ(error.argumentName(), "code");
        }
    }
}

// Reads the sample and compares fields of both package kinds, using the second entry so that the
// position in the array is tested too.
TEST(RiwayaCatalog, SampleIsReadCompletely)
{
    const RiwayaCatalogManifest catalog = RiwayaCatalogManifest::fromJson(sampleCatalog());
    EXPECT_EQ(catalog.schemaVersion(), 1);
    EXPECT_EQ(catalog.appId(), "nivora");
    EXPECT_EQ(catalog.catalogVersion().toString(), "2.0.0");
    EXPECT_EQ(catalog.dataReleaseVersion().toString(), "1.0.0");
    EXPECT_EQ(catalog.minimumAppVersion().toString(), "0.1.0");
    EXPECT_EQ(catalog.assetManifestSha256(), QString::fromStdString(kDigest));
    // This general formatter prints milliseconds even when they are zero; the catalog's own
    // formatter, tested below, leaves them out.
    EXPECT_EQ(formatUtcTimestamp(catalog.publishedAt()), "2025-03-01T12:00:00.000Z");
    // Fatal, because the next line takes element 1.
    ASSERT_EQ(catalog.riwayat().size(), 2);
    const RiwayaAddonCatalogEntry &douri = catalog.riwayat().at(1);
    EXPECT_EQ(douri.code(), "douri_abu_amr");
    EXPECT_EQ(douri.text().kind(), RiwayaAddonKind::text);
    EXPECT_EQ(douri.text().compression(), PackageCompression::gzip);
    EXPECT_EQ(douri.text().bytes(), 350000);
    EXPECT_FALSE(douri.text().fontFamily().has_value());
    EXPECT_EQ(douri.font().kind(), RiwayaAddonKind::font);
    EXPECT_EQ(douri.font().fontFamily(), std::optional<QString>(QStringLiteral("UthmanicDouri")));
    // Compares addresses: entryFor must point at the element inside the catalog's own list, not at
    // a copy. The pointer is therefore only good while the catalog lives.
    EXPECT_EQ(catalog.entryFor(QStringLiteral("douri_abu_amr")), &douri);
    // Sousi is a valid code that this catalog does not carry, so the answer is null and not an
    // error.
    EXPECT_EQ(catalog.entryFor(QStringLiteral("sousi")), nullptr);
}

TEST(RiwayaCatalog, WritesItsKeysInDocumentOrder)
{
    const Json sample = sampleCatalog();
    const Json written = RiwayaCatalogManifest::fromJson(sample).toJson();
    // Compares the written text, so a change of key order fails here even if the values agree.
    EXPECT_EQ(written.dump(), sample.dump());
    // In alphabetical order app_id would come first, so this also shows that the JSON type keeps
    // insertion order.
    EXPECT_EQ(written.begin().key(), "document_type");
}

TEST(RiwayaCatalog, PublishedTimeIsWrittenWithoutAZeroFraction)
{
    // A zero fraction is dropped, while the 250 milliseconds in the next check are kept. Parsing
    // returns an optional, and dereferencing it directly is fine for these literal, valid times.
    EXPECT_EQ(formatRiwayaCatalogTimestamp(*parseUtcTimestamp(QStringLiteral("2020-01-01T00:00:00Z"))),
              "2020-01-01T00:00:00Z");
    EXPECT_EQ(formatRiwayaCatalogTimestamp(*parseUtcTimestamp(QStringLiteral("2020-01-01T00:00:00.250Z"))),
              "2020-01-01T00:00:00.250Z");
}

TEST(RiwayaCatalog, DecodeRejectsBytesThatAreNotAJsonObject)
{
    // Valid JSON, but an array at the top, so it gets the message about the object and not one
    // about syntax.
    EXPECT_EQ(decodeRejectionOf("[1]"), "The riwaya catalog must be a JSON object.");
    // C0 AF is an overlong form of the slash, which UTF-8 forbids. The message names the bad
    // sequence rather than a JSON library error.
    EXPECT_EQ(decodeRejectionOf("{\"a\": \"\xC0\xAF\"}"),
              "The riwaya catalog is not valid UTF-8 JSON: malformed UTF-8 sequence");
    // rfind with position 0 asks whether the text starts with this prefix. What follows is the
    // JSON library's wording and is deliberately left open.
    EXPECT_EQ(decodeRejectionOf("{").rfind("The riwaya catalog is not valid UTF-8 JSON: [json.exception", 0), 0u);
    // The counterpart: the untouched sample passes, so the refusals above come from the bytes and
    // not from decode refusing everything.
    EXPECT_EQ(decodeRejectionOf(QByteArray::fromStdString(sampleCatalog().dump())), "accepted");
}

// One change to the valid sample and the full message it must cause. The name ends up in the
// test's name and has to be unique within the table.
struct CatalogCase {
    const char *name;
    std::function<void(Json &)> change;
    std::string message;
};

class CatalogRule : public testing::TestWithParam<CatalogCase> {};

// The change is made to a fresh sample, so the one altered value is the sole reason for a refusal.
TEST_P(CatalogRule, RejectsWithItsMessage)
{
    Json catalog = sampleCatalog();
    GetParam().change(catalog);
    EXPECT_EQ(rejectionOf(catalog), GetParam().message);
}

// The message lists the keys alphabetically, not in document order.
const std::string kCatalogKeys = "[app_id, asset_manifest_sha256, catalog_version, data_release_version, "
                                 "document_type, minimum_app_version, published_at, riwayat, schema_version].";

// Sizes sit one past their limit: 8'388'609 is 8 * 1024 * 1024 + 1 for text, and 16'777'217 is 16
// * 1024 * 1024 + 1 for fonts. HugeBytes is 2^63, one more than a signed 64-bit integer holds;
// read as signed it would turn negative and give the message about a positive count instead of the
// one about size. RealBytes shows that 10.0 is no byte count, although 1.0 is accepted as a schema
// version. Messages quote the refused value where they can.
INSTANTIATE_TEST_SUITE_P(
    Catalog, CatalogRule,
    testing::Values(
        CatalogCase{"ExtraTopLevelKey", [](Json &c) { c["comment"] = "hello"; },
                    "riwaya catalog fields must be exactly: " + kCatalogKeys},
        CatalogCase{"MissingTopLevelKey", [](Json &c) { c.erase("published_at"); },
                    "riwaya catalog fields must be exactly: " + kCatalogKeys},
        CatalogCase{"DocumentType", [](Json &c) { c["document_type"] = "nivora-update"; },
                    "Unexpected riwaya catalog document_type."},
        CatalogCase{"SchemaTwo", [](Json &c) { c["schema_version"] = 2; }, "Unsupported riwaya catalog schema: 2"},
        CatalogCase{"SchemaText", [](Json &c) { c["schema_version"] = "1"; }, "Unsupported riwaya catalog schema: 1"},
        CatalogCase{"AppIdWithTrailingBlank", [](Json &c) { c["app_id"] = "nivora "; },
                    "app_id must be a non-empty trimmed string."},
        CatalogCase{"OtherApp", [](Json &c) { c["app_id"] = "other"; }, "Unexpected app_id: other"},
        CatalogCase{"CatalogVersion", [](Json &c) { c["catalog_version"] = "2.0"; },
                    "catalog_version is not valid SemVer: Invalid semantic version: 2.0"},
        CatalogCase{"DataReleaseVersion", [](Json &c) { c["data_release_version"] = 1; },
                    "data_release_version must be a non-empty trimmed string."},
        CatalogCase{"MinimumAppVersion", [](Json &c) { c["minimum_app_version"] = "1.0.0-01"; },
                    "minimum_app_version is not valid SemVer: Numeric prerelease identifiers may not contain "
                    "leading zeroes."},
        CatalogCase{"UpperCaseManifestDigest", [](Json &c) { c["asset_manifest_sha256"] = std::string(64, 'B'); },
                    "asset_manifest_sha256 must be a SHA-256 digest."},
        CatalogCase{"BeforeTwentyTwenty", [](Json &c) { c["published_at"] = "2019-12-31T23:59:59Z"; },
                    "published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format."},
        CatalogCase{"ThirtiethOfFebruary", [](Json &c) { c["published_at"] = "2025-02-30T00:00:00Z"; },
                    "published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format."},
        CatalogCase{"HourTwentyFour", [](Json &c) { c["published_at"] = "2025-02-10T24:00:00Z"; },
                    "published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format."},
        CatalogCase{"Milliseconds", [](Json &c) { c["published_at"] = "2025-02-10T10:00:00.000Z"; },
                    "published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format."},
        CatalogCase{"ArabicIndicDigits", [](Json &c) { c["published_at"] = "٢٠٢٥-02-10T10:00:00Z"; },
                    "published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format."},
        CatalogCase{"EmptyRiwayat", [](Json &c) { c["riwayat"] = Json::array(); }, "riwayat must be a non-empty array."},
        CatalogCase{"EntryNotAnObject", [](Json &c) { c["riwayat"][1] = "warsh"; },
                    "Every riwaya entry must be an object."},
        CatalogCase{"EntryWithExtraKey", [](Json &c) { c["riwayat"][0]["note"] = 1; },
                    "riwaya entry fields must be exactly: [code, font, text]."},
        CatalogCase{"HafsEntry", [](Json &c) { c["riwayat"][0]["code"] = "hafs"; },
                    "Unsupported downloadable riwaya code: hafs"},
        CatalogCase{"TextNotAnObject", [](Json &c) { warshText(c) = Json::array(); },
                    "Riwaya warsh must contain text and font objects."},
        CatalogCase{"TextPackageWithExtraKey", [](Json &c) { warshText(c)["font_family"] = "UthmanicWarsh"; },
                    "text package fields must be exactly: [bytes, compression, id, path, sha256]."},
        CatalogCase{"FontPackageWithoutFamily", [](Json &c) { warshFont(c).erase("font_family"); },
                    "font package fields must be exactly: [bytes, compression, font_family, id, path, sha256]."},
        CatalogCase{"UnderscoresKeptInTheId",
                    [](Json &c) { c["riwayat"][1]["text"]["id"] = "riwaya-douri_abu_amr"; },
                    "Unexpected package id for douri_abu_amr: riwaya-douri_abu_amr"},
        CatalogCase{"FontIdInTheTextPlace", [](Json &c) { warshText(c)["id"] = "font-warsh"; },
                    "Unexpected package id for warsh: font-warsh"},
        CatalogCase{"ZeroBytes", [](Json &c) { warshText(c)["bytes"] = 0; },
                    "Package riwaya-warsh must have a positive byte count."},
        CatalogCase{"RealBytes", [](Json &c) { warshText(c)["bytes"] = 10.0; },
                    "Package riwaya-warsh must have a positive byte count."},
        CatalogCase{"TextBytes", [](Json &c) { warshText(c)["bytes"] = "10"; },
                    "Package riwaya-warsh must have a positive byte count."},
        CatalogCase{"TextOneByteTooLarge", [](Json &c) { warshText(c)["bytes"] = 8'388'609; },
                    "Package riwaya-warsh exceeds the text size limit."},
        CatalogCase{"FontOneByteTooLarge", [](Json &c) { warshFont(c)["bytes"] = 16'777'217; },
                    "Package font-warsh exceeds the font size limit."},
        CatalogCase{"HugeBytes", [](Json &c) { warshFont(c)["bytes"] = std::uint64_t(1) << 63; },
                    "Package font-warsh exceeds the font size limit."},
        CatalogCase{"UpperCasePackageDigest", [](Json &c) { warshText(c)["sha256"] = std::string(64, 'C'); },
                    "Package riwaya-warsh has an invalid SHA-256 digest."},
        CatalogCase{"GzipFont", [](Json &c) { warshFont(c)["compression"] = "gzip"; },
                    "Package font-warsh has an invalid compression mode."},
        CatalogCase{"UncompressedText", [](Json &c) { warshText(c)["compression"] = "none"; },
                    "Package riwaya-warsh has an invalid compression mode."},
        CatalogCase{"OtherFamily", [](Json &c) { warshFont(c)["font_family"] = "UthmanicHafs"; },
                    "Package font-warsh has an unexpected font family."},
        CatalogCase{"OtherReleaseDirectory",
                    [](Json &c) {
                        // A tidy path, but its directory says 2.0.1 while the catalog is 2.0.0. A
                        // path has to equal the one derived from version, code and kind; looking
                        // harmless is not enough.
                        warshText(c)["path"] = "releases/2.0.1/packages/warsh/riwaya_warsh.json.gz";
                    },
                    "Unexpected or unsafe package path: releases/2.0.1/packages/warsh/riwaya_warsh.json.gz"},
        CatalogCase{"ClimbingPath",
                    [](Json &c) { warshFont(c)["path"] = "releases/2.0.0/packages/warsh/../warsh/UthmanicWarsh.ttf"; },
                    "Unexpected or unsafe package path: releases/2.0.0/packages/warsh/../warsh/UthmanicWarsh.ttf"},
        CatalogCase{"DuplicateCode", [](Json &c) { c["riwayat"][1] = c["riwayat"][0]; },
                    "Duplicate riwaya code: warsh"}),
    [](const testing::TestParamInfo<CatalogCase> &info) { return std::string(info.param.name); });

// Needs no message, as the expected outcome is the same for the whole table.
struct AcceptedCase {
    const char *name;
    std::function<void(Json &)> change;
};

// The other side of CatalogRule: values at the very edge that must still pass, so that tightening
// a check by one is noticed.
class CatalogBoundary : public testing::TestWithParam<AcceptedCase> {};

TEST_P(CatalogBoundary, IsAccepted)
{
    Json catalog = sampleCatalog();
    GetParam().change(catalog);
    EXPECT_EQ(rejectionOf(catalog), "accepted");
}

// 8'388'608 and 16'777'216 bytes are exactly the limits, one less than the refused sizes. The
// first second of 2020 follows directly on the refused 2019-12-31T23:59:59Z, and 29 February is
// real in 2024, a leap year. A catalog with one entry is enough; one with none is refused.
INSTANTIATE_TEST_SUITE_P(
    Catalog, CatalogBoundary,
    testing::Values(AcceptedCase{"FirstSecondOf2020", [](Json &c) { c["published_at"] = "2020-01-01T00:00:00Z"; }},
                    AcceptedCase{"LeapDay", [](Json &c) { c["published_at"] = "2024-02-29T23:59:59Z"; }},
                    AcceptedCase{"SchemaOnePointZero", [](Json &c) { c["schema_version"] = 1.0; }},
                    AcceptedCase{"TextOfExactlyTheLimit", [](Json &c) { warshText(c)["bytes"] = 8'388'608; }},
                    AcceptedCase{"FontOfExactlyTheLimit", [](Json &c) { warshFont(c)["bytes"] = 16'777'216; }},
                    AcceptedCase{"OneNarration", [](Json &c) { c["riwayat"].erase(1); }},
                    AcceptedCase{"PrereleaseCatalog",
                                 [](Json &c) {
                                     // Changing the version alone would be refused, since the
                                     // sample's paths contain releases/2.0.0. The entries are
                                     // therefore rebuilt for 2.1.0-rc.1 on the next line.
                                     c["catalog_version"] = "2.1.0-rc.1";
                                     c["riwayat"] = Json::array({entryJson("qunbul", "2.1.0-rc.1")});
                                 }}),
    [](const testing::TestParamInfo<AcceptedCase> &info) { return std::string(info.param.name); });

// Every object of the catalog, short of any one key or with one more, is
// refused with the exact-keys message of its kind.
TEST(RiwayaCatalog, EveryObjectHasExactlyItsKeys)
{
    // A spot in the document and the message expected when the object there has the wrong keys.
    struct Place {
        Json::json_pointer pointer;
        std::string message;
    };
    // The empty pointer means the whole document. The others pick an entry, a text package and a
    // font package, so the four key sets are all covered.
    const std::vector<Place> places{
        {Json::json_pointer(""), "riwaya catalog fields must be exactly: " + kCatalogKeys},
        {Json::json_pointer("/riwayat/1"), "riwaya entry fields must be exactly: [code, font, text]."},
        {Json::json_pointer("/riwayat/1/text"),
         "text package fields must be exactly: [bytes, compression, id, path, sha256]."},
        {Json::json_pointer("/riwayat/0/font"),
         "font package fields must be exactly: [bytes, compression, font_family, id, path, sha256]."},
    };
    int checked = 0;
    for (const Place &place : places) {
        // A named copy, because the loop below walks over items inside it and needs it to stay
        // alive and unchanged.
        const Json sample = sampleCatalog();
        for (const auto &item : sample.at(place.pointer).items()) {
            // The key is removed from a second copy; erasing from the object being walked would
            // upset the iteration.
            Json without = sample;
            without.at(place.pointer).erase(item.key());
            EXPECT_EQ(rejectionOf(without), place.message) << place.pointer << " without " << item.key();
            ++checked;
        }
        // Besides a foreign key, these are near misses: "Code" differs from a real key in case and
        // "id " by a trailing blank, so names must match exactly.
        for (const char *extra : {"comment", "Code", "id "}) {
            Json with = sample;
            with.at(place.pointer)[extra] = "x";
            EXPECT_EQ(rejectionOf(with), place.message) << place.pointer << " with " << extra;
        }
    }
    // The number of keys at the four places: 9 in the catalog, 3 in an entry, 5 in a text package
    // and 6 in a font package, 23 together. Without this count, a loop that ran over nothing would
    // pass. A newly added key has to be counted here as well.
    EXPECT_EQ(checked, 9 + 3 + 5 + 6);
}

// Thousands of near-valid catalogs: each is either accepted (and then written
// and read back to the same document) or refused with the catalog's own
// error; nothing else may escape.
TEST(RiwayaCatalog, MutatedCatalogsFailOnlyWithCatalogErrors)
{
    // Indented by one space, so the mutated input also has line breaks and blanks between its
    // tokens.
    const std::string valid = sampleCatalog().dump(1);
    ByteMutator mutator(8);
    int rejected = 0;
    for (int i = 0; i < 5000; ++i) {
        // The conversion goes by length, so a zero byte put in by a mutation does not cut the
        // input short.
        const QByteArray input = QByteArray::fromStdString(mutator.mutate(valid));
        try {
            const RiwayaCatalogManifest catalog = RiwayaCatalogManifest::decode(input);
            const Json written = catalog.toJson();
            // Compares written with written again, not with the input, because a mutation may
            // change the spelling of a value without changing its meaning, such as whitespace.
            EXPECT_EQ(RiwayaCatalogManifest::fromJson(written).toJson(), written) << "mutation " << i;
        } catch (const RiwayaCatalogException &) {
            // The one permitted kind of failure. Any other standard exception lands in the next
            // handler, which reports its type and the mutation's number and lets the loop go on.
            ++rejected;
        } catch (const std::exception &error) {
            ADD_FAILURE() << "mutation " << i << " threw " << typeid(error).name() << ": " << error.what();
        }
    }
    // Guards the test itself: if more than four in five inputs are not refused, the mutations have
    // become too mild or the checks too loose, and the loop above would prove little.
    EXPECT_GT(rejected, 4000);
}
