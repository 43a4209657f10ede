#pragma once

// Start-up harness: once the window's first paint pass has been flushed, writes "painted" on
// standard output and ends the process at once, so a runner outside can time the start-up and
// read the process's peak memory. Both start-up programs use it, so they end the same way.

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class ExitAtFirstPaint : public QObject {
public:
    explicit ExitAtFirstPaint(QWidget *window) : m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued, so it runs after the whole pass (children included) has reached the screen.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};
