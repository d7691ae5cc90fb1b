#include "services/transport/next_socket_event.h"

#include <memory>
#include <utility>

#include <QSslSocket>
#include <QTimer>

namespace nivora {

NextSocketEvent::NextSocketEvent(QSslSocket *socket, std::chrono::milliseconds limit)
    : m_socket(socket), m_limit(limit)
{
}

NextSocketEvent::NextSocketEvent(NextSocketEvent &&other) noexcept
    : m_socket(std::move(other.m_socket)), m_limit(other.m_limit), m_timer(std::exchange(other.m_timer, nullptr))
{
}

NextSocketEvent::~NextSocketEvent()
{
    if (m_timer)
        m_timer->deleteLater();
}

void NextSocketEvent::await_suspend(std::coroutine_handle<> awaiting)
{
    m_timer = new QTimer();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);

    // Several signals may fire in a row (readyRead, then disconnected); only
    // the first resumes, and later ones find the flag set.
    auto resumed = std::make_shared<bool>(false);
    QTimer *timer = m_timer;
    auto wake = [timer, resumed, awaiting] {
        if (*resumed)
            return;
        *resumed = true;
        timer->stop();
        awaiting.resume();
    };

    if (m_socket) {
        QObject::connect(m_socket, &QSslSocket::encrypted, timer, wake);
        QObject::connect(m_socket, &QIODevice::readyRead, timer, wake);
        QObject::connect(m_socket, &QAbstractSocket::stateChanged, timer, wake);
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, timer, wake);
        QObject::connect(m_socket, &QObject::destroyed, timer, wake);
    }
    QObject::connect(timer, &QTimer::timeout, timer, wake);
    // A socket that is already gone or closed gets no more signals.
    const bool over = !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState;
    timer->start(over ? std::chrono::milliseconds(0) : m_limit);
}

} // namespace nivora
