#pragma once

#include <memory>

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace nivora::test {

// Which certificate a test server presents.
enum class ServerIdentity {
    trusted,         // for 127.0.0.1 and localhost, issued by the test authority
    wrongHost,       // issued by the test authority, but for another host name
    untrustedIssuer, // for 127.0.0.1, but self-signed: no authority vouches for it
};

struct ServerCredentials {
    QSslCertificate certificate;
    QSslKey privateKey;
};

// Test-only certificates, made by the openssl command-line tool into a
// temporary directory the first time they are asked for in a process. The
// keys exist only for the tests and die with the directory.
class TestCertificates {
public:
    static TestCertificates &instance();

    // The authority that a client must trust for ServerIdentity::trusted.
    const QSslCertificate &authority();
    const ServerCredentials &credentials(ServerIdentity identity);

    ~TestCertificates();

private:
    TestCertificates();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace nivora::test
