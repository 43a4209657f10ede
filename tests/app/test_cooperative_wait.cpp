/*
 * Times waits that keep the event loop running, with single-shot timers planted beforehand to show
 * which events a wait let through. The timer callbacks run inside coop::pause or
 * coop::processPendingEvents, since nothing else here turns the loop. Lower bounds check the
 * promised length of a wait, and upper bounds leave room for a slow machine.
 */
#include "common/cooperative_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

TEST(Pause, ZeroOrNegativeReturnsAtOnceDispatchingNothing)
{
    for (float seconds : {0.0f, -1.0f}) {
        bool dispatched = false;
        QTimer::singleShot(0, [&dispatched] { dispatched = true; });
        coop::pause(seconds);
        EXPECT_FALSE(dispatched) << seconds;
        // The timer left over from the pause has to fire here, while the flag its callback refers
        // to still exists.
        coop::processPendingEvents();
        EXPECT_TRUE(dispatched);
    }
}

TEST(Pause, LastsAtLeastItsTimeAndHandlesEventsMeanwhile)
{
    bool handled = false;
    QTimer::singleShot(50, [&handled] { handled = true; });
    const double elapsed = secondsOf([] { coop::pause(0.2f); });
    EXPECT_GE(elapsed, 0.2f);
    EXPECT_LT(elapsed, 1.0);
    EXPECT_TRUE(handled);
}

TEST(Pause, LongHandlerInsideMakesTheWaitLonger)
{
    // The handler starts after about 10 ms and blocks for 1000 ms, so a pause of 100 ms cannot
    // return before about 1010 ms.
    QTimer::singleShot(10, [] { QThread::msleep(1000); });
    const double elapsed = secondsOf([] { coop::pause(0.1f); });
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 1.5);
}

TEST(Pause, NestedWaitRunsToItsEndFirst)
{
    double inner = 0;
    QTimer::singleShot(20, [&inner] { inner = secondsOf([] { coop::pause(0.5f); }); });
    const double outer = secondsOf([] { coop::pause(0.1f); });
    EXPECT_GE(inner, 0.5);
    // The inner wait begins after 20 ms and takes 500 ms, which holds the outer one for at least
    // 520 ms.
    EXPECT_GE(outer, 0.52);
    EXPECT_LT(outer, 0.9); // ends at once after the inner one, its own time long past
}

TEST(EventStep, DispatchesWhatIsPendingWithoutWaiting)
{
    int count = 0;
    QTimer::singleShot(0, [&count] { ++count; });
    QTimer::singleShot(0, [&count] { ++count; });
    QTimer::singleShot(300, [&count] { ++count; });
    const double elapsed = secondsOf([] { coop::processPendingEvents(); });
    EXPECT_EQ(count, 2);
    EXPECT_LT(elapsed, 0.2);
    coop::pause(0.35f);
    EXPECT_EQ(count, 3);
}

} // namespace
