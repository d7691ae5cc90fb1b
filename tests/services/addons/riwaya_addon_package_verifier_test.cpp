/*
 * Builds narration texts and fonts, damages them in one chosen way and checks how the package
 * verifier answers. Most tests describe the damaged bytes afresh, with their true length and
 * digest, so that the input gets past those two checks and reaches the gzip, JSON or font rule
 * under test. The outcome is flattened into a code, a message and the text of the nested cause,
 * which the tables of cases compare. The content and font rules throw FormatError when called
 * directly; through the full verification the same error arrives as the cause of an
 * UpdateException. Mutation loops then feed in thousands of damaged inputs and check which kinds
 * of failure come out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/content/narration_fonts.h"
#include "data/updates/update_exception.h"
#include "services/addons/riwaya_addon_package_verifier.h"
#include "support/mutations/byte_mutations.h"
#include "support/qt/qt_printers.h"
#include "test_narrations.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// One version serves both for the package path and for parsing the description, so the two agree.
const SemanticVersion catalogVersion = SemanticVersion::parse(QStringLiteral("2.0.0"));

// The catalog's description of exactly these bytes.
RiwayaAddonPackage describe(const QString &code, RiwayaAddonKind kind, const QByteArray &bytes)
{
    const bool font = kind == RiwayaAddonKind::font;
    // Length and digest are computed from the bytes passed in, damaged or not. A test that wants a
    // length or digest failure must therefore describe the good bytes and verify others.
    Json object{{"id", (font ? riwayaFontPackageId(code) : riwayaTextPackageId(code)).toStdString()},
                {"path", riwayaPackagePath(catalogVersion, code, kind).toStdString()},
                {"bytes", bytes.size()},
                {"sha256", sha256Hex(bytes).toStdString()},
                {"compression", font ? "none" : "gzip"}};
    // The family name is written for fonts only; a text description goes without the field.
    if (font)
        object["font_family"] = quranFontFamily(code).toStdString();
    return RiwayaAddonPackage::fromJson(object, catalogVersion, code, kind);
}

// The outcome of one verification as plain values, used for success too: an accepted package has
// the message "accepted".
struct Failure {
    UpdateFailureCode code;
    std::string message;
    std::string cause; // empty when there is none
};

// Runs the call and turns an UpdateException into a Failure. Any other exception passes through
// and fails the test, so a stray error type cannot be mistaken for a proper refusal.
Failure failureOf(const std::function<void()> &verify)
{
    try {
        verify();
    } catch (const UpdateException &error) {
        std::string cause;
        // The cause is an exception pointer, and its text can be reached only by throwing it
        // again. The text is copied into a string because what() points into the exception object.
        if (error.cause()) {
            try {
                std::rethrow_exception(error.cause());
            } catch (const std::exception &inner) {
                cause = inner.what();
            }
        }
        return {error.code(), error.what(), cause};
    }
    // Reached when nothing was thrown. The code is a filler, so acceptance must be recognised by
    // the message; storageFailure also differs from the codes these tests expect, so a wrongly
    // accepted package fails their code check as well.
    return {UpdateFailureCode::storageFailure, "accepted", ""};
}

Failure verifyText(const QString &code, const QByteArray &bytes)
{
    // The description is built inside the guarded call, so an UpdateException thrown while parsing
    // it would be recorded in the same way.
    return failureOf([&] { RiwayaAddonPackageVerifier().verify(code, describe(code, RiwayaAddonKind::text, bytes), bytes); });
}

Failure verifyFont(const QByteArray &bytes, const QString &code = QStringLiteral("warsh"))
{
    return failureOf([&] { RiwayaAddonPackageVerifier().verify(code, describe(code, RiwayaAddonKind::font, bytes), bytes); });
}

// Replaces the gzip trailer's declared size.
QByteArray withDeclaredSize(QByteArray bytes, quint32 size)
{
    // The size fills the last four bytes of a gzip member, lowest byte first: 1000, or 0x3E8,
    // becomes E8 03 00 00. The array is taken by value, so the shared package stays as it was. The
    // input needs at least four bytes.
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = char((size >> (8 * i)) & 0xFF);
    return bytes;
}

// Writes in place with the highest byte first, the order of SFNT files and the reverse of the gzip
// trailer: 17 becomes 00 00 00 11. The four bytes at the offset must already exist.
void put32(QByteArray &bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A small structurally sound SFNT file: the four required tables, each four
// bytes long, after the directory; `extra` zero bytes are appended.
QByteArray minimalSfnt(qsizetype extra = 0)
{
    const char *tags[] = {"cmap", "head", "maxp", "name"};
    // The header takes 12 bytes, the four directory records 16 each and the table data 16 in all,
    // which makes 92. Whatever is not set below stays zero, checksums included.
    QByteArray bytes(12 + 16 * 4 + 16, '\0');
    put32(bytes, 0, 0x00010000);
    bytes[4] = 0;
    // The number of tables is a 16-bit value with its low byte last, so cases can change the count
    // through byte 5 alone.
    bytes[5] = 4;
    for (int i = 0; i < 4; ++i) {
        // A record holds tag, checksum, offset and length, four bytes each. The records start at
        // 12, 28, 44 and 60, and their tables at 76, 80, 84 and 88, so the last table ends exactly
        // at byte 92.
        const qsizetype record = 12 + 16 * i;
        bytes.replace(record, 4, QByteArrayView(tags[i], 4));
        put32(bytes, record + 8, quint32(12 + 16 * 4 + 4 * i));
        put32(bytes, record + 12, 4);
    }
    // The extra bytes belong to no table; they only make the file longer.
    return bytes + QByteArray(extra, '\0');
}

} // namespace

TEST(RiwayaAddonPackageVerifier, StandInNarrationsPassAndYieldTheirJson)
{
    for (const QString &code : downloadableRiwayaCodes()) {
        const QByteArray &package = testNarrationPackage(code);
        const VerifiedRiwayaPackage verified =
            RiwayaAddonPackageVerifier().verify(code, describe(code, RiwayaAddonKind::text, package), package);
        // The payload must be the inflated text byte for byte, not a JSON document written out
        // again.
        EXPECT_EQ(verified.payload, gunzip(package)) << code.toStdString();
        EXPECT_EQ(qint64(testNarrationDocument(code)["ayahs"].size()), *expectedRiwayaVerseCount(code));
    }
    // The count is an optional: hafs has one, while "kisai" is the code of a reading and not of a
    // narration, so it has none.
    EXPECT_EQ(expectedRiwayaVerseCount(QStringLiteral("hafs")), 6236);
    EXPECT_FALSE(expectedRiwayaVerseCount(QStringLiteral("kisai")).has_value());
}

TEST(RiwayaAddonPackageVerifier, LengthIsCheckedBeforeTheDigest)
{
    const QString warsh = QStringLiteral("warsh");
    const QByteArray &package = testNarrationPackage(warsh);
    // Describes the untouched package; the changed bytes below are measured against this length
    // and digest.
    const RiwayaAddonPackage description = describe(warsh, RiwayaAddonKind::text, package);

    QByteArray changed = package;
    // Flipping one bit keeps the length, which leaves the digest as the only thing that can
    // disagree.
    changed[100] = char(changed[100] ^ 1);
    Failure failure = failureOf([&] { RiwayaAddonPackageVerifier().verify(warsh, description, changed); });
    EXPECT_EQ(failure.code, UpdateFailureCode::packageHashMismatch);
    EXPECT_EQ(failure.message, "Package riwaya-warsh failed SHA-256 verification.");

    // Cut from the already changed bytes, so both length and digest are wrong. The size failure
    // shows which check comes first.
    const QByteArray truncated = changed.chopped(1);
    failure = failureOf([&] { RiwayaAddonPackageVerifier().verify(warsh, description, truncated); });
    EXPECT_EQ(failure.code, UpdateFailureCode::packageSizeMismatch);
    EXPECT_EQ(failure.message, "Package riwaya-warsh has an unexpected byte length.");
}

TEST(RiwayaAddonPackageVerifier, DeclaredSizeBoundsTheTextBeforeInflating)
{
    const QString warsh = QStringLiteral("warsh");
    const QByteArray &package = testNarrationPackage(warsh);
    // Zero, 40 MiB, and one byte more than 32 MiB: the values on the refused side of a range that
    // runs from 1 to 33,554,432.
    for (quint32 declared : {0u, 40u * 1024 * 1024, 33'554'433u}) {
        const Failure failure = verifyText(warsh, withDeclaredSize(package, declared));
        EXPECT_EQ(failure.code, UpdateFailureCode::decompressionFailed);
        EXPECT_EQ(failure.message, "Package riwaya-warsh declares an invalid uncompressed size.") << declared;
    }
    // A plausible but false size: the inflater's own length check refuses it.
    const Failure wrong = verifyText(warsh, withDeclaredSize(package, 1000));
    EXPECT_EQ(wrong.message, "Package riwaya-warsh is not a valid gzip stream.");
    // The inflater's own error must travel along as the cause; its wording is left open.
    EXPECT_FALSE(wrong.cause.empty());
}

TEST(RiwayaAddonPackageVerifier, TrailerThatDisagreesWithTheWholeStreamIsRefused)
{
    // Two gzip members: valid gzip, but the trailer speaks only for the last.
    const QString warsh = QStringLiteral("warsh");
    const QByteArray json = QByteArray::fromStdString(testNarrationDocument(warsh).dump());
    // The second trailer declares the full length less 1000, while both members together inflate
    // to the full length. Each member is sound by itself, so only a comparison with the whole
    // output can notice this.
    const QByteArray twoMembers = gzipDeterministic(json.left(1000)) + gzipDeterministic(json.mid(1000));
    const Failure failure = verifyText(warsh, twoMembers);
    EXPECT_EQ(failure.code, UpdateFailureCode::decompressionFailed);
    EXPECT_EQ(failure.message, "Package riwaya-warsh has an invalid uncompressed size.");
}

// One damaged text package and the failure it must give.
struct TextCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // A function, so that the package is built when its case runs and not while the cases are
    // being registered.
    std::function<QByteArray()> bytes;
    UpdateFailureCode code;
    std::string message;
    // Empty means that the cause is not compared, not that there must be none.
    std::string cause;
};

class TextRule : public testing::TestWithParam<TextCase> {};

TEST_P(TextRule, FailsWithItsCodeMessageAndCause)
{
    const Failure failure = verifyText(QStringLiteral("warsh"), GetParam().bytes());
    EXPECT_EQ(failure.code, GetParam().code);
    EXPECT_EQ(failure.message, GetParam().message);
    if (!GetParam().cause.empty()) {
        EXPECT_EQ(failure.cause, GetParam().cause);
    }
}

namespace {

// Edits the parsed document, then serialises and compresses it again. The gzip stream stays
// intact, so a failure has to come from the content.
QByteArray warshWith(const std::function<void(Json &)> &change)
{
    Json document = testNarrationDocument(QStringLiteral("warsh"));
    change(document);
    return gzipDeterministic(QByteArray::fromStdString(document.dump()));
}

} // namespace

// Seventeen bytes are one short of the smallest gzip member, with its 10-byte header and 8-byte
// trailer. The run of "x" gets a believable declared size of 200; its own last four bytes would
// read as about two billion and fail the size limit first. The byte FF cannot occur in UTF-8.
// BrokenRow gives row 17 the position 18 and shows a content rule arriving as the cause.
INSTANTIATE_TEST_SUITE_P(
    Verifier, TextRule,
    testing::Values(
        TextCase{"ShorterThanAGzipMember", [] { return QByteArray(17, '\x1f'); }, UpdateFailureCode::decompressionFailed,
                 "Package riwaya-warsh has a truncated gzip stream.", ""},
        TextCase{"NotGzip", [] { return withDeclaredSize(QByteArray(200, 'x'), 200); },
                 UpdateFailureCode::decompressionFailed, "Package riwaya-warsh is not a valid gzip stream.", ""},
        TextCase{"NotUtf8", [] { return gzipDeterministic("{\"a\": \"\xff\"}"); },
                 UpdateFailureCode::corpusInvariantFailed, "Package riwaya-warsh does not contain valid UTF-8 JSON.",
                 "malformed UTF-8 sequence"},
        TextCase{"NotJson", [] { return gzipDeterministic("{\"a\": "); }, UpdateFailureCode::corpusInvariantFailed,
                 "Package riwaya-warsh does not contain valid UTF-8 JSON.", ""},
        TextCase{"NotAnObject", [] { return gzipDeterministic("[1, 2]"); }, UpdateFailureCode::corpusInvariantFailed,
                 "Package riwaya-warsh must contain a JSON object.", ""},
        TextCase{"BrokenRow", [] { return warshWith([](Json &d) { d["ayahs"][17][2] = 18; }); },
                 UpdateFailureCode::corpusInvariantFailed, "Package riwaya-warsh violates Nivora riwaya invariants.",
                 "Invalid ayah row at index 17."}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// The content rules, each reported as the cause of the invariants failure
// above; checked on the document itself.
struct ContentCase {
    const char *name;
    // Edits the parsed document in place; no compression is involved.
    std::function<void(Json &)> change;
    std::string cause;
};

class ContentRule : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentRule, NamesTheRuleThatFailed)
{
    // Parsed once and shared by the cases that run in the same process, since the document holds
    // thousands of rows.
    static Json document = testNarrationDocument(QStringLiteral("warsh"));
    const Json original = document;
    GetParam().change(document);
    try {
        RiwayaAddonPackageVerifier::verifyNarrationText(QStringLiteral("warsh"), document);
        ADD_FAILURE() << "accepted";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.what(), GetParam().cause);
    }
    // Reached after a refusal and after an acceptance alike. Without it the next case would start
    // from a document that is already broken and could report the wrong rule.
    document = original;
}

// In a row, column 0 is the surah, 1 the verse, 2 the position counted from zero, 8 the page and 9
// the text. The cases follow the order of the rules: the corpus header and counts, then the form
// of each row, then its ranges, then the endpoints. Numbers must be integers, so 2.0 is refused as
// a surah even though its value would be in range.
INSTANTIATE_TEST_SUITE_P(
    Verifier, ContentRule,
    testing::Values(
        ContentCase{"OtherNarrationsCode", [](Json &d) { d["riwaya"]["code"] = "qaloun"; }, "Incomplete riwaya corpus."},
        ContentCase{"RiwayaNotAnObject", [](Json &d) { d["riwaya"] = "warsh"; }, "Incomplete riwaya corpus."},
        ContentCase{"HafsCount", [](Json &d) { d["ayah_count"] = 6236; }, "Incomplete riwaya corpus."},
        ContentCase{"CountDisagreesWithRows", [](Json &d) { d["ayah_count"] = 6215; }, "Incomplete riwaya corpus."},
        ContentCase{"RowMissing", [](Json &d) { d["ayahs"].erase(d["ayahs"].size() - 1); },
                    "Incomplete riwaya corpus."},
        ContentCase{"PageCount", [](Json &d) { d["page_count"] = 603; }, "Incomplete riwaya corpus."},
        ContentCase{"SchemaTwo", [](Json &d) { d["schema_version"] = 2; }, "Incomplete riwaya corpus."},
        ContentCase{"PositionOfRow17", [](Json &d) { d["ayahs"][17][2] = 18; }, "Invalid ayah row at index 17."},
        ContentCase{"EmptyText", [](Json &d) { d["ayahs"][40][9] = ""; }, "Invalid ayah row at index 40."},
        ContentCase{"ShortRow", [](Json &d) { d["ayahs"][41].erase(9); }, "Invalid ayah row at index 41."},
        ContentCase{"RealSurahNumber", [](Json &d) { d["ayahs"][42][0] = 2.0; }, "Invalid ayah row at index 42."},
        ContentCase{"RowNotAnArray", [](Json &d) { d["ayahs"][43] = "1:1"; }, "Invalid ayah row at index 43."},
        ContentCase{"Page605", [](Json &d) { d["ayahs"][6000][8] = 605; }, "Out-of-range ayah row at index 6000."},
        ContentCase{"Surah115", [](Json &d) { d["ayahs"][30][0] = 115; }, "Out-of-range ayah row at index 30."},
        ContentCase{"VerseZero", [](Json &d) { d["ayahs"][31][1] = 0; }, "Out-of-range ayah row at index 31."},
        ContentCase{"InvalidBeforeOutOfRange",
                    [](Json &d) {
                        // Breaks a range rule and a form rule in the same row; the form must be
                        // the one reported.
                        d["ayahs"][50][8] = 605;
                        d["ayahs"][50][9] = "";
                    },
                    "Invalid ayah row at index 50."},
        ContentCase{"NoPage300",
                    [](Json &d) {
                        // Moves the verses of page 300 to page 299 instead of deleting them. Row
                        // count, positions and ranges all stay right, and only the gap in the
                        // pages is left to find.
                        for (Json &row : d["ayahs"]) {
                            if (row[8] == 300)
                                row[8] = 299;
                        }
                    },
                    "Riwaya endpoints are incomplete."},
        ContentCase{"EndsAtVerse5", [](Json &d) { d["ayahs"].back()[1] = 5; }, "Riwaya endpoints are incomplete."},
        ContentCase{"StartsOnPage2", [](Json &d) { d["ayahs"][0][8] = 2; }, "Riwaya endpoints are incomplete."}),
    [](const testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

TEST(RiwayaAddonPackageVerifier, TextEndingAtVerse7IsAccepted)
{
    Json document = testNarrationDocument(QStringLiteral("warsh"));
    // Verse counts differ on whether the last surah has six verses or seven, so both endings must
    // pass, while the ending at 5 above is refused.
    document["ayahs"].back()[1] = 7;
    EXPECT_NO_THROW(RiwayaAddonPackageVerifier::verifyNarrationText(QStringLiteral("warsh"), document));
}

TEST(RiwayaAddonPackageVerifier, RealFontPassesAsItIs)
{
    const QByteArray &font = testNarrationFont(QStringLiteral("warsh"));
    const QString warsh = QStringLiteral("warsh");
    const VerifiedRiwayaPackage verified =
        RiwayaAddonPackageVerifier().verify(warsh, describe(warsh, RiwayaAddonKind::font, font), font);
    // A font is not compressed, so its payload is the package itself.
    EXPECT_EQ(verified.payload, font);
    // The baseline for the font cases: the small file passes unchanged, so what they report comes
    // from their own change.
    EXPECT_EQ(verifyFont(minimalSfnt()).message, "accepted");
}

TEST(RiwayaAddonPackageVerifier, FontOfExactlySixteenMebibytesPassesTheSizeRule)
{
    // The small file has 92 bytes, so 16,777,124 zero bytes are added to reach 16 MiB exactly.
    const QByteArray font = minimalSfnt(16'777'216 - minimalSfnt().size());
    ASSERT_EQ(font.size(), 16'777'216);
    EXPECT_EQ(verifyFont(font).message, "accepted");
}

// Holds no code or message, because every font case shares the same two and differs only in its
// cause.
struct FontCase {
    const char *name;
    std::function<QByteArray()> bytes;
    std::string cause;
};

class FontRule : public testing::TestWithParam<FontCase> {};

TEST_P(FontRule, FailsWithItsCause)
{
    const Failure failure = verifyFont(GetParam().bytes());
    EXPECT_EQ(failure.code, UpdateFailureCode::corpusInvariantFailed);
    // The name comes from the default narration code of verifyFont.
    EXPECT_EQ(failure.message, "Font package font-warsh is not a structurally valid TTF/OTF file.");
    EXPECT_EQ(failure.cause, GetParam().cause);
}

namespace {

// Applies one change to a fresh copy of the accepted small font.
QByteArray sfntWith(const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = minimalSfnt();
    change(bytes);
    return bytes;
}

} // namespace

// Offsets are counted in the 92-byte file. Eleven bytes are one short of the header. Nine tables
// would need a directory of 12 + 144 = 156 bytes. The first table starts at 76, so a length of 17
// ends at 93, one byte too far. Record two starts at 28, where the repeated tag goes, and its
// length is at 40. Record four starts at 60; renaming it leaves a sound directory without "name".
INSTANTIATE_TEST_SUITE_P(
    Verifier, FontRule,
    testing::Values(
        FontCase{"ElevenBytes", [] { return minimalSfnt().left(11); }, "Truncated SFNT header."},
        FontCase{"Woff", [] { return sfntWith([](QByteArray &b) { b.replace(0, 4, QByteArrayView("wOFF", 4)); }); },
                 "Unsupported SFNT scaler type."},
        FontCase{"OpenTypeTag", [] { return sfntWith([](QByteArray &b) { b.replace(0, 4, QByteArrayView("OTTQ", 4)); }); },
                 "Unsupported SFNT scaler type."},
        FontCase{"NoTables", [] { return sfntWith([](QByteArray &b) { b[5] = 0; }); }, "Invalid SFNT table directory."},
        FontCase{"DirectoryBeyondTheFile", [] { return sfntWith([](QByteArray &b) { b[5] = 9; }); },
                 "Invalid SFNT table directory."},
        FontCase{"TableBeyondTheEnd", [] { return sfntWith([](QByteArray &b) { put32(b, 12 + 8, 500); }); },
                 "Invalid SFNT table record."},
        FontCase{"TableRunningPastTheEnd", [] { return sfntWith([](QByteArray &b) { put32(b, 12 + 12, 17); }); },
                 "Invalid SFNT table record."},
        FontCase{"HugeOffsetAndLength",
                 [] {
                     // The sum of offset and length is 0x1FFFFFFE0, which does not fit in 32 bits;
                     // the record must be refused all the same.
                     return sfntWith([](QByteArray &b) {
                         put32(b, 12 + 8, 0xFFFFFFF0u);
                         put32(b, 12 + 12, 0xFFFFFFF0u);
                     });
                 },
                 "Invalid SFNT table record."},
        FontCase{"EmptyTable", [] { return sfntWith([](QByteArray &b) { put32(b, 12 + 16 + 12, 0); }); },
                 "Invalid SFNT table record."},
        FontCase{"RepeatedTag", [] { return sfntWith([](QByteArray &b) { b.replace(12 + 16, 4, QByteArrayView("cmap", 4)); }); },
                 "Invalid SFNT table record."},
        FontCase{"NoNameTable", [] { return sfntWith([](QByteArray &b) { b.replace(12 + 48, 4, QByteArrayView("post", 4)); }); },
                 "Required SFNT tables are missing."}),
    [](const testing::TestParamInfo<FontCase> &info) { return std::string(info.param.name); });

TEST(RiwayaAddonPackageVerifier, OtherScalerTypesAreAccepted)
{
    // These stand beside the numeric type 0x00010000 that the small font already carries.
    for (const char *scaler : {"OTTO", "true", "typ1"}) {
        const QByteArray font = sfntWith([&](QByteArray &b) { b.replace(0, 4, QByteArrayView(scaler, 4)); });
        EXPECT_EQ(verifyFont(font).message, "accepted") << scaler;
    }
}

// Mutated font directories and mutated gzip streams are refused with the
// verifier's own failures; nothing crashes, hangs or escapes.
TEST(RiwayaAddonPackageVerifier, MutatedFontsFailOnlyWithStructureErrors)
{
    const QByteArray real = testNarrationFont(QStringLiteral("warsh"));
    // Only the first 512 bytes of the real font are mutated, so the changes fall on the header and
    // directory and are not lost in the glyph data.
    const std::string head = real.left(512).toStdString();
    const std::string small = minimalSfnt().toStdString();
    ByteMutator mutator(21);
    int rejected = 0;
    for (int i = 0; i < 6000; ++i) {
        const bool useReal = i % 2 == 0;
        QByteArray input = QByteArray::fromStdString(mutator.mutate(useReal ? head : small));
        // The untouched rest is put back. If a mutation changed the length of the head, the tables
        // behind it shift against their offsets.
        if (useReal)
            input += real.mid(512);
        try {
            // Called directly, so the FormatError is seen as thrown, without the UpdateException
            // that verify() wraps around it.
            RiwayaAddonPackageVerifier::verifySfnt(input);
        } catch (const FormatError &) {
            ++rejected;
        } catch (const std::exception &error) {
            ADD_FAILURE() << "mutation " << i << " threw " << error.what();
        }
    }
    // Some mutations leave an acceptable font, so acceptance is no failure. The lower bound makes
    // sure that enough inputs really reach the rules.
    EXPECT_GT(rejected, 1000);
}

TEST(RiwayaAddonPackageVerifier, MutatedTextPackagesFailOnlyWithUpdateExceptions)
{
    // The document claims two verses but has one row, so it would be refused even unmutated. That
    // is why the loop may demand a refusal each time, also where a mutation does no real damage.
    const Json small{{"schema_version", 1}, {"page_count", 604}, {"riwaya", {{"code", "warsh"}}},
                     {"ayah_count", 2}, {"ayahs", Json::array({Json::array({1, 1, 0, 1, 1, 1, 1, 1, 1, "a"})})}};
    const std::string valid = gzipDeterministic(QByteArray::fromStdString(small.dump())).toStdString();
    ByteMutator mutator(34);
    const QString warsh = QStringLiteral("warsh");
    int decompressionFailures = 0;
    for (int i = 0; i < 4000; ++i) {
        const QByteArray input = QByteArray::fromStdString(mutator.mutate(valid));
        // Empty inputs are skipped, so the checks below speak of packages with at least one byte.
        if (input.isEmpty())
            continue;
        const Failure failure = verifyText(warsh, input);
        ASSERT_NE(failure.message, "accepted") << "mutation " << i;
        // Each mutated package is described by its own length and digest, so a size or hash
        // mismatch would be a wrong answer here.
        EXPECT_TRUE(failure.code == UpdateFailureCode::decompressionFailed
                    || failure.code == UpdateFailureCode::corpusInvariantFailed)
            << "mutation " << i << ": " << failure.message;
        if (failure.code == UpdateFailureCode::decompressionFailed)
            ++decompressionFailures;
    }
    // More than half of the 4000 rounds must stop at the gzip stage, which shows that the
    // mutations do damage the stream.
    EXPECT_GT(decompressionFailures, 2000);
}

TEST(RiwayaAddonPackageVerifier, EveryTrailerOutsideTheBoundIsRefusedUnread)
{
    const QString warsh = QStringLiteral("warsh");
    // The content is not JSON, so even the right declared size ends in a failure, one with a
    // message of its own.
    const QByteArray valid = gzipDeterministic(QByteArray(5000, 'q'));
    ByteMutator random(55);
    for (int i = 0; i < 2000; ++i) {
        // Small sizes and sizes near the bound are the interesting ones.
        const quint32 declared = i % 3 == 0   ? quint32(random.below(0x100000000ull))
                                 : i % 3 == 1 ? quint32(random.below(10000))
                                              : quint32(33'554'432 - 1000 + random.below(2000));
        const Failure failure = verifyText(warsh, withDeclaredSize(valid, declared));
        if (declared == 0 || declared > 33'554'432u) {
            EXPECT_EQ(failure.message, "Package riwaya-warsh declares an invalid uncompressed size.") << declared;
        } else if (declared == 5000) {
            // 5000 is the true length, so the stream inflates and the failure moves on to the JSON
            // stage.
            EXPECT_EQ(failure.message, "Package riwaya-warsh does not contain valid UTF-8 JSON.");
        } else {
            // Within the limit but untrue: the size check lets it through and the inflater refuses
            // it.
            EXPECT_EQ(failure.message, "Package riwaya-warsh is not a valid gzip stream.") << declared;
        }
    }
}

// al-Duri is read in the First Madinan count of the Complex's mushafs
// (6,217); a text of the Basran count that another tradition gives Abu Amr
// (6,204) is not the narration the catalog promises.
TEST(RiwayaAddonPackageVerifier, DouriInTheBasranCountIsRefused)
{
    const QString douri = QStringLiteral("douri_abu_amr");
    Json document = testNarrationDocument(douri);
    // Makes sure of the starting count, since the numbers below depend on it.
    ASSERT_EQ(document["ayahs"].size(), 6217u);
    EXPECT_NO_THROW(RiwayaAddonPackageVerifier::verifyNarrationText(douri, document));
    Json &ayahs = document["ayahs"];
    // Removes rows 100 to 112, thirteen in all: 6217 - 13 = 6204.
    ayahs.erase(ayahs.begin() + 100, ayahs.begin() + 113);
    // Without new positions, row 100 would still carry 113 and break the row rule too. With the
    // declared count adjusted as well, the document agrees with itself and only the narration's
    // expected count can refuse it.
    for (std::size_t i = 0; i < ayahs.size(); ++i)
        ayahs[i][2] = i;  // positions stay consecutive
    document["ayah_count"] = 6204;
    try {
        RiwayaAddonPackageVerifier::verifyNarrationText(douri, document);
        ADD_FAILURE() << "accepted a text of 6,204 verses";
    } catch (const FormatError &error) {
        EXPECT_STREQ(error.what(), "Incomplete riwaya corpus.");
    }
}
