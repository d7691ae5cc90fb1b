#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include "data/bytes/sha256.h"
#include "ui/shell/shell_log.h"

namespace nivora {

namespace {

// A request is the arguments as a JSON array of strings, after its length
// as four bytes, most significant first; the answer is one byte.
constexpr qint64 requestSizeLimit = 1024 * 1024;
constexpr char handOverConfirmed = '\x06';
// How long a connection may take to deliver its request.
constexpr std::chrono::milliseconds requestLimit{std::chrono::seconds(10)};
// Between a start that finds the lock taken and its next look, while the
// holder is between taking the lock and listening, or has just ended.
constexpr unsigned long retryPauseMilliseconds = 50;
// Longest path of a local socket that every system accepts.
constexpr qsizetype socketPathLimit = 100;

QByteArray encodeRequest(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray request(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), request.data());
    return request + body;
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

SingleInstance::SingleInstance(QString profileDirectory, QObject *parent)
    : QObject(parent), m_directory(std::move(profileDirectory))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    // The lock file goes with m_lock, after the socket is closed.
}

QString SingleInstance::serverName(const QString &profileDirectory)
{
    const QFileInfo profile(profileDirectory);
    const QString path = profile.exists() ? profile.canonicalFilePath() : profile.absoluteFilePath();
    const QString hash = sha256Hex(path.toUtf8()).left(24);
    const QString name = QStringLiteral("nivora-%1.socket").arg(hash);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder, or in one too deep for a socket's path, the
    // system's temporary folder (Qt's place for a bare name).
    if (runtime.isEmpty() || runtime.size() + 1 + name.size() > socketPathLimit)
        return name;
    return runtime + QLatin1Char('/') + name;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList &arguments, std::chrono::milliseconds limit)
{
    if (m_directory.isEmpty() || !QDir().mkpath(m_directory)) {
        qCWarning(appLog).noquote() << QStringLiteral("No lock on the profile: its folder \"%1\" is unavailable")
                                           .arg(m_directory);
        return Outcome::unguarded;
    }
    m_lock = std::make_unique<QLockFile>(QDir(m_directory).filePath(QString::fromLatin1(kLockFileName)));
    // Held as long as the application runs: never stale by age, only when
    // the process that wrote it has ended (tryLock then takes it over).
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(limit);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Outcome::first;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCWarning(appLog).noquote() << QStringLiteral("No lock on the profile: could not create %1")
                                               .arg(m_lock->fileName());
            m_lock.reset();
            return Outcome::unguarded;
        }
        switch (handOver(arguments, remainingOf(deadline))) {
        case HandOver::confirmed:
            qCInfo(appLog).noquote() << QStringLiteral("Nivora already runs on this profile; handed over to it");
            return Outcome::handedOver;
        case HandOver::unconfirmed:
            // Delivered; the running instance reads it once it is free.
            qCWarning(appLog).noquote()
                << QStringLiteral("Nivora already runs on this profile; handed over without its confirmation");
            return Outcome::handedOver;
        case HandOver::unreachable:
            break;
        }
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            QString host;
            QString application;
            m_lock->getLockInfo(&pid, &host, &application);
            qCWarning(appLog).noquote() << QStringLiteral("The profile is in use by process %1 on %2, which does not "
                                                          "answer at %3")
                                               .arg(pid)
                                               .arg(host, serverName(m_directory));
            m_lock.reset();
            return Outcome::unanswered;
        }
        QThread::msleep(retryPauseMilliseconds);
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments, std::chrono::milliseconds limit) const
{
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    socket.connectToServer(serverName(m_directory));
    if (!socket.waitForConnected(static_cast<int>(remainingOf(deadline).count())))
        return HandOver::unreachable;
    socket.write(encodeRequest(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(remainingOf(deadline).count())))
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::unconfirmed : HandOver::unreachable;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(remainingOf(deadline).count())))
            // Closed without an answer: the instance ended meanwhile.
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::unconfirmed : HandOver::unreachable;
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == handOverConfirmed ? HandOver::confirmed : HandOver::unreachable;
}

void SingleInstance::listen()
{
    const QString name = serverName(m_directory);
    // Holding the lock, no live instance listens at this name: whatever is
    // there was left by one that ended without closing it.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (!m_server->listen(name)) {
        qCWarning(appLog).noquote() << QStringLiteral("Later starts on this profile cannot hand over: listening at "
                                                      "%1 failed: %2")
                                           .arg(name, m_server->errorString());
        return;
    }
    qCInfo(appLog).noquote() << QStringLiteral("Holding the profile; later starts hand over at %1").arg(name);
    // A quitting instance takes no more hand-overs (it would confirm and
    // then close); a later start waits for the lock instead.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_server, &QLocalServer::close);
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(requestLimit, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    const QByteArray head = socket->peek(4);
    const qint64 size = qFromBigEndian<quint32>(head.constData());
    if (size > requestSizeLimit) {
        qCWarning(appLog).noquote() << QStringLiteral("Ignoring a hand-over of %1 bytes").arg(size);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + size)
        return;
    socket->read(4);
    const QByteArray body = socket->read(size);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(appLog).noquote() << QStringLiteral("Ignoring a hand-over that is not a list of arguments");
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue &value : document.array())
        arguments.append(value.toString());
    qCInfo(appLog).noquote() << QStringLiteral("A later start on this profile handed over; arguments: [%1]")
                                    .arg(arguments.join(QStringLiteral(", ")));
    emit activationRequested(arguments);
    socket->putChar(handOverConfirmed);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace nivora
