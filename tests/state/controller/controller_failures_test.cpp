// The controller when its writes fail, on the shipped content: every
// operation still announces the state it holds in memory, and the failure
// still reaches the caller.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QTemporaryDir>

#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// The notifications of a controller: how many changed() and the parts each
// changedParts() named.
class Notifications {
public:
    explicit Notifications(AppController &controller)
    {
        QObject::connect(&controller, &AppController::changed, &controller, [this] { ++m_changed; });
        // Keeps each signal as its own entry, so a change announced twice shows up as two entries
        // even when both name the same parts.
        QObject::connect(&controller, &AppController::changedParts, &controller,
                         [this](ControllerChanges parts) { m_parts.push_back(parts); });
    }
    int changed() const { return m_changed; }
    const std::vector<ControllerChanges> &parts() const { return m_parts; }

private:
    int m_changed = 0;
    std::vector<ControllerChanges> m_parts;
};

// SetUp() checks the directory but starts no controller, because the test starts a new one for
// each case, around the switches that break and mend the store's writes.
class ControllerWriteFailures : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        // Null when the test ended before start() created a controller.
        if (controller)
            waitForTask(controller->dispose());
    }

    void start()
    {
        // Each start uses the same store directory, so a controller opens what the earlier cases
        // left there.
        controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                     controllerOptions(storeDir(), QLocale(QLocale::Arabic), 100ms));
        waitForTask(controller->initialize());
        ASSERT_FALSE(controller->startupError());
    }

    QString storeDir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
};

// Runs the task to its end and tells whether it threw. An exception that does not derive from
// std::exception passes through to the test.
bool failed(QCoro::Task<> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

bool listsPlan(const AppController &controller, const std::string &id)
{
    return std::any_of(controller.plans().begin(), controller.plans().end(),
                       [&](const SavedPlan &plan) { return plan.id() == id; });
}

// Builds an equal value on each call, so the case can pass one to updateSettings() and compare the
// controller's settings with another.
PlanSettings changedSettings()
{
    PlanSettings settings;
    settings.semanticWeight = 0.5;
    settings.quantityWeight = 0.5;
    return settings;
}

// Runs five operations through the same sequence: start with working writes, prepare, break the
// writes, run, then compare the result in memory and the notifications.
TEST_F(ControllerWriteFailures, ChangesAreAnnouncedWhenTheirWriteFails)
{
    struct Case {
        const char *what;
        // May be empty; the loop tests it before calling.
        std::function<void(AppController &)> prepare;
        // The lambdas stored here are coroutines without captures: what they need arrives as a
        // parameter, so a suspended task does not depend on the lambda object.
        std::function<QCoro::Task<>(AppController &)> run;
        ControllerChanges parts;
        std::function<bool(AppController &)> holdsTheChange;
    };
    // Adding a ready plan changes something only when the plan is absent, so that case deletes it
    // in its preparation, while writes still work.
    const Case cases[] = {
        {"opening a surah", {},
         [](AppController &c) -> QCoro::Task<> { co_await c.openSurah(18); },
         ControllerChange::session | ControllerChange::readerUnits,
         [](AppController &c) {
             return c.session().displayMode == ReaderDisplayMode::surah && c.session().anchor == AyahRef{18, 1}
                    && c.readerUnits().size() == 114u;
         }},
        {"completing onboarding", {},
         [](AppController &c) -> QCoro::Task<> { co_await c.completeOnboarding(AppSection::plans, kHafsCode); },
         ControllerChange::session | ControllerChange::readerUnits,
         [](AppController &c) { return c.session().hasLaunched && c.session().section == AppSection::plans; }},
        {"deleting a plan", {},
         [](AppController &c) -> QCoro::Task<> { co_await c.deletePlan("ready_plan_khatma_7_days"); },
         ControllerChange::plans, [](AppController &c) { return !listsPlan(c, "ready_plan_khatma_7_days"); }},
        {"adding a ready plan",
         [](AppController &c) { waitForTask(c.deletePlan("ready_plan_khatma_7_days")); },
         [](AppController &c) -> QCoro::Task<> { co_await c.addReadyPlan(QStringLiteral("khatma_7_days")); },
         ControllerChange::plans, [](AppController &c) { return listsPlan(c, "ready_plan_khatma_7_days"); }},
        {"changing the plan settings", {},
         [](AppController &c) -> QCoro::Task<> { co_await c.updateSettings(changedSettings()); },
         ControllerChange::settings, [](AppController &c) { return c.settings() == changedSettings(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round's controller must be finished before the store is changed under it.
        // In the first round there is none yet.
        if (controller)
            waitForTask(controller->dispose());
        // The round before left the writes broken, and both startup and the preparation below need
        // a working store.
        mendStoreWrites(storeDir());
        start();
        if (c.prepare)
            c.prepare(*controller);
        breakStoreWrites(storeDir());
        // Listening starts after the preparation, so the notification of the preparing delete is
        // not counted.
        Notifications notified(*controller);

        // The task has ended when this returns, so the checks below see its final state and not
        // one halfway through the write.
        EXPECT_TRUE(failed(c.run(*controller))) << "the failed write reaches the caller";
        // The change stays in memory although it could not be stored; the failure does not roll it
        // back.
        EXPECT_TRUE(c.holdsTheChange(*controller));
        // Exactly one: the failing write must neither suppress the announcement nor cause a second
        // one.
        EXPECT_EQ(notified.changed(), 1);
        // An assertion that ends the test, because front() on an empty vector is undefined.
        ASSERT_EQ(notified.parts().size(), 1u);
        EXPECT_EQ(notified.parts().front(), c.parts);
    }
}

} // namespace
