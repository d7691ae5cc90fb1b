/*
 * Turns a folder of content files into a signed release inside a site folder. publishRelease runs
 * the steps in order: it compares the version with the announced one, reads every content file
 * into memory, checks the files against their content manifest, builds the release manifest and
 * puts it and the bytes through the application's own decoder and verifier. Only then does it
 * write the release folder and, last, the signed manifest. The steps share one vector of
 * ContentFile, whose order is also the order of the packages, so it must stay unchanged between
 * building and checking.
 */
#include "release_publisher.h"

#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/bytes/sha256.h"
#include "data/content/asset_manifest.h"
#include "data/content/package_ids.h"
#include "data/updates/semantic_version.h"
#include "data/updates/update_exception.h"
#include "data/updates/update_manifest_exception.h"
#include "engine/errors.h"
#include "engine/json_access.h"
#include "services/updates/nivora_package_verifier.h"
#include "site_directory.h"

namespace nivora::publishing {

namespace {

// Serves both as the folder on disk and as the first part of the content paths used for package
// ids, digests and release files.
const QString contentFolder = QStringLiteral("quran");
const QString contentManifestName = QStringLiteral("manifest.json");

// The bytes are read once, and the same copy is hashed, verified and written. A file that changes
// on disk during the run therefore cannot differ from what the manifest says.
struct ContentFile {
    QString name; // inside the quran folder
    QString id;
    QString role;
    // Set only for the role "riwaya"; the release manifest leaves out riwaya_code for other files.
    std::optional<QString> riwayaCode;
    QByteArray bytes;

    QString contentPath() const { return contentFolder + u'/' + name; }
};

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError("Cannot read " + path.toStdString());
    return file.readAll();
}

// The role under which the application checks a content file.
void assignRole(ContentFile &file)
{
    const QLatin1String riwayaPrefix("riwaya_");
    const QLatin1String gzipJson(".json.gz");
    if (file.name.startsWith(riwayaPrefix) && file.name.endsWith(gzipJson)) {
        file.role = QStringLiteral("riwaya");
        // For "riwaya_warsh.json.gz" the name has 20 characters, the prefix 7 and the suffix 8, so
        // the 5 characters from index 7 are taken: "warsh". The prefix ends in an underscore and
        // the suffix starts with a dot, so they cannot overlap and the length is never negative.
        file.riwayaCode = file.name.mid(riwayaPrefix.size(), file.name.size() - riwayaPrefix.size() - gzipJson.size());
    } else if (file.name == u"common.json.gz" || file.name == contentManifestName
               || file.name == u"reader_divisions.json") {
        // The content manifest is a package as well, so that an update brings the digests along
        // with the files.
        file.role = QStringLiteral("common");
    } else {
        // The ready-plan catalog, the ready plans, the default plan and the
        // baseline: plan documents.
        file.role = QStringLiteral("plan");
    }
}

std::vector<ContentFile> readContentFiles(const QString &contentDirectory)
{
    const QDir folder(contentDirectory + u'/' + contentFolder);
    if (!folder.exists())
        throw ArgumentError("The content folder has no quran folder: " + folder.path().toStdString(), "content");

    std::vector<ContentFile> files;
    // Hidden and system entries are listed too, so that a stray file stops the release instead of
    // being left out unnoticed. Sorting by name gives the packages a repeatable order.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString contentPath = contentFolder + u'/' + entry.fileName();
        // isFile() follows links and is true for a link to a file, so links need their own test.
        // Subfolders are refused here as well.
        if (!entry.isFile() || entry.isSymLink())
            throw ArgumentError("Not a plain content file: " + contentPath.toStdString(), "content");
        const std::optional<QString> id = packageIdForAssetPath(contentPath);
        if (!id)
            throw ArgumentError("Not a content file that an update can replace: " + contentPath.toStdString(),
                                "content");
        // The role stays empty until assignRole fills it from the name.
        ContentFile file{entry.fileName(), *id, {}, std::nullopt, readWholeFile(entry.filePath())};
        assignRole(file);
        files.push_back(std::move(file));
    }
    return files;
}

// Every file but the manifest itself must be the one the content manifest
// describes: the application checks the files that an update leaves in
// place against the new manifest.
void checkAgainstContentManifest(const std::vector<ContentFile> &files)
{
    const auto manifestFile = std::find_if(files.begin(), files.end(),
                                           [](const ContentFile &file) { return file.name == contentManifestName; });
    if (manifestFile == files.end())
        throw ArgumentError("The content folder has no quran/manifest.json.", "content");

    // Optional because the value is assigned inside the try block but used after it.
    std::optional<AssetManifest> manifest;
    try {
        manifest = AssetManifest::fromBytes(manifestFile->bytes);
    } catch (const std::exception &error) {
        throw FormatError(std::string("The application would refuse quran/manifest.json: ") + error.what());
    }
    for (const ContentFile &file : files) {
        // Compared by address to skip the manifest's own element: a file cannot contain its own
        // digest.
        if (&file == &*manifestFile)
            continue;
        // A file that the manifest does not list is treated like one with a wrong digest.
        const std::optional<QString> digest = manifest->digestOf(file.contentPath());
        if (!digest || *digest != sha256Hex(file.bytes)) {
            throw FormatError(file.contentPath().toStdString()
                              + " does not match the SHA-256 that quran/manifest.json gives it; rebuild the content "
                                "before publishing.");
        }
    }
}

QString releaseSitePath(const SemanticVersion &version)
{
    // Uses the parsed version's text, as the package paths in manifestDocument do; the two must
    // agree or clients would look for files in another folder.
    return SiteDirectory::updateReleasesPath + u'/' + version.toString();
}

