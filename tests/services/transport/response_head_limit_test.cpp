// A response head that never ends, measured by what it costs the process.
// This suite runs in a process of its own, so that the peak resident size
// it reads is not an earlier test's.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QTemporaryDir>

#include "data/updates/update_exception.h"
#include "services/transport/http_update_transport.h"
#include "support/https_server/test_https_server.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// The largest resident set the process has had so far, in KiB.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ResponseHeadLimit, NeverEndingHeadIsTooLargeAndCostsLittleMemory)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    TestHttpsServer server(files.path());
    server.respond(QStringLiteral("/latest.json"), ServedResponse::endlessHeadLines());
    HttpUpdateTransport transport({TestCertificates::instance().authority()});

    const long before = peakResidentKiB();
    try {
        // The manifest's limits: 512 KiB within 5 seconds.
        waitForTask(transport.get(server.url(QStringLiteral("/latest.json")), 512 * 1024, 5s));
        ADD_FAILURE() << "the request succeeded";
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), UpdateFailureCode::responseTooLarge) << error.what();
        EXPECT_STREQ(error.what(), "Update response exceeds its maximum permitted size.");
    } catch (const std::exception &error) {
        ADD_FAILURE() << "failed otherwise: " << error.what();
    }
    const long grownKiB = peakResidentKiB() - before;
    EXPECT_LT(grownKiB, 16 * 1024) << "the peak resident size grew by " << grownKiB / 1024 << " MiB";
}

} // namespace
