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
    // Worked out in 64 bits so that doubling cannot overflow an int. With a first wait of 5000,
    // 160000 doubles to 320000 and is held to 300000.
    return static_cast<int>(
        std::min<qint64>(2 * static_cast<qint64>(lastMs), qint64(MaxWaitFactor) * firstMs));
}

int firstReconnectWaitMs(const QString &setting)
{
    bool ok = false;
    const double seconds = setting.toDouble(&ok);
    // The range test is negated so that NaN, which fails both comparisons, also gives the default.
    if (!ok || !(seconds >= MinSettingSeconds && seconds <= MaxSettingSeconds))
        return Reconnect::FirstWaitMs;
    return static_cast<int>(std::lround(seconds * 1000));
}

QString retryText(const QString &trouble, int waitMs, const QTime &now)
{
    // The time of day alone, so the reason before it has the room; Connect is in view meanwhile.
    const QString at = now.addMSecs(waitMs).toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("%1 Trying again at %2.").arg(trouble, at);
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
    // Cleared once read, so a following try that is never welcomed cannot count as having lasted.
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
