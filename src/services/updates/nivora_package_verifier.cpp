/*
 * Decides whether the downloaded bytes of an update package may be used, and hands back their
 * uncompressed content. The steps run from cheap to costly: length, SHA-256, decompression within
 * a size limit, then JSON parsing and a content check chosen by the package's path and role. Each
 * step relies on the one before it, and the first failure ends the run as an UpdateException whose
 * code names the step. The helpers below report plain FormatErrors; the methods of the class wrap
 * them with the package id and keep the original as the cause. The content checks are samples of
 * structure, such as counts and end points, not a full validation.
 */
#include "services/updates/nivora_package_verifier.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "data/bytes/sha256.h"
#include "data/updates/strict_utf8.h"
#include "data/updates/update_exception.h"
#include "engine/documents/riwaya_info.h"
#include "engine/errors.h"
#include "engine/json_access.h"

namespace nivora {

namespace {

QString packagePrefix(const UpdatePackage &package)
{
    return QStringLiteral("Package ") + package.id();
}

// Decompresses a whole gzip stream (RFC 1952; members may follow one
// another) and gives up as soon as the output passes `limit`, so that a small
// hostile file cannot take more memory than that. Malformed data is a
// FormatError; nothing means that the limit was passed.
std::optional<QByteArray> gunzipWithin(QByteArrayView compressed, qint64 limit)
{
    // Releases the decoder on every way out, by return or by throw. The flag keeps inflateEnd away
    // from a stream whose initialisation failed.
    struct Stream {
        z_stream z{};
        bool open = false;
        ~Stream()
        {
            if (open)
                inflateEnd(&z);
        }
    } stream;
    // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, so raw
    // deflate or zlib data fails.
    if (inflateInit2(&stream.z, 15 + 16) != Z_OK)
        throw FormatError("The gzip decoder could not start.");
    stream.open = true;

    // zlib counts input in 32-bit units; larger inputs go in slices.
    constexpr qint64 largestSlice = qint64(1) << 30;
    qint64 offset = 0;
    const auto refill = [&] {
        // A new slice is handed over only when zlib has used up the last one, since replacing
        // next_in earlier would lose input. An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        if (stream.z.avail_in != 0 || offset >= compressed.size())
            return;
        const qint64 slice = std::min(compressed.size() - offset, largestSlice);
        // The cast only satisfies zlib's non-const pointer type; inflate reads the input and does
        // not write to it.
        stream.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data() + offset));
        stream.z.avail_in = static_cast<uInt>(slice);
        offset += slice;
    };

    QByteArray output;
    char buffer[64 * 1024];
    for (;;) {
        refill();
        stream.z.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.z.avail_out = sizeof buffer;
        const int status = inflate(&stream.z, Z_NO_FLUSH);
        // Z_BUF_ERROR, meaning no progress was possible, lands here too. An empty input therefore
        // fails as invalid data on the first turn.
        if (status != Z_OK && status != Z_STREAM_END)
            throw FormatError(std::string("Invalid gzip data: ") + (stream.z.msg ? stream.z.msg : "corrupt data"));
        const auto produced = static_cast<qint64>(sizeof buffer - stream.z.avail_out);
        // Tested before appending, so the output never grows past the limit, while reaching it
        // exactly is allowed. With a limit of 100000 and 65536 bytes kept, a further 34464 pass
        // and 34465 do not.
        if (output.size() + produced > limit)
            return std::nullopt;
        output.append(buffer, produced);

        if (status == Z_STREAM_END) {
            // A slice may end exactly where a member ends, so an empty input counts as the end of
            // the file only after trying to refill.
            refill();
            if (stream.z.avail_in == 0)
                return output;
            // Another member follows; anything that is not one fails as data.
            if (inflateReset(&stream.z) != Z_OK)
                throw FormatError("Invalid gzip data: cannot continue after a member");
            continue;
        }
        // A full output buffer is no sign of a cut stream, because zlib may still hold output with
        // all input consumed. The loop then takes another turn, and if nothing more comes inflate
        // itself reports an error.
        if (stream.z.avail_in == 0 && offset >= compressed.size() && stream.z.avail_out != 0)
            throw FormatError("Invalid gzip data: the stream ends early");
    }
}

// The file is named `name`, at the top or in any folder.
bool hasFileName(const QString &path, QLatin1String name)
{
    // The slash keeps longer names out: "data/common.json.gz" matches, "uncommon.json.gz" does
    // not.
    return path == name || path.endsWith(QLatin1Char('/') + name);
}

// Null, meaning no such member, is simply no match. Comparing as double makes 1 and 1.0 equal, but
// the string "1" fails.
bool isNumber(const Json *value, double expected)
{
    return value && value->is_number() && value->get<double>() == expected;
}

bool memberIs(const Json &object, std::string_view key, double expected)
{
    return isNumber(json::find(object, key), expected);
}

