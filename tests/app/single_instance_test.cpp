// One application per profile, with the real executable: a later start on a
// profile hands over to the running one and ends without touching the store;
// other profiles are not affected; a lock left by a process that ended does
// not hold up the next start.

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "data/store/store_test_support.h"
#include "state/controller/controller_test_support.h"

namespace nivora {
namespace {

// Generous bounds for a start under a sanitizer on a busy machine; waits end
// on the process's own signals, long before these.
constexpr int startLimitMs = 120'000;

// The per-user folders of one person in a temporary folder, as the XDG
// variables point the application at them.
class TemporaryHome {
public:
    TemporaryHome()
    {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Where the application keeps its store and its lock.
    QString profile() const { return m_root.path() + QStringLiteral("/data/nivora"); }
    // The socket of the instance running on the profile.
    QString socket() const
    {
        return m_root.path() + QStringLiteral("/runtime/") + QFileInfo(SingleInstance::serverName(profile())).fileName();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("nivora.*.info=true"));
        environment.remove(QStringLiteral("NIVORA_FIRST_FRAME"));
        return environment;
    }

private:
    QTemporaryDir m_root;
};

// One run of the executable with its log (standard error) collected.
class NivoraProcess {
public:
    // `untilFirstPage`: the run ends by itself once the first page after the
    // loading card has painted.
    NivoraProcess(const TemporaryHome &home, QStringList arguments = {}, bool untilFirstPage = false)
    {
        QProcessEnvironment environment = home.environment();
        if (untilFirstPage)
            environment.insert(QStringLiteral("NIVORA_FIRST_FRAME"), QStringLiteral("-"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(NIVORA_APP_BINARY), arguments);
        EXPECT_TRUE(m_process.waitForStarted(startLimitMs)) << m_process.errorString().toStdString();
    }
    ~NivoraProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(startLimitMs);
        }
    }

    // Waits for a log line containing `text`; false when the process ends
    // (or the bound passes) without one.
    bool waitForLog(const QString &text)
    {
        const QDeadlineTimer deadline(startLimitMs);
        for (;;) {
            m_log += QString::fromUtf8(m_process.readAll());
            if (m_log.contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        }
    }

    // Waits for the end of the run; true when it ended by itself with status 0.
    bool finishesWithSuccess()
    {
        const bool finished = m_process.waitForFinished(startLimitMs);
        m_log += QString::fromUtf8(m_process.readAll());
        return finished && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // As the system stops it at the end of a desktop session.
    void stop() { m_process.terminate(); }
    // As a crash ends it.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(startLimitMs);
    }

    const QString &log()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    QProcess m_process;
    QString m_log;
};

const QString holding = QStringLiteral("Holding the profile");
const QString handedOverTo = QStringLiteral("handed over to it");
const QString handOverReceived = QStringLiteral("A later start on this profile handed over");

AppSessionState englishSession()
{
    return AppSessionState{}.copyWith({.hasLaunched = true, .localeCode = "en", .hasSelectedLocale = true});
}

TEST(SingleInstanceTest, SecondStartHandsOverToTheFirstAndEndsWithoutTouchingTheStore)
{
    TemporaryHome home;
    const SavedPlan plan = test::savedPlan("kept", "2026-12-01T08:00:00Z", {{"juz", 4}})
                               .copyWith(PlanProgress{.currentIndex = 2, .completedIndexes = {0, 1}});
    test::writeStore(home.profile(), englishSession(), {plan});

    NivoraProcess first(home);
    ASSERT_TRUE(first.waitForLog(holding)) << first.log().toStdString();

    NivoraProcess second(home, {QStringLiteral("--from"), QStringLiteral("second")});
    ASSERT_TRUE(second.finishesWithSuccess()) << second.log().toStdString();
    EXPECT_TRUE(second.log().contains(handedOverTo)) << second.log().toStdString();
    EXPECT_FALSE(second.log().contains(holding)) << second.log().toStdString();
    // The second had its answer once the first had raised its window.
    EXPECT_TRUE(first.waitForLog(handOverReceived + QStringLiteral("; arguments: [--from, second]")))
        << first.log().toStdString();

    // The first still holds the profile and goes on; stopped, it writes its
    // last state and lets go of the profile.
    first.stop();
    ASSERT_TRUE(first.finishesWithSuccess()) << first.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(home.profile()).filePath(QString::fromLatin1(SingleInstance::kLockFileName))));

