#pragma once

#include <chrono>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace nivora {

// One running application per profile. The first start on a profile holds
// the lock file "nivora.lock" in the profile folder for as long as it runs,
// and listens on a local socket named after the profile. A later start on
// the same profile hands its command line over that socket to the first,
// which raises its window and confirms, and then ends without touching the
// profile. A lock left by a process that no longer runs is taken over, and
// so is a socket left behind by one.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kLockFileName = "nivora.lock";

    enum class Outcome {
        first,      // this start holds the profile and listens for later ones
        handedOver, // a running instance has the arguments: end now
        unanswered, // a running instance holds the profile but cannot be reached
        unguarded,  // no lock could be made (no folder, no permission): run unguarded
    };

    explicit SingleInstance(QString profileDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the profile, or hands `arguments` (without the program name) to
    // the instance that holds it, waiting at most `limit` for it to be
    // reachable or to end (an instance that is quitting takes no hand-over
    // and lets go of the lock within its shutdown limit of 5 s). Logged on
    // "nivora.app".
    Outcome claim(const QStringList &arguments, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The local socket of the instance running on `profileDirectory`: in
    // the user's runtime folder, named by a hash of the profile's path.
    static QString serverName(const QString &profileDirectory);

signals:
    // A later start on this profile handed over its arguments. The later
    // start learns that it was heard once the connected slots have run.
    void activationRequested(const QStringList &arguments);

private:
    enum class HandOver { confirmed, unconfirmed, unreachable };

    HandOver handOver(const QStringList &arguments, std::chrono::milliseconds limit) const;
    void listen();
    void acceptConnection();
    void readRequest(QLocalSocket *socket);

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace nivora
