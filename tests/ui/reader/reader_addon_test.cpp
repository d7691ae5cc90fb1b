// The reader and the surah index on a narration add-on: the Warsh add-on
// built from the Complex's text, published on the loopback update server,
// installed by the real controller into a temporary profile on the shipped
// content, and read.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "content_builder.h"
#include "package_files.h"
#include "page_fixture.h"
#include "services/addons/addon_test_support.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "tools/nivora-content/temporary_directory.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "ui/surahs/surah_index_screen.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

namespace fs = std::filesystem;
using namespace test;
using namespace std::chrono_literals;

// Builds real add-ons once, then for each test publishes one to a loopback server, installs it
// through the controller, selects it and checks the screens made on top. Control runs in a fixed
// order: manifest, published release, controller, catalog, install, select, and only then a
// screen. The tests share the built files but have their own profile directory, server and
// controller. Expected texts come from the same string table the screens use, looked up in
// English.
const QString kWarsh = QStringLiteral("warsh");

// The length is passed explicitly because gzip and font data may hold zero bytes, where a plain
// C-string conversion would stop.
QByteArray bytesOf(const fs::path &file)
{
    const std::string bytes = content::readFileBytes(file);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Works without the controller, so it matches what a screen shows only while the controller's
// locale is also "en", which SetUp arranges.
QString en(const char *key)
{
    return AppStrings::forLocale(QStringLiteral("en")).t(QString::fromLatin1(key));
}

// Member order matters here: members are built top to bottom and destroyed in reverse, so the
// directory and the server exist before the add-on service that takes values from them.
class ReaderOnWarsh : public testing::Test {
protected:
    // The add-ons are built once for the suite.
    static void SetUpTestSuite()
    {
        s_built = content::makeTemporaryDirectory();
        content::BuildOptions options;
        options.sourcesDir = sourceDir() / "content-sources";
        options.outputDir = s_built / "assets";
        options.addonsOutputDir = s_built / "addons";
        options.engineOutputs = false;
        content::buildContentPackage(options);
    }
    static void TearDownTestSuite() { fs::remove_all(s_built); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown.
        ASSERT_TRUE(m_dir.isValid());
        pageFonts();
        // The reader and the content service need each other. The reader is made first so that its
        // callback can go into the content service's construction, and attach() then gives it the
        // service, before the manifest is loaded.
        auto addonReader = std::make_shared<InstalledRiwayaAddonReader>(
            addons, []() -> QCoro::Task<std::optional<SemanticVersion>> { co_return std::nullopt; }, version("1.0.0"));
        content = shippedContentService({}, addonReader->callback());
        addonReader->attach(content.get());
        waitForTask(content->loadManifest());
        // The release carries the hash of the asset manifest, so it can be put together only after
        // loadManifest() has finished.
        RiwayaCatalogRelease release{version("1.0.0"), version("1.0.0"), content->assetManifestSha256(),
                                     version("1.0.0"), *parseUtcTimestamp(QStringLiteral("2026-12-01T00:00:00Z")),
                                     {RiwayaAddonSource{kWarsh, bytesOf(s_built / "addons" / "riwaya_warsh.json.gz"),
                                                        bytesOf(s_built / "addons" / "UthmanicWarsh.ttf")}}};
        server.publish(release);

        // The store lives under m_dir, beside the installed add-ons, so each test starts from an
        // empty profile.
        controller = std::make_unique<AppController>(
            content, addons, nullptr, controllerOptions(m_dir.filePath(QStringLiteral("store")), QLocale(QLocale::English), 50ms));
        waitForTask(controller->initialize());
        ASSERT_FALSE(controller->startupError());
        waitForTask(controller->setLocale(QStringLiteral("en")));
        // Installing needs the verified catalog, and refreshing is what returns it. Selection
        // comes last, once the narration is installed.
        const std::optional<VerifiedRiwayaCatalog> catalog = waitForTask(controller->refreshRiwayaCatalog());
        ASSERT_TRUE(catalog);
        waitForTask(controller->installRiwayaAddon(kWarsh, *catalog));
        waitForTask(controller->selectRiwaya(kWarsh));
        // Confirms that the selection took effect, so a later failure points at a screen and not
        // at this preparation.
        ASSERT_EQ(controller->session().riwayaCode, "warsh");
    }
    void TearDown() override
    {
        // The screens were built on a reference to the controller, so they go before it is
        // disposed. The null check covers a SetUp that stopped before making the controller.
        reader.reset();
        index.reset();
        if (controller)
            waitForTask(controller->dispose());
    }

    // The notice area is a child of the reader, which owns and deletes it. A failed assertion
    // inside this helper or settleReader() ends only the helper, not the calling test.
    void showReader()
    {
        reader = std::make_unique<ReaderScreen>(*controller);
        notices = new NoticeArea(reader.get());
        reader->resize(1000, 800);
        reader->show();
        settleReader();
    }
    // The first pass lets queued events start a page movement, which the wait then sees through to
    // its end. The second delivers whatever that movement queued.
    void settleReader()
    {
        QApplication::processEvents();
        ASSERT_TRUE(waitUntil([this] { return !reader->pager()->isMoving(); }));
        QApplication::processEvents();
    }

    static inline fs::path s_built;
    QTemporaryDir m_dir;
    AddonTestServer server;
    std::shared_ptr<RiwayaAddonService> addons = std::make_shared<RiwayaAddonService>(
        server.key().publicKey, version("1.0.0"),
        std::make_shared<IoRiwayaAddonStorage>(m_dir.filePath(QStringLiteral("addons"))), server.catalogUri(),
        RiwayaAddonServiceOptions{testTransport(), std::chrono::milliseconds(5)});
    std::shared_ptr<QuranAssetService> content;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ReaderScreen> reader;
    // Not owned: it is valid only while the reader lives, and null until showReader() runs.
    NoticeArea *notices = nullptr;
    std::unique_ptr<SurahIndexScreen> index;
};

TEST_F(ReaderOnWarsh, ListsTheFourModesOfEveryNarrationAndTheHafsOnlyNote)
{
    showReader();
    auto *modes = reader->findChild<QComboBox *>(QStringLiteral("reader-mode"));
    ASSERT_TRUE(modes);
    QStringList listed;
    for (int i = 0; i < modes->count(); ++i)
        listed << modes->itemText(i);
    // Comparing whole lists checks the order too, and fails on an extra or missing mode.
    EXPECT_EQ(listed, (QStringList{en("mushafPages"), en("tadabbur"), en("companionsDivision"), en("surahs")}));
    auto *info = reader->findChild<QToolButton *>(QStringLiteral("reader-hafs-only-info"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->toolTip(), en("traditionalHafsOnly"));
    EXPECT_EQ(info->accessibleName(), en("traditionalHafsOnly"));
}

TEST_F(ReaderOnWarsh, GeneratesTheTadabburDivisionBehindTheLongOperationDialogAndReportsAFailure)
{
    // Tadabbur on a narration without its division yet: the panel offers it.
    controller->setReaderMode(ReaderDisplayMode::tadabbur);
    // The mode is set before the screen exists, so the panel is there from the first showing.
    showReader();
    ASSERT_TRUE(controller->needsDefaultTadabburPlan());
    auto *button = reader->findChild<QPushButton *>(QStringLiteral("reader-generate-tadabbur-button"));
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->text(), en("generateTadabbur"));

    // The division is made, but it cannot be kept: the store refuses writes.
    breakStoreWrites(m_dir.filePath(QStringLiteral("store")));
    QTest::mouseClick(button, Qt::LeftButton);
    // The dialog deletes itself once the operation ends.
    QPointer<LongOperationDialog> dialog;
    // The dialog is searched for among the top-level windows because the reader offers no handle
    // to it here. Each poll processes the search afresh until a visible one turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<LongOperationDialog *>(widget); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->indicator()->displayedStatus(), en("generating"));
    // The long limit leaves room for the division to be generated in full before the failed write
    // is reported.
    ASSERT_TRUE(waitUntil([&] { return notices->isShowing(); }, 120s));
    EXPECT_TRUE(notices->currentText().startsWith(en("planGenerationFailed") + QStringLiteral(": ")))
        << notices->currentText().toStdString();
    // The 2 stands for the colon and the space. With a message of N characters the notice must
    // have at least N + 3, so a prefix with no reason after it fails.
    EXPECT_GT(notices->currentText().size(), en("planGenerationFailed").size() + 2);
    // A dialog already deleted leaves the QPointer null, which passes just like a hidden one.
    EXPECT_FALSE(dialog && dialog->isVisible());
    mendStoreWrites(m_dir.filePath(QStringLiteral("store")));

    // The division made is in use for this run: the reader pages through it.
    settleReader();
    EXPECT_FALSE(controller->needsDefaultTadabburPlan());
    EXPECT_GT(reader->pager()->count(), 1);
    EXPECT_TRUE(reader->pageWidget(reader->pager()->currentPage()));
}

TEST_F(ReaderOnWarsh, SurahIndexCountsAyahsAsTheNarrationDoes)
{
    // Warsh counts the ayahs of al-Baqara as the Medinans do, not as Hafs.
    int baqara = 0;
    int fatiha = 0;
    // Both counts come from the narration's own ayah list, so the expected numbers are not written
    // into the test.
    for (const QuranAyah &ayah : controller->runtimeRiwaya()->ayahs()) {
        baqara += ayah.ref.surah == 2 ? 1 : 0;
        fatiha += ayah.ref.surah == 1 ? 1 : 0;
    }
    // Were the count 286, the last check below would contradict the one before it, so the test
    // stops here.
    ASSERT_NE(baqara, 286);
    index = std::make_unique<SurahIndexScreen>(*controller);
    showAt(*index, {900, 760});
    // Uses EXPECT because an ASSERT cannot return from a lambda that yields a value; a missing
    // card gives an empty string and the caller's check fails as well. The bar keeps neighbouring
    // labels apart: "28" followed by "6" becomes "28|6" and cannot read as 286.
    const auto subtitle = [&](int surah) {
        QWidget *card = index->findChild<QWidget *>(QStringLiteral("surah-card-") + QString::number(surah));
        EXPECT_TRUE(card);
        QStringList texts;
        if (card) {
            for (QLabel *label : card->findChildren<QLabel *>())
                texts << label->text();
        }
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(subtitle(1).contains(en("ayahCount") + QStringLiteral(": ") + QString::number(fatiha)))
        << subtitle(1).toStdString();
    EXPECT_TRUE(subtitle(2).contains(en("ayahCount") + QStringLiteral(": ") + QString::number(baqara)))
        << subtitle(2).toStdString();
    EXPECT_FALSE(subtitle(2).contains(QStringLiteral(": 286")));
}

} // namespace
} // namespace nivora
