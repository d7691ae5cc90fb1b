// The start-up sequence's services: what exists with and without a version,
// an update server and storage, and what the log says when one is missing.

#include <QMessageLogContext>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/app_services.h"
#include "data/addons/io_riwaya_addon_storage.h"
#include "data/updates/io_update_storage.h"
#include "engine/errors.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"

namespace nivora {
namespace {

// A Qt message handler is a plain function without a context argument, so it reaches the running
// test's list through this pointer, which is null between tests.
QStringList *appLines = nullptr;
QtMessageHandler previousHandler = nullptr;

// Takes the "nivora.app" lines out of the normal output and passes the rest to the handler that
// was there before. The category is a C string that may be null, hence the check before its
// contents are compared. The message type is ignored, so a line counts whatever its severity.
void captureAppLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (appLines && context.category && QByteArrayView(context.category) == "nivora.app")
        appLines->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

class AppServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list is in place before the handler that writes to it; TearDown() goes the other way
        // round and removes the handler before it clears the pointer.
        appLines = &lines;
        previousHandler = qInstallMessageHandler(captureAppLines);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        appLines = nullptr;
    }

    // Describes a start-up in which just the version and the host vary; the tests pass a null
    // string for the one that is to be missing.
    AppServicesSetup setup(const QString &version, const QString &host)
    {
        AppServicesSetup setup;
        setup.versionText = version;
        setup.build.host = host;
        setup.build.publicKeyBase64 = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
        setup.build.extraCaCertificatesPem = {};
        setup.build.bundledDataVersion = QStringLiteral("1.0.0");
        setup.assets = std::make_shared<FolderAssetBundle>(QString::fromStdString(test::sourceDir().string()));
        const QString root = storage.path();
        // Copied into both lambdas because they outlive this function. A coroutine lambda's
        // captures live in the lambda object and not in the coroutine's frame, so that object must
        // exist for as long as a task may still read root.
        setup.openUpdateStorage = [root]() -> QCoro::Task<std::unique_ptr<UpdateStorage>> {
            co_return std::make_unique<IoUpdateStorage>(root + QStringLiteral("/updates"));
        };
        setup.openAddonStorage = [root]() -> QCoro::Task<std::unique_ptr<RiwayaAddonStorage>> {
            co_return std::make_unique<IoRiwayaAddonStorage>(root + QStringLiteral("/addons"));
        };
        return setup;
    }

    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }

    // Each test gets a new fixture and so an empty directory of its own, which is deleted with the
    // fixture after TearDown().
    QTemporaryDir storage;
    QStringList lines;
};

TEST_F(AppServicesTest, WithAServerAndAVersionBothServicesExistAndTheContentLoads)
{
    AppServices services = test::waitForTask(createAppServices(setup(QStringLiteral("0.1.0"),
                                                                     QStringLiteral("127.0.0.1:8443"))));
    // An ASSERT, since the next line dereferences the optional; the pointer checks below stop the
    // test for the same reason.
    ASSERT_TRUE(services.appVersion.has_value());
    EXPECT_EQ(services.appVersion->toString(), QStringLiteral("0.1.0"));
    ASSERT_NE(services.updates, nullptr);
    EXPECT_EQ(services.updates->manifestUri().toString(),
              QStringLiteral("https://127.0.0.1:8443/v1/apps/nivora/latest.json"));
    EXPECT_EQ(services.updates->bundledDataVersion().toString(), QStringLiteral("1.0.0"));
    ASSERT_NE(services.addons, nullptr);
    EXPECT_EQ(services.addons->catalogUri().toString(),
              QStringLiteral("https://127.0.0.1:8443/v1/apps/nivora/riwayat/latest.json"));
    ASSERT_NE(services.content, nullptr);
    test::waitForTask(services.content->loadManifest());
    EXPECT_FALSE(services.content->assetManifestSha256().isEmpty());
    // Start-up with everything present must log nothing in this category; if it does, the failure
    // prints the lines.
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    // Both services finish closing before the fixture deletes the folders their storages were
    // given.
    test::waitForTask(services.updates->close());
    test::waitForTask(services.addons->close());
}

TEST_F(AppServicesTest, WithoutAVersionThereAreNeitherUpdatesNorNarrationDownloads)
{
    AppServices services =
        test::waitForTask(createAppServices(setup(QString(), QStringLiteral("127.0.0.1:8443"))));
    EXPECT_FALSE(services.appVersion.has_value());
    EXPECT_EQ(services.updates, nullptr);
    EXPECT_EQ(services.addons, nullptr);
    ASSERT_NE(services.content, nullptr);
    // Together with the total below, this shows that a missing version is reported once, and not
    // again for each service that depends on it.
    EXPECT_EQ(linesStartingWith(QStringLiteral("Application version is unavailable: ")).size(), 1);
    EXPECT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
}

TEST_F(AppServicesTest, ABuildWithoutAnUpdateServerSaysWhyBothAreMissing)
{
    AppServices services = test::waitForTask(createAppServices(setup(QStringLiteral("0.1.0"), QString())));
    EXPECT_TRUE(services.appVersion.has_value());
    EXPECT_EQ(services.updates, nullptr);
    EXPECT_EQ(services.addons, nullptr);
    // Here each service reports its own absence, unlike the single line for a missing version.
    ASSERT_EQ(linesStartingWith(QStringLiteral("Content updates are unavailable: ")).size(), 1);
    ASSERT_EQ(linesStartingWith(QStringLiteral("Riwaya downloads are unavailable: ")).size(), 1);
    // A line longer than the bare prefix has a reason after it. constFirst() needs a list that is
    // not empty, which the assertions above ensure.
    EXPECT_GT(lines.constFirst().size(), QStringLiteral("Content updates are unavailable: ").size());
}

TEST_F(AppServicesTest, AnUpdateStorageThatCannotOpenLeavesOnlyTheUpdatesOut)
{
    AppServicesSetup failing = setup(QStringLiteral("0.1.0"), QStringLiteral("127.0.0.1:8443"));
    failing.openUpdateStorage = []() -> QCoro::Task<std::unique_ptr<UpdateStorage>> {
        std::unique_ptr<UpdateStorage> none;
        // The condition is always true, so the task always fails. The co_return further down is
        // what makes the lambda a coroutine: the exception is therefore kept in the task and
        // surfaces when it is awaited, not at the call.
        if (!none)
            throw StateError("The application-support directory is not available.");
        co_return none;
    };
    AppServices services = test::waitForTask(createAppServices(std::move(failing)));
    EXPECT_EQ(services.updates, nullptr);
    // The add-on storage still opens, so a failure in one service must not take the other with it.
    ASSERT_NE(services.addons, nullptr);
    // The log line is the usual prefix followed by the exception's own message, and it must appear
    // exactly once.
    EXPECT_EQ(linesStartingWith(QStringLiteral("Content updates are unavailable: The application-support directory is "
                                               "not available."))
                  .size(),
              1)
        << lines.join(u'\n').toStdString();
    test::waitForTask(services.addons->close());
}

} // namespace
} // namespace nivora
