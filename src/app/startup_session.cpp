#include "app/startup_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include "data/bytes/regular_file.h"
#include "data/store/database_format.h"
#include "data/store/local_database.h"
#include "data/store/local_store.h"
#include "l10n/language_code.h"

namespace nivora {

namespace {

Q_LOGGING_CATEGORY(startupSessionLog, "nivora.app")

// The session's line as this application writes it begins so; a line of
// another form is passed over, and the window shows the language of the
// system until the store is loaded.
constexpr std::string_view sessionLinePrefix = R"({"key":"session",)";
// How far from its end the file is searched for the session, and the
// longest session line read: far beyond any real store and session.
constexpr off_t scanLimit = off_t{64} * 1024 * 1024;
constexpr std::size_t lineLimit = 1024 * 1024;
constexpr std::size_t chunkSize = 64 * 1024;

// Up to `length` bytes of `file` from `offset`; fewer only at its end.
std::string readAt(const RegularFile &file, off_t offset, std::size_t length)
{
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count =
            ::pread(file.descriptor(), bytes.data() + done, length - done, offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error("Could not read the store: " + systemErrorText(errno).toStdString());
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

// The line that starts at `offset`, without its line end.
std::string lineAt(const RegularFile &file, off_t offset)
{
    std::string line = readAt(file, offset, lineLimit + 1);
    const std::size_t end = line.find('\n');
    if (end == std::string::npos && line.size() > lineLimit)
        throw std::runtime_error("The stored session is longer than " + std::to_string(lineLimit) + " bytes");
    if (end != std::string::npos)
        line.resize(end);
    return line;
}

enum class LineMeaning { session, noSession, other };

LineMeaning meaningOf(const database_format::Line &line)
{
    const bool sessionKey = std::holds_alternative<std::string>(line.key)
                            && std::get<std::string>(line.key) == "session" && line.store == LocalStore::kMetaStore;
    if (!sessionKey)
        return LineMeaning::other;
    if (line.kind == database_format::Line::record)
        return LineMeaning::session;
    if (line.kind == database_format::Line::deletion)
        return LineMeaning::noSession;
    return LineMeaning::other;
}

// The stored session as the store would load it, or none when the store
// holds none. Fails on a file that cannot be read or a session that does
// not decode.
std::optional<AppSessionState> storedSession(const QString &directory)
{
    const QString path = QDir(directory).filePath(QString::fromLatin1(LocalDatabase::kFileName));
    std::optional<RegularFile> opened;
    try {
        opened.emplace(RegularFile::open(path, LocalDatabase::kMaximumFileBytes));
    } catch (const FileReadError &error) {
        if (error.reason() == FileReadError::missing)
            return std::nullopt;
        throw;
    }
    const RegularFile &file = *opened;
    const off_t size = static_cast<off_t>(file.size());
    if (size == 0)
        return std::nullopt;

    // A file that does not begin with a header is set aside by the store,
    // which then starts empty.
    if (database_format::readLine(lineAt(file, 0), true).kind != database_format::Line::header)
        return std::nullopt;

    // The last session line decides; a damaged one is skipped, as the store
    // skips it. Read backwards, each chunk with the start of the next one so
    // that a line beginning at its end shows its prefix.
    off_t end = size;
    const off_t lowest = std::max<off_t>(0, size - scanLimit);
    while (end > lowest) {
        const off_t begin = std::max<off_t>(lowest, end - static_cast<off_t>(chunkSize));
        const off_t readEnd = std::min<off_t>(size, end + static_cast<off_t>(sessionLinePrefix.size()));
        const std::string chunk = readAt(file, begin, static_cast<std::size_t>(readEnd - begin));
        std::size_t searched = static_cast<std::size_t>(end - begin);
        while (const void *found = ::memrchr(chunk.data(), '\n', searched)) {
            const std::size_t index = static_cast<std::size_t>(static_cast<const char *>(found) - chunk.data());
            searched = index;
            if (!std::string_view(chunk).substr(index + 1).starts_with(sessionLinePrefix))
                continue;
            const database_format::Line line =
                database_format::readLine(lineAt(file, begin + static_cast<off_t>(index) + 1), false);
            switch (meaningOf(line)) {
            case LineMeaning::session:
                return AppSessionState::fromJson(database_format::decodeValue(line.valueText));
            case LineMeaning::noSession:
                return std::nullopt;
            case LineMeaning::other:
                break;
            }
        }
        end = begin;
    }
    if (lowest > 0)
        throw std::runtime_error("No session in the last " + std::to_string(scanLimit) + " bytes of the store");
    return std::nullopt;
}

bool isInterfaceLanguage(const std::string &code)
{
    return supportedLanguageCodes().contains(QString::fromStdString(code));
}

} // namespace

AppSessionState readStartupSession(const QString &directory, const QLocale &systemLocale)
{
    AppSessionState session;
    if (!directory.isEmpty()) {
        try {
            if (std::optional<AppSessionState> stored = storedSession(directory))
                session = std::move(*stored);
        } catch (const std::exception &error) {
            qCWarning(startupSessionLog).noquote()
                << QStringLiteral("Showing the system's language until the store is loaded: %1")
                       .arg(QString::fromUtf8(error.what()));
        }
    }
    std::string language = session.localeCode;
    if (!session.hasLaunched && !session.hasSelectedLocale)
        language = canonicalLanguageCode(systemLocale).toStdString();
    if (!isInterfaceLanguage(language))
        language = "ar";
    return session.copyWith({.localeCode = language});
}

} // namespace nivora
