#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a piece of work at most once a frame: the first request after a quiet spell runs it on the
// next turn of the event loop, and requests that keep coming are gathered into one run a frame.
// For views that a burst of changes would otherwise repaint once a change.
class FrameCoalescer : public QObject {
public:
    static constexpr int FrameMs = 16;

    explicit FrameCoalescer(std::function<void()> work, QObject *parent = nullptr,
                            int frameMs = FrameMs);

    // The work runs on the next turn of the event loop, or a frame after its last run.
    void request();
    // A request still waiting runs now.
    void flush();
    // Nothing waits, and nothing runs until the next request.
    void cancel();

    void setFrameMs(int frameMs) { m_frameMs = frameMs; }

private:
    void run();

    std::function<void()> m_work;
    QTimer m_timer;
    QElapsedTimer m_sinceRun;
    int m_frameMs;
};
