#pragma once

#include "scan/probe_reply.h"
#include "scan/scan_engine.h"

#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace scantest {

// A schedule that gives up in a fraction of a second, for tests whose servers answer at once or
// never: the same steps as the program's, sooner.
inline scan::ScanSchedule quickSchedule()
{
    scan::ScanSchedule schedule;
    schedule.resendUs = 100000;
    schedule.giveUpUs = 200000;
    return schedule;
}

// A clock that moves only when the test moves it; a call arranged for a time comes when the
// clock reaches it.
class ManualClock : public scan::ScanClock {
public:
    qint64 nowUs() const override { return m_nowUs; }
    void wakeAt(qint64 atUs, std::function<void()> due) override
    {
        m_atUs = atUs;
        m_due = std::move(due);
    }
    void cancel() override { m_due = nullptr; }

    // The time of the call arranged, or -1 for none.
    qint64 wakeUs() const { return m_due ? m_atUs : -1; }
    // Moves to atUs, making every call due on the way at its own time.
    void advanceTo(qint64 atUs)
    {
        while (m_due && m_atUs <= atUs) {
            m_nowUs = std::max(m_nowUs, m_atUs);
            std::function<void()> due = std::exchange(m_due, nullptr);
            due();
        }
        m_nowUs = std::max(m_nowUs, atUs);
    }

private:
    qint64 m_nowUs = 0;
    qint64 m_atUs = 0;
    std::function<void()> m_due;
};

// A scan without the window, on the real clock: the engine, and what it said.
struct EngineRun {
    explicit EngineRun(const scan::ScanSchedule &schedule = quickSchedule())
    {
        engine.setSchedule(schedule);
        QObject::connect(&engine, &scan::ScanEngine::rowAdded, &engine,
                         [this](const probe::ServerRow &row) { rows << row; });
        QObject::connect(&engine, &scan::ScanEngine::probing, &engine,
                         [this](const QString &candidate) { probed << candidate; });
    }

    // Scans these addresses and waits for the end.
    bool scan(const QStringList &addresses, int timeoutMs = 10000)
    {
        QList<scan::ScanCandidate> candidates;
        for (const QString &address : addresses)
            candidates.append({address, {}});
        QSignalSpy finished(&engine, &scan::ScanEngine::finished);
        rows.clear();
        engine.start(candidates);
        return !finished.isEmpty() || finished.wait(timeoutMs);
    }

    QStringList field(QString probe::ServerRow::*member = &probe::ServerRow::address) const
    {
        QStringList texts;
        for (const probe::ServerRow &row : rows)
            texts << QString(row.*member).remove(QChar(0));
        return texts;
    }

    scan::ScanEngine engine;
    QList<probe::ServerRow> rows;
    QStringList probed; // the candidates, as their first queries went out
};

} // namespace scantest
