/*
 * Runs the publisher's binary as a separate process and judges it by its exit code, its two output
 * streams and the files that it leaves. The exit codes form a contract: 0 for success, 1 for work
 * that was refused and 2 for a command line that can't be understood. Keygen writes a key pair
 * into the temporary folder, and release and catalog read the private key from there, so tests of
 * those commands run keygen first. The content is a private copy for each test, and the site
 * folder doesn't exist until the tool creates it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>

#include "content_folder.h"
#include "data/updates/update_manifest.h"
#include "support/qt/qt_printers.h"

using namespace nivora::test;

namespace {

// An exit code of -1 marks a run that didn't end normally, which keeps a crash apart from the
// tool's own codes 0, 1 and 2.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(NIVORA_PUBLISH_BINARY), arguments);
    // Waits up to two minutes (the limit is in milliseconds). The streams are read only
    // afterwards, when the process has written everything.
    EXPECT_TRUE(process.waitForFinished(120000));
    // exitCode() has a meaning only after a normal exit, so the exit status is looked at first.
    return ToolRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
               process.readAllStandardError()};
}

class NivoraPublishCli : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // A complete and valid release command. Tests append options such as --expect-public-key to
    // it, and it expects keygen to have written publisher.key. The arguments go to the process
    // without a shell, so the spaces in "Mise à jour" need no quoting.
    QStringList releaseArguments(const char *version) const
    {
        return {QStringLiteral("release"),
                QStringLiteral("--private-key"), path("publisher.key"),
                QStringLiteral("--content"), m_content.path(),
                QStringLiteral("--out"), path("site"),
                QStringLiteral("--version"), QString::fromLatin1(version),
                QStringLiteral("--minimum-app-version"), QStringLiteral("0.1.0"),
                QStringLiteral("--notes-ar"), QStringLiteral("تحديث"),
                QStringLiteral("--notes-en"), QStringLiteral("Update"),
                QStringLiteral("--notes-fr"), QStringLiteral("Mise à jour")};
    }

    QTemporaryDir m_dir;
    ContentFolder m_content;
};

TEST_F(NivoraPublishCli, KeygenPrintsThePublicKeyAndNeverThePrivateOne)
{
    const ToolRun keygen = run({QStringLiteral("keygen"), QStringLiteral("--private-key"), path("publisher.key"),
                            QStringLiteral("--public-key"), path("publisher.pub")});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();

    // The file's surrounding whitespace is trimmed because the key is next searched for inside a
    // line of output.
    const QByteArray publicKey = ContentFolder::readAll(path("publisher.pub")).trimmed();
    EXPECT_EQ(QByteArray::fromBase64(publicKey).size(), 32);
    EXPECT_TRUE(keygen.out.contains("NIVORA_UPDATE_PUBLIC_KEY: " + publicKey));

    // The second line of the private key file holds the secret in Base64. value(1) gives an empty
    // array if that line is missing, and the size assertion below then stops the test before it
    // searches the output for an empty string.
    const QByteArray secret = ContentFolder::readAll(path("publisher.key")).split('\n').value(1);
    ASSERT_EQ(QByteArray::fromBase64(secret).size(), 32);
    EXPECT_FALSE(keygen.out.contains(secret));
    EXPECT_FALSE(keygen.err.contains(secret));
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(path("publisher.key")).constData(), &status), 0);
    // The mask drops the file type bits from st_mode. What remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A second keygen never replaces the key.
    const ToolRun again = run({QStringLiteral("keygen"), QStringLiteral("--private-key"), path("publisher.key"),
                           QStringLiteral("--public-key"), path("other.pub")});
    // The second run names a new public key file, so the existing private key is the only thing
    // that it can refuse to replace.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("Refusing to replace an existing file"));
    EXPECT_EQ(ContentFolder::readAll(path("publisher.key")).split('\n').value(1), secret);
}

TEST_F(NivoraPublishCli, ReleaseIsSignedWithTheExpectedKeyOnly)
{
    ASSERT_EQ(run({QStringLiteral("keygen"), QStringLiteral("--private-key"), path("publisher.key"),
                   QStringLiteral("--public-key"), path("publisher.pub")})
                  .exitCode,
              0);
    const QString publicKey = QString::fromLatin1(ContentFolder::readAll(path("publisher.pub")).trimmed());

    QStringList wrongKey = releaseArguments("1.1.0");
    // 32 bytes in Base64 have the form of a real public key. The run is thus refused because the
    // keys differ and not because the option is malformed.
    wrongKey << QStringLiteral("--expect-public-key") << QString::fromLatin1(QByteArray(32, 'x').toBase64());
    const ToolRun refused = run(wrongKey);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("does not belong to the expected public key"));
    // The key is compared before any output is made: not even the site folder exists after the
    // refusal.
    EXPECT_FALSE(QFile::exists(path("site")));

    QStringList rightKey = releaseArguments("1.1.0");
    rightKey << QStringLiteral("--expect-public-key") << publicKey;
    const ToolRun published = run(rightKey);
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();
    EXPECT_TRUE(published.out.contains("Published release 1.1.0"));
    EXPECT_TRUE(QFile::exists(path("site") + QStringLiteral("/v1/apps/nivora/latest.json.sig")));
    const nivora::UpdateManifest manifest =
        nivora::UpdateManifest::decode(ContentFolder::readAll(path("site") + QStringLiteral("/v1/apps/nivora/latest.json")));
    // Reading the notes back from the published manifest shows that non-ASCII arguments survive
    // the way through the command line.
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("ar")), QStringLiteral("تحديث"));
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("fr")), QStringLiteral("Mise à jour"));

    // The same version a second time is refused work and not misuse, hence exit code 1 and a
    // message with the tool's name in front.
    const ToolRun again = run(releaseArguments("1.1.0"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.startsWith("nivora-publish: ")) << again.err.toStdString();
}

TEST_F(NivoraPublishCli, MisusedCommandsPrintTheUsage)
{
    // In order: no command, an unknown command, an option without its value, a required option
    // left out, an unknown option, and a release and a catalog that lack most of what they need.
    const QList<QStringList> misuses = {
        {},
        {QStringLiteral("sign")},
        {QStringLiteral("keygen"), QStringLiteral("--private-key")},
        {QStringLiteral("keygen"), QStringLiteral("--private-key"), path("a.key")},
        {QStringLiteral("keygen"), QStringLiteral("--private-key"), path("a.key"), QStringLiteral("--public-key"),
         path("a.pub"), QStringLiteral("--force"), QStringLiteral("yes")},
        {QStringLiteral("release"), QStringLiteral("--version"), QStringLiteral("1.1.0")},
        {QStringLiteral("catalog"), QStringLiteral("--version"), QStringLiteral("1.0.0")},
    };
    for (const QStringList &arguments : misuses) {
        const ToolRun misuse = run(arguments);
        EXPECT_EQ(misuse.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(misuse.err.contains("usage:"));
    }
    // Two of the misuses name a.key as the private key, so its absence shows that the arguments
    // are checked before a key is written.
    EXPECT_FALSE(QFile::exists(path("a.key")));
}

TEST_F(NivoraPublishCli, CatalogRefusesAddonFilesItCannotPublish)
{
    // A usable key comes first, so that the refusals below can't be blamed on a missing one.
    ASSERT_EQ(run({QStringLiteral("keygen"), QStringLiteral("--private-key"), path("publisher.key"),
                   QStringLiteral("--public-key"), path("publisher.pub")})
                  .exitCode,
              0);
    QFile text(path("text.json.gz"));
    QFile font(path("font.ttf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not gzip") > 0);
    ASSERT_TRUE(font.open(QIODevice::WriteOnly) && font.write("not a font") > 0);
    // Closing flushes the buffered bytes to disk; the tool is another process and would otherwise
    // find the files empty.
    text.close();
    font.close();
    // The list ends with --addons, so each run supplies that option's value as its last argument.
    const QStringList common{QStringLiteral("catalog"), QStringLiteral("--private-key"), path("publisher.key"),
                             QStringLiteral("--content"), m_content.path(), QStringLiteral("--out"), path("site"),
                             QStringLiteral("--version"), QStringLiteral("1.0.0"), QStringLiteral("--data-version"),
                             QStringLiteral("1.0.0"), QStringLiteral("--minimum-app-version"), QStringLiteral("0.1.0"),
                             QStringLiteral("--addons")};

    // "warsh" has no "=" and no file names, so it fails on its form before a file matters.
    const ToolRun malformed = run(common + QStringList{QStringLiteral("warsh")});
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_TRUE(malformed.err.contains("CODE=TEXT,FONT")) << malformed.err.toStdString();

    // Files that clients would refuse are never published.
    const ToolRun refused =
        run(common + QStringList{QStringLiteral("warsh=") + path("text.json.gz") + u',' + path("font.ttf")});
    // This value has the right form, a code followed by two existing files, so it's their contents
    // that are refused.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith("nivora-publish: ")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("site/v1/apps/nivora/riwayat/latest.json")));
}

} // namespace
