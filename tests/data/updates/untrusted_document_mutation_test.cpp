// Parsers of bytes that come from the network or from disk, fed with
// thousands of deterministic mutations of valid documents, may fail only with
// their documented format errors: never crash, hang or throw anything else.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "data/updates/io_update_storage.h"
#include "data/updates/release_pointer.h"
#include "data/updates/update_manifest.h"
#include "data/updates/update_manifest_exception.h"
#include "manifest_samples.h"
#include "storage_test_support.h"
#include "support/mutations/byte_mutations.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

template<typename Parse>
void expectOnlyFormatErrors(const std::string &valid, int count, std::uint64_t seed, Parse parse)
{
    ByteMutator mutator(seed);
    int rejected = 0;
    for (int i = 0; i < count; ++i) {
        const std::string input = mutator.mutate(valid);
        try {
            parse(QByteArray::fromStdString(input));
        } catch (const FormatError &) {
            ++rejected;
        } catch (const std::exception &error) {
            ADD_FAILURE() << "mutation " << i << " threw " << typeid(error).name() << ": " << error.what();
        }
    }
    // Most mutations must actually break the document, or the test proves
    // little.
    EXPECT_GT(rejected, count / 2);
}

TEST(UntrustedDocuments, MutatedManifestsFailOnlyWithManifestErrors)
{
    expectOnlyFormatErrors(sampleManifestBytes().toStdString(), 4000, 1, [](const QByteArray &bytes) {
        try {
            const UpdateManifest manifest = UpdateManifest::decode(bytes);
            // What is accepted must also be written and read back.
            UpdateManifest::fromJson(manifest.toJson());
        } catch (const UpdateManifestException &) {
            throw;
        } catch (const FormatError &error) {
            ADD_FAILURE() << "not an UpdateManifestException: " << error.what();
        }
    });
}

TEST(UntrustedDocuments, MutatedPointersFailOnlyWithFormatErrors)
{
    const std::string valid = R"({"active_slot":"1.2.0-1740818400000000","previous_slot":"1.1.0-1740000000000000"})";
    expectOnlyFormatErrors(valid, 3000, 2, [](const QByteArray &bytes) { ReleasePointer::parse(bytes); });
}

// The local file system, except that one file reads as the given bytes.
class SubstitutedFile final : public StorageFileSystem {
public:
    explicit SubstitutedFile(QString path) : m_path(std::move(path)) {}
    QByteArray content;

    bool exists(const QString &path) override { return m_real.exists(path); }
    void createDirectories(const QString &path) override { m_real.createDirectories(path); }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        return path == m_path ? content : m_real.readFile(path, maxBytes);
    }
    void writeFile(const QString &path, const QByteArray &bytes) override { m_real.writeFile(path, bytes); }
    void rename(const QString &from, const QString &to) override { m_real.rename(from, to); }
    void removeFile(const QString &path) override { m_real.removeFile(path); }
    void removeRecursively(const QString &path) override { m_real.removeRecursively(path); }

private:
    QString m_path;
    LocalStorageFileSystem m_real;
};

// Release indexes are read back from disk by the storage itself.
TEST(UntrustedDocuments, MutatedIndexesFailOnlyWithFormatErrors)
{
    QTemporaryDir directory;
    const QString root = directory.filePath(QStringLiteral("nivora_content_updates"));
    IoUpdateStorage writer(root);
    activate(writer, manifestOf("1.2.0"), samplePayloads());
    const QString slot =
        QDir(root + QStringLiteral("/releases")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    const QString indexFile = root + QStringLiteral("/releases/") + slot + QStringLiteral("/index.json");

    auto files = std::make_shared<SubstitutedFile>(indexFile);
    IoUpdateStorage storage(root, files);
    expectOnlyFormatErrors(readBytes(indexFile).toStdString(), 3000, 3, [&](const QByteArray &bytes) {
        files->content = bytes;
        try {
            readActive(storage);
        } catch (const FormatError &) {
        }
        readPackage(storage, QStringLiteral("common"));
    });
}

} // namespace
