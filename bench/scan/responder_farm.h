#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>

class QThread;

namespace scanbench {

// One game server of the farm: where it listens, how long it takes to answer, or that it never
// does (a firewalled address: the datagram is taken and dropped, no port-unreachable comes back).
struct Responder {
    QHostAddress address;
    int delayMs = 0;
    bool silent = false;
};

// The candidates of a benchmark scan: count addresses from 127.0.<firstBlock>.1 upwards (250 a
// block, so no .0 and no .255), every fifth silent and the live ones answering at round trips
// that cycle through roundTripsMs.
QList<Responder> mixedResponders(int count, int firstBlock = 20,
                                 const QList<int> &roundTripsMs = {0, 0, 0, 300, 700});

// Game servers on their own thread, each on address:19400 (one socket for them all), answering the
// 9-byte query with a 162-byte reply after its delay; a share of the queries is lost at random.
// The counts are of queries as they arrive, lost ones included, so they are what the scan sent.
class ResponderFarm {
public:
    // recordArrivals keeps the time of every query for arrivals(), at a few bytes each.
    ResponderFarm(const QList<Responder> &responders, double lossRate, unsigned seed,
                  bool recordArrivals = false);
    ~ResponderFarm();
    ResponderFarm(const ResponderFarm &) = delete;
    ResponderFarm &operator=(const ResponderFarm &) = delete;

    // False when port 19400 could not be bound (another program on it, or not in a network
    // namespace of its own); the farm then answers nothing.
    bool isListening() const;
    const QList<Responder> &responders() const { return m_responders; }
    int liveCount(int firstN) const;

    // Counts from zero again; replies still waiting for their delay are cancelled.
    void reset();
    int queries() const;
    int lost() const;
    struct Arrival {
        qint64 atMs = 0; // since reset()
        bool lost = false;
    };
    // Each query to that server as it arrived, if recorded.
    QList<Arrival> arrivals(int index) const;

private:
    class Worker;
    QList<Responder> m_responders;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread, deleted there
    bool m_listening = false;
};

} // namespace scanbench
