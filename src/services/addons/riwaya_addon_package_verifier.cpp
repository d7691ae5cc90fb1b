/*
 * Turns the raw bytes of an add-on package into a payload that can be used, or throws. Size and
 * SHA-256 are compared with the catalog entry first, then the package kind picks the text or the
 * font path. The text path bounds and inflates the gzip data, parses the JSON and checks the verse
 * table; the font path walks the SFNT table directory. The structural checks throw FormatError,
 * which the package-level methods turn into an UpdateException that keeps the original as its
 * cause. Nothing is stored between calls, so the order of checks within a call is what protects
 * the later reads.
 */
#include "services/addons/riwaya_addon_package_verifier.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>

#include <QSet>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/updates/strict_utf8.h"
#include "data/updates/update_exception.h"
#include "engine/documents/riwaya_info.h"
#include "engine/json_access.h"

namespace nivora {

namespace {

constexpr qsizetype smallestGzipMember = 18; // header 10, empty deflate block, trailer 8
// Besides being the required page_count, this sizes the page bitset and is the page the last row
// must carry.
constexpr int pageCount = 604;

// The cause stays null when a rule fails directly; handlers pass std::current_exception() so that
// the underlying reason is kept.
[[noreturn]] void fail(UpdateFailureCode code, const QString &message, std::exception_ptr cause = nullptr)
{
    throw UpdateException(code, message, std::move(cause));
}

std::uint32_t uint16At(QByteArrayView bytes, qsizetype offset)
{
    // Read through unsigned char, since a plain char of 0x80 or more could be sign-extended and
    // spoil the sum. There is no bounds check: the caller must have made sure that the bytes
    // exist. The bytes 01 0F give 271.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
    return (std::uint32_t(data[0]) << 8) | std::uint32_t(data[1]);
}

std::uint32_t uint32At(QByteArrayView bytes, qsizetype offset)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
    return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) | (std::uint32_t(data[2]) << 8)
           | std::uint32_t(data[3]);
}

// Packs four letters in the same big-endian order as uint32At, so the two results compare
// directly: "OTTO" gives 0x4F54544F. The array size of 5 is four letters plus the terminator; a
// name of another length does not compile.
constexpr std::uint32_t tag(const char (&name)[5])
{
    return (std::uint32_t(static_cast<unsigned char>(name[0])) << 24)
           | (std::uint32_t(static_cast<unsigned char>(name[1])) << 16)
           | (std::uint32_t(static_cast<unsigned char>(name[2])) << 8) | std::uint32_t(static_cast<unsigned char>(name[3]));
}

// The gzip ISIZE field: the last four bytes, little-endian.
std::uint32_t declaredUncompressedSize(QByteArrayView bytes)
{
    // Needs at least four bytes, which verifyText guarantees with its minimum size check. The
    // bytes 00 10 00 00 give 4096.
    const auto *end = reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size();
    return std::uint32_t(end[-4]) | (std::uint32_t(end[-3]) << 8) | (std::uint32_t(end[-2]) << 16)
           | (std::uint32_t(end[-1]) << 24);
}

// A JSON integer as a signed value; those beyond qint64 count as out of range.
qint64 integerValue(const Json &value)
{
    // Converting such a value directly would wrap it, possibly to a negative number. Clamped to
    // the maximum, it fails the upper limits on surah and page and cannot equal a row index.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return value.get<qint64>();
}

} // namespace

std::optional<qint64> expectedRiwayaVerseCount(const QString &code)
{
    static const std::array<std::pair<const char *, qint64>, 8> counts{{
        {kHafsCode, 6236},
        {"shuba", 6236},
        {"qaloun", 6214},
        {"warsh", 6214},
        // First Madinan with Shayba's choices, and Makkan with the end at
        // 78:40: the counts of the Complex's printed mushafs.
        {"douri_abu_amr", 6217},
        {"sousi", 6217},
        {"bazzi", 6220},
        {"qunbul", 6220},
    }};
    for (const auto &[name, count] : counts) {
        if (code == QLatin1String(name))
            return count;
    }
    // An unknown code has no expected count, which makes verifyNarrationText refuse its document.
    return std::nullopt;
}

VerifiedRiwayaPackage RiwayaAddonPackageVerifier::verify(const QString &code, const RiwayaAddonPackage &package,
                                                         const QByteArray &bytes) const
{
    const QString &id = package.id();
    // The length is compared before the hash, so a truncated or overlong file gets its own failure
    // code and is not hashed.
    if (bytes.size() != package.bytes())
        fail(UpdateFailureCode::packageSizeMismatch, QStringLiteral("Package %1 has an unexpected byte length.").arg(id));
    if (sha256Hex(bytes) != package.sha256())
        fail(UpdateFailureCode::packageHashMismatch, QStringLiteral("Package %1 failed SHA-256 verification.").arg(id));
    return package.kind() == RiwayaAddonKind::font ? verifyFont(package, bytes) : verifyText(code, package, bytes);
}

