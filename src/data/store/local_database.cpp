#include "data/store/local_database.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "data/bytes/file_descriptors.h"
#include "data/bytes/regular_file.h"
#include "data/store/database_error.h"
#include "engine/errors.h"

namespace nivora {

namespace format = database_format;

namespace {

// Compaction writes whenever this much text has been collected.
constexpr std::size_t kCompactionBatchSize = 5'000'000;

[[noreturn]] void fileError(const QString &what, const QString &path, const QString &reason)
{
    throw DatabaseError(DatabaseError::fileAccess,
                        QStringLiteral("Could not %1 %2: %3").arg(what, path, reason).toStdString());
}

// The system's reason for the last failure, in English.
QString lastError()
{
    return systemErrorText(errno);
}

void renameFile(const QString &from, const QString &to)
{
    // Replaces `to` in one step where it exists.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fileError(QStringLiteral("rename"), from, lastError());
}

bool syncDescriptor(int descriptor, bool enabled)
{
    return !enabled || ::fsync(descriptor) == 0;
}

// lstat's view of `path`: 0 when something stands there, else errno.
int standing(const QString &path, struct stat *info = nullptr)
{
    struct stat ignored {};
    return ::lstat(QFile::encodeName(path).constData(), info ? info : &ignored) == 0 ? 0 : errno;
}

// Makes a rename or a new file in `directory` survive a power cut. The
// change itself has happened either way, so a failure here is only logged.
void syncDirectory(const QString &directory, bool enabled)
{
    if (!enabled)
        return;
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(directory);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    const int error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!synced)
        qWarning("Local store: could not sync the folder %s: %s", qUtf8Printable(directory), qUtf8Printable(systemErrorText(error)));
#else
    Q_UNUSED(directory);
#endif
}

// The text of an open file and what keeps it in memory. Records read from
// the file stay parts of this text, so that a large file is neither copied
// nor held twice. Where the system allows, the file is mapped: while the
// application runs the file is only appended to, or replaced by a rename,
// so the mapped part never changes.
struct FileContent {
    std::string_view text;
    std::shared_ptr<const void> owner;
};

FileContent readContent(const QString &path)
{
    try {
        RegularFile file = RegularFile::open(path, LocalDatabase::kMaximumFileBytes);
        if (file.size() > 0) {
            const auto size = static_cast<std::size_t>(file.size());
            void *address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
            if (address != MAP_FAILED) {
                std::shared_ptr<const void> owner(static_cast<const void *>(address), [size](const void *mapped) {
                    ::munmap(const_cast<void *>(mapped), size);
                });
                return {std::string_view(static_cast<const char *>(address), size), std::move(owner)};
            }
        }
        auto bytes = std::make_shared<const QByteArray>(file.readAll());
        return {std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), bytes};
    } catch (const FileReadError &error) {
        throw DatabaseError(DatabaseError::fileAccess, error.what());
    }
}

// Position of the next line end ('\n', '\r' or "\r\n") at or after `from`,
// or the size of the text.
std::size_t lineEnd(std::string_view text, std::size_t from)
{
    const char *begin = text.data() + from;
    const std::size_t length = text.size() - from;
    const void *newline = std::memchr(begin, '\n', length);
    const std::size_t searched = newline ? static_cast<const char *>(newline) - begin : length;
    const void *carriageReturn = std::memchr(begin, '\r', searched);
    return from + (carriageReturn ? static_cast<const char *>(carriageReturn) - begin : searched);
}

} // namespace

// --- transactions ---------------------------------------------------------

DatabaseTransaction::Change &DatabaseTransaction::changeFor(std::string_view store, const RecordKey &key)
{
    for (Change &change : m_changes) {
        if (change.store == store && change.key == key)
            return change;
    }
    return m_changes.emplace_back(Change{std::string(store), key, std::nullopt});
}

const DatabaseTransaction::Change *DatabaseTransaction::findChange(std::string_view store, const RecordKey &key) const
{
    for (const Change &change : m_changes) {
        if (change.store == store && change.key == key)
            return &change;
    }
    return nullptr;
}

