/*
 * Drives the on-disk update storage through activation, rollback and lookup, then checks both what
 * it reports and the exact files it leaves. The fixture gives each test a fresh temporary folder
 * and one storage over it. Tests usually install one or more releases, alter files under the root
 * by hand, and ask the same storage object again, so its answers must follow the disk.
 * Parameterised fixtures derive from the base one and repeat a test body over malformed pointers,
 * unreadable pointers, hostile packages and slot names. A pointer that cannot be read or parsed
 * counts as missing, while a parsed pointer with a forbidden slot, or a broken index, raises an
 * error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data/updates/io_update_storage.h"
#include "data/updates/update_manifest_exception.h"
#include "data/hostile_files.h"
#include "engine/errors.h"
#include "manifest_samples.h"
#include "storage_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Base fixture: the helpers build paths below one root and read pointers straight from disk, so
// expectations do not depend on the storage's own view of them.
class IoUpdateStorageTest : public testing::Test {
protected:
    // Names a folder inside the temporary directory without creating it; tests that write there
    // before any install must call mkpath first.
    QString root() const { return m_directory.filePath(QStringLiteral("nivora_content_updates")); }
    QString file(const QString &relative) const { return root() + u'/' + relative; }

    // Parses with the production parser, so a malformed pointer file surfaces here as an exception
    // instead of a comparison failure.
    ReleasePointer pointerIn(const char *name) const { return ReleasePointer::parse(readBytes(file(QString::fromLatin1(name)))); }

    // Installs a release and returns its slot.
    QString install(const char *version, const QByteArray &marker = "v1")
    {
        // The marker ends up in the payload bytes ("common bytes v1"), which lets a test tell from
        // a package's content which release served it.
        activate(m_storage, manifestOf(version), samplePayloads(marker));
        // The slot name is generated during activation, so it is read back from the pointer. The
        // dereference needs a pointer with an active slot, which a completed activation leaves.
        return *pointerIn("active.json").activeSlot;
    }

    // A message of the FormatError that `call` raises.
    template<typename Call>
    std::string formatErrorOf(Call call)
    {
        // Only FormatError is caught; an exception of an unrelated type leaves the helper and
        // fails the test, so a wrong error type cannot pass as a wrong message.
        try {
            call();
        } catch (const FormatError &error) {
            return error.what();
        }
        // Returned when nothing was thrown; it equals none of the expected messages, so a missing
        // error shows up as a readable mismatch.
        return "no error";
    }

    // Must stay declared before m_storage: members are initialised in declaration order, and
    // root() reads this directory while the storage is being constructed. Destruction runs in
    // reverse, so the folder outlives the storage.
    QTemporaryDir m_directory;
    IoUpdateStorage m_storage{root()};
};

// Queries and a rollback on an empty installation answer "nothing" or false instead of failing,
// and must not create the root as a side effect.
TEST_F(IoUpdateStorageTest, WithoutARootNothingIsActiveAndNothingIsCreated)
{
    EXPECT_FALSE(readActive(m_storage).has_value());
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("common")).has_value());
    EXPECT_FALSE(rollBack(m_storage));
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(IoUpdateStorageTest, ActivationStoresTheReleaseAndPointsAtIt)
{
    const QString slot = install("1.2.0");

    // The slot is the version, a hyphen and exactly 16 digits, for example 1.2.0-0000000000000001
    // in form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\.2\\.0-\\d{16}$")).match(slot).hasMatch()) << slot.toStdString();
    // Compared byte for byte: with no earlier release the previous_slot member is left out, not
    // written as null.
    EXPECT_EQ(readBytes(file(QStringLiteral("active.json"))), QByteArray("{\"active_slot\":\"") + slot.toUtf8() + "\"}");
    // A first activation has no older pointer to keep, so no backup may appear; the next-pointer
    // file and the staging content are intermediate and must be gone as well.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.backup.json"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.next.json"))));
    EXPECT_TRUE(QDir(file(QStringLiteral("staging"))).isEmpty());
    EXPECT_EQ(readBytes(file(QStringLiteral("releases/%1/packages/common.package").arg(slot))), "common bytes v1");

    const std::optional<StoredUpdateRelease> release = readActive(m_storage);
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->manifest.toJson(), manifestOf("1.2.0").toJson());
    EXPECT_EQ(release->installedPackageIds, (QSet<QString>{QStringLiteral("common"), QStringLiteral("riwaya-warsh")}));
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("riwaya-warsh")), QByteArray("warsh bytes v1"));
    // A package that the release did not store yields no value, which is distinct from an error.
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("ready-plans")).has_value());
}

// Pins the stored index format: ids as an array in storing order, a map from id to file name that
// later lookups go through, and the publication time in UTC with milliseconds.
TEST_F(IoUpdateStorageTest, IndexRecordsPackagesInStoringOrder)
{
    const QString slot = install("1.2.0");
    const Json index = Json::parse(readBytes(file(QStringLiteral("releases/%1/index.json").arg(slot))).toStdString());
    EXPECT_EQ(index["installed_package_ids"], Json::array({"common", "riwaya-warsh"}));
    EXPECT_EQ(index["package_files"], Json({{"common", "common.package"}, {"riwaya-warsh", "riwaya-warsh.package"}}));
    EXPECT_EQ(index["manifest"]["published_at"], "2025-03-01T08:30:00.000Z");
}

// install R1, install R2, rollback, rollback: the pointer and its backup at
// every step.
TEST_F(IoUpdateStorageTest, RollbackSwapsAndASecondRollbackUndoesIt)
{
    // ReleasePointer values are written as {active, previous}. After both installs active.json is
    // {r2, r1}, and the backup is the pointer it replaced, {r1, none}.
    const QString r1 = install("1.1.0");
    const QString r2 = install("1.2.0", "v2");
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r2, r1}));
    EXPECT_EQ(pointerIn("active.backup.json"), (ReleasePointer{r1, std::nullopt}));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.2.0"));
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("common")), QByteArray("common bytes v2"));

    EXPECT_TRUE(rollBack(m_storage));
    // The rollback swaps the two slots, {r2, r1} to {r1, r2}, and the backup takes the value
    // active.json held just before, {r2, r1}. Both release folders have to stay on disk, since the
    // second rollback returns to r2.
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r1, r2}));
    EXPECT_EQ(pointerIn("active.backup.json"), (ReleasePointer{r2, r1}));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.1.0"));
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("common")), QByteArray("common bytes v1"));

    EXPECT_TRUE(rollBack(m_storage));
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r2, r1}));
    EXPECT_EQ(pointerIn("active.backup.json"), (ReleasePointer{r1, r2}));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.2.0"));
}

// With only one release the swap turns {r1, none} into {none, r1}. A pointer without an active
// slot is therefore valid as long as it names a previous one, and it means the bundled data is in
// force.
TEST_F(IoUpdateStorageTest, RollingBackTheFirstReleaseReturnsToTheBundledData)
{
    const QString r1 = install("1.1.0");
    EXPECT_TRUE(rollBack(m_storage));
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{std::nullopt, r1}));
    EXPECT_EQ(readBytes(file(QStringLiteral("active.json"))), QByteArray("{\"previous_slot\":\"") + r1.toUtf8() + "\"}");
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("bundled"));
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("common")).has_value());

    // Swapping {none, r1} again gives {r1, none}, so the release comes back without being
    // installed a second time.
    EXPECT_TRUE(rollBack(m_storage));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.1.0"));
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r1, std::nullopt}));
}

TEST_F(IoUpdateStorageTest, WithoutTheActivePointerTheBackupIsInForce)
{
    install("1.1.0");
    install("1.2.0");
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("active.json"))));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.1.0"));
}

// A crash between the two pointer renames leaves the old pointer only as the
// backup. The next activation must keep that backup until the new pointer is
// in place, and record the release it names as the previous one.
TEST_F(IoUpdateStorageTest, ActivationAfterALostActivePointerKeepsTheBackup)
{
    const QString r1 = install("1.1.0");
    const QString r2 = install("1.2.0");
    // Removing the old backup and renaming active.json into its place leaves {r2, r1} as the
    // backup, which is why 1.2.0 is still in force before the next install.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("active.backup.json"))));
    ASSERT_TRUE(QFile::rename(file(QStringLiteral("active.json")), file(QStringLiteral("active.backup.json"))));
    // Bytes that are no pointer stand where the next pointer gets written; the activation has to
    // replace them and not stop at them or adopt them.
    writeBytes(file(QStringLiteral("active.next.json")), "left over");
    ASSERT_EQ(effectiveVersion(m_storage), QStringLiteral("1.2.0"));

    const QString r3 = install("1.3.0");
    // The previous slot comes from the backup, giving {r3, r2}, and the backup itself must still
    // read {r2, r1}.
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r3, r2}));
    EXPECT_EQ(pointerIn("active.backup.json"), (ReleasePointer{r2, r1}));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("active.next.json"))));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.3.0"));
}

// One malformed pointer text and the error it must give.
struct PointerCase {
    const char *content;
    // Empty means that only the beginning of the message is checked, because the rest is the JSON
    // parser's own wording.
    const char *message;
};

// Adds the parameter to the base fixture, so its helpers and fresh directory are available for
// each case.
class MalformedPointer : public IoUpdateStorageTest, public testing::WithParamInterface<PointerCase> {};

TEST_P(MalformedPointer, IsAFormatErrorOfThePointerAndCountsAsMissing)
{
    const std::string expected = GetParam().message;
    auto matches = [&](const std::string &message) {
        // rfind with position 0 can match only at the start, so it acts as a prefix test.
        return expected.empty() ? message.rfind("Invalid JSON in update pointer", 0) == 0 : message == expected;
    };
    // The parser itself raises the error; the storage calls further down meet the same text and
    // treat it as no pointer.
    EXPECT_PRED1(matches, formatErrorOf([&] { ReleasePointer::parse(QByteArray(GetParam().content)); }));

    ASSERT_TRUE(QDir().mkpath(root()));
    writeBytes(file(QStringLiteral("active.json")), GetParam().content);
    EXPECT_FALSE(readActive(m_storage).has_value());
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("common")).has_value());
    EXPECT_FALSE(rollBack(m_storage));
    // A rollback that returns false must leave the file as it found it, malformed bytes included.
    EXPECT_EQ(readBytes(file(QStringLiteral("active.json"))), QByteArray(GetParam().content));
}

// The first two are valid JSON but no object; the next four are objects with no slot or a slot of
// the wrong type, two nulls counting as no slot. The last three must fail as JSON: "[1e999]" would
// otherwise be reported like "[]", but its number is out of range.
INSTANTIATE_TEST_SUITE_P(
    Pointers, MalformedPointer,
    testing::Values(PointerCase{"[]", "Invalid update pointer."}, PointerCase{"\"r1\"", "Invalid update pointer."},
                    PointerCase{"{}", "Invalid update pointer fields."},
                    PointerCase{"{\"active_slot\":null,\"previous_slot\":null}", "Invalid update pointer fields."},
                    PointerCase{"{\"active_slot\":5}", "Invalid update pointer fields."},
                    PointerCase{"{\"active_slot\":\"r1\",\"previous_slot\":[]}", "Invalid update pointer fields."},
                    PointerCase{"{\"active_slot\":", ""}, PointerCase{"", ""}, PointerCase{"[1e999]", ""}));

// An active.json that cannot be read is treated as a missing one: the
// backup is in force, else the build's own data; nothing fails, and the
// next activation puts a readable pointer in its place and keeps what stood
// there.
struct UnreadablePointerCase {
    // Also used as the test name suffix, so it may hold only letters and digits.
    const char *name;
    // Puts the unreadable form at the path, where an installed active.json already stands; returns
    // false if that could not be set up.
    std::function<bool(const QString &path)> place;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const UnreadablePointerCase &pointerCase, std::ostream *out)
{
    *out << pointerCase.name;
}

// Removes the existing file before writing the new one. The constant true only fits the function
// to the `place` signature.
bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    writeBytes(path, bytes);
    return true;
}

// "cutShort" ends inside a string, while "emptyObject" is valid JSON that names no slot. "folder"
// has to remove the file before mkpath can use its name, and the inner folder keeps it from being
// empty, so it cannot be cleared or replaced like a file.
const UnreadablePointerCase unreadablePointers[] = {
    {"empty", [](const QString &path) { return writeText(path, ""); }},
    {"cutShort", [](const QString &path) { return writeText(path, "{\"active_slot\":\"1.2"); }},
    {"emptyObject", [](const QString &path) { return writeText(path, "{}"); }},
    {"folder", [](const QString &path) { return QFile::remove(path) && QDir().mkpath(path + "/inside"); }},
    {"linkToAnEndlessDevice", [](const QString &path) { return placeHostileFile(path, HostileFile::endlessDevice); }},
    {"fifo", [](const QString &path) { return placeHostileFile(path, HostileFile::fifo); }},
};

class UnreadablePointer : public IoUpdateStorageTest, public testing::WithParamInterface<UnreadablePointerCase> {};

TEST_P(UnreadablePointer, LeavesTheBackupInForce)
{
    const QString r1 = install("1.1.0");
    const QString r2 = install("1.2.0");
    ASSERT_TRUE(GetParam().place(file(QStringLiteral("active.json"))));
    // Opening a fifo without a writer can block and an endless device never reaches its end, so
    // the watchdog covers all reads from here to the end of the test.
    HangWatchdog watchdog("reading an unreadable update pointer");

    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.1.0"));
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("common")), QByteArray("common bytes v1"));

    const QString r3 = install("1.3.0");
    // Only the unreadable pointer named r2, so the new pointer builds on the backup {r1, none} and
    // records r1 as the previous release.
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r3, r1}));
    // The backup keeps its value: the unreadable file must not be moved over the one good pointer.
    EXPECT_EQ(pointerIn("active.backup.json"), (ReleasePointer{r1, std::nullopt}));
    // exists() follows links and is false for a link whose target is missing, so a link set aside
    // is also accepted by itself.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("active.damaged.json")))
                || QFileInfo(file(QStringLiteral("active.damaged.json"))).isSymLink());
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.3.0"));
    EXPECT_TRUE(rollBack(m_storage));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.1.0"));
}

// A single install leaves no backup, so an unreadable active.json leaves no pointer at all and
// there is nothing to roll back to.
TEST_P(UnreadablePointer, WithoutABackupLeavesTheBuildsDataInForce)
{
    install("1.1.0");
    ASSERT_TRUE(GetParam().place(file(QStringLiteral("active.json"))));
    HangWatchdog watchdog("reading an unreadable update pointer");

    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("bundled"));
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("common")).has_value());
    EXPECT_FALSE(rollBack(m_storage));

    const QString r2 = install("1.2.0");
    // With no readable predecessor the new release has no previous slot, although the folder of
    // 1.1.0 was installed earlier.
    EXPECT_EQ(pointerIn("active.json"), (ReleasePointer{r2, std::nullopt}));
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.2.0"));
}

INSTANTIATE_TEST_SUITE_P(Forms, UnreadablePointer, testing::ValuesIn(unreadablePointers),
                         [](const auto &info) { return std::string(info.param.name); });

// A package that is no regular file, or larger than its manifest says, is
// refused at once with a message naming it, without being read.
class HostilePackage : public IoUpdateStorageTest, public testing::WithParamInterface<HostileFile> {};

TEST_P(HostilePackage, IsRefusedWithoutWaiting)
{
    const QString slot = install("1.2.0");
    const QString package = file(QStringLiteral("releases/%1/packages/common.package").arg(slot));
    ASSERT_TRUE(placeHostileFile(package, GetParam()));
    HangWatchdog watchdog("reading a hostile update package");
    try {
        readPackage(m_storage, QStringLiteral("common"));
        // ADD_FAILURE records the failure without leaving the test, so the check of the other
        // package still runs.
        ADD_FAILURE() << "no error";
    } catch (const UnusableFileError &error) {
        EXPECT_EQ(error.what(), "Could not read " + package.toStdString() + ": it is not a regular file.");
    }
    // The refusal concerns one package only; the rest of the same release stays readable.
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("riwaya-warsh")), QByteArray("warsh bytes v1"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostilePackage, testing::Values(HostileFile::endlessDevice, HostileFile::fifo),
                         [](const auto &info) { return std::string(hostileFileName(info.param)); });

// The size in the manifest is an inclusive upper limit: 1235 bytes are refused and 1234 are read.
// It is no exact size, as the 15-byte "common bytes v1" is read under the same limit in other
// tests.
TEST_F(IoUpdateStorageTest, APackageLargerThanItsManifestSaysIsNotRead)
{
    const QString slot = install("1.2.0");
    const QString package = file(QStringLiteral("releases/%1/packages/common.package").arg(slot));
    writeBytes(package, QByteArray(1235, 'x')); // the manifest lists 1234 bytes
    try {
        readPackage(m_storage, QStringLiteral("common"));
        ADD_FAILURE() << "no error";
    } catch (const UnusableFileError &error) {
        EXPECT_EQ(error.what(),
                  "Could not read " + package.toStdString() + ": it is larger than the limit of 1234 bytes.");
    }
    writeBytes(package, QByteArray(1234, 'x'));
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("common")), QByteArray(1234, 'x'));
}

class UnsafeSlot : public IoUpdateStorageTest, public testing::WithParamInterface<const char *> {};

// Unlike a malformed pointer, one that parses but names a forbidden slot is not treated as
// missing: each call raises the error. No releases folder exists here, so the error has to come
// from checking the name and not from a failed read.
TEST_P(UnsafeSlot, IsRefusedBeforeAnyFileIsRead)
{
    ASSERT_TRUE(QDir().mkpath(root()));
    // Both members get the same name because a rollback moves to the previous slot, while the
    // reads use the active one.
    const Json pointer = {{"active_slot", GetParam()}, {"previous_slot", GetParam()}};
    writeBytes(file(QStringLiteral("active.json")), QByteArray::fromStdString(pointer.dump()));
    EXPECT_EQ(formatErrorOf([&] { readActive(m_storage); }), "Unsafe update release slot.");
    EXPECT_EQ(formatErrorOf([&] { readPackage(m_storage, QStringLiteral("common")); }),
              "Unsafe update release slot.");
    EXPECT_EQ(formatErrorOf([&] { rollBack(m_storage); }), "Unsafe update release slot.");
}

// "..", "." and "" name the directory itself or its parent, though each is
// its own last path component.
INSTANTIATE_TEST_SUITE_P(Slots, UnsafeSlot, testing::Values("../1.2.0-1", "a/b", "a\\b", "..", ".", "", "/etc"));

TEST_F(IoUpdateStorageTest, MalformedIndexIsAFormatError)
{
    const QString slot = install("1.2.0");
    const QString index = file(QStringLiteral("releases/%1/index.json").arg(slot));
    // The cases go from the outside in: no object at all, a missing manifest, ids that are no
    // array, and a manifest that is no object.
    const std::pair<QByteArray, std::string> cases[] = {
        {"[]", "Invalid update index."},
        {"{\"installed_package_ids\":[]}", "Incomplete update index."},
        {"{\"manifest\":{},\"installed_package_ids\":{}}", "Incomplete update index."},
        {"{\"manifest\":[],\"installed_package_ids\":[]}", "Incomplete update index."},
    };
    for (const auto &[content, message] : cases) {
        writeBytes(index, content);
        EXPECT_EQ(formatErrorOf([&] { readActive(m_storage); }), message) << content.toStdString();
    }
    // The loop leaves its last case on disk, so the text is written again before package lookup is
    // checked against the same index errors.
    writeBytes(index, "[]");
    EXPECT_EQ(formatErrorOf([&] { readPackage(m_storage, QStringLiteral("common")); }), "Invalid update index.");
}

TEST_F(IoUpdateStorageTest, HandEditedManifestFailsWithItsOwnError)
{
    const QString slot = install("1.2.0");
    const QString indexFile = file(QStringLiteral("releases/%1/index.json").arg(slot));
    Json index = Json::parse(readBytes(indexFile).toStdString());
    // The index keeps its shape and only the version loses its third number, so the manifest's own
    // check has to reject it; its exception reaches the caller without being turned into an index
    // error.
    index["manifest"]["release_version"] = "1.2";
    writeBytes(indexFile, QByteArray::fromStdString(index.dump()));
    try {
        readActive(m_storage);
        FAIL() << "accepted";
    } catch (const UpdateManifestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid semantic version: 1.2"));
    }
}

// A member given twice means whatever the parser makes of it; the index and
// the pointer are refused instead, at any depth.
TEST_F(IoUpdateStorageTest, DuplicateMembersInTheIndexOrThePointerAreFormatErrors)
{
    const QString slot = install("1.2.0");
    const QString indexFile = file(QStringLiteral("releases/%1/index.json").arg(slot));
    const QByteArray index = readBytes(indexFile);
    // Guards the replacements: if the index were written with other spacing, replace() would
    // change nothing and the test would no longer contain a duplicate.
    ASSERT_TRUE(index.contains("\"release_version\":\"1.2.0\""));

    QByteArray twice = index;
    // This duplicate sits inside the manifest object, one level down; the next one is at the top
    // level of the index.
    twice.replace("\"release_version\":\"1.2.0\"", "\"release_version\":\"0.9.0\",\"release_version\":\"1.2.0\"");
    writeBytes(indexFile, twice);
    EXPECT_EQ(formatErrorOf([&] { readActive(m_storage); }),
              "Invalid JSON in update index: duplicate key \"release_version\"");

    twice = index;
    twice.replace("\"installed_package_ids\":", "\"installed_package_ids\":[],\"installed_package_ids\":");
    writeBytes(indexFile, twice);
    EXPECT_EQ(formatErrorOf([&] { readActive(m_storage); }),
              "Invalid JSON in update index: duplicate key \"installed_package_ids\"");

    // Restores the valid index, so that what follows can only be caused by the pointer.
    writeBytes(indexFile, index);
    // Both members carry the same valid slot: a repeated key is refused even when the values
    // agree.
    const QByteArray pointer =
        "{\"active_slot\":\"" + slot.toUtf8() + "\",\"active_slot\":\"" + slot.toUtf8() + "\"}";
    EXPECT_EQ(formatErrorOf([&] { ReleasePointer::parse(pointer); }),
              "Invalid JSON in update pointer: duplicate key \"active_slot\"");
    writeBytes(file(QStringLiteral("active.json")), pointer);
    EXPECT_FALSE(readActive(m_storage).has_value()); // counts as missing
}

TEST_F(IoUpdateStorageTest, InstalledIdsMustBeTexts)
{
    const QString slot = install("1.2.0");
    const QString indexFile = file(QStringLiteral("releases/%1/index.json").arg(slot));
    Json index = Json::parse(readBytes(indexFile).toStdString());
    // The member is still an array and passes the shape check; the number fails only when the
    // element is read as text, hence a JsonTypeError and not the "Incomplete update index." error.
    index["installed_package_ids"].push_back(7);
    writeBytes(indexFile, QByteArray::fromStdString(index.dump()));
    EXPECT_THROW(readActive(m_storage), JsonTypeError);
}

TEST_F(IoUpdateStorageTest, PackageLookupGivesNothingForMissingEntriesOrFiles)
{
    const QString slot = install("1.2.0");
    const QString indexFile = file(QStringLiteral("releases/%1/index.json").arg(slot));
    Json index = Json::parse(readBytes(indexFile).toStdString());

    // The index still names this file, so a listed but absent file gives no value instead of an
    // error.
    QFile::remove(file(QStringLiteral("releases/%1/packages/common.package").arg(slot)));
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("common")).has_value());

    // A file name that is no text, and below a package_files that is no object, count as no entry
    // for the package.
    index["package_files"]["riwaya-warsh"] = 3;
    writeBytes(indexFile, QByteArray::fromStdString(index.dump()));
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("riwaya-warsh")).has_value());

    index["package_files"] = Json::array();
    writeBytes(indexFile, QByteArray::fromStdString(index.dump()));
    EXPECT_FALSE(readPackage(m_storage, QStringLiteral("riwaya-warsh")).has_value());
}

// The file name comes from disk; it may not lead out of the release.
TEST_F(IoUpdateStorageTest, PackageFileNameMayNotLeaveThePackagesDirectory)
{
    const QString slot = install("1.2.0");
    const QString indexFile = file(QStringLiteral("releases/%1/index.json").arg(slot));
    Json index = Json::parse(readBytes(indexFile).toStdString());
    // Seen from the packages folder this path leads to the release's index.json, which exists, so
    // the refusal cannot be mistaken for a missing file.
    index["package_files"]["common"] = "../index.json";
    writeBytes(indexFile, QByteArray::fromStdString(index.dump()));
    EXPECT_EQ(formatErrorOf([&] { readPackage(m_storage, QStringLiteral("common")); }),
              "Unsafe update package file name.");
}

TEST_F(IoUpdateStorageTest, RollbackToARemovedReleaseFailsAndChangesNothing)
{
    const QString r1 = install("1.1.0");
    install("1.2.0");
    const QByteArray before = readBytes(file(QStringLiteral("active.json")));
    // Removes the folder that the previous slot names. The rollback must notice this before it
    // changes the pointer, otherwise the release in force would be one that is gone.
    ASSERT_TRUE(QDir(file(QStringLiteral("releases/") + r1)).removeRecursively());
    EXPECT_THROW(rollBack(m_storage), FileOperationError);
    EXPECT_EQ(readBytes(file(QStringLiteral("active.json"))), before);
    EXPECT_EQ(effectiveVersion(m_storage), QStringLiteral("1.2.0"));
}

TEST_F(IoUpdateStorageTest, PackageIdsAreMadeSafeFileNames)
{
    UpdatePackagePayloads payloads{{QStringLiteral("Odd/Id"), "x"}};
    activate(m_storage, manifestOf("1.2.0"), payloads);
    const QString slot = *pointerIn("active.json").activeSlot;
    EXPECT_EQ(readBytes(file(QStringLiteral("releases/%1/packages/_dd__d.package").arg(slot))), "x");
    // Lookup uses the original id; the index maps it to the altered file name.
    EXPECT_EQ(readPackage(m_storage, QStringLiteral("Odd/Id")), QByteArray("x"));
}

TEST_F(IoUpdateStorageTest, PackagesThatWouldShareAFileAreRefused)
{
    // "a/b" becomes "a_b", which the second id already is, so one payload would overwrite the
    // other. The clash must be found before anything is written, which is why not even the root
    // may exist afterwards.
    const UpdatePackagePayloads payloads{{QStringLiteral("a/b"), "1"}, {QStringLiteral("a_b"), "2"}};
    EXPECT_THROW(activate(m_storage, manifestOf("1.2.0"), payloads), ArgumentError);
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST(OpenUpdateStorage, ResolvesInsideTheApplicationSupportDirectoryAndCreatesNothing)
{
    // Has to come before the storage is opened: it redirects the standard locations, keeping the
    // test away from the user's real application data.
    QStandardPaths::setTestModeEnabled(true);
    const auto storage = waitForTask(openUpdateStorage());
    // The raw pointer stays valid only while `storage` owns the object; the cast is needed to
    // reach rootDirectory().
    const auto *io = dynamic_cast<IoUpdateStorage *>(storage.get());
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->rootDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/nivora_content_updates");
    EXPECT_FALSE(QFileInfo::exists(io->rootDirectory()));
}

} // namespace
