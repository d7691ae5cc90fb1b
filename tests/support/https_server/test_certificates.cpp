/*
 * Makes short-lived TLS certificates on demand by running openssl in a temporary directory, then
 * loads them into Qt types. The authority comes first, because openssl reads its certificate and
 * key files when it signs a server certificate. Both the authority and the server credentials are
 * kept in the shared State, so openssl runs once per certificate and later calls return references
 * to the stored objects. Failures surface as std::runtime_error.
 */
#include "support/https_server/test_certificates.h"

#include <map>
#include <stdexcept>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace nivora::test {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void runOpenssl(const QStringList &arguments)
{
    QProcess process;
    // Merged so that openssl's error output ends up in the exception text below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not be started, so a missing
    // openssl is reported here as well as a run of over 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString() + " failed: "
                                 + process.readAll().toStdString() + process.errorString().toStdString());
    }
}

// A configuration of our own, so that the system's openssl.cnf adds no
// extensions behind our back.
QByteArray certificateConfig(const QByteArray &extensions)
{
    // The dn section stays empty because the subject comes from the -subj argument, and prompt =
    // no keeps openssl from asking for it. The ext section must be last, since the caller's lines
    // are appended to it.
    return "[req]\n"
           "distinguished_name = dn\n"
           "x509_extensions = ext\n"
           "prompt = no\n"
           "[dn]\n"
           "[ext]\n"
           + extensions;
}

} // namespace

// Everything made so far, in memory and on disk. The file names in the directory are the link
// between makeCertificate, which writes them, and load, which reads them.
struct TestCertificates::State {
    QTemporaryDir directory;
    bool authorityMade = false;
    QSslCertificate authority;
    // A std::map keeps its elements in place when others are added, so references handed out by
    // credentials() stay valid.
    std::map<ServerIdentity, ServerCredentials> servers;

    QString file(const QString &name) const { return directory.filePath(name); }

    // One EC P-256 key and certificate; signed by the test authority unless
    // `selfSigned`.
    void makeCertificate(const QString &name, const QString &subject, const QByteArray &extensions,
                         bool selfSigned)
    {
        const QString config = file(name + QStringLiteral(".cnf"));
        writeAll(config, certificateConfig(extensions));
        // With -x509, req writes a finished certificate instead of a signing request. -nodes
        // leaves the key unencrypted, which lets load read it without a passphrase.
        QStringList arguments{QStringLiteral("req"),     QStringLiteral("-x509"),
                              QStringLiteral("-newkey"), QStringLiteral("ec"),
                              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                              QStringLiteral("-nodes"),  QStringLiteral("-days"),
                              QStringLiteral("2"),       QStringLiteral("-subj"),
                              subject,                   QStringLiteral("-config"),
                              config,                    QStringLiteral("-keyout"),
                              file(name + QStringLiteral(".key")), QStringLiteral("-out"),
                              file(name + QStringLiteral(".crt"))};
        // Needs authority.crt and authority.key in the directory already, so authority() has to
        // run before any signed certificate is made.
        if (!selfSigned) {
            arguments << QStringLiteral("-CA") << file(QStringLiteral("authority.crt")) << QStringLiteral("-CAkey")
                      << file(QStringLiteral("authority.key"));
        }
        runOpenssl(arguments);
    }

    ServerCredentials load(const QString &name) const
    {
        ServerCredentials credentials{
            QSslCertificate(readAll(file(name + QStringLiteral(".crt"))), QSsl::Pem),
            QSslKey(readAll(file(name + QStringLiteral(".key"))), QSsl::Ec, QSsl::Pem),
        };
        // Qt's constructors report unreadable PEM data as a null object, not as an exception, so
        // it is checked here.
        if (credentials.certificate.isNull() || credentials.privateKey.isNull())
            throw std::runtime_error("cannot load the test certificate " + name.toStdString());
        return credentials;
    }
};

TestCertificates::TestCertificates() : m_state(std::make_unique<State>())
{
    if (!m_state->directory.isValid())
        throw std::runtime_error("cannot create a temporary directory for test certificates");
}

// Defined here because the unique_ptr needs the complete State type to destroy it.
TestCertificates::~TestCertificates() = default;

TestCertificates &TestCertificates::instance()
{
    static TestCertificates certificates;
    return certificates;
}

// Makes the authority on the first call. The flag is set last, so a call that throws leaves it
// false and the next call tries again.
const QSslCertificate &TestCertificates::authority()
{
    if (!m_state->authorityMade) {
        m_state->makeCertificate(QStringLiteral("authority"), QStringLiteral("/CN=Nivora Test Authority"),
                                 "basicConstraints = critical, CA:TRUE\n"
                                 "keyUsage = critical, keyCertSign, cRLSign\n"
                                 "subjectKeyIdentifier = hash\n",
                                 true);
        m_state->authority = m_state->load(QStringLiteral("authority")).certificate;
        m_state->authorityMade = true;
    }
    return m_state->authority;
}

const ServerCredentials &TestCertificates::credentials(ServerIdentity identity)
{
    const auto found = m_state->servers.find(identity);
    if (found != m_state->servers.end())
        return found->second;

    // The extensions common to all server certificates; each case adds its own host names.
    const QByteArray leaf = "basicConstraints = critical, CA:FALSE\n"
                            "keyUsage = critical, digitalSignature\n"
                            "extendedKeyUsage = serverAuth\n";
    QString name;
    switch (identity) {
    case ServerIdentity::trusted:
        // Called for its effect only: it puts the signing files in place.
        authority();
        name = QStringLiteral("trusted");
        m_state->makeCertificate(name, QStringLiteral("/CN=127.0.0.1"),
                                 leaf + "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
                                        "authorityKeyIdentifier = keyid\n",
                                 false);
        break;
    case ServerIdentity::wrongHost:
        authority();
        name = QStringLiteral("wrong-host");
        // Signed like the trusted one, so a client that trusts the authority can reject it only
        // for its name.
        m_state->makeCertificate(name, QStringLiteral("/CN=updates.example.invalid"),
                                 leaf + "subjectAltName = DNS:updates.example.invalid\n"
                                        "authorityKeyIdentifier = keyid\n",
                                 false);
        break;
    // Covers the right address but signs itself, hence no call to authority() and no
    // authorityKeyIdentifier line.
    case ServerIdentity::untrustedIssuer:
        name = QStringLiteral("untrusted");
        m_state->makeCertificate(name, QStringLiteral("/CN=127.0.0.1"),
                                 leaf + "subjectAltName = IP:127.0.0.1, DNS:localhost\n", true);
        break;
    }
    // load runs before the insertion, so a failure leaves no entry behind for this identity.
    return m_state->servers.emplace(identity, m_state->load(name)).first->second;
}

} // namespace nivora::test
