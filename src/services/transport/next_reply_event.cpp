#include "services/transport/next_reply_event.h"

#include <QNetworkReply>
#include <QTimer>

namespace nivora {

NextReplyEvent::NextReplyEvent(QNetworkReply *reply, std::chrono::milliseconds limit)
    : m_reply(reply), m_limit(limit)
{
}

NextReplyEvent::NextReplyEvent(NextReplyEvent &&other) noexcept
    : m_reply(std::move(other.m_reply)), m_limit(other.m_limit), m_timer(std::exchange(other.m_timer, nullptr))
{
}

NextReplyEvent::~NextReplyEvent()
{
    if (m_timer)
        m_timer->deleteLater();
}

void NextReplyEvent::await_suspend(std::coroutine_handle<> awaiting)
{
    m_timer = new QTimer();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);

    // Several signals may fire in a row (readyRead, then finished); only the
    // first resumes, and later ones find the flag set.
    auto resumed = std::make_shared<bool>(false);
    QTimer *timer = m_timer;
    auto wake = [timer, resumed, awaiting] {
        if (*resumed)
            return;
        *resumed = true;
        timer->stop();
        awaiting.resume();
    };

    if (m_reply) {
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, timer, wake);
        QObject::connect(m_reply, &QIODevice::readyRead, timer, wake);
        QObject::connect(m_reply, &QNetworkReply::finished, timer, wake);
        QObject::connect(m_reply, &QObject::destroyed, timer, wake);
    }
    QObject::connect(timer, &QTimer::timeout, timer, wake);
    // A reply that is already gone or finished gets no more signals.
    timer->start(!m_reply || m_reply->isFinished() ? std::chrono::milliseconds(0) : m_limit);
}

} // namespace nivora
