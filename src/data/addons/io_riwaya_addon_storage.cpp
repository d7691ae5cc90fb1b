/*
 * Stores add-ons on disk in one folder per data release version and code, and switches between
 * installed copies by replacing a small pointer file. An install fills a staging slot, renames it
 * into place and writes the pointer last, so a reader meets either a finished slot or the previous
 * one. Reading goes from pointer to index and from there to the packages, catalog and signature,
 * trying the active pointer before the backup. Restoring keeps the backup pointer, whereas a
 * rollback uses it up. The object holds just the root path and the file system, so what is
 * installed is read from disk afresh.
 */
#include "data/addons/io_riwaya_addon_storage.h"

#include <chrono>
#include <exception>

#include <QRegularExpression>
#include <QStandardPaths>

#include "data/addons/riwaya_catalog.h"
#include "data/updates/unique_key_json.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// Four names for one kind of file: the pointer in force, the one before it, one written but not
// yet in force, and the old one parked during a swap. Readers open the first two and ignore the
// others.
const QString activeName = QStringLiteral("active.json");
const QString backupName = QStringLiteral("active.backup.json");
const QString nextName = QStringLiteral("active.next.json");
const QString failedName = QStringLiteral("active.failed.json");
// A slot keeps its name when it moves from staging to slots, so a name has to be free in both
// folders.
const QString stagingName = QStringLiteral("staging");
const QString slotsName = QStringLiteral("slots");
const QString packagesName = QStringLiteral("packages");
const QString catalogName = QStringLiteral("catalog.json");
const QString signatureName = QStringLiteral("catalog.json.sig");
const QString indexName = QStringLiteral("index.json");

// Largest files the storage reads. The catalog and its signature are
// downloaded with limits of 256 KiB and 4 KiB; a package with the limit its
// kind has in the catalog.
constexpr qint64 kAddonPointerBytes = 64 * 1024;
constexpr qint64 kAddonIndexBytes = 64 * 1024;
constexpr qint64 kAddonCatalogBytes = 1024 * 1024;
constexpr qint64 kAddonSignatureBytes = 64 * 1024;

// The limit follows from the id's prefix, because the index on disk records no package kind.
qint64 packageByteLimit(const QString &packageId)
{
    if (packageId.startsWith(QStringLiteral("font-")))
        return RiwayaAddonPackage::maximumFontBytes;
    if (packageId.startsWith(QStringLiteral("riwaya-")))
        return RiwayaAddonPackage::maximumTextBytes;
    // An id with neither prefix can still turn up in an index read from disk; it gets the larger
    // limit, so the read stays bounded without refusing a package that either kind would allow.
    return qMax(RiwayaAddonPackage::maximumFontBytes, RiwayaAddonPackage::maximumTextBytes);
}

bool isSlotName(const QString &name)
{
    // The anchoring matters: hasMatch() alone accepts a match anywhere in the text, so
    // "slot-1/../x" would pass. With it, "slot-17" passes and "slot-" does not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("slot-[0-9]+")));
    return pattern.match(name).hasMatch();
}

bool isSafeStorageSegment(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._+-]+")));
    // "." and ".." consist of permitted characters and match the pattern, so they are excluded by
    // name; as path segments they would lead out of the intended folder. "1.2.0+5" passes, "1/2"
    // does not.
    return pattern.match(text).hasMatch() && text != u"." && text != u"..";
}

bool isSafePackageId(const QString &id)
{
    // The first character must be a letter or digit, which rules out "." and "..". With lower case
    // only, two ids cannot differ merely by case and so end up as one file on a file system that
    // ignores case.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9.-]*")));
    return pattern.match(id).hasMatch();
}

// A file name read from disk must name a file inside its directory.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(u'\0'));
}

QString join(const QString &directory, const QString &name)
{
    // Nothing is cleaned or checked here: a name that comes from a caller or from disk must have
    // passed one of the checks above first.
    return directory + u'/' + name;
}

// A member given twice would mean whatever the parser made of it, so such a
// file is malformed like any other.
Json parseJson(const QByteArray &bytes)
{
    try {
        return parseJsonWithUniqueKeys(bytes);
    } catch (const FormatError &) {
        // Callers must test is_object() before they look up a member; that test turns this null
        // into a FormatError with a message of their own.
        return Json(); // null: not an object, whatever the reader wanted
    }
}

// Yields for example {"active_slot":"slot-17"}. readPointerFile() refuses a pointer with any
// further member, so a field added here must be accepted there as well.
QByteArray serializePointer(const QString &slot)
{
    Json pointer = Json::object();
    pointer["active_slot"] = slot.toStdString();
    return QByteArray::fromStdString(pointer.dump());
}

} // namespace