std::optional<Json> DatabaseTransaction::get(std::string_view store, const RecordKey &key) const
{
    if (const Change *change = findChange(store, key)) {
        if (!change->valueText)
            return std::nullopt;
        return format::decodeValue(*change->valueText);
    }
    return m_database.get(store, key);
}

void DatabaseTransaction::put(std::string_view store, const RecordKey &key, const Json &value)
{
    std::string text = format::encodeValue(value); // fails before anything is recorded
    changeFor(store, key).valueText = std::move(text);
}

void DatabaseTransaction::putStoredText(std::string_view store, const RecordKey &key, std::string valueText)
{
    changeFor(store, key).valueText = std::move(valueText);
}

void DatabaseTransaction::remove(std::string_view store, const RecordKey &key)
{
    changeFor(store, key).valueText.reset();
}

// --- opening ---------------------------------------------------------------

LocalDatabase::LocalDatabase(QString directory, Options options)
    : m_directory(std::move(directory)),
      m_filePath(QDir(m_directory).filePath(QString::fromLatin1(kFileName))),
      m_options(options)
{
}

LocalDatabase::~LocalDatabase() = default;

std::unique_ptr<LocalDatabase> LocalDatabase::open(const QString &directory, Options options)
{
    if (!options.readOnly && !QDir().mkpath(directory))
        fileError(QStringLiteral("create the folder"), directory, QStringLiteral("mkpath failed"));

    std::unique_ptr<LocalDatabase> database(new LocalDatabase(directory, options));
    database->checkLink();
    if (!options.readOnly)
        database->lock();

    const QString temporaryPath = QDir(directory).filePath(QString::fromLatin1(kTemporaryFileName));
    QString readPath = database->m_filePath;
    if (const int missing = standing(database->m_filePath); missing != 0) {
        if (missing != ENOENT)
            fileError(QStringLiteral("read"), database->m_filePath, systemErrorText(missing));
        struct stat temporary {};
        const bool cutCompaction = standing(temporaryPath, &temporary) == 0 && S_ISREG(temporary.st_mode);
        if (options.readOnly) {
            if (!cutCompaction)
                return database; // nothing stored yet, and nothing is created
            readPath = temporaryPath; // what the next writer will take up
        } else if (cutCompaction) {
            // A compaction was cut short after its file was complete.
            renameFile(temporaryPath, database->m_filePath);
            syncDirectory(directory, options.syncToDisk);
        } else {
            database->createEmptyFile(database->m_filePath);
        }
    }

    const FileContent content = readContent(readPath);
    database->load(content.text, content.owner);

    if (options.readOnly) {
        if (database->m_unreadable) {
            qWarning("Local store: %s has no readable header; read it as empty", qUtf8Printable(database->m_filePath));
            database->m_unreadable = false;
        }
        return database;
    }

    if (database->m_unreadable) {
        database->setUnreadableFileAside();
    } else if (database->m_damaged || database->compactionRuleMet()) {
        database->m_compactionDue = true;
        database->compactIfDue();
    }

    if (database->m_header.is_null() || database->m_header.at("version") == 0) {
        Json header = format::header(1);
        database->appendLines(header.dump() + '\n');
        database->m_header = std::move(header);
        ++database->m_lineCount;
    }
    return database;
}

void LocalDatabase::checkLink() const
{
    // A link is followed, as an editor follows it; one that leads nowhere is
    // refused rather than replaced by a new, empty store.
    struct stat info {};
    if (standing(m_filePath, &info) != 0 || !S_ISLNK(info.st_mode))
        return;
    if (::stat(QFile::encodeName(m_filePath).constData(), &info) == 0)
        return;
    const int error = errno;
    if (error == ENOENT) {
        fileError(QStringLiteral("open"), m_filePath,
                  QStringLiteral("it is a symbolic link to %1, which does not exist.")
                      .arg(QFileInfo(m_filePath).symLinkTarget()));
    }
    fileError(QStringLiteral("open"), m_filePath, QStringLiteral("it is a symbolic link that cannot be followed: %1")
                                                         .arg(systemErrorText(error)));
}

QString LocalDatabase::targetPath() const
{
    const QFileInfo info(m_filePath);
    if (!info.isSymLink())
        return m_filePath;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? m_filePath : target;
}

