/*
 * Checks the list of licenses and the page that shows it. Registration fills a list shared by the
 * whole process, and the page reads its entries from there and loads their texts through an asset
 * bundle. Each test therefore registers first, which works in any order because a repeated
 * registration adds nothing. Opening an entry is finished when the page emits textShown, so the
 * tests wait for that signal before they read the text.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "data/content/asset_bundle.h"
#include "support/qt/qt_printers.h"
#include "support/test_paths.h"
#include "ui/licenses/nivora_licenses.h"

namespace nivora {
namespace {

std::shared_ptr<AssetBundle> sourceTree()
{
    // Asset paths start with "assets/": the bundle's root is the repository.
    return std::make_shared<FolderAssetBundle>(QString::fromStdString(test::sourceDir().string()));
}

TEST(NivoraLicenses, RegistersTheFourEntriesOnceInOrder)
{
    registerNivoraLicenses();
    registerNivoraLicenses();
    const std::vector<LicenseEntry> &entries = registeredLicenses();
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].packages, (QStringList{QStringLiteral("Roboto"), QStringLiteral("Amiri")}));
    EXPECT_EQ(entries[0].textAsset, QStringLiteral("assets/licenses/UI_FONT_OFL.txt"));
    EXPECT_EQ(entries[1].packages.size(), 10);
    EXPECT_EQ(entries[1].packages.first(), QStringLiteral("KFGQPC Quran fonts"));
    EXPECT_EQ(entries[1].packages.last(), QStringLiteral("UthmanTN"));
    EXPECT_EQ(entries[1].textAsset, QStringLiteral("assets/licenses/KFGQPC_FONT_EULA.txt"));
    EXPECT_EQ(entries[2].packages.mid(0, 4),
              (QStringList{QStringLiteral("Nivora Quran data"), QStringLiteral("KFGQPC developer data"),
                           QStringLiteral("Tanzil Project"), QStringLiteral("Quranic Arabic Corpus")}));
    EXPECT_EQ(entries[2].textAsset, QStringLiteral("assets/licenses/QURAN_DATA_NOTICES.txt"));
    EXPECT_EQ(entries[3].packages, QStringList{QStringLiteral("Material Icons")});
    // Every text is there: in the package, or compiled into the library.
    FolderAssetBundle tree(QString::fromStdString(test::sourceDir().string()));
    for (const LicenseEntry &entry : entries)
        EXPECT_FALSE(tree.readNow(entry.textAsset).isEmpty()) << entry.textAsset.toStdString();
    // The prefix ":/" is the root of Qt's compiled-in resources, so this reads the last text
    // without touching the source tree.
    EXPECT_FALSE(FolderAssetBundle(QStringLiteral(":/")).readNow(entries[3].textAsset).isEmpty());
}

TEST(LicensePage, ListsTheEntriesAndOpensTheirFullText)
{
    registerNivoraLicenses();
    LicensePage page(sourceTree(), AppStrings::forLocale(QStringView(u"en")));
    page.resize(700, 600);
    page.show();
    QListWidget *list = page.entryList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Roboto, Amiri"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Licenses and attributions"));

    // Set up before the click, so that a text shown at once is counted too.
    QSignalSpy shown(&page, &LicensePage::textShown);
    const QRect second = list->visualItemRect(list->item(1));
    // The list scrolls, so its items live on the viewport: item rectangles are in viewport
    // coordinates and the click has to be sent there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // The count is tested first because wait() waits for a further signal and would time out if
    // the text had already been shown.
    ASSERT_TRUE(shown.count() == 1 || shown.wait(5000));
    EXPECT_EQ(page.openedEntry(), 1);
    EXPECT_TRUE(page.shownText().startsWith(QStringLiteral("Fonts of the Quran text")));

    auto *back = page.findChild<QPushButton *>(QStringLiteral("licenseBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back")); // it goes back to the list
    QTest::mouseClick(back, Qt::LeftButton);
    // -1 means that no entry is open and the list is showing again.
    EXPECT_EQ(page.openedEntry(), -1);

    page.openEntry(3);
    // The spy keeps counting from the first entry, so the second text makes two.
    ASSERT_TRUE(shown.count() == 2 || shown.wait(5000));
    EXPECT_TRUE(page.shownText().contains(QStringLiteral("Apache License")));
}

} // namespace
} // namespace nivora
