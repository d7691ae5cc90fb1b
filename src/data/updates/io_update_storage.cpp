/*
 * Stores update releases as directories and picks the effective one through a small pointer file.
 * Activation builds a release under staging, renames it into releases and only then writes the
 * pointer; reading goes from pointer to slot to index to package file. Rollback just swaps the two
 * slot names in the pointer. The public tasks wrap private methods that run to the end without
 * suspending, and no state is cached, so each read starts again from the pointer file.
 */
#include "data/updates/io_update_storage.h"

#include <chrono>

#include <QStandardPaths>

#include "data/updates/unique_key_json.h"
#include "engine/errors.h"

namespace nivora {

namespace {

const QString indexFileName = QStringLiteral("index.json");
const QString packagesDirectoryName = QStringLiteral("packages");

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

std::optional<ReleasePointer> IoUpdateStorage::readPointer()
{
    QString file = activePointer();
    if (!m_files->exists(file)) {
        // Only a crash between the two pointer renames leaves no active.json;
        // the backup is then exactly the pointer that was in force.
        file = backupPointer();
        if (!m_files->exists(file))
            return std::nullopt;
    }
    // A damaged active.json fails here; the backup stands in only for a missing file, not for an
    // unreadable one.
    return ReleasePointer::parse(m_files->readFile(file));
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
    // Records that this call moved the old pointer aside, the one case in which the handler should
    // move it back.
    bool movedActive = false;
    try {
        // Without active.json the backup is the pointer in force (a crash
        // left it so); it must survive until the new pointer is in place.
        if (m_files->exists(activePointer())) {
            // Frees the backup name while active.json still exists, so a pointer file is present
            // throughout. With active B, backup A and next C, the steps drop A, turn B into the
            // backup and C into the active pointer.
            if (m_files->exists(backupPointer()))
                m_files->removeFile(backupPointer());
            m_files->rename(activePointer(), backupPointer());
            movedActive = true;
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

Json IoUpdateStorage::readIndex(const QString &slot)
{
    if (!isSinglePathComponent(slot))
        throw FormatError("Unsafe update release slot.");
    return parseIndexDocument(m_files->readFile(path(QStringLiteral("releases/") + slot + u'/' + indexFileName)));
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
    // Must come before the package path is built, since readIndex also checks the slot.
    const Json index = readIndex(slot);

    const auto files = index.find("package_files");
    if (files == index.end() || !files->is_object())
        return std::nullopt;
    const auto entry = files->find(packageId.toStdString());
    if (entry == files->end() || !entry->is_string())
        return std::nullopt;
    const QString fileName = QString::fromStdString(entry->get_ref<const std::string &>());
    // An unlisted package or a missing file gives no value, whereas an unsafe file name is an
    // error.
    if (!isSinglePathComponent(fileName))
        throw FormatError("Unsafe update package file name.");

    const QString file = path(QStringLiteral("releases/") + slot + u'/' + packagesDirectoryName + u'/' + fileName);
    if (!m_files->exists(file))
        return std::nullopt;
    return m_files->readFile(file);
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
