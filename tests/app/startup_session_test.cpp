// The session read ahead of the store for the first frame: the language
// (and theme) the controller will load, found from the store file's last
// session line, and the loading card drawn in that language from the start.

#include <functional>
#include <ostream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/startup_session.h"
#include "data/store/local_database.h"
#include "data/store/local_store.h"
#include "data/store/store_test_support.h"
#include "l10n/app_strings.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/shell/app_root.h"
#include "ui/shell/nivora_app.h"

namespace nivora {
namespace {

// Sets both flags, so the stored language counts as chosen and the system's language has no say.
AppSessionState launchedIn(const std::string &language, AppThemeMode theme = AppThemeMode::system)
{
    return AppSessionState{}.copyWith(
        {.hasLaunched = true, .localeCode = language, .hasSelectedLocale = true, .themeMode = theme});
}

// Takes the name from LocalDatabase, so raw edits reach the same file that the store opens.
QString storePath(const QString &directory)
{
    return QDir(directory).filePath(QString::fromLatin1(LocalDatabase::kFileName));
}

// Writes bytes past the store's own interface, to make lines that a save would not produce. The
// file is flushed and closed when it goes out of scope, before the test reads it.
void appendToStore(const QString &directory, const std::string &text)
{
    QFile file(storePath(directory));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// One state of the profile on disk, the system language at start, and the session values expected
// from them. prepare gets the path of a profile folder that does not exist yet and creates what it
// needs.
struct StartupCase {
    const char *name;
    std::function<void(const QString &directory)> prepare;
    QLocale system;
    std::string language;
    AppThemeMode theme = AppThemeMode::system;
    // Whether the store can be opened to compare with what it loads.
    bool comparable = true;
};

// GoogleTest finds this by argument type and prints the name in place of the struct's raw bytes.
void PrintTo(const StartupCase &startup, std::ostream *out)
{
    *out << startup.name;
}

void noStore(const QString &) {}

// The system language mostly differs from the expected one where the store should decide, so a
// reader that ignored the store would fail. With no usable session the system language counts, and
// an unsupported one gives Arabic: a German system expects "ar".
const StartupCase startupCases[] = {
    {"NewProfileFrenchSystem", noStore, QLocale(QLocale::French), "fr"},
    {"NewProfileEnglishSystem", noStore, QLocale(QLocale::English, QLocale::UnitedKingdom), "en"},
    {"NewProfileUnsupportedSystem", noStore, QLocale(QLocale::German), "ar"},
    {"EnglishChosen",
     [](const QString &directory) { test::writeStore(directory, launchedIn("en", AppThemeMode::dark)); },
     QLocale(QLocale::French), "en", AppThemeMode::dark},
    {"FrenchChosenDuringOnboarding",
     [](const QString &directory) {
         // hasLaunched stays false here: a selected language alone is enough to win over the
         // English system. In the next case neither flag is set, so the stored "en" gives way to
         // the French system.
         test::writeStore(directory, AppSessionState{}.copyWith({.localeCode = "fr", .hasSelectedLocale = true}));
     },
     QLocale(QLocale::English), "fr"},
    {"LanguageNeverChosenFollowsSystem",
     [](const QString &directory) { test::writeStore(directory, AppSessionState{}.copyWith({.localeCode = "en"})); },
     QLocale(QLocale::French), "fr"},
    {"UnsupportedStoredLanguage", [](const QString &directory) { test::writeStore(directory, launchedIn("de")); },
     QLocale(QLocale::English), "ar"},
    {"LatestOfSeveralSavesWithPlansAfterIt",
     [](const QString &directory) {
         // The second save must win over the first. The 40 plans and the progress record saved
         // after it mean that the session is not the last thing written, so looking at the final
         // record alone would not find it.
         std::unique_ptr<LocalStore> store = test::waitForTask(LocalStore::open(directory));
         test::waitForTask(store->saveSession(launchedIn("ar")));
         test::waitForTask(store->saveSession(launchedIn("fr", AppThemeMode::light)));
         for (int index = 0; index < 40; ++index)
             test::waitForTask(store->savePlan(test::savedPlan("p" + std::to_string(index), "2026-01-01T00:00:00Z",
                                                               {{"juz", 30}, {"hizb", 2}})));
         test::waitForTask(store->savePlanProgress("p1", PlanProgress{.currentIndex = 3}));
         test::waitForTask(store->close());
     },
     QLocale(QLocale::English), "fr", AppThemeMode::light},
    {"DamagedLastSessionLineIsSkipped",
     [](const QString &directory) {
         // The appended line names French but its JSON is cut off inside the value. The reader has
         // to pass over it and go back to the complete English session, rather than fall to the
         // Arabic system.
         test::writeStore(directory, launchedIn("en"));
         appendToStore(directory, R"({"key":"session","store":"meta","value":{"locale_code":"fr",)" "\n");
     },
     QLocale(QLocale::Arabic), "en"},
    {"SessionDeleted",
     [](const QString &directory) {
         test::writeStore(directory, launchedIn("en"));
         // The removal comes after the English session was saved, so it must cancel that session:
         // the result is the system's French, not "en".
         test::writeRawRecords(directory, [](DatabaseTransaction &transaction) {
             transaction.remove(LocalStore::kMetaStore, RecordKey(std::string("session")));
         });
     },
     QLocale(QLocale::French), "fr"},
    {"SessionOfAnotherStoreIgnored",
     [](const QString &directory) {
         test::writeStore(directory, launchedIn("en"));
         // The same key under another store name, written later and holding French. Matching on
         // the key alone would give "fr"; the store name has to match too, which leaves "en".
         test::writeRawRecords(directory, [](DatabaseTransaction &transaction) {
             transaction.put("other", RecordKey(std::string("session")), launchedIn("fr").toJson());
         });
     },
     QLocale(QLocale::Arabic), "en"},
    {"FileWithoutHeader",
     [](const QString &directory) {
         // The session line is well formed and names English, yet the expected language is the
         // system's French: without a valid first line the file's contents do not count.
         QDir().mkpath(directory);
         test::writeFile(storePath(directory),
                         std::string("not a header\n") + R"({"key":"session","store":"meta","value":{"has_launched":)"
                             R"(true,"locale_code":"en","has_selected_locale":true}})" "\n");
     },
     QLocale(QLocale::French), "fr"},
    {"StoreIsAFifo",
     [](const QString &directory) {
         // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did
         // not allow for this would hang the start. The case is not comparable, as the store
         // cannot be opened on it.
         QDir().mkpath(directory);
         ASSERT_EQ(::mkfifo(QFile::encodeName(storePath(directory)).constData(), 0600), 0);
     },
     QLocale(QLocale::French), "fr", AppThemeMode::system, false},
    {"StoreIsAFolder", [](const QString &directory) { QDir().mkpath(storePath(directory)); },
     QLocale(QLocale::English), "en", AppThemeMode::system, false},
};

class StartupSessionTest : public testing::TestWithParam<StartupCase> {};

// Prepares a profile, reads its session ahead, and checks it first against the expected values and
// then, where possible, against what the store loads.
TEST_P(StartupSessionTest, GivesTheLanguageAndThemeThatTheStartUpLoads)
{
    const StartupCase &startup = GetParam();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // A subfolder that is not created here, so that noStore leaves a profile that really is new.
    const QString profile = directory.filePath(QStringLiteral("profile"));
    startup.prepare(profile);

    // Read before readStore() opens the store, so the reader meets the file just as prepare left
    // it.
    const AppSessionState session = readStartupSession(profile, startup.system);
    EXPECT_EQ(session.localeCode, startup.language);
    EXPECT_EQ(session.themeMode, startup.theme);

    // New profiles have no file, so there is nothing to compare.
    if (startup.comparable && QFile::exists(storePath(profile))) {
        // The same as the store itself reads.
        const AppSessionState stored = test::readStore(profile).session;
        EXPECT_EQ(session.themeMode, stored.themeMode);
        EXPECT_EQ(session.hasLaunched, stored.hasLaunched);
        // Without either flag the two may rightly differ: in LanguageNeverChosenFollowsSystem the
        // store holds "en" while the session read ahead says "fr".
        if (stored.hasLaunched || stored.hasSelectedLocale) {
            // The store returns the saved code unchanged, while the session read ahead has already
            // replaced the unsupported "de" with "ar".
            EXPECT_EQ(session.localeCode, stored.localeCode == "de" ? "ar" : stored.localeCode);
        }
    }
}

// The case names become part of the test names, so they must be unique and made of ASCII letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StartupSessionTest, testing::ValuesIn(startupCases),
                         [](const testing::TestParamInfo<StartupCase> &info) { return std::string(info.param.name); });

// The loading card, as the application builds it with the session read
// ahead, before the controller has loaded anything.
struct CardCase {
    const char *name;
    // None leaves the profile without a store, so the system language decides.
    std::optional<AppSessionState> stored;
    QLocale system;
    std::string language;
};

const CardCase cardCases[] = {
    {"StoredEnglish", launchedIn("en"), QLocale(QLocale::Arabic), "en"},
    {"StoredFrench", launchedIn("fr"), QLocale(QLocale::English), "fr"},
    {"StoredArabic", launchedIn("ar"), QLocale(QLocale::French), "ar"},
    {"NewProfileEnglishSystem", std::nullopt, QLocale(QLocale::English), "en"},
    {"NewProfileFrenchSystem", std::nullopt, QLocale(QLocale::French), "fr"},
};

void PrintTo(const CardCase &card, std::ostream *out)
{
    *out << card.name;
}

class LoadingCardLanguageTest : public testing::TestWithParam<CardCase> {
protected:
    // The layout direction belongs to the whole application; without the reset, the Arabic case
    // would leave later tests right to left.
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    // isVisibleTo() asks whether the label would show if root did, so labels hidden inside the
    // card are left out whatever the state of the window.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

TEST_P(LoadingCardLanguageTest, CardIsInTheUsersLanguageFromTheFirstFrame)
{
    const CardCase &card = GetParam();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString profile = directory.filePath(QStringLiteral("profile"));
    if (card.stored)
        test::writeStore(profile, *card.stored);

    // Not initialized until the card has been checked, so the card's language has to come from the
    // session passed to NivoraApp.
    AppController controller(test::shippedContentService(), nullptr, nullptr,
                             test::controllerOptions(profile, card.system));
    NivoraApp app(controller, readStartupSession(profile, card.system));
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));

