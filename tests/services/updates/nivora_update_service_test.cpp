// The update service against a real HTTPS server on 127.0.0.1 that serves
// signed releases from a temporary directory, with the real file storage.

#include <gtest/gtest.h>

#include <functional>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>

#include "data/updates/io_update_storage.h"
#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/transport/http_update_transport.h"
#include "services/updates/nivora_update_service.h"
#include "signed_release_fixture.h"
#include "support/https_server/test_https_server.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

const QString manifestPath = QStringLiteral("/v1/apps/nivora/latest.json");
const QString signaturePath = QStringLiteral("/v1/apps/nivora/latest.json.sig");

// The real storage, with failures of the kind that the service itself must
// handle: an error after the release was activated, a confirmation that
// reads back something else, a rollback or close that fails.
class ScriptedStorage final : public UpdateStorage {
public:
    ScriptedStorage(const QString &root, std::shared_ptr<StorageFileSystem> files) : m_real(root, std::move(files)) {}
    explicit ScriptedStorage(const QString &root) : m_real(root) {}

    // Runs after the real activation has finished, so an exception thrown from here reaches the
    // service while the new release is already active on disk. Left empty, it is skipped.
    std::function<void()> afterActivation;
    // Takes effect only after an activation through this object. The reads that the service makes
    // before it installs therefore still see the true state, and only the confirmation afterwards
    // is falsified.
    bool hideAPackageAfterActivation = false;
    bool failRollback = false;
    bool failClose = false;
    // Counts attempts, not successes: a rollback refused through failRollback is included.
    int rollbacks = 0;

    QCoro::Task<std::optional<StoredUpdateRelease>> readActiveRelease() override
    {
        std::optional<StoredUpdateRelease> release = co_await m_real.readActiveRelease();
        // The id is taken out of the returned copy only; the index on disk keeps it, so a service
        // with plain storage later sees the full release. The isEmpty() test is needed because
        // erasing begin() of an empty set is undefined. Which id goes is arbitrary, as a QSet has
        // no order.
        if (m_activated && hideAPackageAfterActivation && release && !release->installedPackageIds.isEmpty())
            release->installedPackageIds.erase(release->installedPackageIds.begin());
        co_return release;
    }
    QCoro::Task<std::optional<QByteArray>> readActivePackage(QString packageId) override
    {
        std::optional<QByteArray> bytes = co_await m_real.readActivePackage(packageId);
        co_return bytes;
    }
    QCoro::Task<> activateRelease(UpdateManifest manifest, UpdatePackagePayloads packages) override
    {
        co_await m_real.activateRelease(manifest, packages);
        // Reached only if the real activation did not throw. The flag is set before the hook runs,
        // so it also holds when the hook throws.
        m_activated = true;
        if (afterActivation)
            afterActivation();
    }
    QCoro::Task<bool> rollback() override
    {
        // Counted before the refusal below, so that a test can tell a rollback that failed from
        // one that was never tried.
        ++rollbacks;
        if (failRollback)
            throw FileOperationError("rollback refused");
        const bool rolledBack = co_await m_real.rollback();
        co_return rolledBack;
    }
    QCoro::Task<> close() override
    {
        if (failClose)
            throw FileOperationError("close refused");
        co_return;
    }

private:
    IoUpdateStorage m_real;
    bool m_activated = false;
};

// The local file system with every mutating operation counted; operation
// number `failAt` (from 0) fails once.
class CountingFileSystem final : public StorageFileSystem {
public:
    // With the default of -1 nothing fails, because the counter starts at 0 and only grows. That
    // makes a pure counter, whose total then gives the range of useful failAt values.
    explicit CountingFileSystem(int failAt = -1) : m_failAt(failAt) {}
    int operations() const { return m_count; }

    // Reads go straight through without step(). The numbering therefore depends only on the
    // changes made to the disk, and a failure can be injected only into a change.
    bool exists(const QString &path) override { return m_real.exists(path); }
    QByteArray readFile(const QString &path, qint64 maxBytes) override { return m_real.readFile(path, maxBytes); }
    void createDirectories(const QString &path) override
    {
        // In each mutating method step() comes before the real call, so a failing operation leaves
        // the disk as if it had never begun; no half-done write or rename is simulated.
        step();
        m_real.createDirectories(path);
    }
    void writeFile(const QString &path, const QByteArray &bytes) override
    {
        step();
        m_real.writeFile(path, bytes);
    }
    void rename(const QString &from, const QString &to) override
    {
        step();
        m_real.rename(from, to);
    }
    void removeFile(const QString &path) override
    {
        step();
        m_real.removeFile(path);
    }
    void removeRecursively(const QString &path) override
    {
        step();
        m_real.removeRecursively(path);
    }

private:
    void step()
    {
        // The old count is compared and the counter moves on even when this throws. With failAt 2
        // the third operation fails, the count becomes 3, and the fourth operation succeeds. Any
        // clean-up or restore that follows the failure therefore finds a working file system.
        if (m_count++ == m_failAt)
            throw FileOperationError("injected failure");
    }

    LocalStorageFileSystem m_real;
    int m_failAt;
    int m_count = 0;
};

