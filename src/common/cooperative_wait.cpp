/*
 * Keeps Qt events flowing while a caller waits: one function handles what is pending and returns,
 * the other runs nested event loops until the given seconds have passed.
 */
#include "common/cooperative_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace coop {

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pause(float nSecond)
{
    QElapsedTimer clock;
    clock.start();
    const auto elapsed = [&clock] {
        return static_cast<float>(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    };

    while (elapsed() < nSecond) {
        // A timer can fire a little early; the loop checks the clock again and sleeps the rest.
        const double remaining = std::min(static_cast<double>(nSecond) - elapsed(), 86400.0);
        // Rounded up so that a last fraction of a millisecond still sleeps. The 86400 s cap keeps
        // the product within an int; longer pauses take more turns.
        const auto remainingMs = static_cast<int>(std::ceil(remaining * 1000.0));
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(remainingMs > 0 ? remainingMs : 1);
        loop.exec();
    }
}

} // namespace coop