    // Checked before the lookup, since the card is expected on the loading page.
    ASSERT_EQ(app.root()->page(), AppRoot::Page::loading);
    auto *loadingCard = app.root()->findChild<QWidget *>(QStringLiteral("loadingCard"));
    ASSERT_NE(loadingCard, nullptr);
    const AppStrings strings = AppStrings::forLocale(QString::fromStdString(card.language));
    const QStringList texts = labelTexts(loadingCard);
    for (const char *key : {"longOperationTitle", "loading", "longOperationMessage"})
        EXPECT_TRUE(texts.contains(strings.t(QString::fromLatin1(key))))
            << key << " not in: " << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(QGuiApplication::layoutDirection(), card.language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // A locale name has the form "en_GB"; its first two letters are the language code.
    EXPECT_EQ(app.window()->locale().name().left(2), QString::fromStdString(card.language));

    // The start-up then keeps that language: nothing switches.
    test::waitForTask(controller.initialize());
    // Must hold before the session is compared, as a failed start would make that comparison
    // meaningless.
    ASSERT_FALSE(controller.startupError());
    EXPECT_EQ(controller.session().localeCode, card.language);
    EXPECT_EQ(QGuiApplication::layoutDirection(), card.language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // Done while the temporary folder still exists. The locals then go in reverse order: the app,
    // the controller it was given, and last the folder.
    EXPECT_TRUE(app.disposeController());
}

INSTANTIATE_TEST_SUITE_P(Sessions, LoadingCardLanguageTest, testing::ValuesIn(cardCases),
                         [](const testing::TestParamInfo<CardCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace nivora