void validateRiwayaAddonStorageKey(const SemanticVersion &dataReleaseVersion, const QString &code)
{
    // Both parts become folder names, so they are checked before a path is built from them.
    if (!isDownloadableRiwayaCode(code))
        throw ArgumentError("Unsupported riwaya add-on", "code");
    if (!isSafeStorageSegment(dataReleaseVersion.toString()))
        throw ArgumentError("Unsafe version", "dataReleaseVersion");
}

const QString IoRiwayaAddonStorage::directoryName = QStringLiteral("nivora_riwaya_addons");

// `files` must not be null: the operations dereference it without a test.
IoRiwayaAddonStorage::IoRiwayaAddonStorage(QString rootDirectory, std::shared_ptr<AddonFileSystem> files)
    : m_root(std::move(rootDirectory)), m_files(std::move(files))
{
}

QString IoRiwayaAddonStorage::versionDirectory(const SemanticVersion &version) const
{
    // Repeats the version check of validateRiwayaAddonStorageKey() because codes() comes here
    // directly, without a code to validate.
    const QString text = version.toString();
    if (!isSafeStorageSegment(text))
        throw ArgumentError("Unsafe version", "dataReleaseVersion");
    return m_root + QStringLiteral("/versions/") + text;
}

QString IoRiwayaAddonStorage::codeDirectory(const SemanticVersion &version, const QString &code) const
{
    // For version 1.2.0 and code "x" the result would be <root>/versions/1.2.0/x, provided that
    // "x" is a supported code. The folder need not exist yet.
    validateRiwayaAddonStorageKey(version, code);
    return join(versionDirectory(version), code);
}

// --- asynchronous surface ------------------------------------------------------

QCoro::Task<> IoRiwayaAddonStorage::installAtomically(SemanticVersion dataReleaseVersion, QString code,
                                                      StoredRiwayaAddon addon)
{
    // The work runs through without a suspension point, on the calling thread. An exception from
    // it is kept in the task and reaches the caller when the task is awaited.
    install(dataReleaseVersion, code, addon);
    // Makes this function a coroutine; without it the body would be an ordinary function that ends
    // without returning its task.
    co_return;
}

QCoro::Task<QList<StoredRiwayaAddonCandidate>> IoRiwayaAddonStorage::readAddonCandidates(
    SemanticVersion dataReleaseVersion, QString code)
{
    co_return candidates(dataReleaseVersion, code);
}

QCoro::Task<std::optional<StoredRiwayaAddon>> IoRiwayaAddonStorage::readAddon(SemanticVersion dataReleaseVersion,
                                                                              QString code)
{
    const QList<StoredRiwayaAddonCandidate> found = candidates(dataReleaseVersion, code);
    if (found.isEmpty())
        co_return std::nullopt;
    // The active copy comes first in the list, so the front is the backup just when the active
    // pointer is absent or its slot cannot be read.
    co_return found.front().addon;
}

QCoro::Task<> IoRiwayaAddonStorage::restoreCandidate(SemanticVersion dataReleaseVersion, QString code,
                                                     RiwayaAddonCandidateSource source)
{
    validateRiwayaAddonStorageKey(dataReleaseVersion, code);
    // For the active source there is nothing to move, as its pointer is already in force; the call
    // then merely validates the key.
    if (source == RiwayaAddonCandidateSource::backup)
        restoreBackup(dataReleaseVersion, code);
    co_return;
}

QCoro::Task<> IoRiwayaAddonStorage::rollbackLastInstall(SemanticVersion dataReleaseVersion, QString code)
{
    rollback(dataReleaseVersion, code);
    co_return;
}

QCoro::Task<QSet<QString>> IoRiwayaAddonStorage::installedCodes(SemanticVersion dataReleaseVersion)
{
    co_return codes(dataReleaseVersion);
}

QCoro::Task<> IoRiwayaAddonStorage::close()
{
    co_return;
}

// --- installing ------------------------------------------------------------------