void LocalDatabase::lock()
{
    // The store's own defence against a second writer: another process that
    // appended or compacted from its own memory would lose this one's
    // commits. A lock left by a process that is gone is taken over. It lies
    // beside the database's name, in the profile's folder, also when the
    // name is a link.
    const QString target = m_filePath;
    auto lock = std::make_unique<QLockFile>(target + QStringLiteral(".lock"));
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->error() == QLockFile::LockFailedError) {
        if (lock->getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid()) {
            throw DatabaseError(DatabaseError::inUse,
                                QStringLiteral("The local store %1 is already open in this process.")
                                    .arg(target)
                                    .toStdString());
        }
        if (pid > 0) {
            throw DatabaseError(DatabaseError::inUse,
                                QStringLiteral("The local store %1 is in use by another process (pid %2).")
                                    .arg(target)
                                    .arg(pid)
                                    .toStdString());
        }
        throw DatabaseError(DatabaseError::inUse,
                            QStringLiteral("The local store %1 is in use by another process.").arg(target).toStdString());
    }
    if (lock->error() == QLockFile::PermissionError) {
        // A folder where no file can be created cannot receive a compaction
        // either, so no other writer could replace this one's commits:
        // refusing the store would only lock the user out.
        qWarning("Local store: cannot create the lock file %s.lock (permission denied); opened without it",
                 qUtf8Printable(target));
        return;
    }
    fileError(QStringLiteral("lock"), target, QStringLiteral("the lock file %1.lock cannot be created").arg(target));
}

LocalDatabase::StoredValue LocalDatabase::StoredValue::copyOf(std::string_view text)
{
    auto own = std::make_shared<const std::string>(text);
    return StoredValue{own, *own, {}};
}

void LocalDatabase::load(std::string_view content, const std::shared_ptr<const void> &owner)
{
    std::size_t pos = 0;
    bool first = true;
    while (pos < content.size()) {
        const std::size_t end = lineEnd(content, pos);
        const std::string_view text = content.substr(pos, end - pos);
        ++m_lineCount;

        format::Line line = format::readLineInPlace(text, first);
        if (first && line.kind != format::Line::header) {
            // Without a header nothing in the file can be trusted.
            m_unreadable = true;
            m_lineCount = 0;
            return;
        }
        // A last line without its line end is a write cut short, never a
        // record that was committed; any other skipped line may be one.
        if (line.kind == format::Line::damaged && line.holdsData && end < content.size())
            m_unreadLines = true;
        first = false;
        applyLine(std::move(line), owner);

        pos = end;
        if (pos < content.size() && content[pos++] == '\r' && pos < content.size() && content[pos] == '\n')
            ++pos; // "\r\n" ends one line
    }
    m_endsWithLineBreak = content.empty() || content.back() == '\n' || content.back() == '\r';
}

void LocalDatabase::applyLine(format::Line &&line, const std::shared_ptr<const void> &owner)
{
    switch (line.kind) {
    case format::Line::header:
        if (json::has(line.headerObject, "codec"))
            throw DatabaseError(DatabaseError::invalidCodecSignature, "Invalid codec signature");
        m_header = std::move(line.headerObject);
        break;
    case format::Line::record: {
        auto &records = storeNamed(line.store).records;
        StoredValue value = line.sliced ? StoredValue{owner, line.valueSlice, {}} : StoredValue::copyOf(line.valueText);
        value.members = std::move(line.members);
        const bool inserted = records.insert_or_assign(line.key, std::move(value)).second;
        if (!inserted)
            ++m_obsoleteCount;
        break;
    }
    case format::Line::deletion: {
        auto &records = storeNamed(line.store).records;
        if (records.erase(line.key) > 0)
            ++m_obsoleteCount;
        break;
    }
    case format::Line::damaged:
        m_damaged = true;
        break;
    }
}

void LocalDatabase::createEmptyFile(const QString &path)
{
    const int descriptor = openDescriptor(path, O_WRONLY | O_CREAT | O_EXCL);
    if (descriptor < 0)
        fileError(QStringLiteral("create"), path, lastError());
    ::close(descriptor);
    syncDirectory(QFileInfo(path).absolutePath(), m_options.syncToDisk);
}

