/*
 * Keeps one pending wake on a kernel timer descriptor watched by the event loop, or on a QTimer
 * when no descriptor could be had. The constructor settles which of the two serves for the
 * object's whole life, and startIn() and stop() choose by testing fd. Either way fired() is called
 * from the event loop, not from inside startIn().
 */
#include "scan/precise_wake.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace scan {

struct PreciseWake::Impl {
    std::function<void()> fired;
    QTimer timer; // where there is no timerfd
#ifdef Q_OS_LINUX
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    // The first read takes the expiry count and resets it; the next finds nothing and fails,
    // ending the loop. On a blocking descriptor that second read would hang the thread, hence
    // TFD_NONBLOCK.
    void drain() const
    {
        quint64 expirations = 0;
        while (::read(fd, &expirations, sizeof expirations) > 0) {
        }
    }
#endif
};

PreciseWake::PreciseWake(std::function<void()> fired) : m_impl(std::make_unique<Impl>())
{
    m_impl->fired = std::move(fired);
    m_impl->timer.setSingleShot(true);
    m_impl->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_impl->timer, &QTimer::timeout, &m_impl->timer,
                     [impl = m_impl.get()] { impl->fired(); });
#ifdef Q_OS_LINUX
    m_impl->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_impl->fd >= 0) {
        m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Read);
        QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated,
                         m_impl->notifier.get(), [impl = m_impl.get()] {
                             // Emptied before the call: an unread descriptor stays readable and
                             // would activate the notifier again.
                             impl->drain();
                             impl->fired();
                         });
    }
#endif
}

PreciseWake::~PreciseWake()
{
#ifdef Q_OS_LINUX
    // The notifier must go before the descriptor closes, or it would watch a number no longer its
    // own.
    m_impl->notifier.reset();
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
#endif
}

void PreciseWake::startIn(qint64 us)
{
#ifdef Q_OS_LINUX
    if (m_impl->fd >= 0) {
        const qint64 ns = std::max<qint64>(1, us * 1000); // zero would disarm it
        itimerspec at{};
        // 1500000 us is 1500000000 ns, split into 1 s and 500000000 ns, since tv_nsec must stay
        // below one second.
        at.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        at.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        ::timerfd_settime(m_impl->fd, 0, &at, nullptr);
        return;
    }
#endif
    // Rounded up: a wake before the time is a wasted turn of the event loop.
    m_impl->timer.start(static_cast<int>(std::max<qint64>(0, (us + 999) / 1000)));
}

void PreciseWake::stop()
{
#ifdef Q_OS_LINUX
    if (m_impl->fd >= 0) {
        const itimerspec off{};
        ::timerfd_settime(m_impl->fd, 0, &off, nullptr);
        m_impl->drain(); // an expiry not yet read would call fired() after the stop
        return;
    }
#endif
    m_impl->timer.stop();
}

} // namespace scan
