/*
 * Drives a RiwayaAddonService through fetching, installing, reading back and closing, with a test
 * server that publishes signed catalogs and a storage rooted in a temporary directory. The fixture
 * owns the server, the directory and one shared storage, so several services made in the same test
 * see the same installed files. Transports and the storage are wrapped in classes that fail on
 * demand, count calls or cut deadlines, which brings out the error paths. A failing task goes
 * through raisedBy, which turns its exception into a plain value that expectRaised compares by
 * kind, code and message. The storage's switches stay set until a test resets them, so the order
 * of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include "addon_test_support.h"
#include "data/bytes/sha256.h"
#include "data/updates/update_exception.h"
#include "services/addons/riwaya_addon_exception.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "test_narrations.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// What a failed operation raised: its kind, code and message, and the
// message of its cause.
struct Raised {
    // Holds "none" when the task ended without an exception, so a missing failure shows up as a
    // kind mismatch.
    std::string kind; // "addon", "update", other
    int code = -1;
    std::string message;
    std::string cause;
    // Keeps the exception itself alive after the handler has ended, so that a test can rethrow it
    // and check its type or its nested cause.
    std::exception_ptr error;
};

// Waits for the task and sorts what it threw. The two specific handlers stand before the
// std::exception one, which would otherwise take their exceptions and lose the code and the cause.
// Something not derived from std::exception is not caught and ends the test.
template <typename T>
Raised raisedBy(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const RiwayaAddonException &error) {
        // The cause is optional, so it is described only when there is one; an empty string stands
        // for no cause.
        return {"addon", int(error.code()), error.what(), error.cause() ? describeFailure(error.cause()).toStdString() : "",
                std::current_exception()};
    } catch (const UpdateException &error) {
        return {"update", int(error.code()), error.what(),
                error.cause() ? describeFailure(error.cause()).toStdString() : "", std::current_exception()};
    } catch (const std::exception &error) {
        return {"other", -1, error.what(), "", std::current_exception()};
    }
    // Reached only when the task succeeded. The value it returned is dropped, as callers of this
    // helper are interested in failures.
    return {"none", -1, "no failure", "", nullptr};
}

// Builds an expected value for expectRaised. Cause and error stay empty because that function does
// not compare them; a test that cares about the cause checks it separately.
Raised addonFailure(RiwayaAddonFailureCode code, const std::string &message)
{
    return {"addon", int(code), message, "", nullptr};
}

Raised updateFailure(UpdateFailureCode code, const std::string &message)
{
    return {"update", int(code), message, "", nullptr};
}

// Compares kind, code and message. The first two print the actual message on a mismatch, since a
// bare number would not tell which failure really happened.
void expectRaised(const Raised &actual, const Raised &expected)
{
    EXPECT_EQ(actual.kind, expected.kind) << actual.message;
    EXPECT_EQ(actual.code, expected.code) << actual.message;
    EXPECT_EQ(actual.message, expected.message);
}

// A storage whose operations can be made to fail or to lose what was
// written, around the real one.
class ControlledStorage : public RiwayaAddonStorage {
public:
    explicit ControlledStorage(QString root) : m_real(std::move(root)) {}

    // Makes an installation throw before the real storage is called, so nothing is written.
    bool failInstall = false;
    bool forgetInstalls = false; // reads after an install find nothing
    // Affects readAddonCandidates alone; readAddon and installedCodes go on working.
    bool failRead = false;
    bool failRestore = false;
    bool failRollback = false;
    bool failClose = false;
    int rollbacks = 0;
    int closes = 0;
    // Gives a test the storage without the switches, to prepare or inspect files while the service
    // still goes through the wrapper.
    IoRiwayaAddonStorage &real() { return m_real; }

    QCoro::Task<> installAtomically(SemanticVersion v, QString code, StoredRiwayaAddon addon) override
    {
        if (failInstall)
            throw FileOperationError("disk full");
        co_await m_real.installAtomically(v, code, addon);
        // Set after the real installation has finished: the files are on disk, yet candidate reads
        // come back empty. An installation with forgetInstalls off clears the state again.
        m_lost = forgetInstalls;
    }
    QCoro::Task<QList<StoredRiwayaAddonCandidate>> readAddonCandidates(SemanticVersion v, QString code) override
    {
        if (failRead)
            throw FormatError("Invalid add-on pointer.");
        // An empty list, not an exception, is what the service gets here, so it has to notice by
        // itself that the add-on it has just written is missing.
        if (m_lost)
            co_return QList<StoredRiwayaAddonCandidate>();
        QList<StoredRiwayaAddonCandidate> found = co_await m_real.readAddonCandidates(v, code);
        co_return found;
    }
    QCoro::Task<std::optional<StoredRiwayaAddon>> readAddon(SemanticVersion v, QString code) override
    {
        std::optional<StoredRiwayaAddon> found = co_await m_real.readAddon(v, code);
        co_return found;
    }
    QCoro::Task<> restoreCandidate(SemanticVersion v, QString code, RiwayaAddonCandidateSource source) override
    {
        // Thrown before the real storage is called, so the slots and the pointer stay as they
        // were.
        if (failRestore)
            throw FileOperationError("read-only file system");
        co_await m_real.restoreCandidate(v, code, source);
    }
    QCoro::Task<> rollbackLastInstall(SemanticVersion v, QString code) override
    {
        // Counted before the possible failure, so a rollback that throws counts too. The loss ends
        // here as well: later reads show what the real storage holds.
        ++rollbacks;
        m_lost = false;
        if (failRollback)
            throw FileOperationError("read-only file system");
        co_await m_real.rollbackLastInstall(v, code);
    }
    QCoro::Task<QSet<QString>> installedCodes(SemanticVersion v) override
    {
        QSet<QString> codes = co_await m_real.installedCodes(v);
        co_return codes;
    }
    QCoro::Task<> close() override
    {
        // Counted even when closing fails, so a test can tell that closing was attempted.
        ++closes;
        if (failClose)
            throw FileOperationError("close failed");
        // Makes the function a coroutine. Without it the exception above would leave the call
        // directly instead of being kept in the task.
        co_return;
    }

private:
    IoRiwayaAddonStorage m_real;
    bool m_lost = false;
};

// A transport whose first requests fail as if the network were down.
class FlakyTransport : public UpdateTransport {
public:
    // The number counts single requests, not fetches. A catalog fetch makes two requests, so 1
    // spoils one attempt and 0 gives a transport that only counts calls and notes its closing.
    explicit FlakyTransport(int failures) : m_failures(failures) {}
    int calls = 0;
    bool closed = false;

    QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout) override
    {
        // Failed requests count as well, so the total shows how many attempts were made.
        ++calls;
        if (m_failures > 0) {
            --m_failures;
            throw UpdateException(UpdateFailureCode::offline, QStringLiteral("The update server could not be reached."));
        }
        UpdateHttpResponse response = co_await m_real->get(uri, maxBytes, timeout);
        co_return response;
    }
    void close() override
    {
        closed = true;
        m_real->close();
    }

private:
    int m_failures;
    std::shared_ptr<UpdateTransport> m_real = testTransport();
};

// The real transport with every time limit cut short, so that a trickled
// response runs out of time quickly.
class ShortDeadlineTransport : public UpdateTransport {
public:
    explicit ShortDeadlineTransport(std::chrono::milliseconds deadline) : m_deadline(deadline) {}

    // Ignores the timeout the service asks for and passes its own. Tests can so reach the timeout
    // path without waiting for the real limits.
    QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds) override
    {
        UpdateHttpResponse response = co_await m_real->get(uri, maxBytes, m_deadline);
        co_return response;
    }
    void close() override { m_real->close(); }

private:
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<UpdateTransport> m_real = testTransport();
};

// A server that is never reachable; the time of every request is noted.
class UnreachableTransport : public UpdateTransport {
public:
    // The clock starts with the object, so the noted times are offsets from its creation; only
    // differences between them are meaningful.
    UnreachableTransport() { clock.start(); }
    QElapsedTimer clock;
    QList<qint64> requestedAtNs;

    QCoro::Task<UpdateHttpResponse> get(QUrl, qint64, std::chrono::milliseconds) override
    {
        requestedAtNs.append(clock.nsecsElapsed());
        throw UpdateException(UpdateFailureCode::offline, QStringLiteral("The update server could not be reached."));
        // Not reached, but needed: a co_return makes this a coroutine, so that the exception is
        // delivered through the task as a real transport's would be.
        co_return UpdateHttpResponse{};
    }
    void close() override {}
};

class RiwayaAddonServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a directory
        // that could not be created.
        ASSERT_TRUE(m_dir.isValid());
        server.publish(testCatalogRelease({warsh, qaloun}));
    }

    // Each call makes a new service over the fixture's one storage, so a second service with
    // another application version sees what the first installed. An empty catalogUri means the
    // server's own address. The 5 ms pause keeps tests that go through a retry short.
    std::unique_ptr<RiwayaAddonService> makeService(const char *appVersion = "1.0.0",
                                                    std::shared_ptr<UpdateTransport> transport = testTransport(),
                                                    QUrl catalogUri = {})
    {
        return std::make_unique<RiwayaAddonService>(server.key().publicKey, version(appVersion), storage,
                                                    catalogUri.isEmpty() ? server.catalogUri() : catalogUri,
                                                    RiwayaAddonServiceOptions{std::move(transport), 5ms});
    }

    // For fetches that are expected to succeed: a failure is thrown into the test. Expected
    // failures go through raisedBy instead.
    VerifiedRiwayaCatalog fetch(RiwayaAddonService &addons, const QString &digest = sampleAssetManifestDigest(),
                                const char *dataVersion = "1.0.0")
    {
        return waitForTask(addons.fetchVerifiedCatalog(digest, version(dataVersion)));
    }

    InstalledRiwayaAddon install(RiwayaAddonService &addons, const QString &code, const VerifiedRiwayaCatalog &catalog)
    {
        return waitForTask(addons.install(code, sampleAssetManifestDigest(), version("1.0.0"), catalog));
    }

    std::optional<InstalledRiwayaAddon> readInstalled(RiwayaAddonService &addons, const QString &code)
    {
        return waitForTask(addons.readInstalled(code, sampleAssetManifestDigest(), version("1.0.0")));
    }

    QSet<QString> installedCodes(RiwayaAddonService &addons)
    {
        return waitForTask(addons.installedCodes(sampleAssetManifestDigest(), version("1.0.0")));
    }

    // Follows the storage's layout on disk, fixed to data release 1.0.0: the files for "warsh" lie
    // in versions/1.0.0/warsh below the temporary directory. Tests for other data releases cannot
    // use it.
    QString codeDirectory(const QString &code) const
    {
        return m_dir.path() + QStringLiteral("/versions/1.0.0/") + code;
    }
    // Reads the pointer file that names the slot in use. Without a pointer it returns "absent", so
    // a test can state that nothing is active with a plain comparison.
    QString activeSlot(const QString &code) const
    {
        const QString pointer = codeDirectory(code) + QStringLiteral("/active.json");
        if (!QFileInfo::exists(pointer))
            return QStringLiteral("absent");
        return QString::fromStdString(Json::parse(readFileBytes(pointer).toStdString()).at("active_slot").get<std::string>());
    }
    QString slotPackage(const QString &code, const QString &slot, const QString &id) const
    {
        return codeDirectory(code) + QStringLiteral("/slots/") + slot + QStringLiteral("/packages/") + id
               + QStringLiteral(".package");
    }

    AddonTestServer server;
    QTemporaryDir m_dir;
    // Declared after m_dir because its initialiser needs the path. Members are destroyed in
    // reverse order, so the fixture lets go of the storage before the directory is deleted.
    std::shared_ptr<ControlledStorage> storage = std::make_shared<ControlledStorage>(m_dir.path());
};

} // namespace

TEST_F(RiwayaAddonServiceTest, ConstructionNeedsA32ByteKey)
{
    // One byte short of the required length, so a check that merely asks for a key that is not
    // empty would not be enough.
    EXPECT_THROW(RiwayaAddonService(QByteArray(31, 'k'), version("1.0.0"), storage, server.catalogUri()),
                 ArgumentError);
    // The catalog address keeps scheme, host and port, here 8443, and puts riwayat/ in front of
    // the file name.
    EXPECT_EQ(riwayaCatalogUriOn(QUrl(QStringLiteral("https://updates.example.org:8443/v1/apps/nivora/latest.json"))),
              QUrl(QStringLiteral("https://updates.example.org:8443/v1/apps/nivora/riwayat/latest.json")));
}

// Like the update service, the add-on service only ever talks https.
TEST_F(RiwayaAddonServiceTest, ConstructionRefusesACatalogAddressThatIsNotAbsoluteHttps)
{
    QUrl plain = server.catalogUri();
    plain.setScheme(QStringLiteral("http"));
    // Each address breaks a different part of the rule: the wrong scheme, a path without scheme or
    // host, and https without a host.
    const QUrl addresses[] = {plain, QUrl(kRiwayaCatalogPath), QUrl(QStringLiteral("https:///latest.json"))};
    for (const QUrl &address : addresses) {
        try {
            RiwayaAddonService addons(server.key().publicKey, version("1.0.0"), storage, address,
                                      RiwayaAddonServiceOptions{testTransport(), 5ms});
            // Reached only if the constructor accepted the address. The failure is not fatal, so
            // the remaining addresses are still tried.
            ADD_FAILURE() << "accepted " << address.toString().toStdString();
        } catch (const ArgumentError &error) {
            EXPECT_STREQ(error.what(), "Expected an absolute https URL");
            EXPECT_EQ(error.argumentName(), "catalogUri");
        }
    }
}

// A response that runs out of time is an UpdateException with the code
// timeout, as in the update service, never a bare time-out.
TEST_F(RiwayaAddonServiceTest, TimeoutsAreUpdateFailuresWithTheirCode)
{
    // One second is enough for the ordinary catalog fetch below, while 400 bytes sent one by one
    // every 50 ms would need about 20 seconds.
    auto addons = makeService("1.0.0", std::make_shared<ShortDeadlineTransport>(1s));
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    const RiwayaAddonCatalogEntry *entry = catalog.manifest.entryFor(warsh);
    ASSERT_TRUE(entry);
    const QString textPath = server.catalogUri().resolved(QUrl(entry->text().path())).path();
    // Only the text package is slowed down, after the catalog has been fetched, so the time-out
    // falls into the installation and not into the fetch.
    server.https().respond(textPath, ServedResponse::of(QByteArray(400, 't')).trickling(50ms, 1));
    Raised raised = raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog));
    expectRaised(raised, updateFailure(UpdateFailureCode::timeout, "The riwaya package download timed out."));
    // The message names the operation that failed, while the cause keeps the transport's own
    // words. Both have to survive the translation.
    EXPECT_EQ(raised.cause, "The complete update response timed out.");
    EXPECT_TRUE(installedCodes(*addons).isEmpty());

    server.https().respond(kRiwayaCatalogPath, ServedResponse::of(QByteArray(400, ' ')).trickling(50ms, 1));
    raised = raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0")));
    expectRaised(raised, updateFailure(UpdateFailureCode::timeout, "The riwaya catalog request timed out."));
    EXPECT_EQ(raised.cause, "The complete update response timed out.");
}

TEST_F(RiwayaAddonServiceTest, FetchesAndVerifiesTheCatalogWithItsSignature)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    EXPECT_EQ(catalog.catalogBytes, readFileBytes(server.catalogDirectory() + QStringLiteral("/latest.json")));
    EXPECT_EQ(catalog.signatureBytes, readFileBytes(server.catalogDirectory() + QStringLiteral("/latest.json.sig")));
    ASSERT_EQ(catalog.manifest.riwayat().size(), 2);
    EXPECT_EQ(catalog.manifest.riwayat().at(0).code(), warsh);
    EXPECT_EQ(server.requestsFor(QStringLiteral("latest.json.sig")), 1);
    // requestsFor counts every request whose address contains the text, so latest.json also
    // matches latest.json.sig: one catalog plus one signature gives 2.
    EXPECT_EQ(server.requestsFor(QStringLiteral("latest.json")), 2);

    // A digest in upper case names the same asset manifest.
    EXPECT_NO_THROW(fetch(*addons, sampleAssetManifestDigest().toUpper()));
}

TEST_F(RiwayaAddonServiceTest, CallersDuringAFetchShareOneRequestPair)
{
    auto addons = makeService();
    // QCoro tasks start running when they are created, so the first request pair is still under
    // way when the next two calls arrive. Waiting for the first before making the others would
    // give separate fetches.
    auto first = addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"));
    auto second = addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"));
    // The second caller judges the shared catalog against its own release.
    auto third = addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.2.0"));
    EXPECT_EQ(waitForTask(std::move(first)).catalogBytes, waitForTask(std::move(second)).catalogBytes);
    expectRaised(raisedBy(std::move(third)),
                 addonFailure(RiwayaAddonFailureCode::wrongDataRelease,
                              "The riwaya catalog targets data release 1.0.0, not 1.2.0."));
    EXPECT_EQ(server.requestsFor(QStringLiteral("latest.json.sig")), 1);

    // Sharing ends with the fetch. The finished result is not reused, so this call asks the server
    // again and the count goes from 1 to 2.
    fetch(*addons);
    EXPECT_EQ(server.requestsFor(QStringLiteral("latest.json.sig")), 2);
}

TEST_F(RiwayaAddonServiceTest, FailedFetchIsRetriedOnce)
{
    auto flaky = std::make_shared<FlakyTransport>(1);
    auto addons = makeService("1.0.0", flaky);
    EXPECT_EQ(fetch(*addons).manifest.riwayat().size(), 2);
    // Two attempts of two requests each. The signature and the catalog are both asked for even
    // though one request of the first attempt fails, otherwise the total would be 3.
    EXPECT_EQ(flaky->calls, 4);

    // More failures than the service will ever use up, so only its own limit on attempts can end
    // the fetch.
    auto down = std::make_shared<FlakyTransport>(100);
    auto offline = makeService("1.0.0", down);
    expectRaised(raisedBy(offline->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))),
                 updateFailure(UpdateFailureCode::offline, "The update server could not be reached."));
    EXPECT_EQ(down->calls, 4) << "one attempt and exactly one more";
}

// The pause before the retry is never shorter than asked for: a coarse timer
// may fire a few per cent early.
TEST_F(RiwayaAddonServiceTest, RetryWaitsTheWholePause)
{
    auto down = std::make_shared<UnreachableTransport>();
    RiwayaAddonService addons(server.key().publicKey, version("1.0.0"), storage, server.catalogUri(),
                              RiwayaAddonServiceOptions{down, 350ms});
    // An early timer does not show every time, so several fetches are measured. A timer allowed to
    // be 5 per cent early could fire after 332.5 ms instead of 350. The test takes at least 8
    // times 350 ms.
    constexpr int fetches = 8;
    for (int i = 0; i < fetches; ++i) {
        expectRaised(raisedBy(addons.fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))),
                     updateFailure(UpdateFailureCode::offline, "The update server could not be reached."));
    }
    // Guards the indexing below, which relies on exactly four requests per fetch.
    ASSERT_EQ(down->requestedAtNs.size(), 4 * fetches);
    for (int i = 0; i < fetches; ++i) {
        // Within a fetch, requests 0 and 1 are the first attempt, 2 and 3 the second. The pause
        // runs from the last request of the first to the first of the second; for i = 1 that is
        // index 6 minus index 5.
        const qint64 pause = down->requestedAtNs.at(4 * i + 2) - down->requestedAtNs.at(4 * i + 1);
        EXPECT_GE(pause, qint64(350'000'000)) << "fetch " << i << " paused " << pause / 1000 << " us";
    }
}

TEST_F(RiwayaAddonServiceTest, CatalogForOtherContentOrANewerApplicationIsRefused)
{
    // This catalog is for data release 1.1.0 and needs application 1.5.0 or later.
    server.publish(testCatalogRelease({warsh}, "1.1.0", sampleAssetManifestDigest(), "2.0.0", "1.5.0"));
    auto addons = makeService("1.4.9");
    // Digest and data release match, so the application version 1.4.9, just below the limit, is
    // the only reason left to refuse.
    expectRaised(raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.1.0"))),
                 addonFailure(RiwayaAddonFailureCode::incompatibleApplication,
                              "The riwaya catalog requires application 1.5.0."));

    auto newer = makeService("1.5.0");
    expectRaised(raisedBy(newer->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.2.0"))),
                 addonFailure(RiwayaAddonFailureCode::wrongDataRelease,
                              "The riwaya catalog targets data release 1.1.0, not 1.2.0."));
    // Text that is no digest at all gets the same answer as a valid digest of another manifest, so
    // callers have a single mismatch failure to handle.
    for (const QString &digest : {sampleAssetManifestDigest('e'), QStringLiteral("not a digest")}) {
        expectRaised(raisedBy(newer->fetchVerifiedCatalog(digest, version("1.1.0"))),
                     addonFailure(RiwayaAddonFailureCode::wrongAssetManifest,
                                  "The riwaya catalog does not match the active asset manifest."));
    }
    // Application 1.5.0 equals the minimum and is accepted: the limit is inclusive.
    EXPECT_NO_THROW(fetch(*newer, sampleAssetManifestDigest(), "1.1.0"));
}

TEST_F(RiwayaAddonServiceTest, ServerAnswersOtherThan200AreFailures)
{
    auto addons = makeService();
    // The catalog itself is still served here. The failure has to name the address of the
    // signature, so that the two requests can be told apart in a report.
    server.https().respond(QStringLiteral("/v1/apps/nivora/riwayat/latest.json.sig"),
                           ServedResponse::of("missing", 404));
    const QString signatureUrl = server.catalogUri().toDisplayString() + QStringLiteral(".sig");
    expectRaised(raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))),
                 updateFailure(UpdateFailureCode::httpStatus,
                               "Riwaya server returned HTTP 404 for " + signatureUrl.toStdString() + "."));

    server.https().respond(kRiwayaCatalogPath, ServedResponse::of("oops", 503));
    expectRaised(raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))),
                 updateFailure(UpdateFailureCode::httpStatus, "Riwaya server returned HTTP 503 for "
                                                                  + server.catalogUri().toDisplayString().toStdString()
                                                                  + "."));
}

TEST_F(RiwayaAddonServiceTest, CatalogSignedWithAnotherKeyIsRefused)
{
    // The content is acceptable in every other way; it is the key that does not belong to the
    // public key the service holds.
    server.publishSignedWith(testCatalogRelease({warsh}), TestSigningKey().secretKey);
    auto addons = makeService();
    expectRaised(raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))),
                 updateFailure(UpdateFailureCode::invalidSignature, "The update manifest signature is invalid."));
}

// The signature covers bytes, so a byte-order mark that the JSON parser
// would skip makes the catalog malformed, and nothing is installed from it.
TEST_F(RiwayaAddonServiceTest, SignedCatalogAfterAByteOrderMarkIsRefused)
{
    const QByteArray catalog = readFileBytes(server.catalogDirectory() + QStringLiteral("/latest.json"));
    // The bytes are signed with the mark included, so the signature holds and the refusal has to
    // come from reading the JSON.
    server.serveSignedCatalogBytes("\xEF\xBB\xBF" + catalog);
    auto addons = makeService();
    const Raised raised = raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0")));
    EXPECT_EQ(raised.message, "The riwaya catalog is not valid UTF-8 JSON: byte-order mark before the document");
    ASSERT_TRUE(raised.error);
    // Rethrowing checks the exception type, which the message alone would not prove.
    EXPECT_THROW(std::rethrow_exception(raised.error), RiwayaCatalogException);

    // The manifest is decoded from the bytes without the mark, so it looks fine by itself. The
    // installation must therefore go by the catalog bytes and not rely on the decoded manifest it
    // is handed.
    const VerifiedRiwayaCatalog pinned{RiwayaCatalogManifest::decode(catalog), "\xEF\xBB\xBF" + catalog,
                                       readFileBytes(server.catalogDirectory() + QStringLiteral("/latest.json.sig"))};
    EXPECT_THROW(install(*addons, warsh, pinned), std::exception);
    EXPECT_TRUE(installedCodes(*addons).isEmpty());
}

// A signed catalog in which a member occurs twice means whatever the parser
// makes of it: it is malformed, at the top level or deep inside an entry.
TEST_F(RiwayaAddonServiceTest, SignedCatalogWithADuplicateMemberIsRefused)
{
    const QByteArray catalog = readFileBytes(server.catalogDirectory() + QStringLiteral("/latest.json"));
    // The first pair doubles a member at the top level, the second the first sha256 found inside
    // an entry. In both the added value comes before the real one, so a parser that keeps the last
    // value would read the catalog as unchanged.
    const std::pair<QByteArray, QByteArray> duplicates[] = {
        {"\"data_release_version\":", "\"data_release_version\":\"9.9.9\",\"data_release_version\":"},
        {"\"sha256\":", "\"sha256\":\"" + QByteArray(64, '0') + "\",\"sha256\":"},
    };
    for (const auto &[from, to] : duplicates) {
        QByteArray twice = catalog;
        const qsizetype at = twice.indexOf(from);
        // Stops before the replacement if the text is missing. The search expects the colon
        // directly after the quoted key, so it depends on how the catalog is written out.
        ASSERT_GE(at, 0) << from.toStdString();
        twice.replace(at, from.size(), to);
        server.serveSignedCatalogBytes(twice);
        auto addons = makeService();
        const Raised raised = raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0")));
        // Drops the opening quote and the closing quote with its colon: "sha256": has 9
        // characters, so the 6 from index 1 on are the bare key.
        const std::string key = from.mid(1, from.size() - 3).toStdString();
        EXPECT_EQ(raised.message, "The riwaya catalog is not valid UTF-8 JSON: duplicate key \"" + key + "\"");
        ASSERT_TRUE(raised.error);
        EXPECT_THROW(std::rethrow_exception(raised.error), RiwayaCatalogException);
    }
}

TEST_F(RiwayaAddonServiceTest, InstallsTextAndFontAndReadsThemBack)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    const InstalledRiwayaAddon installed = install(*addons, warsh, catalog);
    EXPECT_EQ(installed.entry.code(), warsh);
    EXPECT_EQ(installed.textBytes, testNarrationPackage(warsh));
    EXPECT_EQ(installed.fontBytes, testNarrationFont(warsh));
    // One request for the text and one for the font; the count is used again below to show that
    // nothing more is downloaded.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/releases/2.0.0/packages/warsh/")), 2);

    const std::optional<InstalledRiwayaAddon> read = readInstalled(*addons, warsh);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->textBytes, installed.textBytes);
    EXPECT_EQ(read->entry.font().fontFamily(), std::optional<QString>(QStringLiteral("UthmanicWarsh")));
    // Not being installed is an empty result and no failure, both for a narration the catalog
    // offers and for one it does not.
    EXPECT_FALSE(readInstalled(*addons, qaloun).has_value());
    EXPECT_FALSE(readInstalled(*addons, QStringLiteral("hafs")).has_value());
    EXPECT_EQ(installedCodes(*addons), QSet<QString>{warsh});

    // Installed and sound: nothing is downloaded again.
    install(*addons, warsh, catalog);
    // Still 2, so the second call was answered from the stored files.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/releases/")), 2);

    // Another release or another asset manifest sees nothing.
    EXPECT_FALSE(waitForTask(addons->readInstalled(warsh, sampleAssetManifestDigest(), version("1.1.0"))).has_value());
    // Files are kept by data release, so another release finds no candidate and gets an empty
    // result. Another asset manifest does find the stored add-on, which then fails verification,
    // and that is reported as a failure.
    expectRaised(raisedBy(addons->readInstalled(warsh, sampleAssetManifestDigest('f'), version("1.0.0"))),
                 addonFailure(RiwayaAddonFailureCode::storageFailure,
                              "No locally stored riwaya candidate passed verification."));
}

TEST_F(RiwayaAddonServiceTest, InstallationsOfTheSameAddonAndCatalogAreJoined)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    auto first = addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog);
    // The digest is in upper case on purpose: joining must compare what it means, not how it is
    // spelled.
    auto second = addons->install(warsh, sampleAssetManifestDigest().toUpper(), version("1.0.0"), catalog);
    EXPECT_EQ(waitForTask(std::move(first)).fontBytes, waitForTask(std::move(second)).fontBytes);
    // Two packages in all, where two separate installations could have asked for four. The single
    // slot directory checked next shows that the storage was written once as well.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/releases/")), 2);
    EXPECT_EQ(QDir(codeDirectory(warsh) + QStringLiteral("/slots")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
              1);

    // Another catalog is another installation, with downloads of its own.
    server.publish(testCatalogRelease({warsh, qaloun}, "1.0.0", sampleAssetManifestDigest(), "2.0.1"));
    const VerifiedRiwayaCatalog newer = fetch(*addons);
    auto third = addons->install(qaloun, sampleAssetManifestDigest(), version("1.0.0"), catalog);
    // Runs beside the third call for the same narration. Joining them would hand one caller an
    // add-on from a catalog it did not ask for.
    auto fourth = addons->install(qaloun, sampleAssetManifestDigest(), version("1.0.0"), newer);
    waitForTask(std::move(third));
    waitForTask(std::move(fourth));
    // Two installations of two packages each. The older catalog's packages must still be served
    // after the newer release is published.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/packages/qaloun/")), 4);
    EXPECT_EQ(installedCodes(*addons), QSet<QString>({warsh, qaloun}));
}

TEST_F(RiwayaAddonServiceTest, RefusesNarrationsThatAreNotOffered)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    // Refused as not downloadable at all, with its own message, whereas the next narration is
    // merely missing from this catalog. Both carry the same code.
    expectRaised(raisedBy(addons->install(QStringLiteral("hafs"), sampleAssetManifestDigest(), version("1.0.0"), catalog)),
                 addonFailure(RiwayaAddonFailureCode::unavailableRiwaya, "Riwaya is not downloadable: hafs"));
    expectRaised(raisedBy(addons->install(QStringLiteral("sousi"), sampleAssetManifestDigest(), version("1.0.0"), catalog)),
                 addonFailure(RiwayaAddonFailureCode::unavailableRiwaya,
                              "The signed catalog does not offer riwaya sousi."));
    // The pinned catalog is checked again for this call's content data.
    expectRaised(raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.1.0"), catalog)),
                 addonFailure(RiwayaAddonFailureCode::wrongDataRelease,
                              "The riwaya catalog targets data release 1.0.0, not 1.1.0."));
    VerifiedRiwayaCatalog forged = catalog;
    // The replacement has the same length and leaves the decoded manifest and the entry being
    // installed alone. Only the signature over the bytes can reveal the change.
    forged.catalogBytes.replace("qaloun", "sousi!");
    expectRaised(raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), forged)),
                 updateFailure(UpdateFailureCode::invalidSignature, "The update manifest signature is invalid."));
    // The refusals above come before any download, and no directory has been created in the
    // storage either.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/releases/")), 0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/versions")));
}

TEST_F(RiwayaAddonServiceTest, BadPackagesLeaveNothingInstalled)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);
    const QString fontPath = QStringLiteral("releases/2.0.0/packages/warsh/UthmanicWarsh.ttf");

    QByteArray changed = testNarrationFont(warsh);
    // Flips a single bit and keeps the length, so the hash check has to catch it and not the
    // length check.
    changed[2000] = char(changed[2000] ^ 0x40);
    server.overwrite(fontPath, changed);
    expectRaised(raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog)),
                 updateFailure(UpdateFailureCode::packageHashMismatch, "Package font-warsh failed SHA-256 verification."));

    server.https().respond(QStringLiteral("/v1/apps/nivora/riwayat/") + fontPath, ServedResponse::of("gone", 410));
    const QString url = server.catalogUri().resolved(QUrl(fontPath)).toDisplayString();
    expectRaised(raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog)),
                 updateFailure(UpdateFailureCode::httpStatus,
                               "Riwaya server returned HTTP 410 for " + url.toStdString() + "."));
    // One request in each failed installation: the sound text from the first was not kept for the
    // second. Keeping it could leave a text without its font.
    EXPECT_EQ(server.requestsFor(QStringLiteral("riwaya_warsh.json.gz")), 2) << "text and font go together";
    EXPECT_TRUE(installedCodes(*addons).isEmpty());
    EXPECT_EQ(activeSlot(warsh), "absent");
}

TEST_F(RiwayaAddonServiceTest, PackagesOutsideTheCatalogOriginAreNeverRequested)
{
    QUrl withUser = server.catalogUri();
    // Host, port and path stay the same; the user name alone is enough for the package addresses
    // to count as another origin.
    withUser.setUserName(QStringLiteral("someone"));
    auto addons = makeService("1.0.0", testTransport(), withUser);
    // Fetched through an ordinary service, so that the one with the changed address is tested for
    // its installation step alone.
    const VerifiedRiwayaCatalog catalog = fetch(*makeService());
    expectRaised(raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog)),
                 updateFailure(UpdateFailureCode::unsafePackageUri,
                               "Riwaya package URL is outside the signed catalog origin."));
    EXPECT_EQ(server.requestsFor(QStringLiteral("/releases/")), 0);
}

TEST_F(RiwayaAddonServiceTest, StorageFailuresAreReportedAndUndone)
{
    auto addons = makeService();
    const VerifiedRiwayaCatalog catalog = fetch(*addons);

    storage->failInstall = true;
    Raised raised = raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "The verified riwaya add-on could not be activated."));
    EXPECT_EQ(raised.cause, "disk full");
    storage->failInstall = false;

    // The installation now succeeds on disk but cannot be read back, so the service must undo it.
    // As nothing was installed before, undoing leaves no active pointer.
    storage->forgetInstalls = true;
    raised = raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "The installed riwaya add-on could not be confirmed; the previous state was "
                                      "restored."));
    EXPECT_EQ(raised.cause, "The installed riwaya add-on could not be confirmed.");
    EXPECT_EQ(storage->rollbacks, 1);
    EXPECT_EQ(activeSlot(warsh), "absent");

    storage->failRollback = true;
    raised = raisedBy(addons->install(warsh, sampleAssetManifestDigest(), version("1.0.0"), catalog));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "The installed riwaya add-on could not be confirmed or rolled back."));
    // Both failures are kept, joined by a semicolon: why the rollback was needed and why it did
    // not work. Reporting just the second would hide the first.
    EXPECT_EQ(raised.cause, "The installed riwaya add-on could not be confirmed.; read-only file system");
    storage->failRollback = false;
    storage->forgetInstalls = false;

    // The storage's own exception must not reach the caller as it is; it becomes the cause of a
    // storage failure.
    storage->failRead = true;
    raised = raisedBy(addons->readInstalled(warsh, sampleAssetManifestDigest(), version("1.0.0")));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "The installed riwaya add-on could not be read."));
    EXPECT_EQ(raised.cause, "Invalid add-on pointer.");
}

TEST_F(RiwayaAddonServiceTest, DamagedActiveSlotFallsBackToTheVerifiedBackup)
{
    auto addons = makeService();
    const InstalledRiwayaAddon installed = install(*addons, warsh, fetch(*addons));
    const QString first = activeSlot(warsh);
    // A second installation of the same add-on, as a later reinstall leaves.
    const std::optional<StoredRiwayaAddon> stored =
        waitForTask(storage->real().readAddon(version("1.0.0"), warsh));
    // Goes to the storage directly because the service would find the add-on sound and install
    // nothing. The new copy becomes active in another slot and the first one becomes the backup.
    waitForTask(storage->real().installAtomically(version("1.0.0"), warsh, *stored));
    const QString second = activeSlot(warsh);
    ASSERT_NE(first, second);

    QByteArray font = readFileBytes(slotPackage(warsh, second, QStringLiteral("font-warsh")));
    // Changes one bit of the font in the active slot; the copy in the other slot stays intact.
    font[500] = char(font[500] ^ 1);
    writeFileBytes(slotPackage(warsh, second, QStringLiteral("font-warsh")), font);

    const std::optional<InstalledRiwayaAddon> read = readInstalled(*addons, warsh);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->fontBytes, installed.fontBytes);
    // Reading did more than return the backup: it also made the backup's slot the active one
    // again, so the next read starts with the sound copy.
    EXPECT_EQ(activeSlot(warsh), first);
    // The damaged slot is not deleted and still counts as a candidate.
    EXPECT_EQ(waitForTask(storage->real().readAddonCandidates(version("1.0.0"), warsh)).size(), 2);

    // Both slots damaged: the first failure is the cause.
    QByteArray text = readFileBytes(slotPackage(warsh, first, QStringLiteral("riwaya-warsh")));
    // The first slot is active again by now and so is tried first. Being one byte short, it fails
    // on length, and this is the cause reported below rather than the changed font in the second
    // slot.
    text.chop(1);
    writeFileBytes(slotPackage(warsh, first, QStringLiteral("riwaya-warsh")), text);
    const Raised raised = raisedBy(addons->readInstalled(warsh, sampleAssetManifestDigest(), version("1.0.0")));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "No locally stored riwaya candidate passed verification."));
    EXPECT_EQ(raised.cause, "Package riwaya-warsh has an unexpected byte length.");
    // Unlike readInstalled, listing the codes does not fail on a damaged add-on but leaves it out.
    EXPECT_TRUE(installedCodes(*addons).isEmpty());
}

TEST_F(RiwayaAddonServiceTest, BackupThatCannotBeRestoredIsAStorageFailure)
{
    auto addons = makeService();
    install(*addons, warsh, fetch(*addons));
    const std::optional<StoredRiwayaAddon> stored = waitForTask(storage->real().readAddon(version("1.0.0"), warsh));
    StoredRiwayaAddon broken = *stored;
    broken.signatureBytes = "not a signature";
    // The broken copy becomes active and the sound one turns into the backup, so the following
    // read has to fall back.
    waitForTask(storage->real().installAtomically(version("1.0.0"), warsh, broken));

    // The backup passes verification, but making it active fails. The service reports that instead
    // of returning the add-on while the pointer still names the broken slot.
    storage->failRestore = true;
    const Raised raised = raisedBy(addons->readInstalled(warsh, sampleAssetManifestDigest(), version("1.0.0")));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "The verified riwaya backup could not be restored."));
    storage->failRestore = false;
    // The failed restore did no harm to the backup, so the same read succeeds once the storage can
    // be written again.
    EXPECT_TRUE(readInstalled(*addons, warsh).has_value());
}

TEST_F(RiwayaAddonServiceTest, StoredPairMustBeComplete)
{
    auto addons = makeService();
    install(*addons, warsh, fetch(*addons));
    const std::optional<StoredRiwayaAddon> stored = waitForTask(storage->real().readAddon(version("1.0.0"), warsh));
    StoredRiwayaAddon renamed = *stored;
    // Moves the font to another narration's name with its bytes unchanged. There are still two
    // packages, so counting them would not be enough to notice.
    renamed.packages.insert(QStringLiteral("font-qaloun"), renamed.packages.take(QStringLiteral("font-warsh")));
    // Without this the earlier sound installation would remain as the backup, and the read would
    // succeed by falling back to it.
    QDir(codeDirectory(warsh)).removeRecursively();
    waitForTask(storage->real().installAtomically(version("1.0.0"), warsh, renamed));

    const Raised raised = raisedBy(addons->readInstalled(warsh, sampleAssetManifestDigest(), version("1.0.0")));
    EXPECT_EQ(raised.message, "No locally stored riwaya candidate passed verification.");
    EXPECT_EQ(raised.cause, "The installed riwaya text/font pair is incomplete.");
}

TEST_F(RiwayaAddonServiceTest, DowngradedApplicationCannotReadAddonsOfANewerCatalog)
{
    server.publish(testCatalogRelease({warsh}, "1.0.0", sampleAssetManifestDigest(), "2.0.0", "1.5.0"));
    auto current = makeService("1.5.0");
    install(*current, warsh, fetch(*current));

    // Uses the same storage as the newer service. The minimum version is checked again on reading,
    // not just when the add-on is installed.
    auto older = makeService("1.4.0");
    const Raised raised = raisedBy(older->readInstalled(warsh, sampleAssetManifestDigest(), version("1.0.0")));
    expectRaised(raised, addonFailure(RiwayaAddonFailureCode::storageFailure,
                                      "No locally stored riwaya candidate passed verification."));
    EXPECT_EQ(raised.cause, "The riwaya catalog requires application 1.5.0.");
    // Goes down two levels, from the storage failure to its cause, because the code of the cause
    // is not part of Raised. An exception of another type at either level would pass both handlers
    // and fail the test.
    try {
        std::rethrow_exception(raised.error);
    } catch (const RiwayaAddonException &error) {
        try {
            std::rethrow_exception(error.cause());
        } catch (const RiwayaAddonException &cause) {
            EXPECT_EQ(cause.code(), RiwayaAddonFailureCode::incompatibleApplication);
            EXPECT_EQ(cause.toString(), "RiwayaAddonException(incompatibleApplication): The riwaya catalog requires "
                                        "application 1.5.0.");
        }
    }
    // For the older application the add-on simply does not count as installed; listing it raises
    // nothing.
    EXPECT_TRUE(waitForTask(older->installedCodes(sampleAssetManifestDigest(), version("1.0.0"))).isEmpty());
}

TEST_F(RiwayaAddonServiceTest, CloseClosesTransportAndStorageEvenWhenOneFails)
{
    // With 0 failures this transport behaves like the real one and is used for its closed flag.
    auto transport = std::make_shared<FlakyTransport>(0);
    auto addons = makeService("1.0.0", transport);
    storage->failClose = true;
    // The storage's failure still reaches the caller, but it must not keep the transport from
    // being closed, whichever of the two is closed first.
    EXPECT_EQ(raisedBy(addons->close()).message, "close failed");
    EXPECT_TRUE(transport->closed);
    EXPECT_EQ(storage->closes, 1);
    // After closing, a fetch ends in a failure with a clear message, even though the close itself
    // reported an error.
    EXPECT_EQ(raisedBy(addons->fetchVerifiedCatalog(sampleAssetManifestDigest(), version("1.0.0"))).message,
              "The update transport is closed.");
}
