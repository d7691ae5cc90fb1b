/*
 * Drives the on-disk add-on storage inside a temporary directory and checks both the add-ons it
 * hands back and the files it leaves behind. An installation is a slot folder with the bytes plus
 * a small pointer file naming that slot, so most tests compare slot names before and after an
 * install, a rollback or a restore. The tests call the storage through the shared helpers and then
 * often change its files directly, to stand for damage or a crash. Damaged and hostile files come
 * from parameter tables, and the error text is compared exactly.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "addon_storage_test_support.h"
#include "data/addons/riwaya_catalog.h"
#include "data/hostile_files.h"
#include "data/addons/io_riwaya_addon_storage.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The path helpers repeat the storage's folder layout instead of asking the storage for it, so a
// change of layout shows up as failing tests.
class IoRiwayaAddonStorageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A child of the temporary directory that does not exist at first. Tests can therefore tell
    // that an operation wrote nothing by checking that this folder is still missing.
    QString root() const { return m_dir.path() + QStringLiteral("/nivora_riwaya_addons"); }
    QString codeDirectory(const QString &code = warsh(), const QString &version = QStringLiteral("1.0.0")) const
    {
        // With the default arguments this gives "<root>/versions/1.0.0/warsh". The pointer files
        // lie directly in it, the installed bytes under "slots".
        return root() + QStringLiteral("/versions/") + version + u'/' + code;
    }
    QString file(const QString &name) const { return codeDirectory() + u'/' + name; }
    // The slot a pointer file names, or "absent".
    QString pointerSlot(const QString &name) const
    {
        // Only a missing file counts as "absent". A pointer that is present but malformed makes
        // the JSON calls below throw, which fails the test instead of passing for a missing one.
        if (!QFileInfo::exists(file(name)))
            return QStringLiteral("absent");
        const Json pointer = Json::parse(readBytes(file(name)).toStdString());
        return QString::fromStdString(pointer.at("active_slot").get<std::string>());
    }
    QString slotFile(const QString &slot, const QString &name) const
    {
        return codeDirectory() + QStringLiteral("/slots/") + slot + u'/' + name;
    }

    // Must stay declared before the storage: members are initialized in declaration order, and the
    // storage's initializer calls root(), which reads this directory's path.
    QTemporaryDir m_dir;
    IoRiwayaAddonStorage storage{root()};
};

// Turns an exception into its message so that a test can compare it with EXPECT_EQ. When nothing
// is thrown the result is "no failure", which matches no expected message and so fails the
// comparison with a readable text.
std::string failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST_F(IoRiwayaAddonStorageTest, NarrationNeverInstalledHasNoCandidates)
{
    // All three reads treat a missing folder as an empty answer, not as an error.
    EXPECT_TRUE(candidatesOf(storage, warsh()).isEmpty());
    EXPECT_FALSE(addonOf(storage, warsh()).has_value());
    EXPECT_TRUE(codesOf(storage).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root())) << "reading creates nothing";
}

TEST_F(IoRiwayaAddonStorageTest, InstalledAddonIsReadBackExactlyWithItsFilesInPlace)
{
    // The marker runs through all the bytes of the sample, so a file taken from another
    // installation would show up in the comparisons.
    const StoredRiwayaAddon addon = sampleAddon("one");
    install(storage, warsh(), addon);

    const QList<StoredRiwayaAddonCandidate> candidates = candidatesOf(storage, warsh());
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.front().source, RiwayaAddonCandidateSource::active);
    expectSameAddon(candidates.front().addon, addon);

    const QString slot = pointerSlot(QStringLiteral("active.json"));
    // The slot's number is left open and only its form is checked. The tests read the name from
    // the pointer instead of assuming one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^slot-[0-9]+$")).match(slot).hasMatch()) << slot.toStdString();
    EXPECT_EQ(pointerSlot(QStringLiteral("active.backup.json")), "absent");
    // Compared byte for byte, so even a space after the colon would fail. The index further down
    // is compared as parsed JSON, where spacing and member order do not count.
    EXPECT_EQ(readBytes(file(QStringLiteral("active.json"))), "{\"active_slot\":\"" + slot.toUtf8() + "\"}");
    EXPECT_EQ(readBytes(slotFile(slot, QStringLiteral("catalog.json"))), addon.catalogBytes);
    EXPECT_EQ(readBytes(slotFile(slot, QStringLiteral("catalog.json.sig"))), addon.signatureBytes);
    EXPECT_EQ(readBytes(slotFile(slot, QStringLiteral("packages/riwaya-warsh.package"))),
              addon.packages.value(QStringLiteral("riwaya-warsh")));
    const Json index = Json::parse(readBytes(slotFile(slot, QStringLiteral("index.json"))).toStdString());
    EXPECT_EQ(index, Json::parse(R"({"data_release_version": "1.0.0", "code": "warsh", "package_files":
        {"font-warsh": "font-warsh.package", "riwaya-warsh": "riwaya-warsh.package"}})"));
    // A finished installation leaves no half-built slot in staging and no pending pointer under
    // its temporary name.
    EXPECT_TRUE(QDir(codeDirectory() + QStringLiteral("/staging")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.next.json"))));
}

// Follows the two pointers through the whole sequence. After the installs, active names the second
// slot and backup the first; one rollback makes the first active and leaves no backup; another
// leaves neither.
TEST_F(IoRiwayaAddonStorageTest, InstallsRollBackOneAtATime)
{
    install(storage, warsh(), sampleAddon("first"));
    const QString first = pointerSlot(QStringLiteral("active.json"));
    install(storage, warsh(), sampleAddon("second"));
    const QString second = pointerSlot(QStringLiteral("active.json"));
    // A new installation gets a slot of its own. Reusing the active one would overwrite the bytes
    // that the backup pointer has to keep reachable.
    EXPECT_NE(first, second);
    EXPECT_EQ(pointerSlot(QStringLiteral("active.backup.json")), first);

    const QList<StoredRiwayaAddonCandidate> candidates = candidatesOf(storage, warsh());
    // The order is part of the contract: the active installation comes first and the backup
    // second.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates.at(0).source, RiwayaAddonCandidateSource::active);
    expectSameAddon(candidates.at(0).addon, sampleAddon("second"));
    EXPECT_EQ(candidates.at(1).source, RiwayaAddonCandidateSource::backup);
    expectSameAddon(candidates.at(1).addon, sampleAddon("first"));

    rollBack(storage, warsh());
    EXPECT_EQ(pointerSlot(QStringLiteral("active.json")), first);
    EXPECT_EQ(pointerSlot(QStringLiteral("active.backup.json")), "absent");
    expectSameAddon(*addonOf(storage, warsh()), sampleAddon("first"));

    // With no backup left, rolling back ends with nothing active instead of failing. The slot's
    // files stay on disk, but without a pointer they are no longer offered.
    rollBack(storage, warsh());
    EXPECT_EQ(pointerSlot(QStringLiteral("active.json")), "absent");
    EXPECT_FALSE(addonOf(storage, warsh()).has_value());
    EXPECT_TRUE(QFileInfo::exists(slotFile(first, QStringLiteral("index.json")))) << "slots are never removed";
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.failed.json"))));
}

// Differs from a rollback in what happens to the backup pointer: a rollback uses it up, a restore
// keeps it, so both pointers end up naming the same slot.
TEST_F(IoRiwayaAddonStorageTest, RestoredBackupBecomesActiveAndStaysTheBackup)
{
    install(storage, warsh(), sampleAddon("first"));
    const QString first = pointerSlot(QStringLiteral("active.json"));
    install(storage, warsh(), sampleAddon("second"));

    restore(storage, warsh(), RiwayaAddonCandidateSource::active); // nothing to do
    // Restoring the active candidate must not switch to the backup, so the active pointer still
    // names a slot other than the first.
    EXPECT_NE(pointerSlot(QStringLiteral("active.json")), first);

    restore(storage, warsh(), RiwayaAddonCandidateSource::backup);
    EXPECT_EQ(pointerSlot(QStringLiteral("active.json")), first);
    EXPECT_EQ(pointerSlot(QStringLiteral("active.backup.json")), first);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.failed.json"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.next.json"))));
    expectSameAddon(*addonOf(storage, warsh()), sampleAddon("first"));
}

TEST_F(IoRiwayaAddonStorageTest, RestoringAVanishedBackupIsAStateError)
{
    install(storage, warsh(), sampleAddon("first"));
    install(storage, warsh(), sampleAddon("second"));
    // Removes only the pointer. The first slot's folder is still complete, which shows that the
    // restore depends on the pointer and not on finding a slot.
    QFile::remove(file(QStringLiteral("active.backup.json")));
    // FAIL() returns from the test without throwing, so the handler cannot swallow it. An
    // exception of another type leaves the block and fails the test as well.
    try {
        restore(storage, warsh(), RiwayaAddonCandidateSource::backup);
        FAIL() << "restored a missing backup";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "The riwaya add-on backup candidate no longer exists.");
    }
    // The refused restore must leave the active installation as it was.
    expectSameAddon(*addonOf(storage, warsh()), sampleAddon("second"));
}

TEST_F(IoRiwayaAddonStorageTest, BrokenActivePointerLeavesTheBackupAsTheOnlyCandidate)
{
    install(storage, warsh(), sampleAddon("first"));
    install(storage, warsh(), sampleAddon("second"));
    // An unreadable active pointer is passed over without an error as long as the backup can be
    // read.
    writeBytes(file(QStringLiteral("active.json")), "garbage");

    const QList<StoredRiwayaAddonCandidate> candidates = candidatesOf(storage, warsh());
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.front().source, RiwayaAddonCandidateSource::backup);
    expectSameAddon(candidates.front().addon, sampleAddon("first"));

    // Now neither pointer is usable. Asking for the candidates throws, while listing the codes
    // just leaves the narration out, so one damaged narration does not break the list.
    writeBytes(file(QStringLiteral("active.backup.json")), "{\"active_slot\": 7}");
    EXPECT_EQ(failureOf([&] { candidatesOf(storage, warsh()); }), "Invalid add-on pointer.");
    EXPECT_TRUE(codesOf(storage).isEmpty());
}

// One way to damage a finished installation, with the exact message that reading it must then
// give.
struct DamageCase {
    const char *name;
    // Called after the installation with the narration's folder and the active slot's folder, so a
    // case can reach the pointer as well as the slot's files.
    std::function<void(const QString &codeDirectory, const QString &slotDirectory)> damage;
    std::string message;
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class StoredDamage : public IoRiwayaAddonStorageTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(StoredDamage, IsReportedWithItsMessage)
{
    // Installs only once, so there is no backup to fall back on and the damage has to surface as
    // an exception.
    install(storage, warsh(), sampleAddon("one"));
    // The slot has to be looked up before the damage, since several cases overwrite the pointer it
    // is read from.
    const QString slotDirectory = codeDirectory() + QStringLiteral("/slots/") + pointerSlot(QStringLiteral("active.json"));
    GetParam().damage(codeDirectory(), slotDirectory);
    EXPECT_EQ(failureOf([&] { candidatesOf(storage, warsh()); }), GetParam().message);
}

namespace {

// Changes the index through the parser, so the result is still well-formed JSON and the case tests
// the checks on its content. Cases that need broken JSON or a repeated member edit the bytes
// instead, because a parsed object cannot hold the same key twice.
void editIndex(const QString &slotDirectory, const std::function<void(Json &)> &edit)
{
    const QString path = slotDirectory + QStringLiteral("/index.json");
    Json index = Json::parse(readBytes(path).toStdString());
    edit(index);
    writeBytes(path, QByteArray::fromStdString(index.dump()));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Storage, StoredDamage,
    testing::Values(
        DamageCase{"PointerNotAnObject",
                   [](const QString &code, const QString &) { writeBytes(code + "/active.json", "[\"slot-1\"]"); },
                   "Invalid add-on pointer."},
        DamageCase{"PointerWithTwoKeys",
                   [](const QString &code, const QString &) {
                       // The slot name has the usual form here; the extra member alone makes the
                       // pointer invalid.
                       writeBytes(code + "/active.json", R"({"active_slot": "slot-1", "previous_slot": "slot-0"})");
                   },
                   "Invalid add-on pointer fields."},
        DamageCase{"PointerClimbingOut",
                   [](const QString &code, const QString &) {
                       // Taken from "warsh/slots", the two steps up lead to the release's folder
                       // and from there to "shuba/slots/slot-1", a slot of another narration.
                       writeBytes(code + "/active.json", R"({"active_slot": "../../shuba/slots/slot-1"})");
                   },
                   "Unsafe add-on pointer slot."},
        DamageCase{"IndexNotJson",
                   [](const QString &, const QString &slot) { writeBytes(slot + "/index.json", "{"); },
                   "Invalid add-on index."},
        // A member given twice, whichever value a parser would keep.
        DamageCase{"IndexWithTwoCodes",
                   [](const QString &, const QString &slot) {
                       QByteArray index = readBytes(slot + "/index.json");
                       // Puts the false code in front of the real one. A parser that keeps the
                       // last value would see the correct "warsh" and miss the repetition.
                       index.replace("\"code\":", "\"code\":\"qaloun\",\"code\":");
                       writeBytes(slot + "/index.json", index);
                   },
                   "Invalid add-on index."},
        DamageCase{"PointerNamingTwoSlots",
                   [](const QString &code, const QString &) {
                       QByteArray pointer = readBytes(code + "/active.json");
                       pointer.replace("\"active_slot\":", "\"active_slot\":\"slot-1\",\"active_slot\":");
                       writeBytes(code + "/active.json", pointer);
                   },
                   "Invalid add-on pointer."},
        DamageCase{"IndexOfAnotherNarration",
                   [](const QString &, const QString &slot) {
                       // The index must agree with the folder it was found in. Here the folder
                       // says "warsh" and the index "qaloun".
                       editIndex(slot, [](Json &index) { index["code"] = "qaloun"; });
                   },
                   "Mismatched add-on index."},
        DamageCase{"IndexOfAnotherRelease",
                   [](const QString &, const QString &slot) {
                       editIndex(slot, [](Json &index) { index["data_release_version"] = "1.0.1"; });
                   },
                   "Mismatched add-on index."},
        DamageCase{"ThreePackages",
                   [](const QString &, const QString &slot) {
                       // No file named "extra.package" is created, and the message is still about
                       // the index, not about a file that cannot be read.
                       editIndex(slot, [](Json &index) { index["package_files"]["extra"] = "extra.package"; });
                   },
                   "Incomplete riwaya add-on package index."},
        DamageCase{"PackageFileInAnotherDirectory",
                   [](const QString &, const QString &slot) {
                       // From the "packages" folder this path leads to the slot's own
                       // catalog.json, which exists. The refusal thus comes from the form of the
                       // name, not from a missing file.
                       editIndex(slot, [](Json &index) { index["package_files"]["font-warsh"] = "../catalog.json"; });
                   },
                   "Unsafe riwaya add-on package index."},
        DamageCase{"PackageFileNotAText",
                   [](const QString &, const QString &slot) {
                       editIndex(slot, [](Json &index) { index["package_files"]["font-warsh"] = 3; });
                   },
                   "Unsafe riwaya add-on package index."}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(IoRiwayaAddonStorageTest, RefusesUnsupportedKeysAndPackageSetsBeforeWriting)
{
    try {
        install(storage, QStringLiteral("hafs"), sampleAddon("one"));
        FAIL() << "installed hafs";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Unsupported riwaya add-on");
        EXPECT_EQ(error.argumentName(), "code");
    }
    // Starts from a valid add-on and adds a third package, so the number of packages is the only
    // thing wrong.
    StoredRiwayaAddon three = sampleAddon("one");
    three.packages.insert(QStringLiteral("extra"), "x");
    try {
        install(storage, warsh(), three);
        FAIL() << "installed three packages";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Exactly text and font packages are required");
        EXPECT_EQ(error.argumentName(), "addon.packages");
    }
    // Checked after both refused installations, so it covers the two of them: the arguments are
    // judged before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(root()));
    // Reading applies the check on the code too: an unsupported one is an error, not an empty
    // list.
    EXPECT_THROW(candidatesOf(storage, QStringLiteral("kisai")), ArgumentError);
    EXPECT_THROW(validateRiwayaAddonStorageKey(SemanticVersion::parse(QStringLiteral("1.0.0")), QStringLiteral("hafs")),
                 ArgumentError);
}

TEST_F(IoRiwayaAddonStorageTest, UnsafePackageIdRemovesTheStagingSlotAndKeepsTheActiveOne)
{
    install(storage, warsh(), sampleAddon("first"));
    const QString first = pointerSlot(QStringLiteral("active.json"));
    // The font package is moved to the unsafe id, not added under it. The add-on still has two
    // packages, so it passes the check on their number and fails only at the id.
    StoredRiwayaAddon unsafe = sampleAddon("second");
    // Sorted after the text package, so one file is already staged.
    unsafe.packages.insert(QStringLiteral("zz/../../escape"), unsafe.packages.take(QStringLiteral("font-warsh")));
    try {
        install(storage, warsh(), unsafe);
        FAIL() << "installed an unsafe id";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Unsafe package id");
        EXPECT_EQ(error.argumentName(), "package id");
    }
    EXPECT_EQ(pointerSlot(QStringLiteral("active.json")), first);
    EXPECT_TRUE(QDir(codeDirectory() + QStringLiteral("/staging")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(codeDirectory() + QStringLiteral("/escape.package")));
    // The single folder is the first installation's slot; the failed one never reached "slots".
    EXPECT_TRUE(QDir(codeDirectory() + QStringLiteral("/slots")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1);
}

// Sets entries that must be skipped beside two readable narrations: one with a broken pointer, a
// staging folder, folders named after the unsupported codes kisai and hafs, and a plain file where
// a folder would be.
TEST_F(IoRiwayaAddonStorageTest, ListsReadableNarrationsOfOneReleaseOnly)
{
    install(storage, warsh(), sampleAddon("w"));
    install(storage, QStringLiteral("douri_abu_amr"), sampleAddon("d", QStringLiteral("douri_abu_amr")));
    install(storage, QStringLiteral("sousi"), sampleAddon("s", QStringLiteral("sousi")));
    writeBytes(codeDirectory(QStringLiteral("sousi")) + QStringLiteral("/active.json"), "broken");
    QDir().mkpath(root() + QStringLiteral("/versions/1.0.0/staging/slot-1"));
    QDir().mkpath(root() + QStringLiteral("/versions/1.0.0/kisai"));
    QDir().mkpath(root() + QStringLiteral("/versions/1.0.0/hafs"));
    writeBytes(root() + QStringLiteral("/versions/1.0.0/qaloun"), "a file, not a directory");

    EXPECT_EQ(codesOf(storage), QSet<QString>({QStringLiteral("warsh"), QStringLiteral("douri_abu_amr")}));
    // Another release has its own folder under "versions", so nothing installed for 1.0.0 shows up
    // in it.
    EXPECT_TRUE(codesOf(storage, QStringLiteral("1.1.0")).isEmpty());
    EXPECT_FALSE(addonOf(storage, warsh(), QStringLiteral("1.1.0")).has_value());
}

TEST_F(IoRiwayaAddonStorageTest, InstallAfterACrashBetweenPointerRenamesKeepsTheOldPointerAsBackup)
{
    install(storage, warsh(), sampleAddon("first"));
    const QString first = pointerSlot(QStringLiteral("active.json"));
    // The state a crash leaves after active.json became the backup and before
    // the new pointer took its name.
    QFile::rename(file(QStringLiteral("active.json")), file(QStringLiteral("active.backup.json")));
    // In this state the old installation is reachable only as the backup, and it is still offered.
    const QList<StoredRiwayaAddonCandidate> candidates = candidatesOf(storage, warsh());
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.front().source, RiwayaAddonCandidateSource::backup);

    // There is no active pointer to turn into the backup now. The install must keep the existing
    // backup pointer, or the rollback below would have nothing to return to.
    install(storage, warsh(), sampleAddon("second"));
    EXPECT_EQ(pointerSlot(QStringLiteral("active.backup.json")), first);
    rollBack(storage, warsh());
    expectSameAddon(*addonOf(storage, warsh()), sampleAddon("first"));
}

// Whatever stands in place of one of an installation's files (an endless
// device, a FIFO no one writes to) is refused at once with a message naming
// it, and the other installation stays readable.
namespace {

struct HostileAddonFile {
    const char *name;
    QString relativePath; // to the narration's folder; "<slot>" for the active slot
    HostileFile kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it the parameter would be printed as raw bytes.
void PrintTo(const HostileAddonFile &hostile, std::ostream *out)
{
    *out << hostile.name;
}

class HostileAddonFileTest : public IoRiwayaAddonStorageTest, public testing::WithParamInterface<HostileAddonFile> {};

} // namespace

TEST_P(HostileAddonFileTest, IsRefusedWithoutWaitingAndTheBackupServes)
{
    const StoredRiwayaAddon first = sampleAddon("one");
    install(storage, warsh(), first);
    // Kept for the end of the test, where the backup's slot is deleted by name.
    const QString firstSlot = pointerSlot(QStringLiteral("active.json"));
    install(storage, warsh(), sampleAddon("two"));
    const QString slot = pointerSlot(QStringLiteral("active.json"));
    // Works on a copy, because replace() changes the string in place and the parameter is const.
    // "active.json" has no placeholder and stays as it is.
    const QString hostile = codeDirectory() + u'/' + QString(GetParam().relativePath).replace(QStringLiteral("<slot>"), slot);
    ASSERT_TRUE(placeHostileFile(hostile, GetParam().kind));
    // Created before the first read and in scope until the test ends, so it spans both reads of
    // the hostile file.
    HangWatchdog watchdog("reading a hostile add-on file");

    const QList<StoredRiwayaAddonCandidate> candidates = candidatesOf(storage, warsh());
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.front().source, RiwayaAddonCandidateSource::backup);
    expectSameAddon(candidates.front().addon, first);

    // Without the backup the refusal is the answer, and it says what it is.
    ASSERT_TRUE(QDir(codeDirectory() + QStringLiteral("/slots/") + firstSlot).removeRecursively());
    // The backup pointer still exists but its slot is gone, so both candidates fail. The error
    // reported is the active one's, with the full path of the hostile file.
    EXPECT_EQ(failureOf([&] { candidatesOf(storage, warsh()); }),
              "Could not read " + hostile.toStdString() + ": it is not a regular file.");
}

// The two packages are tried with both kinds of hostile file, the other files with one kind each.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileAddonFileTest,
    testing::Values(
        HostileAddonFile{"textPackageEndless", "slots/<slot>/packages/riwaya-warsh.package", HostileFile::endlessDevice},
        HostileAddonFile{"textPackageFifo", "slots/<slot>/packages/riwaya-warsh.package", HostileFile::fifo},
        HostileAddonFile{"fontPackageEndless", "slots/<slot>/packages/font-warsh.package", HostileFile::endlessDevice},
        HostileAddonFile{"fontPackageFifo", "slots/<slot>/packages/font-warsh.package", HostileFile::fifo},
        HostileAddonFile{"catalogFifo", "slots/<slot>/catalog.json", HostileFile::fifo},
        HostileAddonFile{"signatureEndless", "slots/<slot>/catalog.json.sig", HostileFile::endlessDevice},
        HostileAddonFile{"indexFifo", "slots/<slot>/index.json", HostileFile::fifo},
        HostileAddonFile{"pointerEndless", "active.json", HostileFile::endlessDevice}),
    [](const auto &info) { return std::string(info.param.name); });

// The file has 8388609 bytes, one more than the limit. It is enlarged after a valid installation,
// so the refusal comes from reading.
TEST_F(IoRiwayaAddonStorageTest, APackageLargerThanItsKindAllowsIsNotRead)
{
    install(storage, warsh(), sampleAddon("one"));
    const QString slot = pointerSlot(QStringLiteral("active.json"));
    const QString text = slotFile(slot, QStringLiteral("packages/riwaya-warsh.package"));
    writeBytes(text, QByteArray(RiwayaAddonPackage::maximumTextBytes + 1, 't'));
    EXPECT_EQ(failureOf([&] { candidatesOf(storage, warsh()); }),
              "Could not read " + text.toStdString() + ": it is larger than the limit of 8388608 bytes.");
}
