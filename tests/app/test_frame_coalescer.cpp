// Work gathered into one run a frame.
#include "common/frame_coalescer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FrameCoalescer, RequestsOfOneTurnRunOnceOnTheNext)
{
    int runs = 0;
    // The callback holds a reference to the counter, so the counter is declared first and outlives
    // the coalescer.
    FrameCoalescer coalescer([&runs] { ++runs; });
    coalescer.request();
    coalescer.request();
    EXPECT_EQ(runs, 0); // never inside the request
    QTRY_COMPARE(runs, 1);
    // Long enough for a second run to show itself, had the two requests not been merged.
    QTest::qWait(3 * FrameCoalescer::FrameMs);
    EXPECT_EQ(runs, 1);
}

TEST(FrameCoalescer, ARequestSoonAfterARunWaitsForTheFrameToEnd)
{
    // A long frame leaves time for the second request to arrive before the first run's frame is
    // over.
    constexpr int FrameMs = 100;
    QElapsedTimer sinceFirst;
    QList<qint64> at;
    FrameCoalescer coalescer([&] { at.append(sinceFirst.elapsed()); }, nullptr, FrameMs);
    sinceFirst.start();
    coalescer.request();
    QTRY_COMPARE(at.size(), 1);
    coalescer.request();
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 2, 5 * FrameMs);
    EXPECT_GE(at.at(1) - at.at(0), FrameMs - 2); // timers may round a millisecond
}

TEST(FrameCoalescer, FlushRunsAWaitingRequestNowAndCancelDropsIt)
{
    int runs = 0;
    FrameCoalescer coalescer([&runs] { ++runs; }, nullptr, 1000);
    coalescer.flush();
    EXPECT_EQ(runs, 0); // nothing was waiting

    coalescer.request();
    coalescer.flush();
    EXPECT_EQ(runs, 1);
    coalescer.flush();
    EXPECT_EQ(runs, 1); // the run took the request

    coalescer.request();
    coalescer.cancel();
    QTest::qWait(50);
    // Had cancel left the request waiting, either the timer or this flush would have run it and
    // made the count 2.
    coalescer.flush();
    EXPECT_EQ(runs, 1);
}

} // namespace