// Gives each test its own server directory, signing writer, HTTPS server and data directory.
// Services built by one test share storageRoot(), so a release installed through one is seen by
// the next. The members are public because the functions in the case tables below receive the
// fixture by reference and reach into it.
class UpdateServiceTest : public testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // directory that could not be created.
        ASSERT_TRUE(m_serverRoot.isValid());
        ASSERT_TRUE(m_data.isValid());
        m_releases = std::make_unique<SignedReleaseWriter>(m_serverRoot.path());
        // The server is given the directory that the writer publishes into, so a release published
        // in the middle of a test can be fetched by the next request without restarting anything.
        m_server = std::make_unique<TestHttpsServer>(m_serverRoot.path());
    }

    // A subdirectory that SetUp does not create. Tests rely on this: if it does not exist after a
    // failed installation, nothing was ever written to the storage.
    QString storageRoot() const { return m_data.filePath(QStringLiteral("nivora_content_updates")); }

    // Builds a service with application version 2.0.0 and bundled data 1.0.0 unless told
    // otherwise. A null storage means the real one on storageRoot(); a storage passed in becomes
    // the property of the service. The transport is given the test authority, without which the
    // certificate of the local server would not be accepted.
    std::unique_ptr<NivoraUpdateService> service(const char *appVersion = "2.0.0", const char *bundled = "1.0.0",
                                                 UpdateServiceLimits limits = {},
                                                 std::unique_ptr<UpdateStorage> storage = nullptr)
    {
        if (!storage)
            storage = std::make_unique<IoUpdateStorage>(storageRoot());
        return std::make_unique<NivoraUpdateService>(
            SemanticVersion::parse(QString::fromLatin1(appVersion)), SemanticVersion::parse(QString::fromLatin1(bundled)),
            m_releases->publicKey(), m_server->url(manifestPath), std::move(storage),
            std::make_unique<HttpUpdateTransport>(QList<QSslCertificate>{TestCertificates::instance().authority()}),
            limits);
    }

    // Blocks until the check is done, which is why callers may pass a temporary as in
    // check(*service()): the service lives until the end of the full expression.
    static UpdateCheckResult check(NivoraUpdateService &service) { return waitForTask(service.checkForUpdate()); }

    // Checks, expecting the release to be available, and installs it.
    static UpdateInstallResult checkAndInstall(NivoraUpdateService &service)
    {
        const UpdateCheckResult checked = check(service);
        if (checked.status() != UpdateCheckStatus::updateAvailable) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns one. The failure is therefore recorded with its reason first, and the
            // exception then ends the test before an absent update is dereferenced.
            ADD_FAILURE() << "check gave " << updateCheckStatusName(checked.status()).toStdString() << ": "
                          << (checked.failure() ? checked.failure()->what() : "");
            throw std::runtime_error("no update available");
        }
        return waitForTask(service.install(*checked.update()));
    }

    static QString effectiveVersion(NivoraUpdateService &service)
    {
        // Stands for the version whose data would be used: the stored release if the service
        // accepts it, otherwise the word "bundled", which the tests compare with directly.
        const std::optional<StoredUpdateRelease> release = waitForTask(service.readEffectiveActiveRelease());
        return release ? release->manifest.releaseVersion().toString() : QStringLiteral("bundled");
    }

    static std::optional<QByteArray> payload(NivoraUpdateService &service, const QString &id)
    {
        // Empty when no installed release supplies the package. A stored package that fails
        // verification is not reported as empty; its UpdateException passes through to the caller.
        return waitForTask(service.readActivePackagePayload(id));
    }

    // Every file of the storage with a digest of its content.
    QStringList storageSnapshot() const
    {
        QStringList entries;
        // Directories are listed as well as files, so an empty folder left behind by a failed
        // installation also shows up as a difference. A storage root that does not exist yields an
        // empty list.
        QDirIterator it(storageRoot(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QString entry = QDir(storageRoot()).relativeFilePath(path);
            // A file is recorded as its relative path, a space and its digest, a directory by its
            // path alone. A changed byte thus changes the entry even when name and size stay the
            // same.
            if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
                entry += u' ' + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
            entries.append(entry);
        }
        // QDirIterator promises no order, so two snapshots of the same tree could differ without
        // sorting.
        entries.sort();
        return entries;
    }

    // Matches part of the path, not the whole. The signature's path begins with the manifest's
    // path, so one complete check counts 2 for manifestPath and 1 for signaturePath.
    int requestsFor(const QString &pathPart) const
    {
        int count = 0;
        for (const RecordedRequest &request : m_server->requests())
            count += request.path.contains(pathPart.toUtf8()) ? 1 : 0;
        return count;
    }

    QString url(const QString &path) const { return m_server->url(path).toDisplayString(); }

    static QString packageUrlPath(const QString &version, const QString &file)
    {
        // For version 1.2.0 and common.json.gz this gives
        // /v1/apps/nivora/releases/1.2.0/quran/common.json.gz. Being static and public, it can be
        // used by the case tables.
        return QStringLiteral("/v1/apps/nivora/releases/") + version + QStringLiteral("/quran/") + file;
    }

    // Installs `version` from a fresh service, so that a test starts from an
    // installed release.
    void installRelease(const QString &version)
    {
        // The version must be newer than both the bundled 1.0.0 and whatever is already stored;
        // otherwise the check finds no update and checkAndInstall throws.
        m_releases->publish(version, sampleReleaseFiles(version));
        auto setup = service();
        const UpdateInstallResult result = checkAndInstall(*setup);
        // The streamed message is evaluated only when the assertion fails, so failure() is not
        // dereferenced after a success. As in any helper, a fatal assertion here returns to the
        // caller, and the test body goes on.
        ASSERT_EQ(result.status(), UpdateInstallStatus::installed) << result.failure()->what();
    }

    // Members are destroyed in reverse order, so the server stops before the directories it serves
    // from are removed. Keep the directories first.
    QTemporaryDir m_serverRoot;
    QTemporaryDir m_data;
    std::unique_ptr<SignedReleaseWriter> m_releases;
    std::unique_ptr<TestHttpsServer> m_server;
};

// --- checking ---------------------------------------------------------------

TEST_F(UpdateServiceTest, NewerSignedReleaseIsAvailable)
{
    const QList<ReleaseFile> files = sampleReleaseFiles(QStringLiteral("1.1.0"));
    m_releases->publish(QStringLiteral("1.1.0"), files);

    const UpdateCheckResult result = check(*service());
    ASSERT_EQ(result.status(), UpdateCheckStatus::updateAvailable);
    EXPECT_FALSE(result.failure());
    EXPECT_EQ(result.update()->manifest.releaseVersion().toString(), "1.1.0");
    EXPECT_EQ(result.update()->manifestUri, m_server->url(manifestPath));
    // Only required packages count towards the download, with the size of the bytes as served,
    // which for a gzip file is the compressed size.
    qint64 required = 0;
    for (const ReleaseFile &file : files)
        required += file.required ? file.served.size() : 0;
    EXPECT_EQ(result.update()->downloadBytes(), required);

    // Exactly two requests also shows that a check fetches no package.
    ASSERT_EQ(m_server->requests().size(), 2);
    EXPECT_EQ(requestsFor(manifestPath), 2); // the manifest and its ".sig"
    EXPECT_EQ(requestsFor(signaturePath), 1);
    for (const RecordedRequest &request : m_server->requests())
        EXPECT_EQ(request.headers.value("accept"), "application/json, application/octet-stream");
}