// The caller must already know that the row is an array, since indexing another JSON type throws.
// The bound is tested first because a const row cannot be indexed past its end.
bool elementIs(const Json &row, std::size_t index, double expected)
{
    return index < row.size() && isNumber(&row[index], expected);
}

// The match is on the exact JSON type. The library has separate types for signed, unsigned and
// floating numbers, so numbers go through isNumber instead. The result points into `object` and
// lives no longer than it.
const Json *memberOfType(const Json &object, std::string_view key, Json::value_t type)
{
    const Json *value = json::find(object, key);
    return value && value->type() == type ? value : nullptr;
}

const Json *nonEmptyArray(const Json &object, std::string_view key)
{
    const Json *value = memberOfType(object, key, Json::value_t::array);
    return value && !value->empty() ? value : nullptr;
}

// Both bounds are inclusive; equal bounds demand an exact count, and SIZE_MAX leaves the upper end
// open.
bool arrayOfSize(const Json &object, std::string_view key, std::size_t minimum, std::size_t maximum)
{
    const Json *value = memberOfType(object, key, Json::value_t::array);
    return value && value->size() >= minimum && value->size() <= maximum;
}

void checkCommonData(const Json &object)
{
    if (!memberIs(object, "schema_version", 1) || !arrayOfSize(object, "catalog", 20, SIZE_MAX)
        || !arrayOfSize(object, "surahs", 114, 114) || !arrayOfSize(object, "pages", 604, 604))
        throw FormatError("Incomplete common Quran corpus.");
}

void checkRiwaya(const UpdatePackage &package, const Json &object)
{
    const Json *riwaya = memberOfType(object, "riwaya", Json::value_t::object);
    const Json *code = riwaya ? memberOfType(*riwaya, "code", Json::value_t::string) : nullptr;
    const Json *ayahs = nonEmptyArray(object, "ayahs");
    // The order of the conditions matters: each pointer and the optional code are tested before
    // they are dereferenced. The stated count must equal the real one, so a list that lost a row
    // fails even when its ends are intact.
    const bool headerComplete = memberIs(object, "schema_version", 1) && memberIs(object, "page_count", 604)
                                && code && package.riwayaCode()
                                && QString::fromStdString(code->get_ref<const std::string &>()) == *package.riwayaCode()
                                && ayahs && memberIs(object, "ayah_count", static_cast<double>(ayahs->size()));
    if (!headerComplete)
        throw FormatError("Incomplete riwaya corpus.");

    const Json &first = ayahs->front();
    const Json &last = ayahs->back();
    // Requiring nine elements makes index 8 exist. The first row must hold 1, 1 and 1 at positions
    // 0, 1 and 8; the last must hold 114, then 6 or 7, and 604. Rows in between are not looked at.
    const bool endpointsComplete = first.is_array() && first.size() >= 9 && last.is_array() && last.size() >= 9
                                   && elementIs(first, 0, 1) && elementIs(first, 1, 1) && elementIs(first, 8, 1)
                                   && elementIs(last, 0, 114) && (elementIs(last, 1, 6) || elementIs(last, 1, 7))
                                   && elementIs(last, 8, 604);
    if (!endpointsComplete)
        throw FormatError("Riwaya endpoints are incomplete.");
}

void checkReadyPlanCatalog(const Json &object)
{
    if (!memberIs(object, "schema_version", 1) || !nonEmptyArray(object, "plans"))
        throw FormatError("Incomplete ready-plan catalog.");
}

void checkPlanDocument(const Json &object)
{
    const Json *levels = memberOfType(object, "levels", Json::value_t::object);
    if (!levels || levels->empty())
        throw FormatError("Plan has no levels.");
    // The last level in document order: the JSON keeps member order.
    const Json &finalLevel = levels->back();
    if (!finalLevel.is_array() || finalLevel.empty())
        throw FormatError("Plan has an empty final level.");
    // Only the last segment of the last level is examined; earlier levels and segments pass
    // unread.
    const Json &finalSegment = finalLevel.back();
    const Json *end = finalSegment.is_object() ? memberOfType(finalSegment, "end", Json::value_t::object) : nullptr;
    if (!end)
        throw FormatError("Plan has no final boundary.");
    if (!memberIs(*end, "surah", 114) || !memberIs(*end, "ayah", 6))
        throw FormatError("Plan does not end at Quran 114:6.");
}

void checkAssetManifest(const Json &object)
{
    if (!memberIs(object, "schema_version", 1) || !nonEmptyArray(object, "files"))
        throw FormatError("Incomplete embedded asset manifest.");
}

void checkReaderDivisions(const Json &object)
{
    const Json *riwaya = memberOfType(object, "riwaya_code", Json::value_t::string);
    if (!memberIs(object, "schema_version", 1) || !riwaya || *riwaya != kHafsCode || !nonEmptyArray(object, "divisions"))
        throw FormatError("Incomplete reader divisions.");
}

