// nivora-publish: the publisher's side of content updates.
//
//   nivora-publish keygen --private-key FILE --public-key FILE
//   nivora-publish release --private-key FILE --content DIR --out DIR
//                          --version V --minimum-app-version V
//                          --notes-ar TEXT --notes-en TEXT --notes-fr TEXT
//                          [--published-at YYYY-MM-DDTHH:MM:SSZ]
//                          [--expect-public-key BASE64]
//   nivora-publish catalog --private-key FILE --content DIR --out DIR
//                          --version V --data-version V --minimum-app-version V
//                          --addons CODE=TEXT,FONT[;CODE=TEXT,FONT...]
//                          [--published-at YYYY-MM-DDTHH:MM:SSZ]
//
// keygen makes an Ed25519 key pair: the private key goes to a new file that
// only its owner may read, the public key (Base64) to its file and to the
// output, for NIVORA_UPDATE_PUBLIC_KEY. release builds a signed content
// release into DIR, a folder that any static HTTPS server can serve as the
// update host. catalog builds the signed narration catalog for the content
// data of DIR (its manifest must list the same add-on files, see
// nivora-content --addon) under OUT/v1/apps/nivora/riwayat/.

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <QFile>
#include <QString>

#include "data/bytes/sha256.h"
#include "engine/errors.h"
#include "services/addons/riwaya_catalog_publisher.h"
#include "release_publisher.h"
#include "signing_key.h"
#include "site_directory.h"

using namespace nivora::publishing;