// A new name beside the database file for a file that is kept as it was.
QString LocalDatabase::asidePath() const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString file = targetPath();
    QString aside = file + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; standing(aside) != ENOENT; ++n)
        aside = file + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return aside;
}

void LocalDatabase::setUnreadableFileAside()
{
    // Nothing the user had is destroyed: the file is kept beside the new one.
    const QString file = targetPath();
    const QString aside = asidePath();
    renameFile(file, aside);
    qWarning("Local store: %s has no readable header; kept it as %s and began a new database",
             qUtf8Printable(file), qUtf8Printable(aside));

    m_stores.clear();
    m_header = Json();
    m_lineCount = 0;
    m_obsoleteCount = 0;
    m_unreadable = false;
    m_damaged = false;
    m_endsWithLineBreak = true;
    createEmptyFile(file);
}

void LocalDatabase::keepFileAside()
{
    // Lines that could not be read were skipped; rewriting the file would
    // lose them, so a copy of it is kept first, as it was. Without the copy
    // the file is not rewritten.
    if (!QFileInfo::exists(m_filePath)) {
        m_unreadLines = false; // gone already: nothing left to keep
        return;
    }
    const QString aside = asidePath();
    QByteArray content;
    try {
        content = readRegularFile(m_filePath, LocalDatabase::kMaximumFileBytes);
    } catch (const FileReadError &error) {
        throw DatabaseError(DatabaseError::fileAccess, error.what());
    }
    const int copy = openDescriptor(aside, O_WRONLY | O_CREAT | O_EXCL);
    if (copy < 0)
        fileError(QStringLiteral("create"), aside, lastError());
    if (!writeAll(copy, content.constData(), static_cast<std::size_t>(content.size()))
        || !syncDescriptor(copy, m_options.syncToDisk)) {
        const QString reason = lastError();
        ::close(copy);
        ::unlink(QFile::encodeName(aside).constData());
        fileError(QStringLiteral("write"), aside, reason);
    }
    ::close(copy);
    syncDirectory(QFileInfo(aside).absolutePath(), m_options.syncToDisk);
    qWarning("Local store: %s holds lines that cannot be read; kept it as %s before rewriting it",
             qUtf8Printable(m_filePath), qUtf8Printable(aside));
    m_unreadLines = false;
}

// --- reading ---------------------------------------------------------------

void LocalDatabase::ensureOpen() const
{
    if (!m_open)
        throw StateError("The local store is closed.");
}

const LocalDatabase::Store *LocalDatabase::findStore(std::string_view name) const
{
    for (const Store &store : m_stores) {
        if (store.name == name)
            return &store;
    }
    return nullptr;
}

LocalDatabase::Store &LocalDatabase::storeNamed(std::string_view name)
{
    for (Store &store : m_stores) {
        if (store.name == name)
            return store;
    }
    return m_stores.emplace_back(Store{std::string(name), {}});
}

const LocalDatabase::StoredValue *LocalDatabase::findRecord(std::string_view store, const RecordKey &key) const
{
    const Store *found = findStore(store);
    if (!found)
        return nullptr;
    auto it = found->records.find(key);
    return it == found->records.end() ? nullptr : &it->second;
}

std::optional<Json> LocalDatabase::get(std::string_view store, const RecordKey &key) const
{
    ensureOpen();
    const StoredValue *value = findRecord(store, key);
    if (!value)
        return std::nullopt;
    return format::decodeValue(value->text);
}

std::vector<std::pair<RecordKey, Json>> LocalDatabase::getAll(std::string_view store) const
{
    ensureOpen();
    std::vector<std::pair<RecordKey, Json>> records;
    if (const Store *found = findStore(store)) {
        records.reserve(found->records.size());
        for (const auto &[key, value] : found->records)
            records.emplace_back(key, format::decodeValue(value.text));
    }
    return records;
}

std::vector<LocalDatabase::StoredText> LocalDatabase::getAllText(std::string_view store) const
{
    ensureOpen();
    std::vector<StoredText> records;
    if (const Store *found = findStore(store)) {
        records.reserve(found->records.size());
        for (const auto &[key, value] : found->records)
            records.push_back(StoredText{key, value.text, value.owner, &value.members});
    }
    return records;
}