void IoRiwayaAddonStorage::install(const SemanticVersion &version, const QString &code,
                                   const StoredRiwayaAddon &addon)
{
    const QString directory = codeDirectory(version, code);
    // readSlot() accepts an index with exactly two packages, so any other number would install a
    // slot that could not be read back.
    if (addon.packages.size() != 2)
        throw ArgumentError("Exactly text and font packages are required", "addon.packages");

    const QString slot = newSlotName(directory);
    // Staging lies beside the slots folder under the same code folder, so the finished slot can be
    // moved by a rename instead of a copy.
    const QString staging = join(join(directory, stagingName), slot);
    try {
        m_files->createDirectories(join(staging, packagesName));
        stage(staging, version, code, addon);
        m_files->createDirectories(join(directory, slotsName));
        m_files->rename(staging, join(join(directory, slotsName), slot));
        // Must stay the last step: until here a failure leaves the pointers, and with them the
        // installed copy, untouched.
        writePointer(directory, slot);
    } catch (...) {
        try {
            // After the rename the staging path is gone, so a failure in writePointer() finds
            // nothing to remove here.
            if (m_files->exists(staging))
                m_files->removeRecursively(staging);
        } catch (...) {
            // A left-over staging slot is harmless; the first error matters.
        }
        // The inner handler has ended by now, so this rethrows the error of the installation and
        // not one from the clean-up.
        throw;
    }
}

// Writes a complete slot into a folder whose packages subfolder already exists. It may throw
// halfway, for instance on a bad second id after the first package was written; install() then
// removes the whole folder.
void IoRiwayaAddonStorage::stage(const QString &slotDirectory, const SemanticVersion &version, const QString &code,
                                 const StoredRiwayaAddon &addon)
{
    Json packageFiles = Json::object();
    for (auto it = addon.packages.cbegin(); it != addon.packages.cend(); ++it) {
        if (!isSafePackageId(it.key()))
            throw ArgumentError("Unsafe package id", "package id");
        const QString fileName = it.key() + QStringLiteral(".package");
        m_files->writeFile(join(join(slotDirectory, packagesName), fileName), it.value());
        // The index maps id to file name, such as "font-a" to "font-a.package", and the reader
        // takes the name from there instead of deriving it again.
        packageFiles[it.key().toStdString()] = fileName.toStdString();
    }
    m_files->writeFile(join(slotDirectory, catalogName), addon.catalogBytes);
    m_files->writeFile(join(slotDirectory, signatureName), addon.signatureBytes);

    Json index = Json::object();
    // Version and code are repeated inside the slot so that readIndex() can refuse a slot that
    // lies under the wrong folder.
    index["data_release_version"] = version.toString().toStdString();
    index["code"] = code.toStdString();
    index["package_files"] = std::move(packageFiles);
    m_files->writeFile(join(slotDirectory, indexName), QByteArray::fromStdString(index.dump()));
}

QString IoRiwayaAddonStorage::newSlotName(const QString &codeDirectory)
{
    // The clock names the slot; two installations within one microsecond, or
    // a clock set back onto an old slot, take the next free number.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // A clock before 1970 gives a negative count, and a name such as "slot--5" would be refused by
    // isSlotName() when the pointer is read.
    if (micros < 0)
        micros = 0;
    // If slot-100 exists among the slots and slot-101 in staging, the result is slot-102.
    for (;; ++micros) {
        const QString slot = QStringLiteral("slot-") + QString::number(micros);
        if (!m_files->exists(join(join(codeDirectory, slotsName), slot))
            && !m_files->exists(join(join(codeDirectory, stagingName), slot))) {
            return slot;
        }
    }
}

// With active on slot-1 and backup on slot-0, a call for slot-2 ends with active on slot-2 and
// backup on slot-1. The new pointer is written in full under another name first, so active.json is
// not seen half-written by this step.
void IoRiwayaAddonStorage::writePointer(const QString &codeDirectory, const QString &slot)
{
    const QString active = join(codeDirectory, activeName);
    const QString backup = join(codeDirectory, backupName);
    const QString next = join(codeDirectory, nextName);

    m_files->createDirectories(codeDirectory);
    m_files->writeFile(next, serializePointer(slot));
    bool movedActive = false;
    try {
        // Without active.json (a crash between the two renames) the backup is
        // the pointer that was in force; it stays the backup.
        if (m_files->exists(active)) {
            // Clears the name for the rename below. The active pointer is still in place at this
            // moment, so losing the older backup leaves a pointer in force.
            if (m_files->exists(backup))
                m_files->removeFile(backup);
            m_files->rename(active, backup);
            movedActive = true;
        }
        m_files->rename(next, active);
    } catch (...) {
        try {
            // Undoes the first rename only if this call made it and the active name is still free;
            // a backup that was there from an earlier crash stays where it is.
            if (movedActive && !m_files->exists(active) && m_files->exists(backup))
                m_files->rename(backup, active);
        } catch (...) {
            // The backup still holds the old pointer, which readers fall back to.
        }
        throw;
    }
}

// --- reading ---------------------------------------------------------------------

