/*
 * Builds a complete signed update release from small JSON documents and writes it to disk for
 * tests. The sample functions make the documents, ReleaseFile::of turns each one into the bytes to
 * serve, and manifestDocument gathers the size and hash of those bytes into one manifest.
 * SignedReleaseWriter then stores the files and signs the manifest with its own key pair. A file's
 * bytes have to be final before the manifest is built, because the hashes are taken at that
 * moment.
 */
#include "signed_release_fixture.h"

#include <sodium.h>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"

namespace nivora::test {

// Only the catalog length varies: 20 gives ids 1 to 20, and zero or less gives an empty array.
Json sampleCommonData(int catalogEntries)
{
    Json catalog = Json::array();
    for (int i = 0; i < catalogEntries; ++i)
        catalog.push_back(Json{{"id", i + 1}});
    Json surahs = Json::array();
    for (int i = 0; i < 114; ++i)
        surahs.push_back(Json{{"surah_number", i + 1}});
    // Each page is itself an array with one number, so the result is [[1], [2], ... [604]]. The
    // count matches page_count in sampleRiwaya.
    Json pages = Json::array();
    for (int i = 0; i < 604; ++i)
        pages.push_back(Json::array({i + 1}));
    return Json{{"schema_version", 1}, {"catalog", catalog}, {"surahs", surahs}, {"pages", pages}};
}

Json sampleRiwaya(const QString &code)
{
    // The ayah_count below is the literal 2, so adding or removing a row here means changing it
    // too.
    const Json ayahs = Json::array({Json::array({1, 1, 0, 0, 1, 4, 4, 19, 1, "first"}),
                                    Json::array({114, 6, 1, 0, 6, 3, 3, 12, 604, "last"})});
    return Json{{"schema_version", 1},
                {"page_count", 604},
                {"riwaya", Json{{"code", code.toStdString()}}},
                {"ayah_count", 2},
                {"ayahs", ayahs}};
}

// The arguments move only the end of the second segment; the first always ends at 57:29. With the
// defaults the plan runs to 114:6.
Json samplePlan(int lastSurah, int lastAyah)
{
    const Json segments = Json::array({Json{{"index", 1}, {"end", Json{{"surah", 57}, {"ayah", 29}}}},
                                       Json{{"index", 2}, {"end", Json{{"surah", lastSurah}, {"ayah", lastAyah}}}}});
    return Json{{"schema_version", 10}, {"levels", Json{{"day", segments}}}};
}

Json sampleReadyPlanCatalog()
{
    return Json{{"schema_version", 1}, {"seed_version", 1}, {"plans", Json::array({Json{{"id", "khatma_7_days"}}})}};
}

Json sampleAssetManifest(const QString &marker)
{
    return Json{{"schema_version", 1},
                {"content_version", marker.toStdString()},
                {"files", Json::array({Json{{"path", "quran/common.json.gz"}, {"sha256", std::string(64, '0')}}})}};
}

Json sampleReaderDivisions()
{
    return Json{{"schema_version", 1},
                {"riwaya_code", "hafs"},
                {"adad_code", "kufi"},
                {"divisions", Json::array({Json{{"id", "taj_rukus_558"}}})}};
}

QByteArray encode(const Json &document)
{
    return QByteArray::fromStdString(document.dump());
}

ReleaseFile ReleaseFile::of(QString id, QString role, QString path, const Json &document, bool gzip)
{
    ReleaseFile file;
    file.id = std::move(id);
    file.role = std::move(role);
    file.path = std::move(path);
    // Compression happens here, once, so everything later works on the compressed bytes and never
    // on the JSON text.
    file.served = gzip ? gzipDeterministic(encode(document)) : encode(document);
    file.gzip = gzip;
    return file;
}

// Size and hash are computed from `served` on every call, so they describe the download, not the
// unpacked document. Changing `served` after a manifest was built leaves that manifest with the
// old values.
Json ReleaseFile::packageJson() const
{
    Json package{{"id", id.toStdString()},
                 {"role", role.toStdString()},
                 {"path", path.toStdString()},
                 {"bytes", served.size()},
                 {"sha256", sha256Hex(served).toStdString()},
                 {"compression", gzip ? "gzip" : "none"},
                 {"required", required}};
    // Without a code the key is left out altogether rather than written as null.
    if (riwayaCode)
        package["riwaya_code"] = riwayaCode->toStdString();
    return package;
}

// Goes through the manifest's own JSON form, so a package made here is read by the same parser as
// one that arrives in a manifest.
UpdatePackage ReleaseFile::package() const
{
    return UpdatePackage::fromJson(packageJson());
}

// The version goes into every path, into the asset manifest's content_version and into the ready
// plan's release field. The common data, riwaya, catalog and baseline documents are the same for
// every version, so only their paths differ between releases.
QList<ReleaseFile> sampleReleaseFiles(const QString &version)
{
    const QString folder = QStringLiteral("releases/") + version + QStringLiteral("/quran/");
    Json plan = samplePlan();
    plan["release"] = version.toStdString();
    // This file and the baseline are built as locals because ReleaseFile::of leaves riwayaCode
    // unset and required true; both are adjusted before the list is made.
    ReleaseFile riwaya = ReleaseFile::of(QStringLiteral("riwaya-hafs"), QStringLiteral("riwaya"),
                                         folder + QStringLiteral("riwaya_hafs.json.gz"), sampleRiwaya(), true);
    riwaya.riwayaCode = QStringLiteral("hafs");
    ReleaseFile baseline = ReleaseFile::of(QStringLiteral("baseline-hafs"), QStringLiteral("plan"),
                                           folder + QStringLiteral("baseline_hafs.json.gz"), samplePlan(), true);
    baseline.required = false;
    return {
        ReleaseFile::of(QStringLiteral("asset-manifest"), QStringLiteral("common"),
                        folder + QStringLiteral("manifest.json"), sampleAssetManifest(version), false),
        ReleaseFile::of(QStringLiteral("common"), QStringLiteral("common"), folder + QStringLiteral("common.json.gz"),
                        sampleCommonData(), true),
        riwaya,
        ReleaseFile::of(QStringLiteral("ready-plans"), QStringLiteral("plan"),
                        folder + QStringLiteral("ready_plans.json"), sampleReadyPlanCatalog(), false),
        ReleaseFile::of(QStringLiteral("ready-plan-khatma-7-days"), QStringLiteral("plan"),
                        folder + QStringLiteral("ready_plan_khatma_7_days.json.gz"), plan, true),
        baseline,
    };
}

// The publication time and notes are fixed, so equal arguments give an equal document. Packages
// keep the order of `files`.
Json manifestDocument(const QString &releaseVersion, const QList<ReleaseFile> &files, const QString &minimumAppVersion)
{
    Json packages = Json::array();
    for (const ReleaseFile &file : files)
        packages.push_back(file.packageJson());
    return Json{{"schema_version", 1},
                {"app_id", "nivora"},
                {"release_version", releaseVersion.toStdString()},
                {"published_at", "2026-01-15T08:30:00Z"},
                {"minimum_app_version", minimumAppVersion.toStdString()},
                {"notes", Json{{"ar", "تحديث البيانات"}, {"en", "Data update"}, {"fr", "Mise à jour des données"}}},
                {"packages", packages}};
}

const QString SignedReleaseWriter::manifestPath = QStringLiteral("/v1/apps/nivora/latest.json");
const QString SignedReleaseWriter::signaturePath = QStringLiteral("/v1/apps/nivora/latest.json.sig");

SignedReleaseWriter::SignedReleaseWriter(QString serverRoot) : m_root(std::move(serverRoot))
{
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure and several writers can exist in one process.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    // crypto_sign_keypair writes straight into these buffers, so both need their full size first.
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                        reinterpret_cast<unsigned char *>(m_secretKey.data()));
}

