#include "chat/reconnect.h"

#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace chat {

namespace {

constexpr int MaxWaitFactor = 60; // 5 minutes after a first wait of 5 s
constexpr int LastedFactor = 2;   // 10 s after a first wait of 5 s
constexpr double MinSettingSeconds = 0.01;
constexpr double MaxSettingSeconds = 300;

} // namespace

int nextReconnectWaitMs(int lastMs, bool lastLasted, int firstMs)
{
    if (lastMs <= 0 || lastLasted)
        return firstMs;
    return static_cast<int>(
        std::min<qint64>(2 * static_cast<qint64>(lastMs), qint64(MaxWaitFactor) * firstMs));
}

int firstReconnectWaitMs(const QString &setting)
{
    bool ok = false;
    const double seconds = setting.toDouble(&ok);
    if (!ok || !(seconds >= MinSettingSeconds && seconds <= MaxSettingSeconds))
        return Reconnect::FirstWaitMs;
    return static_cast<int>(std::lround(seconds * 1000));
}

QString retryText(const QString &trouble, int waitMs, const QTime &now)
{
    const int seconds = (waitMs + 999) / 1000;
    QString wait;
    if (seconds < 60)
        wait =
            seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    else if (seconds % 60 == 0)
        wait = QStringLiteral("%1 minutes").arg(seconds / 60);
    else
        wait = QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    const QString at = now.addMSecs(waitMs).toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("%1 Trying again at %2, in %3; Connect tries now.")
        .arg(trouble, at, wait);
}

Reconnect::Reconnect(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("chatReconnect"));
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("chatReconnectTimer"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_trying = true;
        emit tryNow();
    });
}

void Reconnect::setFirstWait(int ms)
{
    m_firstMs = ms;
}

void Reconnect::connectionLost()
{
    const bool lasted =
        m_sinceWelcome.isValid() && m_sinceWelcome.elapsed() >= qint64(LastedFactor) * m_firstMs;
    m_sinceWelcome.invalidate();
    m_lastMs = nextReconnectWaitMs(m_lastMs, lasted, m_firstMs);
    m_timer->start(m_lastMs);
    emit scheduled(m_lastMs);
}

void Reconnect::welcomed()
{
    m_trying = false;
    m_sinceWelcome.start();
}

void Reconnect::stop()
{
    m_timer->stop();
    m_trying = false;
    m_lastMs = 0;
    m_sinceWelcome.invalidate();
}

bool Reconnect::isWaiting() const
{
    return m_timer->isActive();
}

} // namespace chat
