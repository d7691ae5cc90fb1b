// nivora-serve: serves the files of a folder over HTTPS on 127.0.0.1, for a
// local update host (a publisher's rehearsal or a tester's machine; not for
// production).
//
//   nivora-serve --root DIR --certificate FILE --key FILE [--port N]
//
// The certificate (PEM, may be followed by its issuers) and its private key
// (PEM) are read from files. Only GET and HEAD of plain files below DIR are
// answered, with a Content-Length; anything else is a 404 or a 405. Every
// request is written to the standard output as "<status> <method> <path>
// <bytes>", so that a tester sees what the application asked for. Port 0
// picks a free port; the chosen one is printed as "Listening on
// https://127.0.0.1:<port>".

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>

namespace {

// Bound, in bytes, on a request head that is still waiting for its closing blank line; answer()
// drops the connection beyond it.
constexpr qsizetype headLimit = 16 * 1024;

void printUsage()
{
    std::cerr << "usage: nivora-serve --root DIR --certificate FILE --key FILE [--port N]\n";
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Status";
    }
}

class StaticSite {
public:
    // The root is made canonical because fileFor() compares it with canonical file paths; a root
    // given through a symbolic link would otherwise match none of its own files.
    explicit StaticSite(QString root) : m_root(QDir(root).canonicalPath()) {}

    // The file that a URL path names, if it is a plain file below the root.
    std::optional<QString> fileFor(const QByteArray &rawPath) const
    {
        QByteArray path = rawPath;
        // The query is cut before decoding, so an encoded question mark stays part of the file
        // name: "/a%3Fb?x=1" names the file "a?b".
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        // Decoding comes before the checks so that they see the real characters: "/a/%2e%2e/b"
        // becomes "/a/../b" and is refused. The test is broad and also refuses names that merely
        // begin with two dots, such as "/..notes".
        const QString decoded = QUrl::fromPercentEncoding(path);
        if (!decoded.startsWith(u'/') || decoded.contains(QStringLiteral("/..")) || decoded.contains(u'\\'))
            return std::nullopt;
        const QFileInfo info(m_root + decoded);
        if (!info.isFile())
            return std::nullopt;
        // Resolves symbolic links, so the prefix test below judges where the file really lies. The
        // slash in that test matters: with the root "/srv/site", a link to "/srv/site-old/x" would
        // pass a comparison without it.
        const QString canonical = info.canonicalFilePath();
        if (!canonical.startsWith(m_root + u'/'))
            return std::nullopt;
        return canonical;
    }

private:
    QString m_root;
};

// Runs on each readyRead of a connection. A head may arrive in pieces, so the bytes so far are
// kept in the socket's "head" property until the blank line is found; then one response is sent
// and the connection closes.
void answer(QSslSocket *socket, const StaticSite &site)
{
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > headLimit)
            socket->abort();
        else
            socket->setProperty("head", head);
        return;
    }
    socket->setProperty("head", QByteArray());
    // Bytes that arrive after the head, such as a request body or a second request, must not start
    // another answer on this socket.
    socket->disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    int status = 200;
    QByteArray body;
    // value() yields an empty array for a missing index, so a short request line gets as far as
    // the size check below and its 400.
    const QByteArray method = requestLine.value(0);
    const QByteArray path = requestLine.value(1);
    if (requestLine.size() != 3) {
        status = 400;
    } else if (method != "GET" && method != "HEAD") {
        status = 405;
    } else if (const std::optional<QString> file = site.fileFor(path)) {
        // The file can vanish or prove unreadable after fileFor() found it; that is answered like
        // a missing one.
        if (const std::optional<QByteArray> bytes = readFile(*file))
            body = *bytes;
        else
            status = 404;
    } else {
        status = 404;
    }

    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: application/octet-stream\r\n";
    // Taken from the body even for HEAD, which then leaves the body out: a 10-byte file reports 10
    // either way.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (method != "HEAD")
        response += body;
    std::cout << status << ' ' << method.toStdString() << ' ' << path.toStdString() << ' ' << body.size()
              << std::endl;
    socket->write(response);
    // Closes only after the pending response has been written out; abort() here would discard it.
    socket->disconnectFromHost();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);

    std::map<std::string, QString> options;
    // Options come in name and value pairs, hence the step of two. An unknown name or a last name
    // without its value ends in the usage text, and a repeated option keeps its last value.
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if ((name != "--root" && name != "--certificate" && name != "--key" && name != "--port") || i + 1 >= argc) {
            printUsage();
            return 2;
        }
        options[name] = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (!options.count("--root") || !options.count("--certificate") || !options.count("--key")) {
        printUsage();
        return 2;
    }
    bool portOk = true;
    // Without --port the value stays 0, which lets the system pick a free port. toUInt() clears
    // portOk for text that is no unsigned number, and the range check catches values such as 65536
    // before the cast to quint16.
    const uint port = options.count("--port") ? options["--port"].toUInt(&portOk) : 0;
    if (!portOk || port > 65535) {
        std::cerr << "nivora-serve: not a port: " << options["--port"].toStdString() << "\n";
        return 2;
    }
    if (!QFileInfo(options["--root"]).isDir()) {
        std::cerr << "nivora-serve: not a folder: " << options["--root"].toStdString() << "\n";
        return 1;
    }

    const std::optional<QByteArray> certificatePem = readFile(options["--certificate"]);
    const std::optional<QByteArray> keyPem = readFile(options["--key"]);
    const QList<QSslCertificate> chain =
        certificatePem ? QSslCertificate::fromData(*certificatePem, QSsl::Pem) : QList<QSslCertificate>{};
    QSslKey key;
    // QSslKey must be told the algorithm and is null when the data does not fit it, so EC is tried
    // first and RSA only if that failed.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        if (key.isNull() && keyPem)
            key = QSslKey(*keyPem, algorithm, QSsl::Pem);
    }
    // Unreadable files end here too, since they leave the chain empty or the key null.
    if (chain.isEmpty() || key.isNull()) {
        std::cerr << "nivora-serve: cannot read the certificate or its key (PEM, EC or RSA)\n";
        return 1;
    }

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    // answer() speaks HTTP/1.1 only, so no other protocol is offered during the TLS handshake.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    const StaticSite site(options["--root"]);
    QSslServer server;
    server.setSslConfiguration(configuration);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (server.hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection());
            if (!socket)
                break;
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // The socket is the context object, so the handler goes away with it. The site is held
            // by reference and must outlive the event loop, which it does as a local of main().
            QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, &site] { answer(socket, site); });
        }
    });
    QObject::connect(&server, &QSslServer::errorOccurred, [](QSslSocket *, QAbstractSocket::SocketError) {});
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        std::cerr << "nivora-serve: cannot listen on 127.0.0.1:" << port << ": "
                  << server.errorString().toStdString() << "\n";
        return 1;
    }
    // serverPort() gives the port actually bound, which differs from the requested one when that
    // was 0. std::endl flushes, so a script reading through a pipe sees the line at once.
    std::cout << "Listening on https://127.0.0.1:" << server.serverPort() << "/ serving "
              << QDir(options["--root"]).canonicalPath().toStdString() << std::endl;
    return application.exec();
}