Json manifestDocument(const ReleaseRequest &request, const SemanticVersion &version,
                      const std::vector<ContentFile> &files)
{
    Json packages = Json::array();
    // Version 1.2.0 of common.json.gz gets the path "releases/1.2.0/quran/common.json.gz", which
    // resolves next to latest.json.
    for (const ContentFile &file : files) {
        // Relative to the manifest's URL, so below its folder on its host.
        const QString path = QStringLiteral("releases/") + version.toString() + u'/' + file.contentPath();
        // Size and digest describe the file as it is stored and downloaded, so for a .gz file they
        // are those of the compressed bytes.
        Json package{{"id", file.id.toStdString()},
                     {"role", file.role.toStdString()},
                     {"path", path.toStdString()},
                     {"bytes", file.bytes.size()},
                     {"sha256", sha256Hex(file.bytes).toStdString()},
                     {"compression", file.name.endsWith(u".gz") ? "gzip" : "none"},
                     {"required", true}};
        if (file.riwayaCode)
            package["riwaya_code"] = file.riwayaCode->toStdString();
        packages.push_back(std::move(package));
    }
    Json notes = Json::object();
    for (const auto &[language, text] : request.notes)
        notes[language.toStdString()] = text.toStdString();

    // For a UTC time Qt::ISODate writes whole seconds and a final "Z". A time given by the caller
    // is copied unchecked and left to the decoder in checkAsTheApplicationWould.
    const QString publishedAt =
        request.publishedAt.value_or(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return Json{{"schema_version", 1},
                {"app_id", "nivora"},
                {"release_version", request.version.toStdString()},
                {"published_at", publishedAt.toStdString()},
                {"minimum_app_version", request.minimumAppVersion.toStdString()},
                {"notes", notes},
                {"packages", packages}};
}

// The manifest must be one that the application accepts, and each package
// must pass the application's own checks of its bytes.
UpdateManifest checkAsTheApplicationWould(const QByteArray &manifestBytes, const std::vector<ContentFile> &files)
{
    std::optional<UpdateManifest> manifest;
    try {
        manifest = UpdateManifest::decode(manifestBytes);
    } catch (const UpdateManifestException &error) {
        throw FormatError(std::string("The application would refuse this release manifest: ") + error.what());
    }
    const NivoraPackageVerifier verifier;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            // Package i belongs to file i because manifestDocument adds one package per file in
            // the same order. A filter or a sort added to only one side would check bytes against
            // the wrong package.
            verifier.verify(manifest->packages().at(static_cast<qsizetype>(i)), files[i].bytes);
        } catch (const UpdateException &error) {
            std::string reason = error.what();
            // The cause is a stored exception, whose text can only be reached by throwing it
            // again. It is appended in brackets after the outer message.
            if (error.cause()) {
                try {
                    std::rethrow_exception(error.cause());
                } catch (const std::exception &cause) {
                    reason += std::string(" (") + cause.what() + ")";
                }
            }
            throw FormatError("The application would refuse " + files[i].contentPath().toStdString() + ": " + reason);
        }
    }
    return *manifest;
}

// Clients never go back to an older release, so the site only ever
// announces newer ones.
void checkNewerThanPublished(const SiteDirectory &site, const SemanticVersion &version)
{
    // With no manifest on the site this is the first release, and any version may be published.
    const QString current = site.filePath(SiteDirectory::updateManifestPath);
    if (!QFileInfo::exists(current))
        return;
    std::optional<UpdateManifest> published;
    try {
        published = UpdateManifest::decode(readWholeFile(current));
    } catch (const UpdateManifestException &) {
        return; // a damaged announcement is simply replaced
    }
    // An equal version is refused too: when 1.2.0 is announced, 1.2.0 fails and 1.2.1 passes.
    if (version <= published->releaseVersion()) {
        throw StateError("The site already announces release " + published->releaseVersion().toString().toStdString()
                         + "; publish a newer version.");
    }
}

} // namespace

PublishedRelease publishRelease(const ReleaseRequest &request, const SigningKey &key)
{
    const SemanticVersion version = SemanticVersion::parse(request.version);
    // The result is dropped; the call is made so that a version the parser rejects stops the run
    // before any content is read.
    SemanticVersion::parse(request.minimumAppVersion);
    const SiteDirectory site(request.outputDirectory);
    checkNewerThanPublished(site, version);

    const std::vector<ContentFile> files = readContentFiles(request.contentDirectory);
    checkAgainstContentManifest(files);

    // These exact bytes are decoded, checked and later signed. Serialising the document again
    // after the check could give bytes that nobody has checked.
    const QByteArray manifestBytes = QByteArray::fromStdString(manifestDocument(request, version, files).dump(2)) + '\n';
    UpdateManifest manifest = checkAsTheApplicationWould(manifestBytes, files);

    // Opened only after all checks, so a refused release leaves no folder behind.
    SiteDirectory::NewFolder release(site, releaseSitePath(version));
    for (const ContentFile &file : files)
        release.writeFile(file.contentPath(), file.bytes);
    release.commit();
    // Must follow the commit: the manifest announces the release, and clients that read it will
    // ask for the files at once.
    site.writeSignedDocument(SiteDirectory::updateManifestPath, manifestBytes, key);

    return PublishedRelease{std::move(manifest), site.filePath(SiteDirectory::updateManifestPath),
                            site.filePath(SiteDirectory::updateManifestPath + QStringLiteral(".sig")),
                            site.filePath(releaseSitePath(version))};
}

} // namespace nivora::publishing
