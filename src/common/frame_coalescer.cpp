/*
 * Gathers bursts of requests into single runs of the work with one single-shot timer, whose being
 * active is the only record that a request waits.
 */
#include "common/frame_coalescer.h"

#include <algorithm>

FrameCoalescer::FrameCoalescer(std::function<void()> work, QObject *parent, int frameMs)
    : QObject(parent), m_work(std::move(work)), m_frameMs(frameMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrameCoalescer::run);
}

void FrameCoalescer::request()
{
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceRun.isValid() ? m_sinceRun.elapsed() : m_frameMs;
    // With 16 ms frames, a request 5 ms after the last run waits 11; after 16 or more it waits 0.
    m_timer.start(static_cast<int>(std::max<qint64>(0, m_frameMs - since)));
}

void FrameCoalescer::flush()
{
    if (m_timer.isActive())
        run();
}

void FrameCoalescer::cancel()
{
    m_timer.stop();
}

void FrameCoalescer::run()
{
    m_timer.stop();
    m_sinceRun.start();
    m_work();
}