QByteArray SignedReleaseWriter::sign(const QByteArray &message) const
{
    // The signature has a fixed length, so the buffer is sized up front and the length output is
    // passed as null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return signature;
}

void SignedReleaseWriter::publish(const Json &manifest, const QList<ReleaseFile> &files)
{
    for (const ReleaseFile &file : files)
        writeFile(QStringLiteral("v1/apps/nivora/") + file.path, file.served);
    // The manifest is serialized once, and the same bytes are signed and written. Dumping it again
    // with another indent would give different bytes that the signature does not cover. The
    // 64-byte signature becomes 88 Base64 characters plus a newline.
    const QByteArray bytes = QByteArray::fromStdString(manifest.dump(2));
    writeManifest(bytes, sign(bytes).toBase64() + '\n');
}

// Does not compare the two arguments, so a test can store a manifest beside a signature that does
// not match it.
void SignedReleaseWriter::writeManifest(const QByteArray &bytes, const QByteArray &signature)
{
    // The constants start with a slash for use in URLs; mid(1) drops it because writeFile adds its
    // own after the root.
    writeFile(manifestPath.mid(1), bytes);
    writeFile(signaturePath.mid(1), signature);
}

void SignedReleaseWriter::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    writeFileCreatingFolders(m_root + u'/' + relativePath, bytes);
}

void writeFileCreatingFolders(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating keeps the tail of a longer old file from surviving a rewrite. A folder that could
    // not be created shows up here as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace nivora::test