// --- writing ---------------------------------------------------------------

QCoro::Task<> LocalDatabase::transaction(std::function<void(DatabaseTransaction &)> body)
{
    ensureOpen();
    if (m_options.readOnly)
        throw StateError("The local store is open for reading only.");
    if (m_inTransaction)
        throw StateError("A transaction cannot be started inside another one.");
    DatabaseTransaction transaction(*this);
    m_inTransaction = true;
    try {
        body(transaction);
        ensureOpen(); // the body may have closed the database
        commit(transaction);
    } catch (...) {
        m_inTransaction = false;
        throw;
    }
    m_inTransaction = false;
    co_return;
}

void LocalDatabase::commit(const DatabaseTransaction &transaction)
{
    using Change = DatabaseTransaction::Change;
    std::vector<const Change *> changes;
    std::string text;
    std::int64_t replaced = 0;
    for (const Change &change : transaction.m_changes) {
        const bool exists = findRecord(change.store, change.key) != nullptr;
        if (!change.valueText && !exists)
            continue; // removing nothing writes nothing
        if (change.valueText)
            format::appendRecordLine(text, change.key, change.store, *change.valueText);
        else
            text += format::deletionLine(change.key, change.store);
        text += '\n';
        changes.push_back(&change);
        if (exists)
            ++replaced;
    }
    if (changes.empty())
        return;

    // Memory changes only once the file holds the transaction; `previous`
    // restores it when a rewrite fails.
    std::vector<std::optional<StoredValue>> previous;
    auto applyToMemory = [&] {
        for (const Change *change : changes) {
            auto &records = storeNamed(change->store).records;
            auto it = records.find(change->key);
            previous.push_back(it == records.end() ? std::nullopt : std::optional(std::move(it->second)));
            if (change->valueText)
                records.insert_or_assign(change->key, StoredValue::copyOf(*change->valueText));
            else
                records.erase(change->key);
        }
    };

    if (!m_mustRewrite) {
        try {
            appendLines(text);
        } catch (const DatabaseError &) {
            if (!m_mustRewrite)
                throw; // the file is as it was before
        }
    }
    if (m_mustRewrite) {
        // The end of the file is in doubt (part of a line may be left that a
        // reader would take for a record, or the file is gone): write the
        // whole file afresh from memory, this transaction included.
        applyToMemory();
        try {
            compact();
        } catch (...) {
            for (std::size_t i = 0; i < changes.size(); ++i) {
                auto &records = storeNamed(changes[i]->store).records;
                if (previous[i])
                    records.insert_or_assign(changes[i]->key, std::move(*previous[i]));
                else
                    records.erase(changes[i]->key);
            }
            throw;
        }
        return;
    }

    applyToMemory();
    m_lineCount += static_cast<std::int64_t>(changes.size());
    m_obsoleteCount += replaced;
    if (compactionRuleMet())
        m_compactionDue = true;
    compactIfDue();
}

void LocalDatabase::appendLines(const std::string &lines)
{
    // After a line cut short, the first new line must not continue it.
    const std::string text = m_endsWithLineBreak ? lines : '\n' + lines;

    // Never create the file here: a file begun by an append would have no
    // header and could not be read back.
    const int descriptor = openDescriptor(m_filePath, O_WRONLY | O_APPEND | O_NONBLOCK);
    if (descriptor < 0) {
        const QString reason = lastError();
        m_mustRewrite = true;
        fileError(QStringLiteral("open"), m_filePath, reason);
    }
    struct stat info {};
    const bool measured = ::fstat(descriptor, &info) == 0;
    const off_t sizeBefore = info.st_size;
    if (!measured || !writeAll(descriptor, text.data(), text.size())
        || !syncDescriptor(descriptor, m_options.syncToDisk)) {
        const QString reason = lastError();
        // Take back whatever part was written so that no partial line is
        // read as a record later. If even that fails, the commit rewrites
        // the whole file instead.
        if (!measured || ::ftruncate(descriptor, sizeBefore) != 0 || !syncDescriptor(descriptor, m_options.syncToDisk))
            m_mustRewrite = true;
        ::close(descriptor);
        fileError(QStringLiteral("write"), m_filePath, reason);
    }
    ::close(descriptor);
    m_endsWithLineBreak = true;
}