TEST_F(UpdateServiceTest, VersionsDecideBetweenUpToDateAvailableAndApplicationUpdate)
{
    // The pre-release rows rest on semantic version order, where a pre-release ranks below its
    // release. 1.0.0-rc.1 is thus older than the bundled 1.0.0 and gives upToDate, and an
    // application at 2.0.0-beta does not meet a minimum of 2.0.0.
    const struct {
        const char *release;
        const char *minimumApp;
        const char *app;
        const char *bundled;
        UpdateCheckStatus expected;
    } cases[] = {
        {"1.0.0", "9.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::upToDate}, // equal wins over the application check
        {"0.9.0", "1.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::upToDate},
        {"1.0.0-rc.1", "1.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::upToDate},
        {"1.1.0", "3.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::applicationUpdateRequired},
        {"1.1.0", "2.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::updateAvailable},
        {"1.1.0", "2.0.0", "2.0.0-beta", "1.0.0", UpdateCheckStatus::applicationUpdateRequired},
        {"1.0.1", "1.0.0", "2.0.0", "1.0.0", UpdateCheckStatus::updateAvailable},
    };
    for (const auto &testCase : cases) {
        const QString version = QString::fromLatin1(testCase.release);
        const QList<ReleaseFile> files = sampleReleaseFiles(version);
        // Each round publishes over the same server directory, and nothing is installed in
        // between. The storage stays empty, so the bundled version alone is what the release is
        // compared with.
        m_releases->publish(manifestDocument(version, files, QString::fromLatin1(testCase.minimumApp)), files);
        const UpdateCheckResult result = check(*service(testCase.app, testCase.bundled));
        EXPECT_EQ(result.status(), testCase.expected) << testCase.release << " for app " << testCase.app;
        EXPECT_FALSE(result.failure());
        EXPECT_EQ(result.update().has_value(), testCase.expected == UpdateCheckStatus::updateAvailable);
    }
}

TEST_F(UpdateServiceTest, InstalledReleaseIsTheDataVersionThatChecksCompareWith)
{
    installRelease(QStringLiteral("1.1.0"));
    // The server still offers 1.1.0 and the bundled data are 1.0.0. Only the stored release can
    // make this up to date; if it were ignored, the result would be updateAvailable.
    EXPECT_EQ(check(*service()).status(), UpdateCheckStatus::upToDate);

    m_releases->publish(QStringLiteral("1.1.1"), sampleReleaseFiles(QStringLiteral("1.1.1")));
    EXPECT_EQ(check(*service()).status(), UpdateCheckStatus::updateAvailable);
}

TEST_F(UpdateServiceTest, StoredReleaseOlderThanTheBuildDataIsIgnored)
{
    installRelease(QStringLiteral("1.1.0"));
    m_releases->publish(QStringLiteral("1.1.5"), sampleReleaseFiles(QStringLiteral("1.1.5")));

    // The numbers separate two behaviours. With 1.2.0 bundled, the published 1.1.5 is old news. If
    // the stored 1.1.0 were taken as the data version instead, 1.1.5 would be newer and the check
    // would offer it.
    auto newerBuild = service("2.0.0", "1.2.0");
    EXPECT_EQ(check(*newerBuild).status(), UpdateCheckStatus::upToDate);
    EXPECT_EQ(effectiveVersion(*newerBuild), "bundled");
    // Payload reads must follow the same rule as the version; otherwise a build would mix older
    // stored packages with its newer bundled data.
    for (const ReleaseFile &file : sampleReleaseFiles(QStringLiteral("1.1.0")))
        EXPECT_FALSE(payload(*newerBuild, file.id)) << file.id.toStdString();

    // The same storage still serves a build whose data are older.
    EXPECT_EQ(effectiveVersion(*service("2.0.0", "1.0.0")), "1.1.0");
}

// One way for a check to fail. arrange prepares the server or the storage before the service
// exists, and the remaining fields describe the result that must come back.
struct CheckFailureCase {
    const char *name;
    std::function<void(UpdateServiceTest &)> arrange;
    UpdateCheckStatus status;
    UpdateFailureCode code;
    // A function and not a string, because messages that quote a URL contain the address of the
    // running server, which is known only once the fixture is set up.
    std::function<QString(UpdateServiceTest &)> message;
    // For messages that end in text from the JSON parser, of which only the beginning is compared.
    bool messageIsPrefix = false;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter. Without it the struct would be printed as raw bytes.
void PrintTo(const CheckFailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

std::function<QString(UpdateServiceTest &)> fixed(const char *message)
{
    // Captures the pointer and not the text, so the argument must outlive the test run. The tables
    // pass string literals, which do.
    return [message](UpdateServiceTest &) { return QString::fromUtf8(message); };
}

void publishSample(UpdateServiceTest &test)
{
    test.m_releases->publish(QStringLiteral("1.1.0"), sampleReleaseFiles(QStringLiteral("1.1.0")));
}

// A manifest document changed after it was built, then signed.
void publishSigned(UpdateServiceTest &test, const std::function<void(Json &)> &change)
{
    const QList<ReleaseFile> files = sampleReleaseFiles(QStringLiteral("1.1.0"));
    Json manifest = manifestDocument(QStringLiteral("1.1.0"), files);
    // The change comes before signing, so the signature covers the changed document. The check
    // then gets past the signature and fails on the rule that the case is about.
    change(manifest);
    test.m_releases->publish(manifest, files);
}

// Serves the bytes as the manifest with a valid signature over them.
void publishSignedBytes(UpdateServiceTest &test, const QByteArray &bytes)
{
    test.m_releases->writeManifest(bytes, test.m_releases->sign(bytes).toBase64());
}

// The sample manifest's bytes with the first `from` replaced by `to`.
QByteArray sampleManifestWith(const QByteArray &from, const QByteArray &to)
{
    // Works on the encoded bytes because a Json object holds one value per key, so a document with
    // a repeated key cannot be built from it.
    QByteArray bytes = encode(manifestDocument(QStringLiteral("1.1.0"), sampleReleaseFiles(QStringLiteral("1.1.0"))));
    const qsizetype at = bytes.indexOf(from);
    // Guards the tests themselves: should the encoding change, for example by a space after the
    // colon, the replacement would silently do nothing and a case would test an ordinary manifest.
    if (at < 0)
        throw std::runtime_error("the sample manifest has no " + from.toStdString());
    bytes.replace(at, from.size(), to);
    return bytes;
}

const CheckFailureCase checkFailures[] = {
    {"signatureMissing",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // The release is published whole and one path is then overridden, so the manifest is
         // valid and the missing signature is the only thing wrong.
         test.m_server->respond(signaturePath, ServedResponse::of("not found", 404));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::httpStatus,
     [](UpdateServiceTest &test) {
         return QStringLiteral("Update server returned HTTP 404 for %1.").arg(test.url(signaturePath));
     }},
    // The manifest's status is judged first.
    {"nothingPublished", [](UpdateServiceTest &) {}, UpdateCheckStatus::failed, UpdateFailureCode::httpStatus,
     [](UpdateServiceTest &test) {
         return QStringLiteral("Update server returned HTTP 404 for %1.").arg(test.url(manifestPath));
     }},
    {"manifestServerError",
     [](UpdateServiceTest &test) {
         publishSample(test);
         test.m_server->respond(manifestPath, ServedResponse::of("busy", 503));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::httpStatus,
     [](UpdateServiceTest &test) {
         return QStringLiteral("Update server returned HTTP 503 for %1.").arg(test.url(manifestPath));
     }},
    // Every response is held to its limit before its status is judged.
    {"longErrorPageForTheSignature",
     [](UpdateServiceTest &test) {
         publishSample(test);
         test.m_server->respond(signaturePath, ServedResponse::of(QByteArray(5000, 'e'), 404));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::responseTooLarge,
     fixed("Update response exceeds its maximum permitted size.")},
    {"manifestDeclaringTooManyBytes",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // The body is two bytes long while 600000 are announced, so it is the declared length
         // that must lead to the refusal.
         test.m_server->respond(manifestPath, ServedResponse::of("{}").declaring(600000));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::responseTooLarge,
     fixed("Update response exceeds its maximum permitted size.")},
    {"manifestStreamingPastItsLimit",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // 524289 bytes are 512 KiB plus one. With the length omitted there is nothing to refuse
         // in advance, so the excess shows only by counting what arrives.
         ServedResponse response = ServedResponse::of(QByteArray(524289, ' '));
         response.omitLength = true;
         test.m_server->respond(manifestPath, response);
     },
     UpdateCheckStatus::failed, UpdateFailureCode::responseTooLarge,
     fixed("Update response exceeds its maximum permitted size.")},
    {"manifestTrickling",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // Data keep arriving at steps of 100 ms, well within the 400 ms that the test allows for
         // a check. A timer restarted by every arrival would not fire; the limit has to cover the
         // check as a whole.
         test.m_server->respond(manifestPath, ServedResponse::of(QByteArray(200, ' ')).trickling(100ms, 1));
     },
     UpdateCheckStatus::timedOut, UpdateFailureCode::timeout, fixed("The update check timed out.")},
    {"signatureOfOtherBytes",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // mid(1) drops the leading slash, because the writer takes paths relative to the server
         // directory. The signature is well formed and made with the right key, but over other
         // bytes, so it must fail in verification and not in decoding.
         test.m_releases->writeFile(signaturePath.mid(1), test.m_releases->sign("other bytes").toBase64());
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidSignature, fixed("The update manifest signature is invalid.")},
    {"signatureNotBase64",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // Shares its code with the case above but not its message: this text cannot be read as a
         // signature at all, so nothing gets as far as being verified.
         test.m_releases->writeFile(signaturePath.mid(1), "this is no signature");
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidSignature,
     fixed("The detached signature is not raw Ed25519 or Base64 Ed25519.")},
    {"manifestForAnotherApplication",
     [](UpdateServiceTest &test) { publishSigned(test, [](Json &manifest) { manifest["app_id"] = "other-app"; }); },
     UpdateCheckStatus::failed, UpdateFailureCode::wrongApplication,
     fixed("Expected a Nivora manifest, received other-app.")},
    {"manifestOfSchema2",
     [](UpdateServiceTest &test) { publishSigned(test, [](Json &manifest) { manifest["schema_version"] = 2; }); },
     UpdateCheckStatus::failed, UpdateFailureCode::unsupportedManifestSchema,
     fixed("Unsupported update manifest schema: 2")},
    {"manifestWithoutRequiredPackages",
     [](UpdateServiceTest &test) {
         publishSigned(test, [](Json &manifest) {
             for (Json &package : manifest["packages"])
                 package["required"] = false;
         });
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest, fixed("At least one package must be required.")},
    {"signedBytesThatAreNotJson",
     [](UpdateServiceTest &test) { test.m_releases->writeManifest("{\"schema", test.m_releases->sign("{\"schema")); },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest,
     fixed("The update manifest is not valid UTF-8 JSON: "), true},
    // Signed documents are bytes: a byte-order mark is not skipped.
    {"manifestAfterAByteOrderMark",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // Replacing "{" by itself leaves the sample unchanged and merely yields its bytes. The
         // mark is added before signing, so the signature is valid and the refusal comes from
         // reading the document.
         publishSignedBytes(test, "\xEF\xBB\xBF" + sampleManifestWith("{", "{"));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest,
     fixed("The update manifest is not valid UTF-8 JSON: byte-order mark before the document")},
    // A signed document whose meaning would depend on the parser: a member
    // given twice, at the top or deep inside, is malformed.
    {"manifestNamingTwoReleaseVersions",
     [](UpdateServiceTest &test) {
         publishSample(test);
         // The original value follows the inserted text, giving
         // "release_version":"1.0.0","release_version":"1.1.0". A parser keeping the first member
         // would see 1.0.0 and one keeping the last 1.1.0, so the same signed bytes would mean up
         // to date or an update.
         publishSignedBytes(test, sampleManifestWith("\"release_version\":",
                                                     "\"release_version\":\"1.0.0\",\"release_version\":"));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest,
     fixed("The update manifest is not valid UTF-8 JSON: duplicate key \"release_version\"")},
    {"packageNamingItsPathTwice",
     [](UpdateServiceTest &test) {
         publishSample(test);
         publishSignedBytes(test, sampleManifestWith("\"path\":", "\"path\":\"elsewhere.json\",\"path\":"));
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest,
     fixed("The update manifest is not valid UTF-8 JSON: duplicate key \"path\"")},
    // The release version names the slot directory with "-" and a 16-digit
    // time beside it; one that no file system could name is refused at once.
    {"releaseVersionTooLongForASlotName",
     [](UpdateServiceTest &test) {
         // The version has 6 + 300 = 306 characters. At the limit of 238, the slot name is 238 + 1
         // + 16 = 255 characters long, the most that common file systems allow for one name.
         publishSigned(test, [](Json &manifest) { manifest["release_version"] = "1.1.0+" + std::string(300, 'b'); });
     },
     UpdateCheckStatus::failed, UpdateFailureCode::invalidManifest,
     fixed("release_version may not be longer than 238 characters.")},
    {"brokenStoragePointer",
     [](UpdateServiceTest &test) {
         // A good release is on the server, so the unreadable local state is the only possible
         // cause of the failure.
         publishSample(test);
         // A pointer that cannot be read counts as none; one that names a
         // release whose index cannot be read is a failure of the storage.
         writeFileCreatingFolders(test.storageRoot() + QStringLiteral("/active.json"),
                                  "{\"active_slot\":\"1.0.5-1\"}");
         writeFileCreatingFolders(test.storageRoot() + QStringLiteral("/releases/1.0.5-1/index.json"), "[]");
     },
     UpdateCheckStatus::failed, UpdateFailureCode::storageFailure,
     fixed("The local update state could not be read.")},
};

class CheckFailure : public UpdateServiceTest, public testing::WithParamInterface<CheckFailureCase> {};

TEST_P(CheckFailure, IsAResultWithItsCodeAndLeavesTheStorageAlone)
{
    const CheckFailureCase &failureCase = GetParam();
    failureCase.arrange(*this);
    // Must come after arrange, since the case with the broken pointer writes into the storage
    // itself. What is compared is the effect of the check alone.
    const QStringList before = storageSnapshot();

    UpdateServiceLimits limits;
    // Used for all cases, though only the trickling one is meant to reach it. The others are
    // answered by a server on the same machine and should finish well before.
    limits.checkTimeout = 400ms;
    const UpdateCheckResult result = check(*service("2.0.0", "1.0.0", limits));
    EXPECT_EQ(result.status(), failureCase.status);
    EXPECT_FALSE(result.update());
    // Fatal, because the lines below dereference the failure.
    ASSERT_TRUE(result.failure());
    EXPECT_EQ(result.failure()->code(), failureCase.code) << result.failure()->what();
    const QString expected = failureCase.message(*this);
    if (failureCase.messageIsPrefix)
        EXPECT_TRUE(result.failure()->message().startsWith(expected)) << result.failure()->what();
    else
        EXPECT_EQ(result.failure()->message(), expected);
    EXPECT_EQ(storageSnapshot(), before);
}

// The names of the cases become parts of test names, so they must be unique within the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Server, CheckFailure, testing::ValuesIn(checkFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, LongestReleaseVersionInstallsIntoItsSlot)
{
    // The prefix has 6 characters and the filler 232, which makes 238, the longest version
    // accepted. Together with the rejected case in the table above, this tests the limit from both
    // sides, up to the real creation of the directory.
    const QString longest = QStringLiteral("1.1.0+") + QString(232, u'b');
    ASSERT_EQ(longest.size(), 238);
    const QList<ReleaseFile> files = sampleReleaseFiles(QStringLiteral("1.1.0"));
    m_releases->publish(manifestDocument(longest, files), files);
    auto updates = service();
    const UpdateInstallResult result = checkAndInstall(*updates);
    ASSERT_EQ(result.status(), UpdateInstallStatus::installed) << result.failure()->what();
    EXPECT_EQ(effectiveVersion(*updates), longest);
}

TEST_F(UpdateServiceTest, UnreachableServerIsOffline)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening briefly obtains a port that was free a moment ago, and closing it makes
    // connections to it be refused. The number must be read before close(), since serverPort() is
    // 0 once the server no longer listens.
    const quint16 port = closed.serverPort();
    closed.close();

    // Built by hand because service() points at the running server. The transport needs no test
    // authority here, as no connection gets as far as a certificate.
    NivoraUpdateService offlineService(
        SemanticVersion::parse(QStringLiteral("2.0.0")), SemanticVersion::parse(QStringLiteral("1.0.0")),
        m_releases->publicKey(), QUrl(QStringLiteral("https://127.0.0.1:%1/v1/apps/nivora/latest.json").arg(port)),
        std::make_unique<IoUpdateStorage>(storageRoot()), std::make_unique<HttpUpdateTransport>());
    const UpdateCheckResult result = check(offlineService);
    EXPECT_EQ(result.status(), UpdateCheckStatus::offline);
    ASSERT_TRUE(result.failure());
    EXPECT_EQ(result.failure()->code(), UpdateFailureCode::offline);
    EXPECT_STREQ(result.failure()->what(), "The update server could not be reached.");
}

// Both documents are requested together, and the first failure ends the
// check at once: the manifest, too large, is answered only once the server
// has both requests, and the signature is still being served when the check
// returns.
TEST_F(UpdateServiceTest, FirstFailedRequestEndsTheCheckWithoutWaitingForTheOther)
{
    publishSample(*this);
    m_server->respond(manifestPath,
                      ServedResponse::of(QByteArray(100000, ' ')).trickling(200ms, 1).heldUntil(2));
    m_server->respond(signaturePath, ServedResponse::endless());

    UpdateServiceLimits limits;
    // Far longer than the test should take, so that the check cannot end by running out of time.
    // With a short limit, a check that waits for both answers would also return soon, though with
    // another code.
    limits.checkTimeout = 60s;
    auto checking = service("2.0.0", "1.0.0", limits);
    const UpdateCheckResult result = check(*checking);
    ASSERT_TRUE(result.failure());
    EXPECT_EQ(result.failure()->code(), UpdateFailureCode::responseTooLarge);
    // The count includes the signature's request, so 2 means that both had reached the server.
    EXPECT_EQ(requestsFor(manifestPath), 2);
    // Only the signature's answer can have been given up so far.
    EXPECT_LE(m_server->abandonedResponses(), 1);
    waitForTask(checking->close());
}

// --- installing -------------------------------------------------------------

TEST_F(UpdateServiceTest, InstallsTheRequiredPackagesAndReadsThemBackVerified)
{
    const QList<ReleaseFile> files = sampleReleaseFiles(QStringLiteral("1.1.0"));
    m_releases->publish(QStringLiteral("1.1.0"), files);
    auto updates = service();

    const UpdateInstallResult result = checkAndInstall(*updates);
    ASSERT_EQ(result.status(), UpdateInstallStatus::installed) << result.failure()->what();
    EXPECT_FALSE(result.failure());
    EXPECT_EQ(result.release()->manifest.releaseVersion().toString(), "1.1.0");
    EXPECT_EQ(effectiveVersion(*updates), "1.1.0");

    QSet<QString> requiredIds;
    for (const ReleaseFile &file : files) {
        // Packages are read through the service and not from the disk, so this covers the whole
        // way from download through storage to verified content.
        const std::optional<QByteArray> content = payload(*updates, file.id);
        if (!file.required) {
            // Optional packages are never fetched; the build's file serves.
            EXPECT_FALSE(content) << file.id.toStdString();
            EXPECT_EQ(requestsFor(file.path), 0);
            continue;
        }
        requiredIds.insert(file.id);
        ASSERT_TRUE(content) << file.id.toStdString();
        // Packages served as gzip come back unpacked, so the expected value is what the verifier
        // makes of the served bytes. Others come back as they were served.
        EXPECT_EQ(*content, file.gzip ? NivoraPackageVerifier().verify(file.package(), file.served) : file.served);
        // 1f 8b are the two bytes that begin a gzip stream; content starting with them would still
        // be packed.
        EXPECT_FALSE(content->startsWith("\x1f\x8b"));
    }
    // Comparing whole sets catches an extra id, such as an optional package, as well as a missing
    // one.
    EXPECT_EQ(result.release()->installedPackageIds, requiredIds);
    EXPECT_FALSE(payload(*updates, QStringLiteral("ready-plan-ramadan-29x8")));
}

// Stored files are verified again on every read.
TEST_F(UpdateServiceTest, ChangedStoredPackageFailsWhenRead)
{
    installRelease(QStringLiteral("1.1.0"));
    auto updates = service();
    QDirIterator it(storageRoot() + QStringLiteral("/releases"), {QStringLiteral("common.package")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // One release is installed, so the first match is the stored file of the active release.
    ASSERT_TRUE(it.hasNext());
    const QString stored = it.next();
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray original = file.readAll();
    // readAll() leaves the position at the end, where writing would append and change the length.
    file.seek(0);
    QByteArray changed = original;
    // Flipping one bit keeps the length, so a comparison of sizes would still pass and only the
    // hash can reveal the change.
    changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 1);
    file.write(changed);
    // Closing writes out what is still buffered; the service opens the file on its own and would
    // otherwise read the old bytes.
    file.close();

    try {
        payload(*updates, QStringLiteral("common"));
        // Without this line a read that throws nothing would pass the test, because the
        // expectations are in the handler.
        ADD_FAILURE() << "a changed package was accepted";
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), UpdateFailureCode::packageHashMismatch);
        EXPECT_STREQ(error.what(), "Package common failed SHA-256 verification.");
    }
}

// Two hooks act at different times. editFiles runs before publishing, so the manifest describes
// the edited files; serve runs afterwards, so the server can send something other than what was
// signed. Either may be empty.
struct InstallFailureCase {
    const char *name;
    std::function<void(QList<ReleaseFile> &)> editFiles;
    std::function<void(UpdateServiceTest &)> serve;
    UpdateFailureCode code;
    std::function<QString(UpdateServiceTest &)> message;
};

void PrintTo(const InstallFailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

const QString khatmaFile = QStringLiteral("ready_plan_khatma_7_days.json.gz");

// Returns a reference into the list so that callers can edit the file in place. It stays valid
// only while the list is not resized or destroyed.
ReleaseFile &fileWithId(QList<ReleaseFile> &files, const char *id)
{
    for (ReleaseFile &file : files) {
        if (file.id == QLatin1String(id))
            return file;
    }
    throw std::runtime_error("no such sample file");
}

ReleaseFile sampleFile(const char *version, const char *id)
{
    QList<ReleaseFile> files = sampleReleaseFiles(QString::fromLatin1(version));
    // The return type is a value, so the file is copied before the local list goes away.
    return fileWithId(files, id);
}

const InstallFailureCase installFailures[] = {
    {"packageMissing", {},
     [](UpdateServiceTest &test) {
         test.m_server->respond(UpdateServiceTest::packageUrlPath(QStringLiteral("1.2.0"), khatmaFile),
                                ServedResponse::of("gone", 404));
     },
     UpdateFailureCode::httpStatus,
     [](UpdateServiceTest &test) {
         return QStringLiteral("Update server returned HTTP 404 for %1.")
             .arg(test.url(UpdateServiceTest::packageUrlPath(QStringLiteral("1.2.0"), khatmaFile)));
     }},
    {"packageShorterThanSigned", {},
     [](UpdateServiceTest &test) {
         // One byte less than announced stays within the download limit, so the download itself
         // completes and the length comparison has to find the fault.
         const ReleaseFile file = sampleFile("1.2.0", "ready-plan-khatma-7-days");
         test.m_server->respond(UpdateServiceTest::packageUrlPath(QStringLiteral("1.2.0"), khatmaFile),
                                ServedResponse::of(file.served.chopped(1)));
     },
     UpdateFailureCode::packageSizeMismatch, fixed("Package ready-plan-khatma-7-days has an unexpected byte length.")},
    {"packageLongerThanSigned", {},
     [](UpdateServiceTest &test) {
         const ReleaseFile file = sampleFile("1.2.0", "ready-plan-khatma-7-days");
         // Five bytes too many are reported as a response over its limit, not as a wrong size: the
         // signed length also bounds the download.
         test.m_server->respond(UpdateServiceTest::packageUrlPath(QStringLiteral("1.2.0"), khatmaFile),
                                ServedResponse::of(file.served + "extra"));
     },
     UpdateFailureCode::responseTooLarge, fixed("Update response exceeds its maximum permitted size.")},
    {"packageChangedAfterSigning",
     [](QList<ReleaseFile> &files) {
         // The manifest announces other bytes of the same length.
         ReleaseFile &file = fileWithId(files, "common");
         // The length stays the same and the manifest is made from these bytes. The serve step
         // then puts the original file in their place, so the size agrees and only the hash
         // differs.
         file.served[file.served.size() - 5] = static_cast<char>(file.served[file.served.size() - 5] ^ 0x20);
     },
     [](UpdateServiceTest &test) {
         test.m_releases->writeFile(QStringLiteral("v1/apps/nivora/releases/1.2.0/quran/common.json.gz"),
                                    sampleFile("1.2.0", "common").served);
     },
     UpdateFailureCode::packageHashMismatch, fixed("Package common failed SHA-256 verification.")},
    {"packageThatIsNoGzip",
     [](QList<ReleaseFile> &files) { fileWithId(files, "common").served = "plain text, no gzip stream"; }, {},
     UpdateFailureCode::decompressionFailed, fixed("Package common is not a valid gzip stream.")},
    {"planEndingBeforeTheLastAyah",
     [](QList<ReleaseFile> &files) {
         ReleaseFile &file = fileWithId(files, "ready-plan-khatma-7-days");
         // Rebuilt through ReleaseFile::of so that the manifest matches the new content. Surah 114
         // has six ayahs, so a plan that ends at 114:5 leaves out the last one, and only the check
         // of the content can notice.
         file = ReleaseFile::of(file.id, file.role, file.path, samplePlan(114, 5), true);
     },
     {}, UpdateFailureCode::corpusInvariantFailed,
     fixed("Package ready-plan-khatma-7-days violates Nivora corpus invariants.")},
    {"packageTrickling", {},
     [](UpdateServiceTest &test) {
         test.m_server->respond(UpdateServiceTest::packageUrlPath(QStringLiteral("1.2.0"), khatmaFile),
                                ServedResponse{}.trickling(100ms, 1));
     },
     UpdateFailureCode::timeout, fixed("The package download timed out.")},
};

class InstallFailure : public UpdateServiceTest, public testing::WithParamInterface<InstallFailureCase> {};

// Every failure before storing leaves the storage exactly as it was, with
// the installed release still in force.
TEST_P(InstallFailure, IsAResultWithItsCodeAndChangesNothing)
{
    const InstallFailureCase &failureCase = GetParam();
    installRelease(QStringLiteral("1.1.0"));
    QList<ReleaseFile> files = sampleReleaseFiles(QStringLiteral("1.2.0"));
    // Calling an empty std::function throws, and several cases leave one of the two hooks empty.
    if (failureCase.editFiles)
        failureCase.editFiles(files);
    m_releases->publish(QStringLiteral("1.2.0"), files);
    if (failureCase.serve)
        failureCase.serve(*this);
    // Taken with 1.1.0 installed and before the failing attempt, so the later comparison finds
    // both damage to the old release and leftovers of the new one.
    const QStringList before = storageSnapshot();

    UpdateServiceLimits limits;
    limits.packageTimeout = 400ms;
    auto updates = service("2.0.0", "1.0.0", limits);
    const UpdateInstallResult result = checkAndInstall(*updates);
    EXPECT_EQ(result.status(), UpdateInstallStatus::failed);
    EXPECT_FALSE(result.release());
    ASSERT_TRUE(result.failure());
    EXPECT_EQ(result.failure()->code(), failureCase.code) << result.failure()->what();
    EXPECT_EQ(result.failure()->message(), failureCase.message(*this));

    EXPECT_EQ(storageSnapshot(), before);
    // Asks the service that has just failed, so its own state after the failure is tested along
    // with the disk.
    EXPECT_EQ(effectiveVersion(*updates), "1.1.0");
    EXPECT_TRUE(payload(*updates, QStringLiteral("common")));
}

INSTANTIATE_TEST_SUITE_P(Server, InstallFailure, testing::ValuesIn(installFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, ServerGoneDuringInstallationIsOffline)
{
    m_releases->publish(QStringLiteral("1.1.0"), sampleReleaseFiles(QStringLiteral("1.1.0")));
    auto updates = service();
    const UpdateCheckResult checked = check(*updates);
    ASSERT_EQ(checked.status(), UpdateCheckStatus::updateAvailable);
    // Only after the check, so that a verified update is at hand and the installation is the first
    // to notice. m_server is null from here on, so the helpers that use it must not be called.
    m_server.reset();

    const UpdateInstallResult result = waitForTask(updates->install(*checked.update()));
    ASSERT_EQ(result.status(), UpdateInstallStatus::failed);
    EXPECT_EQ(result.failure()->code(), UpdateFailureCode::offline);
    // The directory was never created, which shows that nothing is written before the downloads
    // have succeeded.
    EXPECT_FALSE(QDir(storageRoot()).exists());
}

TEST_F(UpdateServiceTest, ManifestUrlWithUserInformationFailsBeforeAnyPackageRequest)
{
    m_releases->publish(QStringLiteral("1.1.0"), sampleReleaseFiles(QStringLiteral("1.1.0")));
    auto updates = service();
    const UpdateCheckResult checked = check(*updates);
    ASSERT_EQ(checked.status(), UpdateCheckStatus::updateAvailable);
    // A copy, because the check result is const. Package addresses are judged against this
    // manifest address, so changing it here is enough to make them unacceptable.
    VerifiedNivoraUpdate update = *checked.update();
    update.manifestUri.setUserInfo(QStringLiteral("publisher:secret"));
    // The check has already made requests, so only the difference from this number tells whether
    // the installation sent one.
    const qsizetype requestsBefore = m_server->requests().size();

    const UpdateInstallResult result = waitForTask(updates->install(update));
    ASSERT_EQ(result.status(), UpdateInstallStatus::failed);
    EXPECT_EQ(result.failure()->code(), UpdateFailureCode::unsafePackageUri);
    EXPECT_STREQ(result.failure()->what(), "Package URL is outside the signed Nivora data origin.");
    EXPECT_EQ(m_server->requests().size(), requestsBefore);
    EXPECT_FALSE(QDir(storageRoot()).exists());
}

TEST_F(UpdateServiceTest, UnreadablePreviousReleaseFailsBeforeAnyDownload)
{
    m_releases->publish(QStringLiteral("1.1.0"), sampleReleaseFiles(QStringLiteral("1.1.0")));
    auto updates = service();
    const UpdateCheckResult checked = check(*updates);
    ASSERT_EQ(checked.status(), UpdateCheckStatus::updateAvailable);
    // The storage is broken only after the check, which reads it too and would otherwise fail
    // first. The installation must therefore read the previous release again instead of relying on
    // what the check saw.
    writeFileCreatingFolders(storageRoot() + QStringLiteral("/active.json"), "{\"active_slot\":\"1.0.5-1\"}");
    writeFileCreatingFolders(storageRoot() + QStringLiteral("/releases/1.0.5-1/index.json"), "{}");
    const qsizetype requestsBefore = m_server->requests().size();

    const UpdateInstallResult result = waitForTask(updates->install(*checked.update()));
    ASSERT_EQ(result.status(), UpdateInstallStatus::failed);
    EXPECT_EQ(result.failure()->code(), UpdateFailureCode::storageFailure);
    EXPECT_STREQ(result.failure()->what(), "The update could not be installed.");
    EXPECT_EQ(m_server->requests().size(), requestsBefore);
}

struct ActivationFaultCase {
    const char *name;
    std::function<void(ScriptedStorage &)> arrange;
    UpdateFailureCode code;
    const char *message;
    int rollbacks; // made by the service to restore the previous release
};

void PrintTo(const ActivationFaultCase &faultCase, std::ostream *out)
{
    *out << faultCase.name;
}

// In each case the real activation succeeds and the trouble follows, so the new release is already
// in force when the service learns of it and has to be undone. An error without an update code is
// reported as activationFailed.
const ActivationFaultCase activationFaults[] = {
    {"errorAfterThePointerWasWritten",
     [](ScriptedStorage &storage) { storage.afterActivation = [] { throw FileOperationError("disk gone"); }; },
     UpdateFailureCode::activationFailed, "The verified release could not be activated.", 1},
    {"codedErrorAfterThePointerWasWritten",
     [](ScriptedStorage &storage) {
         // An UpdateException already carries a code and a message, and both must reach the caller
         // unchanged instead of being replaced by the general activation failure.
         storage.afterActivation = [] {
             throw UpdateException(UpdateFailureCode::storageFailure, QStringLiteral("Storage gave up."));
         };
     },
     UpdateFailureCode::storageFailure, "Storage gave up.", 1},
    {"confirmationMissingAPackage",
     [](ScriptedStorage &storage) { storage.hideAPackageAfterActivation = true; },
     UpdateFailureCode::activationFailed, "Atomic update activation could not be confirmed.", 1},
    // A failing restore must not hide the installation's own failure.
    {"restoreFailingToo",
     [](ScriptedStorage &storage) {
         storage.afterActivation = [] { throw FileOperationError("disk gone"); };
         storage.failRollback = true;
     },
     UpdateFailureCode::activationFailed, "The verified release could not be activated.", 1},
};

class ActivationFault : public UpdateServiceTest, public testing::WithParamInterface<ActivationFaultCase> {};

TEST_P(ActivationFault, RestoresThePreviousRelease)
{
    const ActivationFaultCase &faultCase = GetParam();
    // The two rounds differ in what a rollback has to restore: the state without any stored
    // release, or the release 1.1.0.
    for (const bool firstInstall : {true, false}) {
        SCOPED_TRACE(firstInstall ? "first install" : "second install");
        // The rounds must not share a storage. When the rollback is refused, the first round
        // leaves 1.2.0 active; 1.1.0 would then not be newer, and installRelease would throw.
        QDir(storageRoot()).removeRecursively();
        if (!firstInstall)
            installRelease(QStringLiteral("1.1.0"));
        // Has to follow installRelease, which publishes 1.1.0 as the latest release.
        m_releases->publish(QStringLiteral("1.2.0"), sampleReleaseFiles(QStringLiteral("1.2.0")));

        auto storage = std::make_unique<ScriptedStorage>(storageRoot());
        // Taken before the pointer is moved. Moving a unique_ptr does not move the object, so the
        // reference stays valid for as long as the service lives.
        ScriptedStorage &scripted = *storage;
        faultCase.arrange(scripted);
        auto updates = service("2.0.0", "1.0.0", {}, std::move(storage));
        const UpdateInstallResult result = checkAndInstall(*updates);
        ASSERT_EQ(result.status(), UpdateInstallStatus::failed);
        EXPECT_EQ(result.failure()->code(), faultCase.code);
        EXPECT_STREQ(result.failure()->what(), faultCase.message);
        EXPECT_EQ(scripted.rollbacks, faultCase.rollbacks);

        // A second service with plain storage reads what is really on disk; the scripted storage
        // could still hide a package from its answer.
        auto plain = service();
        // A refused rollback leaves the activated 1.2.0 in force. Otherwise the state before the
        // attempt is back, which after a first install means the bundled data.
        const QString expected = scripted.failRollback ? QStringLiteral("1.2.0")
                                 : firstInstall        ? QStringLiteral("bundled")
                                                       : QStringLiteral("1.1.0");
        EXPECT_EQ(effectiveVersion(*plain), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, ActivationFault, testing::ValuesIn(activationFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// Each file operation of the activation fails in turn. Whatever the step,
// the installation either succeeds or fails with the release that was in
// force still effective and readable.
TEST_F(UpdateServiceTest, FailureAtEveryStorageStepLeavesTheOldOrTheNewReleaseEffective)
{
    installRelease(QStringLiteral("1.1.0"));
    m_releases->publish(QStringLiteral("1.2.0"), sampleReleaseFiles(QStringLiteral("1.2.0")));

    int operations = 0;
    {
        // A clean run on a copy counts the operations.
        QTemporaryDir copy;
        // The count is taken on a copy so that the original still has 1.1.0 installed when the
        // loop begins. The copy must contain that release too, as replacing one may take other
        // operations than a first install.
        ASSERT_TRUE(copy.isValid());
        const QString copyRoot = copy.filePath(QStringLiteral("nivora_content_updates"));
        QDirIterator it(storageRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile original(path);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            writeFileCreatingFolders(copyRoot + u'/' + QDir(storageRoot()).relativeFilePath(path), original.readAll());
        }
        // Shared with the storage, so that the counter can still be read after the storage has
        // gone into the service.
        auto files = std::make_shared<CountingFileSystem>();
        auto counting = service("2.0.0", "1.0.0", {}, std::make_unique<IoUpdateStorage>(copyRoot, files));
        ASSERT_EQ(checkAndInstall(*counting).status(), UpdateInstallStatus::installed);
        operations = files->operations();
    }
    // Keeps the loop from passing by doing nothing: with a count of 0 it would have no rounds at
    // all.
    ASSERT_GT(operations, 5);

    for (int failAt = 0; failAt < operations; ++failAt) {
        SCOPED_TRACE("failing operation " + std::to_string(failAt));
        auto files = std::make_shared<CountingFileSystem>(failAt);
        auto updates = service("2.0.0", "1.0.0", {}, std::make_unique<IoUpdateStorage>(storageRoot(), files));
        const UpdateInstallResult result = checkAndInstall(*updates);
        // Reads through the ordinary file system, so the verdict on the disk does not depend on
        // the service that met the failure.
        auto reader = service();
        const QString effective = effectiveVersion(*reader);
        // Success is allowed, since the storage may get over a failed step, but then the new
        // release must be the effective one.
        if (result.status() == UpdateInstallStatus::installed) {
            EXPECT_EQ(effective, "1.2.0");
            // Back to 1.1.0 for the next round.
            ASSERT_TRUE(waitForTask(reader->rollback()));
            EXPECT_EQ(effectiveVersion(*reader), "1.1.0");
        } else {
            EXPECT_EQ(effective, "1.1.0");
        }
        for (const ReleaseFile &file : sampleReleaseFiles(QStringLiteral("1.1.0"))) {
            // Optional packages are never installed, so for them an empty payload is correct.
            if (file.required) {
                EXPECT_TRUE(payload(*reader, file.id)) << file.id.toStdString();
            }
        }
    }
}

// --- rollback and closing ----------------------------------------------------

TEST_F(UpdateServiceTest, RollbackSwapsTheActiveAndThePreviousRelease)
{
    auto updates = service();
    // With nothing stored there is nothing to go back to; this is reported as false and not as an
    // exception.
    EXPECT_FALSE(waitForTask(updates->rollback()));

    installRelease(QStringLiteral("1.1.0"));
    installRelease(QStringLiteral("1.2.0"));
    // This service was made before the two releases were installed by others, so the answer must
    // come from the storage and not from something remembered.
    EXPECT_EQ(effectiveVersion(*updates), "1.2.0");
    // Reads the version written inside a package, which shows that the content changes along with
    // the release and not just the version in the manifest.
    const auto marker = [&] {
        const std::optional<QByteArray> manifest = payload(*updates, QStringLiteral("asset-manifest"));
        return manifest ? QString::fromStdString(Json::parse(manifest->toStdString())["content_version"].get<std::string>())
                        : QStringLiteral("none");
    };
    EXPECT_EQ(marker(), "1.2.0");

    EXPECT_TRUE(waitForTask(updates->rollback()));
    EXPECT_EQ(effectiveVersion(*updates), "1.1.0");
    EXPECT_EQ(marker(), "1.1.0");

    // A second rollback leads forward again: the release that was left is kept as the previous one
    // and not deleted.
    EXPECT_TRUE(waitForTask(updates->rollback()));
    EXPECT_EQ(effectiveVersion(*updates), "1.2.0");
    EXPECT_EQ(marker(), "1.2.0");
}

TEST_F(UpdateServiceTest, CloseClosesTheTransportEvenWhenTheStorageFails)
{
    // With a good release on the server, a check could succeed if the transport were still open,
    // so the failure below is due to closing.
    publishSample(*this);
    auto storage = std::make_unique<ScriptedStorage>(storageRoot());
    storage->failClose = true;
    auto updates = service("2.0.0", "1.0.0", {}, std::move(storage));

    // The storage's error reaches the caller; it must neither be swallowed nor keep the transport
    // from being closed.
    EXPECT_THROW(waitForTask(updates->close()), FileOperationError);
    // Nothing can be fetched any more.
    const UpdateCheckResult result = check(*updates);
    EXPECT_EQ(result.status(), UpdateCheckStatus::failed);
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(UpdateServiceTest, ConstructionRefusesABadKeyOrManifestUrl)
{
    const auto make = [&](QByteArray key, QUrl uri) {
        // The object is destroyed at once, since only the checks of the constructor matter.
        NivoraUpdateService(SemanticVersion::parse(QStringLiteral("2.0.0")),
                            SemanticVersion::parse(QStringLiteral("1.0.0")), key, uri,
                            std::make_unique<IoUpdateStorage>(storageRoot()));
    };
    const QUrl good = m_server->url(manifestPath);
    // The counterpart to the refusals below: with a good key and address nothing is thrown, so
    // each refusal comes from the one argument that was changed.
    EXPECT_NO_THROW(make(m_releases->publicKey(), good));
    // One byte on either side of 32, the length of an Ed25519 public key.
    for (const qsizetype length : {31, 33}) {
        try {
            make(QByteArray(length, 'k'), good);
            ADD_FAILURE() << "a key of " << length << " bytes was accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.argumentName(), "publicKey");
            EXPECT_STREQ(error.what(), "Expected 32 bytes");
        }
    }
    // Three different faults: a scheme without encryption, a relative address without scheme or
    // host, and an https address whose host is empty.
    for (const char *uri : {"http://127.0.0.1/v1/apps/nivora/latest.json", "v1/apps/nivora/latest.json", "https:///x"}) {
        try {
            make(m_releases->publicKey(), QUrl(QString::fromLatin1(uri)));
            ADD_FAILURE() << uri << " was accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.argumentName(), "manifestUri");
        }
    }
}

} // namespace
