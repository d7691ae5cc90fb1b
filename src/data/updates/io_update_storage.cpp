#include "data/updates/io_update_storage.h"

#include <chrono>

#include <QStandardPaths>
#include <QtGlobal>

#include "data/updates/unique_key_json.h"
#include "engine/errors.h"

namespace nivora {

namespace {

const QString indexFileName = QStringLiteral("index.json");
const QString packagesDirectoryName = QStringLiteral("packages");

// Largest files the storage reads. A pointer is a few dozen bytes; an index
// holds a manifest, which is downloaded with a limit of half a megabyte. A
// package is read with the size its manifest gives, or this bound where the
// index names none.
constexpr qint64 kUpdatePointerBytes = 64 * 1024;
constexpr qint64 kUpdateIndexBytes = 4 * 1024 * 1024;
constexpr qint64 kUnlistedPackageBytes = 64 * 1024 * 1024;

// A slot or file name read from disk must stay inside its directory: one
// non-empty component that is neither "." nor "..".
bool isSinglePathComponent(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(u'\0'));
}

QString packageFileName(const QString &packageId)
{
    // Characters outside the allowed set become underscores, so different ids can meet: a/B and
    // a/C both give a__.package. activate refuses such a pair. The suffix and the replaced
    // separators make the result pass isSinglePathComponent.
    QString name = packageId;
    for (QChar &c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
                             || c == u'-';
        if (!allowed)
            c = u'_';
    }
    return name + QStringLiteral(".package");
}

QString newSlotName(const SemanticVersion &version)
{
    // The time in microseconds lets one version be activated again under a new slot: version text
    // 1.2.0 at count 5000 gives 1.2.0-5000.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return version.toString() + u'-' + QString::number(micros);
}

// The size the index's manifest gives for the package, or nothing.
std::optional<qint64> listedPackageBytes(const Json &index, const std::string &packageId)
{
    const auto manifest = index.find("manifest");
    if (manifest == index.end() || !manifest->is_object())
        return std::nullopt;
    const auto packages = manifest->find("packages");
    if (packages == manifest->end() || !packages->is_array())
        return std::nullopt;
    for (const Json &package : *packages) {
        if (!package.is_object())
            continue;
        const auto id = package.find("id");
        const auto bytes = package.find("bytes");
        if (id != package.end() && id->is_string() && id->get_ref<const std::string &>() == packageId
            && bytes != package.end() && bytes->is_number_integer() && bytes->get<std::int64_t>() > 0)
            return bytes->get<std::int64_t>();
    }
    return std::nullopt;
}

Json parseIndexDocument(const QByteArray &bytes)
{
    Json document;
    try {
        document = parseJsonWithUniqueKeys(bytes);
    } catch (const FormatError &error) {
        throw FormatError(std::string("Invalid JSON in update index: ") + error.what());
    }
    if (!document.is_object())
        throw FormatError("Invalid update index.");
    return document;
}

} // namespace

const QString IoUpdateStorage::directoryName = QStringLiteral("nivora_content_updates");

IoUpdateStorage::IoUpdateStorage(QString rootDirectory, std::shared_ptr<StorageFileSystem> files)
    : m_root(std::move(rootDirectory)), m_files(std::move(files))
{
}

QString IoUpdateStorage::path(const QString &relative) const
{
    return m_root + u'/' + relative;
}

