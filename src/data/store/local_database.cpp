#include "data/store/local_database.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "data/store/database_error.h"
#include "engine/errors.h"

namespace nivora {

namespace format = database_format;

namespace {

// Compaction writes whenever this much text has been collected.
constexpr std::size_t kCompactionBatchSize = 5'000'000;

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

[[noreturn]] void fileError(const QString &what, const QString &path, const QString &reason)
{
    throw DatabaseError(DatabaseError::fileAccess,
                        QStringLiteral("Could not %1 %2: %3").arg(what, path, reason).toStdString());
}

void renameFile(const QString &from, const QString &to)
{
    std::error_code error;
    // Replaces `to` in one step where it exists.
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        fileError(QStringLiteral("rename"), from, QString::fromStdString(error.message()));
}

bool syncFile(QFile &file, bool enabled)
{
    if (!file.flush())
        return false;
    if (!enabled)
        return true;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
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
        qWarning("Local store: could not sync the folder %s: %s", qUtf8Printable(directory), std::strerror(error));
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

FileContent readContent(QFile &file, const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::fstat(file.handle(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void *address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0);
        if (address != MAP_FAILED) {
            std::shared_ptr<const void> owner(static_cast<const void *>(address),
                                              [size](const void *mapped) { ::munmap(const_cast<void *>(mapped), size); });
            return {std::string_view(static_cast<const char *>(address), size), std::move(owner)};
        }
    }
#endif
    auto bytes = std::make_shared<const QByteArray>(file.readAll());
    if (file.error() != QFileDevice::NoError)
        fileError(QStringLiteral("read"), path, file.errorString());
    return {std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), bytes};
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
    if (!QDir().mkpath(directory))
        fileError(QStringLiteral("create the folder"), directory, QStringLiteral("mkpath failed"));

    std::unique_ptr<LocalDatabase> database(new LocalDatabase(directory, options));
    const QString temporaryPath = QDir(directory).filePath(QString::fromLatin1(kTemporaryFileName));
    if (!QFileInfo::exists(database->m_filePath)) {
        if (QFileInfo::exists(temporaryPath)) {
            // A compaction was cut short after its file was complete.
            renameFile(temporaryPath, database->m_filePath);
            syncDirectory(directory, options.syncToDisk);
        } else {
            database->createEmptyFile();
        }
    }

    QFile file(database->m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        fileError(QStringLiteral("read"), database->m_filePath, file.errorString());
    const FileContent content = readContent(file, database->m_filePath);
    file.close();

    database->load(content.text, content.owner);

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

void LocalDatabase::createEmptyFile()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fileError(QStringLiteral("create"), m_filePath, file.errorString());
    file.close();
    syncDirectory(m_directory, m_options.syncToDisk);
}

// A new name beside the database file for a file that is kept as it was.
QString LocalDatabase::asidePath() const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = m_filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return aside;
}

void LocalDatabase::setUnreadableFileAside()
{
    // Nothing the user had is destroyed: the file is kept beside the new one.
    const QString aside = asidePath();
    renameFile(m_filePath, aside);
    qWarning("Local store: %s has no readable header; kept it as %s and began a new database",
             qUtf8Printable(m_filePath), qUtf8Printable(aside));

    m_stores.clear();
    m_header = Json();
    m_lineCount = 0;
    m_obsoleteCount = 0;
    m_unreadable = false;
    m_damaged = false;
    m_endsWithLineBreak = true;
    createEmptyFile();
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
    if (!QFile::copy(m_filePath, aside))
        fileError(QStringLiteral("copy"), m_filePath, QStringLiteral("copy to %1 failed").arg(aside));
    QFile copy(aside);
    if (!copy.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || !syncFile(copy, m_options.syncToDisk)) {
        const QString reason = copy.errorString();
        copy.close();
        QFile::remove(aside);
        fileError(QStringLiteral("sync"), aside, reason);
    }
    copy.close();
    syncDirectory(m_directory, m_options.syncToDisk);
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

    QFile file(m_filePath);
    // Never create the file here: a file begun by an append would have no
    // header and could not be read back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        m_mustRewrite = true;
        fileError(QStringLiteral("open"), m_filePath, file.errorString());
    }
    const qint64 sizeBefore = file.size();
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
                         && syncFile(file, m_options.syncToDisk);
    if (!written) {
        const QString reason = file.errorString();
        // Take back whatever part was written so that no partial line is
        // read as a record later. If even that fails, the commit rewrites
        // the whole file instead.
        if (!file.resize(sizeBefore) || !syncFile(file, m_options.syncToDisk))
            m_mustRewrite = true;
        fileError(QStringLiteral("write"), m_filePath, reason);
    }
    file.close();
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

void LocalDatabase::compact()
{
    if (m_unreadLines)
        keepFileAside();
    const QString temporaryPath = QDir(m_directory).filePath(QString::fromLatin1(kTemporaryFileName));
    if (QFileInfo::exists(temporaryPath) && !QFile::remove(temporaryPath))
        fileError(QStringLiteral("remove"), temporaryPath, QStringLiteral("remove failed"));

    QFile file(temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        fileError(QStringLiteral("create"), temporaryPath, file.errorString());
    auto fail = [&](const QString &what) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temporaryPath);
        fileError(what, temporaryPath, reason);
    };

    std::string batch;
    std::int64_t lines = 0;
    auto writeBatch = [&] {
        if (file.write(batch.data(), static_cast<qint64>(batch.size())) != static_cast<qint64>(batch.size()))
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
    if (!syncFile(file, m_options.syncToDisk))
        fail(QStringLiteral("sync"));
    file.close();

    // The complete new file replaces the old one in one step: at every moment
    // "nivora_app.db" holds either the old content or the new.
    renameFile(temporaryPath, m_filePath);
    m_header = header;
    m_lineCount = lines;
    m_obsoleteCount = 0;
    m_endsWithLineBreak = true;
    m_damaged = false;
    m_compactionDue = false;
    m_mustRewrite = false;
    syncDirectory(m_directory, m_options.syncToDisk);
}

void LocalDatabase::close()
{
    m_open = false;
}

} // namespace nivora
