#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QCoroTask>

#include "data/store/database_format.h"
#include "engine/json_access.h"

class QLockFile;

namespace nivora {

class LocalDatabase;

// The changes of one transaction. Reads see the transaction's own changes.
// A record changed several times is committed once, with its final state.
class DatabaseTransaction {
public:
    std::optional<Json> get(std::string_view store, const RecordKey &key) const;
    void put(std::string_view store, const RecordKey &key, const Json &value);
    // Puts a value given as the file holds it (database_format::encodeValue's
    // form), as a read with getAllText gave it or built from such parts.
    void putStoredText(std::string_view store, const RecordKey &key, std::string valueText);
    void remove(std::string_view store, const RecordKey &key);

private:
    friend class LocalDatabase;
    struct Change {
        std::string store;
        RecordKey key;
        std::optional<std::string> valueText; // none removes the record
    };

    explicit DatabaseTransaction(const LocalDatabase &database) : m_database(database) {}
    Change &changeFor(std::string_view store, const RecordKey &key);
    const Change *findChange(std::string_view store, const RecordKey &key) const;

    const LocalDatabase &m_database;
    std::vector<Change> m_changes; // in the order records were first changed
};

// Named stores of JSON records kept in one file, "nivora_app.db", that is
// read whole when the database is opened and then only appended to, one line
// per changed record, until compaction rewrites it. Records stay in memory,
// as parts of the file's content as read (mapped where the system allows).
//
// Every commit is written and synced to the disk before its transaction
// completes. The file work is done synchronously on the calling (UI)
// thread, so a transaction has completed by the time transaction() returns
// its task: transactions commit one at a time in the order they are
// started, a commit cannot be lost to an event loop that stops running, and
// close() has nothing left to wait for.
class LocalDatabase {
public:
    static constexpr const char *kFileName = "nivora_app.db";
    // The largest store file that is read. A heavy user's file holds a few
    // dozen megabytes; anything near this limit is not a store.
    static constexpr qint64 kMaximumFileBytes = qint64(1) << 30;
    static constexpr const char *kTemporaryFileName = "~nivora_app.db";

    struct Options {
        // Only tests that simulate crashes by cutting files may turn this
        // off; without it a commit may be lost when the machine stops.
        bool syncToDisk = true;
        // Reads the file as it is, for tools that only look: takes no lock,
        // creates, repairs and compacts nothing, and refuses transactions.
        bool readOnly = false;
    };

    // Opens, or creates, the database file in `directory` (created too when
    // missing). Fails with a DatabaseError: code inUse when another live
    // process holds the file (its lock, "<file>.lock" beside the file, names
    // that process). A file that is a symbolic link is followed.
    static std::unique_ptr<LocalDatabase> open(const QString &directory, Options options);
    static std::unique_ptr<LocalDatabase> open(const QString &directory) { return open(directory, Options{}); }

    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;
    ~LocalDatabase(); // unlocks

    QString filePath() const { return m_filePath; }

    std::optional<Json> get(std::string_view store, const RecordKey &key) const;
    // Every record of the store, in ascending key order.
    std::vector<std::pair<RecordKey, Json>> getAll(std::string_view store) const;

    // A record's value as the file holds it, without decoding it (decode it
    // with database_format::decodeValue). `members` lists where the members
    // of an object value lie in `text` when the record was read from the
    // file; it may be empty for any record.
    struct StoredText {
        RecordKey key;
        std::string_view text;
        std::shared_ptr<const void> owner; // keeps `text` alive
        const std::vector<json_text::MemberSpan> *members = nullptr;
    };
    // Every record of the store, in ascending key order. `members` stays
    // valid until the next transaction or close().
    std::vector<StoredText> getAllText(std::string_view store) const;

    // Runs `body` and commits what it changed, as one transaction. A failing
    // body commits nothing. Errors of the file propagate; after a failed
    // commit the database holds what it held before.
    QCoro::Task<> transaction(std::function<void(DatabaseTransaction &)> body);

    void close();
    bool isOpen() const { return m_open; }

    // Lines in the file, and lines among them that a later line replaced.
    std::int64_t lineCount() const { return m_lineCount; }
    std::int64_t obsoleteCount() const { return m_obsoleteCount; }

private:
    friend class DatabaseTransaction;
    // A value as stored: its own text, or a part of the file's content as
    // it was read (never copied, however large the file).
    struct StoredValue {
        std::shared_ptr<const void> owner;
        std::string_view text;
        std::vector<json_text::MemberSpan> members;

        static StoredValue copyOf(std::string_view text);
    };
    struct Store {
        std::string name;
        std::map<RecordKey, StoredValue> records;
    };

    LocalDatabase(QString directory, Options options);

    void load(std::string_view content, const std::shared_ptr<const void> &owner);
    void applyLine(database_format::Line &&line, const std::shared_ptr<const void> &owner);
    void commit(const DatabaseTransaction &transaction);
    void compact();
    bool compactionRuleMet() const;
    void compactIfDue();
    void appendLines(const std::string &lines);
    void createEmptyFile(const QString &path);
    void checkLink() const;
    void lock();
    // The file itself: where the database's name leads when it is a link.
    QString targetPath() const;
    QString freeTemporaryPath(const QString &folder, const QString &fileName) const;
    QString asidePath() const;
    void setUnreadableFileAside();
    void keepFileAside();
    void ensureOpen() const;

    const Store *findStore(std::string_view name) const;
    Store &storeNamed(std::string_view name);
    const StoredValue *findRecord(std::string_view store, const RecordKey &key) const;

    QString m_directory;
    QString m_filePath;
    Options m_options;
    bool m_open = true;
    std::unique_ptr<QLockFile> m_lock; // while open for writing

    Json m_header;              // null until a header is read or written
    std::vector<Store> m_stores; // in the order they were first met
    std::int64_t m_lineCount = 0;
    std::int64_t m_obsoleteCount = 0;

    bool m_damaged = false;         // lines were skipped when the file was read
    bool m_unreadable = false;      // the first line was no header
    bool m_unreadLines = false;     // skipped lines held data: keep the file before rewriting it
    bool m_endsWithLineBreak = true; // false: the next append starts a new line first
    bool m_compactionDue = false;   // a compaction that must happen failed
    bool m_mustRewrite = false;     // a failed append may have left a partial line
    bool m_inTransaction = false;
};

} // namespace nivora