    const test::StoredState stored = test::readStore(home.profile());
    EXPECT_EQ(stored.session.localeCode, "en");
    EXPECT_TRUE(stored.session.hasLaunched);
    const auto kept = std::find_if(stored.plans.begin(), stored.plans.end(),
                                   [](const SavedPlan &saved) { return saved.id() == "kept"; });
    ASSERT_NE(kept, stored.plans.end());
    EXPECT_EQ(kept->progress(), plan.progress());
}

TEST(SingleInstanceTest, AnotherProfileStartsAnInstanceOfItsOwn)
{
    TemporaryHome home;
    TemporaryHome otherHome;
    NivoraProcess first(home);
    ASSERT_TRUE(first.waitForLog(holding)) << first.log().toStdString();

    NivoraProcess other(otherHome, {}, true);
    ASSERT_TRUE(other.finishesWithSuccess()) << other.log().toStdString();
    EXPECT_TRUE(other.log().contains(holding)) << other.log().toStdString();
    EXPECT_FALSE(first.log().contains(handOverReceived)) << first.log().toStdString();
    EXPECT_NE(SingleInstance::serverName(home.profile()), SingleInstance::serverName(otherHome.profile()));
}

// A process id that no process has any more.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList{});
    EXPECT_TRUE(process.waitForStarted(startLimitMs));
    const qint64 id = process.processId();
    EXPECT_TRUE(process.waitForFinished(startLimitMs));
    return id;
}

enum class EndedHolder { killedInstance, lockFileOfEndedProcess };

void PrintTo(EndedHolder holder, std::ostream *out)
{
    *out << (holder == EndedHolder::killedInstance ? "killedInstance" : "lockFileOfEndedProcess");
}

class StaleProfileTest : public testing::TestWithParam<EndedHolder> {};

TEST_P(StaleProfileTest, LockOfAnEndedProcessDoesNotHoldUpTheNextStart)
{
    TemporaryHome home;
    const QString lockPath = QDir(home.profile()).filePath(QString::fromLatin1(SingleInstance::kLockFileName));
    switch (GetParam()) {
    case EndedHolder::killedInstance: {
        NivoraProcess crashed(home);
        ASSERT_TRUE(crashed.waitForLog(holding)) << crashed.log().toStdString();
        crashed.kill();
        // Both the lock and the socket stay behind.
        ASSERT_TRUE(QFileInfo::exists(lockPath));
        ASSERT_TRUE(QFileInfo::exists(home.socket()));
        break;
    }
    case EndedHolder::lockFileOfEndedProcess: {
        ASSERT_TRUE(QDir().mkpath(home.profile()));
        test::writeFile(lockPath, QStringLiteral("%1\nnivora\n%2\n")
                                      .arg(endedProcessId())
                                      .arg(QSysInfo::machineHostName())
                                      .toStdString());
        break;
    }
    }

    NivoraProcess next(home, {}, true);
    ASSERT_TRUE(next.finishesWithSuccess()) << next.log().toStdString();
    EXPECT_TRUE(next.log().contains(holding)) << next.log().toStdString();
    EXPECT_FALSE(next.log().contains(handedOverTo)) << next.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EndedHolders, StaleProfileTest,
                         testing::Values(EndedHolder::killedInstance, EndedHolder::lockFileOfEndedProcess));

} // namespace
} // namespace nivora
