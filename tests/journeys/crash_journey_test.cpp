// The application killed in the middle of a plan creation and of progress
// writes, at points its own reports choose: every start afterwards opens,
// and every section it reported read before the kill is still read.

#include <algorithm>
#include <map>
#include <set>

#include <QProcess>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "state/controller/controller_test_support.h"
#include "ui/shell/app_root.h"

namespace nivora {
namespace {

using namespace test;

struct KillPoint {
    bool createNew;      // the run creates a plan even when one is open
    const char *killAt;  // the reported line at whose start it is killed
};

// What the killed runs reported: the plans created and their sections read.
struct Reported {
    std::set<std::string> plans;
    std::map<std::string, std::set<int>> read;
};

void take(const QByteArray &line, Reported &reported)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() == 2 && words[0] == "created")
        reported.plans.insert(words[1].toStdString());
    if (words.size() == 3 && words[0] == "read")
        reported.read[words[1].toStdString()].insert(words[2].toInt());
}

// Runs the application on the profile until it reports a line starting
// with `killAt` (which counts as reported), then kills it; returns whether
// that line came.
bool runAndKill(const QString &profile, const KillPoint &point, Reported &reported)
{
    QProcess child;
    QStringList arguments{profile};
    if (point.createNew)
        arguments.append(QStringLiteral("new"));
    child.start(QStringLiteral(NIVORA_JOURNEY_CRASH_APP), arguments);
    if (!child.waitForStarted())
        return false;
    QByteArray pending;
    while (child.waitForReadyRead(120000)) {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            take(line, reported);
            if (line.startsWith(point.killAt)) {
                child.kill();
                child.waitForFinished();
                return true;
            }
        }
    }
    ADD_FAILURE() << "the run ended without reaching \"" << point.killAt
                  << "\": " << child.readAllStandardError().toStdString();
    return false;
}

TEST(CrashJourney, EveryStartAfterAKillOpensWithEveryReportedSectionRead)
{
    JourneyProfile profile;
    writeStore(profile.path(), [] {
        AppSessionState session;
        session.hasLaunched = true;
        session.hasSelectedLocale = true;
        session.localeCode = "en";
        session.readyPlansSeedVersion = 1000;
        return session;
    }());

    const std::vector<KillPoint> points{
        {true, "created"},  // plan generated, its creation being written
        {false, "reading 1"}, // the second section's progress being written
        {false, "read "},     // right after a write
        {true, "read "},      // a new plan created while the last one is open
        {false, "reading 2"},
        {true, "creating"},   // the engine running
        {false, "reading 3"},
    };
    Reported reported;
    for (std::size_t round = 0; round < points.size(); ++round) {
        SCOPED_TRACE("killed at \"" + std::string(points[round].killAt) + "\" in round " + std::to_string(round));
        ASSERT_TRUE(runAndKill(profile.path(), points[round], reported));

        RunningNivora nivora(profile, {.systemLocale = QLocale(QLocale::English, QLocale::UnitedKingdom)});
        ASSERT_EQ(nivora.root()->page(), AppRoot::Page::shell);
        std::map<std::string, std::set<int>> completed;
        for (const SavedPlan &plan : nivora.controller().plans())
            for (int leaf : plan.progress().completedIndexes)
                completed[plan.id()].insert(leaf);
        for (const std::string &plan : reported.plans)
            EXPECT_TRUE(std::any_of(nivora.controller().plans().begin(), nivora.controller().plans().end(),
                                    [&](const SavedPlan &saved) { return saved.id() == plan; }))
                << plan;
        for (const auto &[plan, sections] : reported.read)
            for (int section : sections)
                EXPECT_TRUE(completed[plan].contains(section)) << plan << " section " << section;
        nivora.quit();
    }
    EXPECT_GE(reported.plans.size(), 2u);
    EXPECT_FALSE(reported.read.empty());
}

} // namespace
} // namespace nivora