bool LocalDatabase::compactionRuleMet() const
{
    return m_obsoleteCount > 5 && static_cast<double>(m_obsoleteCount) / static_cast<double>(m_lineCount) > 0.2;
}

void LocalDatabase::compactIfDue()
{
    if (!m_compactionDue)
        return;
    try {
        compact();
    } catch (const std::exception &error) {
        // The file is still whole; the next commit tries again.
        qWarning("Local store: compaction failed: %s", error.what());
    }
}

QString LocalDatabase::freeTemporaryPath(const QString &folder, const QString &fileName) const
{
    const QString temporary = folder + QStringLiteral("/~") + fileName;
    struct stat info {};
    if (standing(temporary, &info) != 0)
        return temporary;
    if (!S_ISDIR(info.st_mode)) {
        // Left by a compaction that was cut short while the database itself
        // was whole: it holds nothing that the database does not.
        if (::unlink(QFile::encodeName(temporary).constData()) == 0)
            return temporary;
    } else {
        // A folder may hold anything: it is moved aside, never removed.
        QString aside = temporary + QStringLiteral(".aside");
        for (int n = 2; standing(aside) != ENOENT; ++n)
            aside = temporary + QStringLiteral(".aside-") + QString::number(n);
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(aside).constData()) == 0) {
            qWarning("Local store: moved the folder %s, which stood at the compaction's name, to %s",
                     qUtf8Printable(temporary), qUtf8Printable(aside));
            return temporary;
        }
    }
    // What stands there cannot be moved: another name is free.
    for (int n = 2;; ++n) {
        const QString other = temporary + QLatin1Char('.') + QString::number(n);
        const int state = standing(other, &info);
        if (state == ENOENT)
            return other;
        if (state == 0 && S_ISREG(info.st_mode) && ::unlink(QFile::encodeName(other).constData()) == 0)
            return other;
    }
}

void LocalDatabase::compact()
{
    if (m_unreadLines)
        keepFileAside();
    // A database that is a link is rewritten where the link leads, so that
    // the link goes on naming it.
    const QString target = targetPath();
    const QString folder = QFileInfo(target).absolutePath();
    const QString temporaryPath = freeTemporaryPath(folder, QFileInfo(target).fileName());

    const int descriptor = openDescriptor(temporaryPath, O_WRONLY | O_CREAT | O_EXCL);
    if (descriptor < 0)
        fileError(QStringLiteral("create"), temporaryPath, lastError());
    auto fail = [&](const QString &what) {
        const QString reason = lastError();
        ::close(descriptor);
        ::unlink(QFile::encodeName(temporaryPath).constData());
        fileError(what, temporaryPath, reason);
    };

    std::string batch;
    std::int64_t lines = 0;
    auto writeBatch = [&] {
        if (!writeAll(descriptor, batch.data(), batch.size()))
            fail(QStringLiteral("write"));
        batch.clear();
    };
    const Json header = m_header.is_null() ? format::header(1) : m_header;
    batch += header.dump();
    batch += '\n';
    ++lines;
    for (const Store &store : m_stores) {
        for (const auto &[key, value] : store.records) {
            format::appendRecordLine(batch, key, store.name, value.text);
            batch += '\n';
            ++lines;
            if (batch.size() > kCompactionBatchSize)
                writeBatch();
        }
    }
    writeBatch();
    if (!syncDescriptor(descriptor, m_options.syncToDisk))
        fail(QStringLiteral("sync"));
    ::close(descriptor);

    // The complete new file replaces the old one in one step: at every moment
    // the database holds either the old content or the new.
    try {
        renameFile(temporaryPath, target);
    } catch (...) {
        ::unlink(QFile::encodeName(temporaryPath).constData());
        throw;
    }
    m_header = header;
    m_lineCount = lines;
    m_obsoleteCount = 0;
    m_endsWithLineBreak = true;
    m_damaged = false;
    m_compactionDue = false;
    m_mustRewrite = false;
    syncDirectory(folder, m_options.syncToDisk);
}

void LocalDatabase::close()
{
    m_open = false;
    m_lock.reset(); // unlocks
}

} // namespace nivora