// The first rule that applies chooses the check.
void checkContent(const UpdatePackage &package, const Json &object)
{
    // The order of the rules is part of the logic. A "plan" package at "plans/ready_plans.json"
    // must meet the catalog rule before the general plan rule, which would reject it for having no
    // levels. The common corpus is recognised by name before any role is considered.
    const QString &path = package.path();
    if (hasFileName(path, QLatin1String("common.json.gz")))
        checkCommonData(object);
    else if (package.role() == u"riwaya")
        checkRiwaya(package, object);
    else if (package.role() == u"plan" && hasFileName(path, QLatin1String("ready_plans.json")))
        checkReadyPlanCatalog(object);
    else if (package.role() == u"plan")
        checkPlanDocument(object);
    else if (hasFileName(path, QLatin1String("manifest.json")))
        checkAssetManifest(object);
    else if (hasFileName(path, QLatin1String("reader_divisions.json")))
        checkReaderDivisions(object);
    else if (object.empty())
        throw FormatError("Empty JSON object.");
}

} // namespace

NivoraPackageVerifier::NivoraPackageVerifier(qint64 maxUncompressedBytes) : m_maxUncompressedBytes(maxUncompressedBytes)
{
    if (maxUncompressedBytes <= 0)
        throw ArgumentError("Must be positive", "maxUncompressedBytes");
}

QByteArray NivoraPackageVerifier::verify(const UpdatePackage &package, QByteArrayView bytes) const
{
    // Length and digest both describe the bytes as delivered, before decompression.
    if (bytes.size() != package.bytes()) {
        throw UpdateException(UpdateFailureCode::packageSizeMismatch,
                              packagePrefix(package) + QStringLiteral(" has an unexpected byte length."));
    }
    if (sha256Hex(bytes) != package.sha256()) {
        throw UpdateException(UpdateFailureCode::packageHashMismatch,
                              packagePrefix(package) + QStringLiteral(" failed SHA-256 verification."));
    }
    QByteArray content = decompress(package, bytes);
    verifyCorpus(package, content);
    return content;
}

QByteArray NivoraPackageVerifier::decompress(const UpdatePackage &package, QByteArrayView bytes) const
{
    // Stays unset when the limit is passed, in either branch, so that one test below covers both
    // cases and empty content.
    std::optional<QByteArray> content;
    if (package.compression() == PackageCompression::gzip) {
        try {
            content = gunzipWithin(bytes, m_maxUncompressedBytes);
        } catch (...) {
            throw UpdateException(UpdateFailureCode::decompressionFailed,
                                  packagePrefix(package) + QStringLiteral(" is not a valid gzip stream."),
                                  std::current_exception());
        }
    } else if (bytes.size() <= m_maxUncompressedBytes) {
        // A deep copy, so the result does not depend on the caller's buffer.
        content = bytes.toByteArray();
    }
    if (!content || content->isEmpty()) {
        throw UpdateException(UpdateFailureCode::decompressionFailed,
                              packagePrefix(package) + QStringLiteral(" has an invalid uncompressed size."));
    }
    return std::move(*content);
}

void NivoraPackageVerifier::verifyCorpus(const UpdatePackage &package, QByteArrayView content) const
{
    // Only builds the exception; each use has to throw it.
    const auto invariantFailed = [&](const QString &what, std::exception_ptr cause = nullptr) {
        return UpdateException(UpdateFailureCode::corpusInvariantFailed, packagePrefix(package) + what,
                               std::move(cause));
    };
    const QString notJson = QStringLiteral(" does not contain valid UTF-8 JSON.");
    if (!isStrictUtf8(content))
        throw invariantFailed(notJson, std::make_exception_ptr(FormatError("The bytes are not valid UTF-8.")));
    Json object;
    // Depth is judged on the raw text, so a document nested too deeply is refused before a tree is
    // built for it.
    if (json::nestsTooDeeply(std::string_view(content.data(), static_cast<std::size_t>(content.size()))))
        throw invariantFailed(notJson, std::make_exception_ptr(FormatError(json::nestedTooDeeplyReason())));
    try {
        object = Json::parse(content.begin(), content.end());
    } catch (const nlohmann::json::exception &error) {
        throw invariantFailed(notJson, std::make_exception_ptr(FormatError(error.what())));
    }
    // The content checks look members up by key, so arrays and single values have to be turned
    // away first.
    if (!object.is_object())
        throw invariantFailed(QStringLiteral(" must contain a JSON object."));

    try {
        checkContent(package, object);
    } catch (const UpdateException &) {
        // Passed on as it is, so that its code is not replaced by the general one below.
        throw;
    } catch (...) {
        throw invariantFailed(QStringLiteral(" violates Nivora corpus invariants."), std::current_exception());
    }
}

} // namespace nivora
