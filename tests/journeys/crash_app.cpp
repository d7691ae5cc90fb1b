// The application run by the crash journey, which kills it: on the profile
// folder it is given, it opens the plan in the reader or creates a thirty-day
// khatma through the builder ("new" creates one in any case), then reads
// sections with the keyboard until the plan's end. It reports on standard
// output, one line each: "creating" (create pressed), "created <plan id>",
// "reading <unit>" (the key pressed), "read <plan id> <unit>" (the section's
// progress written), "done".

#include <cstdio>
#include <exception>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "journeys/journey_fixture.h"
#include "l10n/app_strings.h"
#include "support/qt/type_text.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/app_shell.h"

namespace {

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

void report(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void require(bool condition, const char *what)
{
    if (!condition)
        throw std::runtime_error(what);
}

std::string createKhatma(RunningNivora &nivora)
{
    click(named(nivora.shell()->navigationRail(), en("plans")));
    click(object(nivora.window(), QStringLiteral("plans-add")));
    QWidget *builder = object(nivora.window(), QStringLiteral("plan-builder"));
    auto *days = object<QLineEdit>(builder, QStringLiteral("plan-days"));
    click(days);
    QTest::keyClick(days, Qt::Key_A, Qt::ControlModifier);
    typeText(days, QStringLiteral("30"));
    for (int step = 1; step <= 3; ++step)
        click(object(builder, QStringLiteral("step-primary")));
    report("creating");
    click(object(builder, QStringLiteral("step-primary")));
    require(eventually(
                [&] {
                    return nivora.controller().session().section == AppSection::reader
                           && nivora.controller().session().readerPlanId
                           && !nivora.window()->findChild<QWidget *>(QStringLiteral("plan-builder"));
                },
                120s),
            "the plan was not created");
    const std::string id = *nivora.controller().session().readerPlanId;
    report("created " + id);
    return id;
}

int run(const QString &profile, bool createNew)
{
    RunningNivora::Setup setup;
    setup.systemLocale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    setup.saveDelay = 20ms;
    RunningNivora nivora(profile, setup);
    std::optional<std::string> plan = nivora.controller().session().readerPlanId;
    if (createNew || !plan)
        plan = createKhatma(nivora);
    if (nivora.shell()->section() != AppSection::reader)
        click(named(nivora.shell()->navigationRail(), en("reader")));
    auto *reader = qobject_cast<ReaderScreen *>(nivora.shell()->currentScreen());
    require(reader != nullptr, "no reader");
    const int last = static_cast<int>(nivora.controller().readerUnits().size()) - 1;
    for (int unit = nivora.controller().session().unitIndex; unit < last; ++unit) {
        report("reading " + std::to_string(unit));
        press(Qt::Key_Left, reader->pager());
        require(eventually([&] { return nivora.controller().session().unitIndex == unit + 1; }), "no next unit");
        waitForTask(nivora.controller().flush());
        report("read " + *plan + " " + std::to_string(unit));
    }
    nivora.quit();
    report("done");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    try {
        return run(QString::fromLocal8Bit(argv[1]), argc > 2 && std::string(argv[2]) == "new");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