VerifiedRiwayaPackage RiwayaAddonPackageVerifier::verifyText(const QString &code, const RiwayaAddonPackage &package,
                                                             const QByteArray &bytes) const
{
    const QString &id = package.id();
    if (package.compression() != PackageCompression::gzip)
        fail(UpdateFailureCode::decompressionFailed, QStringLiteral("Riwaya text %1 must be gzip-compressed.").arg(id));
    // Also makes the read of the last four bytes in declaredUncompressedSize valid.
    if (bytes.size() < smallestGzipMember)
        fail(UpdateFailureCode::decompressionFailed, QStringLiteral("Package %1 has a truncated gzip stream.").arg(id));

    // The trailer bounds the memory before anything is inflated.
    const std::uint32_t declared = declaredUncompressedSize(bytes);
    if (declared < 1 || declared > maximumUncompressedTextBytes) {
        fail(UpdateFailureCode::decompressionFailed,
             QStringLiteral("Package %1 declares an invalid uncompressed size.").arg(id));
    }

    // Concatenated members are valid gzip, and the trailer only speaks for
    // the last one, so the inflater keeps its own bound as well.
    QByteArray payload;
    try {
        payload = gunzip(bytes, maximumUncompressedTextBytes);
    } catch (const std::exception &) {
        fail(UpdateFailureCode::decompressionFailed, QStringLiteral("Package %1 is not a valid gzip stream.").arg(id),
             std::current_exception());
    }
    // The size must match exactly. Two members of 100 and 50 bytes would inflate to 150 while the
    // trailer says 50, so such a package is refused even though it is within the limit.
    if (payload.isEmpty() || payload.size() != qsizetype(declared) || payload.size() > maximumUncompressedTextBytes) {
        fail(UpdateFailureCode::decompressionFailed,
             QStringLiteral("Package %1 has an invalid uncompressed size.").arg(id));
    }

    Json document;
    // Encoding and nesting depth are judged on the raw bytes, before a document tree is built. The
    // FormatErrors thrown here are caught just below and become the cause of the UpdateException.
    try {
        if (!isStrictUtf8(payload))
            throw FormatError("malformed UTF-8 sequence");
        if (json::nestsTooDeeply(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size()))))
            throw FormatError(json::nestedTooDeeplyReason());
        document = Json::parse(payload.cbegin(), payload.cend());
    } catch (const std::exception &) {
        fail(UpdateFailureCode::corpusInvariantFailed,
             QStringLiteral("Package %1 does not contain valid UTF-8 JSON.").arg(id), std::current_exception());
    }
    if (!document.is_object()) {
        fail(UpdateFailureCode::corpusInvariantFailed,
             QStringLiteral("Package %1 must contain a JSON object.").arg(id));
    }
    try {
        verifyNarrationText(code, document);
    } catch (const FormatError &) {
        fail(UpdateFailureCode::corpusInvariantFailed,
             QStringLiteral("Package %1 violates Nivora riwaya invariants.").arg(id), std::current_exception());
    }
    return VerifiedRiwayaPackage{payload};
}