namespace {

// Used when the command or its options cannot be read. An exception thrown inside a command ends
// with 1 instead, even when a malformed value such as --addons caused it.
constexpr int usageError = 2;

void printUsage()
{
    std::cerr << "usage:\n"
                 "  nivora-publish keygen --private-key FILE --public-key FILE\n"
                 "  nivora-publish release --private-key FILE --content DIR --out DIR --version V\n"
                 "                         --minimum-app-version V --notes-ar TEXT --notes-en TEXT --notes-fr TEXT\n"
                 "                         [--published-at YYYY-MM-DDTHH:MM:SSZ] [--expect-public-key BASE64]\n"
                 "  nivora-publish catalog --private-key FILE --content DIR --out DIR --version V --data-version V\n"
                 "                         --minimum-app-version V --addons CODE=TEXT,FONT[;CODE=TEXT,FONT...]\n"
                 "                         [--published-at YYYY-MM-DDTHH:MM:SSZ]\n";
}

// "--name value" pairs; only the names a command knows are accepted.
std::optional<std::map<std::string, QString>> readOptions(int argc, char **argv, int first,
                                                          std::initializer_list<const char *> required,
                                                          std::initializer_list<const char *> optional)
{
    // The keys keep their leading dashes, so callers look values up as "--out", not "out".
    std::map<std::string, QString> options;
    const auto known = [&](const std::string &name) {
        for (const char *candidate : required) {
            if (name == candidate)
                return true;
        }
        for (const char *candidate : optional) {
            if (name == candidate)
                return true;
        }
        return false;
    };
    // Walks in steps of two, a name and then its value. The value is taken as it stands, even when
    // it looks like a name: "--version --out x" stores "--out" as the version and then stops at
    // "x", which is no known name.
    for (int i = first; i < argc; i += 2) {
        const std::string name = argv[i];
        // Refuses an unknown name, a last name without a value and a name given twice. The range
        // check must come before argv[i + 1] is read below.
        if (!known(name) || i + 1 >= argc || options.count(name)) {
            std::cerr << "nivora-publish: unexpected or incomplete option " << name << "\n";
            return std::nullopt;
        }
        options[name] = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Done after the loop because the options may come in any order. Only presence counts: an
    // empty value passes here and is left for the command to judge.
    for (const char *name : required) {
        if (!options.count(name)) {
            std::cerr << "nivora-publish: missing option " << name << "\n";
            return std::nullopt;
        }
    }
    return options;
}

int keygen(int argc, char **argv)
{
    const auto options = readOptions(argc, argv, 2, {"--private-key", "--public-key"}, {});
    if (!options) {
        printUsage();
        return usageError;
    }
    const QString privatePath = options->at("--private-key");
    const QString publicPath = options->at("--public-key");
    // Checked before the key is made. If the occupied path were noticed only when the public key
    // is written, a new private key file would already be on disk without its public counterpart.
    // The private path needs no check here, since writePrivateKeyFile refuses an existing file
    // itself.
    if (QFile::exists(publicPath))
        throw nivora::StateError("Refusing to replace an existing file: " + publicPath.toStdString());

    const SigningKey key = SigningKey::generate();
    key.writePrivateKeyFile(privatePath);
    // Base64 is plain ASCII, so toLatin1 loses nothing. The file ends in a newline, which release
    // tolerates because it trims the value of --expect-public-key.
    writeFileAtomically(publicPath, key.publicKeyBase64().toLatin1() + '\n');
    std::cout << "Wrote the private key to " << privatePath.toStdString()
              << " (owner only; keep it offline and never share it).\n"
              << "Public key for NIVORA_UPDATE_PUBLIC_KEY: " << key.publicKeyBase64().toStdString() << "\n";
    return 0;
}

int release(int argc, char **argv)
{
    const auto options = readOptions(argc, argv, 2,
                                     {"--private-key", "--content", "--out", "--version", "--minimum-app-version",
                                      "--notes-ar", "--notes-en", "--notes-fr"},
                                     {"--published-at", "--expect-public-key"});
    if (!options) {
        printUsage();
        return usageError;
    }
    // The key is loaded before any content is read, so an unusable key file ends the command
    // early.
    const SigningKey key = SigningKey::readPrivateKeyFile(options->at("--private-key"));
    // Compares the Base64 texts, not the decoded bytes, so the expected key must be written
    // exactly as keygen prints it, apart from white space around it.
    if (options->count("--expect-public-key") && options->at("--expect-public-key").trimmed() != key.publicKeyBase64()) {
        throw nivora::StateError("The private key does not belong to the expected public key; the application "
                                 "would refuse everything it signs.");
    }

    // The values go in as plain text. publishRelease parses both versions, and the finished
    // manifest has to pass the application's decoder, so no value is checked here.
    ReleaseRequest request;
    request.contentDirectory = options->at("--content");
    request.outputDirectory = options->at("--out");
    request.version = options->at("--version");
    request.minimumAppVersion = options->at("--minimum-app-version");
    request.notes = {{QStringLiteral("ar"), options->at("--notes-ar")},
                     {QStringLiteral("en"), options->at("--notes-en")},
                     {QStringLiteral("fr"), options->at("--notes-fr")}};
    // Left unset when the option is absent; publishRelease then uses the current time.
    if (options->count("--published-at"))
        request.publishedAt = options->at("--published-at");

    const PublishedRelease published = publishRelease(request, key);
    // Adds up the sizes the manifest states, in 64 bits so that a large release does not overflow
    // the sum.
    qint64 bytes = 0;
    for (const nivora::UpdatePackage &package : published.manifest.packages())
        bytes += package.bytes();
    std::cout << "Published release " << published.manifest.releaseVersion().toString().toStdString() << ": "
              << published.manifest.packages().size() << " packages, " << bytes << " bytes, in "
              << published.releaseDirectory.toStdString() << "\n"
              << "Signed manifest: " << published.manifestFile.toStdString() << "\n";
    return 0;
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw nivora::StateError("Cannot read " + path.toStdString());
    return file.readAll();
}

// "warsh=text.json.gz,font.ttf;qaloun=..." → the add-on files, in order.
QList<nivora::RiwayaAddonSource> readAddons(const QString &list)
{
    // For "warsh=a.json.gz,b.ttf" the equals sign is at 5, so the code is "warsh" and the two
    // files are "a.json.gz" and "b.ttf". A path that contains a comma or a semicolon cannot be
    // given, as both are separators.
    QList<nivora::RiwayaAddonSource> addons;
    // Empty parts are skipped, so a trailing semicolon does no harm and an empty list gives no
    // add-ons.
    for (const QString &item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The first equals sign ends the code; later ones belong to the paths.
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QStringList files = item.mid(equals + 1).split(QLatin1Char(','));
        // Without an equals sign the position is -1, and with an empty code it is 0, so one
        // comparison refuses both. The file count must be exactly two before files[0] and files[1]
        // are used.
        if (equals <= 0 || files.size() != 2)
            throw nivora::ArgumentError("Expected CODE=TEXT,FONT: " + item.toStdString(), "--addons");
        addons.push_back({item.left(equals), readWholeFile(files[0]), readWholeFile(files[1])});
    }
    return addons;
}

int catalog(int argc, char **argv)
{
    const auto options = readOptions(argc, argv, 2,
                                     {"--private-key", "--content", "--out", "--version", "--data-version",
                                      "--minimum-app-version", "--addons"},
                                     {"--published-at"});
    if (!options) {
        printUsage();
        return usageError;
    }
    const SigningKey key = SigningKey::readPrivateKeyFile(options->at("--private-key"));

    // at() always finds the name, because the three names passed to it are required options.
    const auto version = [&](const char *name) { return nivora::SemanticVersion::parse(options->at(name)); };
    // Cuts the clock to whole seconds before widening it to microseconds, so that a default time
    // has no fraction, like the format that --published-at takes: 12:00:05.73 becomes
    // 12:00:05.000000.
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    nivora::UtcTimestamp publishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(now);
    if (options->count("--published-at")) {
        // Parsed here, unlike in release, because the catalog request holds a timestamp and not
        // text.
        const auto given = nivora::parseUtcTimestamp(options->at("--published-at"));
        if (!given)
            throw nivora::ArgumentError("Not a UTC date-time: " + options->at("--published-at").toStdString(),
                                        "--published-at");
        publishedAt = *given;
    }
    // The fields are filled by position, and three of them are versions of the same type, so
    // swapping two would still compile. The digest covers the raw bytes of quran/manifest.json and
    // so ties the catalog to exactly that content: even a change of white space gives another
    // value.
    const nivora::RiwayaCatalogRelease release{
        version("--version"),
        version("--data-version"),
        nivora::sha256Hex(readWholeFile(options->at("--content") + QStringLiteral("/quran/manifest.json"))),
        version("--minimum-app-version"),
        publishedAt,
        readAddons(options->at("--addons")),
    };

    // Building comes before writing, and this call is given no directory, so an exception from it
    // comes before writeRiwayaCatalog is reached. secretKey() returns a view into key, which must
    // stay alive during the call.
    const nivora::PublishedRiwayaCatalog published = nivora::publishRiwayaCatalog(release, key.secretKey());
    const QString directory = options->at("--out") + QStringLiteral("/v1/apps/nivora/riwayat");
    nivora::writeRiwayaCatalog(published, directory);
    std::cout << "Published narration catalog " << release.catalogVersion.toString().toStdString() << " with "
              << release.addons.size() << " add-ons in " << directory.toStdString() << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Each command receives the whole argument list, which is why they all start reading options
    // at index 2, after the program and the command name.
    const std::map<std::string, std::function<int(int, char **)>> commands = {
        {"keygen", keygen},
        {"release", release},
        {"catalog", catalog},
    };
    // Without an argument the lookup is skipped, since argv[1] would then be a null pointer that
    // cannot become a string.
    const auto command = argc > 1 ? commands.find(argv[1]) : commands.end();
    if (command == commands.end()) {
        printUsage();
        return usageError;
    }
    // A SigningKey held by the command is destroyed, and so wiped, while the exception unwinds,
    // before the message is printed.
    try {
        return command->second(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "nivora-publish: " << error.what() << "\n";
        return 1;
    }
}