QString IoRiwayaAddonStorage::readPointerFile(const QString &file)
{
    const Json pointer = parseJson(m_files->readFile(file, kAddonPointerBytes));
    if (!pointer.is_object())
        throw FormatError("Invalid add-on pointer.");
    const auto slot = pointer.find("active_slot");
    // The size test comes with the lookup, so a pointer with an additional member is refused even
    // when its slot is valid.
    if (pointer.size() != 1 || slot == pointer.end() || !slot->is_string())
        throw FormatError("Invalid add-on pointer fields.");
    const QString name = QString::fromStdString(slot->get_ref<const std::string &>());
    // The name becomes part of a path in readSlot(), so text from the file is held to the slot
    // pattern first.
    if (!isSlotName(name))
        throw FormatError("Unsafe add-on pointer slot.");
    return name;
}

Json IoRiwayaAddonStorage::readIndex(const QString &slotDirectory, const SemanticVersion &version,
                                     const QString &code)
{
    // Takes the part after the last slash, which is the slot name itself.
    if (!isSlotName(slotDirectory.section(u'/', -1)))
        throw FormatError("Unsafe add-on slot.");
    Json index = parseJson(m_files->readFile(join(slotDirectory, indexName), kAddonIndexBytes));
    if (!index.is_object())
        throw FormatError("Invalid add-on index.");
    const auto release = index.find("data_release_version");
    const auto indexCode = index.find("code");
    // The order of the tests matters: the end and type checks must precede get_ref(), which needs
    // an existing string member. Members other than these two are not examined here.
    if (release == index.end() || !release->is_string()
        || release->get_ref<const std::string &>() != version.toString().toStdString() || indexCode == index.end()
        || !indexCode->is_string() || indexCode->get_ref<const std::string &>() != code.toStdString()) {
        throw FormatError("Mismatched add-on index.");
    }
    return index;
}

// Loads the whole slot into memory and throws if any part is missing, oversized or malformed, so a
// returned add-on has both packages, the catalog and the signature. Their bytes are passed on as
// read, without a look at the content.
StoredRiwayaAddon IoRiwayaAddonStorage::readSlot(const QString &codeDirectory, const QString &slot,
                                                 const SemanticVersion &version, const QString &code)
{
    const QString slotDirectory = join(join(codeDirectory, slotsName), slot);
    const Json index = readIndex(slotDirectory, version, code);

    const auto files = index.find("package_files");
    if (files == index.end() || !files->is_object() || files->size() != 2)
        throw FormatError("Incomplete riwaya add-on package index.");

    StoredRiwayaAddon addon;
    for (const auto &[id, fileName] : files->items()) {
        if (!fileName.is_string())
            throw FormatError("Unsafe riwaya add-on package index.");
        const QString name = QString::fromStdString(fileName.get_ref<const std::string &>());
        // The file name comes from disk and may differ from what stage() would write, so it must
        // not be able to point outside the packages folder.
        if (!isPlainFileName(name))
            throw FormatError("Unsafe riwaya add-on package index.");
        const QString packageId = QString::fromStdString(id);
        addon.packages.insert(packageId,
                              m_files->readFile(join(join(slotDirectory, packagesName), name), packageByteLimit(packageId)));
    }
    addon.catalogBytes = m_files->readFile(join(slotDirectory, catalogName), kAddonCatalogBytes);
    addon.signatureBytes = m_files->readFile(join(slotDirectory, signatureName), kAddonSignatureBytes);
    return addon;
}