void RiwayaAddonPackageVerifier::verifyNarrationText(const QString &code, const Json &document)
{
    // The tests are ordered so that none touches a value before its presence and type are known;
    // for instance, the expected count is dereferenced only after the test that it exists. Success
    // also means that the row count equals a count from the table, so the rows are not empty and
    // front() and back() below are valid.
    const auto headerIsComplete = [&] {
        const std::optional<qint64> expected = expectedRiwayaVerseCount(code);
        if (!document.is_object() || !expected || !json::numberEquals(document, "schema_version", 1)
            || !json::numberEquals(document, "page_count", pageCount)
            || !json::numberEquals(document, "ayah_count", double(*expected))) {
            return false;
        }
        const auto riwaya = document.find("riwaya");
        if (riwaya == document.end() || !riwaya->is_object())
            return false;
        const auto riwayaCode = riwaya->find("code");
        if (riwayaCode == riwaya->end() || !riwayaCode->is_string()
            || riwayaCode->get_ref<const std::string &>() != code.toStdString()) {
            return false;
        }
        const auto ayahs = document.find("ayahs");
        return ayahs != document.end() && ayahs->is_array() && qint64(ayahs->size()) == *expected;
    };
    if (!headerIsComplete())
        throw FormatError("Incomplete riwaya corpus.");

    // One extra bit lets pages 1 to 604 be used as indexes directly. Bit 0 stays unset, so a count
    // of 604 at the end means that every page has at least one verse.
    std::bitset<pageCount + 1> pages;
    const Json &rows = document.at("ayahs");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json &row = rows[i];
        // A row holds the surah at 0, the ayah at 1, its own zero-based index at 2, the page at 8
        // and a non-empty string at 9. The index rule catches rows that are missing, repeated or
        // out of order. The size is tested before any element is read, and the type before any
        // value.
        const bool wellFormed = row.is_array() && row.size() >= 10 && json::isInteger(row[0]) && json::isInteger(row[1])
                                && json::isInteger(row[2]) && integerValue(row[2]) == qint64(i) && json::isInteger(row[8])
                                && row[9].is_string() && !row[9].get_ref<const std::string &>().empty();
        if (!wellFormed)
            throw FormatError("Invalid ayah row at index " + std::to_string(i) + ".");
        const qint64 surah = integerValue(row[0]);
        const qint64 ayah = integerValue(row[1]);
        const qint64 page = integerValue(row[8]);
        // Must come before pages.set(), which throws std::out_of_range for a bad index, and
        // verifyText translates only FormatError.
        if (surah < 1 || surah > 114 || ayah < 1 || page < 1 || page > pageCount)
            throw FormatError("Out-of-range ayah row at index " + std::to_string(i) + ".");
        pages.set(std::size_t(page));
    }

    const Json &first = rows.front();
    const Json &last = rows.back();
    const qint64 lastAyah = integerValue(last[1]);
    // The table must run from 1:1 on page 1 to surah 114 on page 604. The last ayah may be 6 or 7,
    // whichever narration is checked.
    const bool endpoints = integerValue(first[0]) == 1 && integerValue(first[1]) == 1 && integerValue(first[8]) == 1
                           && integerValue(last[0]) == 114 && (lastAyah == 6 || lastAyah == 7)
                           && integerValue(last[8]) == pageCount && pages.count() == std::size_t(pageCount);
    if (!endpoints)
        throw FormatError("Riwaya endpoints are incomplete.");
}

VerifiedRiwayaPackage RiwayaAddonPackageVerifier::verifyFont(const RiwayaAddonPackage &package,
                                                             const QByteArray &bytes) const
{
    const QString &id = package.id();
    // Font files are stored as they are, so the payload returned below is the package's own bytes.
    if (package.compression() != PackageCompression::none || bytes.isEmpty() || bytes.size() > maximumFontBytes) {
        fail(UpdateFailureCode::corpusInvariantFailed,
             QStringLiteral("Font package %1 has an invalid size or compression.").arg(id));
    }
    try {
        verifySfnt(bytes);
    } catch (const FormatError &) {
        fail(UpdateFailureCode::corpusInvariantFailed,
             QStringLiteral("Font package %1 is not a structurally valid TTF/OTF file.").arg(id),
             std::current_exception());
    }
    return VerifiedRiwayaPackage{bytes};
}

void RiwayaAddonPackageVerifier::verifySfnt(QByteArrayView bytes)
{
    // Signed 64-bit arithmetic keeps the sums and differences of 32-bit file fields below from
    // wrapping.
    const qint64 length = bytes.size();
    if (length < 12)
        throw FormatError("Truncated SFNT header.");

    const std::uint32_t scaler = uint32At(bytes, 0);
    if (scaler != 0x00010000u && scaler != tag("OTTO") && scaler != tag("true") && scaler != tag("typ1"))
        throw FormatError("Unsupported SFNT scaler type.");

    const qint64 tableCount = uint16At(bytes, 4);
    // The directory takes 12 bytes of header and 16 per table, so 10 tables need 172 bytes. Once
    // this holds, the record reads in the loop stay within the file.
    if (tableCount < 1 || length < 12 + 16 * tableCount)
        throw FormatError("Invalid SFNT table directory.");

    QSet<std::uint32_t> tags;
    for (qint64 i = 0; i < tableCount; ++i) {
        const qsizetype record = qsizetype(12 + 16 * i);
        const std::uint32_t tableTag = uint32At(bytes, record);
        const qint64 offset = uint32At(bytes, record + 8);
        const qint64 tableLength = uint32At(bytes, record + 12);
        // The offset is tested first so that the subtraction cannot go negative. In a 1000-byte
        // file, a table at 900 may have 100 bytes but not 101. Repeated tags and empty tables are
        // refused as well.
        if (tags.contains(tableTag) || tableLength == 0 || offset > length || length - offset < tableLength)
            throw FormatError("Invalid SFNT table record.");
        tags.insert(tableTag);
    }

    // Looked up after the whole directory has been read, so the order of the records does not
    // matter and a tag found here has a record that lies within the file.
    for (std::uint32_t required : {tag("cmap"), tag("head"), tag("maxp"), tag("name")}) {
        if (!tags.contains(required))
            throw FormatError("Required SFNT tables are missing.");
    }
}

} // namespace nivora
