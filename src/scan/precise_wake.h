#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace scan {

// A single-shot timer to the microsecond where the system has one (Linux's timerfd), else Qt's
// precise timer, whose wait the event loop rounds up to a whole millisecond.
class PreciseWake {
public:
    explicit PreciseWake(std::function<void()> fired);
    ~PreciseWake();
    PreciseWake(const PreciseWake &) = delete;
    PreciseWake &operator=(const PreciseWake &) = delete;

    // Calls fired() once, this long from now, in place of any call arranged before.
    void startIn(qint64 us);
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace scan