// Returns up to two copies, active first. Without a pointer file the list is empty, which means
// not installed; with pointers but no readable slot it throws.
QList<StoredRiwayaAddonCandidate> IoRiwayaAddonStorage::candidates(const SemanticVersion &version,
                                                                   const QString &code)
{
    const QString directory = codeDirectory(version, code);
    const std::pair<QString, RiwayaAddonCandidateSource> pointers[] = {
        {activeName, RiwayaAddonCandidateSource::active},
        {backupName, RiwayaAddonCandidateSource::backup},
    };

    QList<StoredRiwayaAddonCandidate> found;
    std::exception_ptr firstError;
    bool anyPointer = false;
    for (const auto &[name, source] : pointers) {
        const QString file = join(directory, name);
        if (!m_files->exists(file))
            continue;
        anyPointer = true;
        try {
            const QString slot = readPointerFile(file);
            found.append(StoredRiwayaAddonCandidate{source, readSlot(directory, slot, version, code)});
        } catch (...) {
            // Keeps the first failure, which is the active pointer's when both fail. It is dropped
            // if the other copy can be read.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (!found.isEmpty() || !anyPointer)
        return found;
    // Never null here: a pointer was found and no copy was added, so at least one read was caught
    // above.
    std::rethrow_exception(firstError);
}

// --- restoring and rolling back --------------------------------------------------

void IoRiwayaAddonStorage::removeIfExists(const QString &file)
{
    if (m_files->exists(file))
        m_files->removeFile(file);
}

void IoRiwayaAddonStorage::restoreBackup(const SemanticVersion &version, const QString &code)
{
    const QString directory = codeDirectory(version, code);
    const QString active = join(directory, activeName);
    const QString backup = join(directory, backupName);
    const QString next = join(directory, nextName);
    const QString failed = join(directory, failedName);

    if (!m_files->exists(backup))
        throw StateError("The riwaya add-on backup candidate no longer exists.");
    // The backup's slot is read in full, and the result discarded, before anything is changed; a
    // damaged backup therefore throws while the active pointer is still as it was.
    const QString slot = readPointerFile(backup);
    readSlot(directory, slot, version, code);

    removeIfExists(next);
    // The active pointer is about to be renamed to this name, so a leftover from an earlier swap
    // has to go first.
    removeIfExists(failed);
    // Writes a fresh pointer instead of moving the backup. Afterwards active and backup name the
    // same slot, and a later rollback would land on that slot again.
    m_files->writeFile(next, serializePointer(slot));
    replaceActivePointer(active, failed, next);
}

// Moves `replacement` over the active pointer. The old pointer is parked in
// `failed` meanwhile and put back when the move fails, so a pointer is in
// force at every step.
void IoRiwayaAddonStorage::replaceActivePointer(const QString &active, const QString &failed,
                                                const QString &replacement)
{
    // Tells the handler whether this call parked the pointer, so that an older parked file is not
    // brought back by mistake.
    bool movedActive = false;
    try {
        if (m_files->exists(active)) {
            m_files->rename(active, failed);
            movedActive = true;
        }
        m_files->rename(replacement, active);
    } catch (...) {
        try {
            if (movedActive && !m_files->exists(active) && m_files->exists(failed))
                m_files->rename(failed, active);
        } catch (...) {
            // The old pointer waits in active.failed.json.
        }
        throw;
    }
    // The new pointer is in force by now, so a failure to delete the parked one must not be
    // reported as a failed swap.
    try {
        removeIfExists(failed);
    } catch (...) {
        // A stale active.failed.json is never read.
    }
}

// Meant for one call per install: it consumes the backup, so a second call in a row finds none and
// removes the active pointer, leaving nothing installed. The slot folders themselves stay on disk.
void IoRiwayaAddonStorage::rollback(const SemanticVersion &version, const QString &code)
{
    const QString directory = codeDirectory(version, code);
    const QString active = join(directory, activeName);
    const QString backup = join(directory, backupName);
    const QString failed = join(directory, failedName);

    removeIfExists(join(directory, nextName));
    // Without a backup there was no earlier copy to return to, as after a first install; removing
    // the pointer restores the state of not being installed.
    if (!m_files->exists(backup)) {
        removeIfExists(active);
        return;
    }

    removeIfExists(failed);
    // Here the backup file itself is moved. If that rename fails, it is still under its own name
    // and the parked pointer is put back.
    replaceActivePointer(active, failed, backup);
}

// --- listing ---------------------------------------------------------------------

QSet<QString> IoRiwayaAddonStorage::codes(const SemanticVersion &version)
{
    const QString directory = versionDirectory(version);
    QSet<QString> installed;
    if (!m_files->exists(directory))
        return installed;
    const QStringList names = m_files->listDirectories(directory);
    for (const QString &name : names) {
        if (name == stagingName)
            continue;
        try {
            // Reads the packages of both copies in full, so listing costs as much as loading them.
            // A code counts as installed if just its backup can be read, and a folder without
            // pointers gives an empty list and is left out.
            if (!candidates(version, name).isEmpty())
                installed.insert(name);
        } catch (...) {
            // Not a narration, or nothing readable: not installed.
        }
    }
    return installed;
}

QCoro::Task<std::unique_ptr<RiwayaAddonStorage>> openRiwayaAddonStorage()
{
    const QString supportDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // writableLocation() returns an empty string when no location can be determined; the storage
    // would then be rooted at "/".
    if (supportDirectory.isEmpty())
        throw StateError("The application-support directory is not available.");
    co_return std::make_unique<IoRiwayaAddonStorage>(supportDirectory + u'/' + IoRiwayaAddonStorage::directoryName);
}

} // namespace nivora