std::optional<ReleasePointer> IoUpdateStorage::readPointerFile(const QString &file, QString &problem)
{
    if (!m_files->exists(file))
        return std::nullopt;
    // A pointer that holds nothing usable (malformed, or no regular file)
    // is reported in `problem`; a failure of the system to read it is an
    // error like any other.
    try {
        return ReleasePointer::parse(m_files->readFile(file, kUpdatePointerBytes));
    } catch (const FormatError &error) {
        problem = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

std::optional<ReleasePointer> IoUpdateStorage::readPointer()
{
    // An active.json that cannot be read counts as a missing one: only a
    // crash between the two pointer renames leaves none, and the backup is
    // then exactly the pointer that was in force. Without a readable backup
    // the build's own data are in force. Neither ever stops the application.
    QString activeProblem;
    if (std::optional<ReleasePointer> pointer = readPointerFile(activePointer(), activeProblem))
        return pointer;
    QString backupProblem;
    std::optional<ReleasePointer> backup = readPointerFile(backupPointer(), backupProblem);
    if (!activeProblem.isEmpty()) {
        qWarning("Update storage: ignored the unreadable pointer %s (%s); %s", qUtf8Printable(activePointer()),
                 qUtf8Printable(activeProblem),
                 backup ? "using its backup" : "using the build's own content data");
    }
    if (!backupProblem.isEmpty()) {
        qWarning("Update storage: ignored the unreadable pointer %s (%s); using the build's own content data",
                 qUtf8Printable(backupPointer()), qUtf8Printable(backupProblem));
    }
    return backup;
}

void IoUpdateStorage::writePointer(const ReleasePointer &pointer)
{
    m_files->createDirectories(m_root);
    // Written under a separate name first, so a write that breaks off leaves active.json whole;
    // readPointer never looks at the next file.
    m_files->writeFile(nextPointer(), pointer.serialize());
    replaceActivePointer();
}

void IoUpdateStorage::replaceActivePointer()
{
    bool movedActive = false;
    try {
        // Without a readable active.json the backup is the pointer in force
        // (a crash left it so, or active.json was damaged); it must survive
        // until the new pointer is in place. A damaged active.json is only
        // taken out of the way.
        QString problem;
        if (readPointerFile(activePointer(), problem)) {
            if (m_files->exists(backupPointer()))
                m_files->removeFile(backupPointer());
            m_files->rename(activePointer(), backupPointer());
            movedActive = true;
        } else if (m_files->exists(activePointer())) {
            setDamagedPointerAside();
        }
        m_files->rename(nextPointer(), activePointer());
    } catch (...) {
        try {
            if (movedActive && !m_files->exists(activePointer()) && m_files->exists(backupPointer()))
                m_files->rename(backupPointer(), activePointer());
        } catch (...) {
            // The backup still holds the old pointer, which readers fall back to.
        }
        throw;
    }
}

void IoUpdateStorage::setDamagedPointerAside()
{
    // Whatever stands there (a damaged file, a folder, a link) is kept under
    // a free name beside it: nothing is deleted.
    QString aside = path(QStringLiteral("active.damaged.json"));
    for (int n = 2; m_files->exists(aside); ++n)
        aside = path(QStringLiteral("active.damaged-%1.json").arg(n));
    m_files->rename(activePointer(), aside);
    qWarning("Update storage: kept the unreadable pointer %s as %s", qUtf8Printable(activePointer()),
             qUtf8Printable(aside));
}

Json IoUpdateStorage::readIndex(const QString &slot)
{
    if (!isSinglePathComponent(slot))
        throw FormatError("Unsafe update release slot.");
    return parseIndexDocument(
        m_files->readFile(path(QStringLiteral("releases/") + slot + u'/' + indexFileName), kUpdateIndexBytes));
}

StoredUpdateRelease IoUpdateStorage::readRelease(const QString &slot)
{
    const Json index = readIndex(slot);
    const auto manifest = index.find("manifest");
    const auto ids = index.find("installed_package_ids");
    if (manifest == index.end() || !manifest->is_object() || ids == index.end() || !ids->is_array())
        throw FormatError("Incomplete update index.");

    StoredUpdateRelease release{UpdateManifest::fromJson(*manifest), {}};
    for (const Json &id : *ids)
        release.installedPackageIds.insert(QString::fromStdString(json::toString(id, "installed_package_ids")));
    return release;
}

QCoro::Task<std::optional<StoredUpdateRelease>> IoUpdateStorage::readActiveRelease()
{
    co_return activeRelease();
}

QCoro::Task<std::optional<QByteArray>> IoUpdateStorage::readActivePackage(QString packageId)
{
    co_return activePackage(packageId);
}

QCoro::Task<> IoUpdateStorage::activateRelease(UpdateManifest manifest, UpdatePackagePayloads packages)
{
    // An exception from activate is stored in the task and reaches the caller when it is awaited.
    activate(manifest, packages);
    co_return;
}

QCoro::Task<bool> IoUpdateStorage::rollback()
{
    co_return swapActiveAndPrevious();
}

QCoro::Task<bool> IoUpdateStorage::canRollBack()
{
    const std::optional<ReleasePointer> pointer = readPointer();
    co_return pointer && (pointer->activeSlot || pointer->previousSlot);
}

QCoro::Task<> IoUpdateStorage::close()
{
    co_return;
}

std::optional<StoredUpdateRelease> IoUpdateStorage::activeRelease()
{
    const std::optional<ReleasePointer> pointer = readPointer();
    // A pointer without an active slot is valid: rolling back the first release leaves one.
    if (!pointer || !pointer->activeSlot)
        return std::nullopt;
    return readRelease(*pointer->activeSlot);
}

std::optional<QByteArray> IoUpdateStorage::activePackage(const QString &packageId)
{
    const std::optional<ReleasePointer> pointer = readPointer();
    if (!pointer || !pointer->activeSlot)
        return std::nullopt;
    const QString &slot = *pointer->activeSlot;
    const Json index = readIndex(slot);

    const auto files = index.find("package_files");
    if (files == index.end() || !files->is_object())
        return std::nullopt;
    const auto entry = files->find(packageId.toStdString());
    if (entry == files->end() || !entry->is_string())
        return std::nullopt;
    const QString fileName = QString::fromStdString(entry->get_ref<const std::string &>());
    if (!isSinglePathComponent(fileName))
        throw FormatError("Unsafe update package file name.");

    const QString file = path(QStringLiteral("releases/") + slot + u'/' + packagesDirectoryName + u'/' + fileName);
    if (!m_files->exists(file))
        return std::nullopt;
    return m_files->readFile(file, listedPackageBytes(index, packageId.toStdString()).value_or(kUnlistedPackageBytes));
}

void IoUpdateStorage::activate(const UpdateManifest &manifest, const UpdatePackagePayloads &packages)
{
    // Checks all ids before anything is written, so a clash leaves the disk untouched.
    QSet<QString> fileNames;
    for (const auto &[id, bytes] : packages) {
        if (fileNames.contains(packageFileName(id)))
            throw ArgumentError("Package ids must be unique and map to distinct file names: " + id.toStdString(),
                                "packages");
        fileNames.insert(packageFileName(id));
    }

    m_files->createDirectories(m_root);
    const QString slot = newSlotName(manifest.releaseVersion());
    const QString staging = path(QStringLiteral("staging/") + slot);
    try {
        // The order matters: the release is complete before its rename, and in place before the
        // pointer names it.
        storeStagedRelease(staging, manifest, packages);
        m_files->createDirectories(path(QStringLiteral("releases")));
        m_files->rename(staging, path(QStringLiteral("releases/") + slot));

        const std::optional<ReleasePointer> current = readPointer();
        // The release active until now becomes the previous one and the older previous slot is
        // dropped: with B active and A previous, activating C stores C and B.
        writePointer(ReleasePointer{slot, current ? current->activeSlot : std::nullopt});
    } catch (...) {
        try {
            // After the rename staging no longer exists, so a failing pointer write leaves the new
            // directory under releases, unused.
            if (m_files->exists(staging))
                m_files->removeRecursively(staging);
        } catch (...) {
            // Left-over staging directories are harmless; the first error matters.
        }
        throw;
    }
}

void IoUpdateStorage::storeStagedRelease(const QString &stagingDirectory, const UpdateManifest &manifest,
                                         const UpdatePackagePayloads &packages)
{
    m_files->createDirectories(stagingDirectory + u'/' + packagesDirectoryName);
    Json installedIds = Json::array();
    Json packageFiles = Json::object();
    for (const auto &[id, bytes] : packages) {
        const QString fileName = packageFileName(id);
        m_files->writeFile(stagingDirectory + u'/' + packagesDirectoryName + u'/' + fileName, bytes);
        installedIds.push_back(id.toStdString());
        // The id is kept beside the file name because packageFileName cannot be reversed;
        // activePackage looks the file up by this id.
        packageFiles[id.toStdString()] = fileName.toStdString();
    }

    Json index = Json::object();
    index["manifest"] = manifest.toJson();
    index["installed_package_ids"] = std::move(installedIds);
    index["package_files"] = std::move(packageFiles);
    m_files->writeFile(stagingDirectory + u'/' + indexFileName, QByteArray::fromStdString(index.dump()));
}

bool IoUpdateStorage::swapActiveAndPrevious()
{
    const std::optional<ReleasePointer> pointer = readPointer();
    if (!pointer || (!pointer->activeSlot && !pointer->previousSlot))
        return false;
    // Read only for its checks: a previous release with an unreadable index throws here, before
    // the pointer changes. Its package files are not looked at.
    if (pointer->previousSlot)
        readIndex(*pointer->previousSlot);
    // With only B active this stores no active slot and B as previous, so a second rollback brings
    // B back.
    writePointer(ReleasePointer{pointer->previousSlot, pointer->activeSlot});
    return true;
}

QCoro::Task<std::unique_ptr<UpdateStorage>> openUpdateStorage()
{
    const QString supportDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (supportDirectory.isEmpty())
        throw StateError("The application-support directory is not available.");
    co_return std::make_unique<IoUpdateStorage>(supportDirectory + u'/' + IoUpdateStorage::directoryName);
}

} // namespace nivora
