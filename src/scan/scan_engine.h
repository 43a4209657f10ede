#pragma once

#include "scan/probe_reply.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

class QHostInfo;
class QUdpSocket;

namespace scan {

class ServerListModel;

// The time a scan keeps: now, and one call back at a time of its choosing. The program's runs on
// the monotonic clock and a precise timer; a test's moves only when the test says.
class ScanClock {
public:
    virtual ~ScanClock() = default;
    // Microseconds since some fixed start.
    virtual qint64 nowUs() const = 0;
    // Calls due() once the clock reads atUs or later, in place of any call arranged before;
    // cancel() arranges none.
    virtual void wakeAt(qint64 atUs, std::function<void()> due) = 0;
    virtual void cancel() = 0;
};

// The monotonic clock and a precise single-shot timer.
std::unique_ptr<ScanClock> steadyClock();

// How a scan paces and repeats its queries.
struct ScanSchedule {
    qint64 paceUs = 2000;      // at least this long between any two datagrams a scan sends
    int attempts = 3;          // queries to a candidate that does not answer
    qint64 resendUs = 500000;  // after a query that has not been answered, the next
    qint64 giveUpUs = 800000;  // after the last query, the candidate is given up
    qint64 lookupUs = 5000000; // a host name not looked up this long after it came is given up
    int lookupsAtOnce = 20;    // host names looked up at the same time
};

// One address to probe, and the lobby's nicknames whose host it is.
struct ScanCandidate {
    enum class Origin {
        File,  // the player's own list: any unicast address, loopback included
        Lobby, // a chat server's word: loopback only from a server on this machine
    };
    QString address; // a dotted IPv4 address or a host name, as the file or the lobby gave it
    QStringList hostedBy;
    Origin origin = Origin::File;
};

// The scan's figures, for the status line and the benchmarks.
struct ScanCounts {
    int candidates = 0;         // distinct candidates taken
    int skipped = 0;            // neither an IPv4 address nor a host name: never queried
    int unresolved = 0;         // host names that gave no IPv4 address in time
    int unresolvedFromFile = 0; // of them, the file's
    int refused = 0;            // addresses no query may go to: not one host's, or loopback unasked
    int leftOut = 0;            // lobby hosts past ScanEngine::MaxLobbyHosts, never queried
    int lookups = 0;            // host names given to the resolver
    int asked = 0;              // candidates whose first query has gone out
    int queries = 0;            // datagrams sent
    int rows = 0;               // servers that answered
    int datagrams = 0;          // datagrams read, taken or not
};

// Probes game servers over UDP, all at once but paced: the first query of each candidate in the
// order given, then up to ScanSchedule::attempts in all to one that has not answered, each
// attempt from its own local port so that the port an answer comes back to says which query it
// answers (the ping). One row a server address, however many of its queries it answered; a
// datagram from an address or port not queried in this scan is never taken. Driven by its
// clock and its sockets' readyRead only: start() returns at once.
//
// Its sockets, children named "WSProbe", "WSProbe2" and so on, one an attempt, are made by the
// first scan; when they cannot be bound, the scan ends at once, trouble() saying why.
//
// Without the window: make one, connect rowAdded/finished, call start(candidates) and let the
// event loop run until finished().
class ScanEngine : public QObject {
    Q_OBJECT

public:
    // A chat server may name any number of hosts: past this many in one scan, the rest wait for
    // the next.
    static constexpr int MaxLobbyHosts = 1000;
    // A host name that could not be looked up is not asked again for this long.
    static constexpr qint64 FailedNameUs = 600000000;

    explicit ScanEngine(QObject *parent = nullptr);
    ScanEngine(std::unique_ptr<ScanClock> clock, QObject *parent = nullptr);
    ~ScanEngine() override;

    void setSchedule(const ScanSchedule &schedule) { m_schedule = schedule; }
    // Whether the lobby's hosts may be loopback addresses: only when the chat server that named
    // them is on this machine. For the scans begun after.
    void setLobbyLoopback(bool allowed) { m_lobbyLoopback = allowed; }

    // Clears the rows and probes these candidates; no more come.
    void start(const QList<ScanCandidate> &candidates);
    // The same in steps, for candidates that come in while the scan runs: begin(), any number of
    // add() calls, then close(). The scan finishes only after close(); candidates added after it
    // while the scan still runs are probed too.
    void begin();
    void add(const QList<ScanCandidate> &candidates);
    void close();

    // Ends the scan at once: no more queries, nothing held, no finished().
    void stop();

    bool isRunning() const { return m_running; }
    const ScanCounts &counts() const { return m_counts; }
    // Why the last scan could not probe, in the player's words; empty when it could.
    const QString &trouble() const { return m_trouble; }

    // The rows of the last scan, as they came; the engine owns it.
    ServerListModel *rows() const { return m_rows; }

signals:
    // The candidate being probed, as the file or the lobby gave it: its first query has gone out.
    void probing(const QString &candidate);
    // A server answered: its row, with its ping and hosts, in rows() within a frame and before
    // finished().
    void rowAdded(const probe::ServerRow &row);
    // Every candidate has answered or been given up, after close(); or, soon after begin(), the
    // scan could not probe at all (trouble()).
    void finished();

private:
    struct Candidate;

    QString openSockets();
    void enqueue(ScanCandidate candidate);
    void lookUpNext();
    void lookedUp(int index, const QHostInfo &info);
    void ready(int index, quint32 ipv4);
    void step();
    bool sendNext(qint64 now);
    void send(int index, qint64 now);
    void readAnswers(int attempt);
    // failedNow: the resolver was asked and gave nothing, so the name is not asked again soon.
    void giveUpName(int index, bool failedNow = true);
    void finishIfDone();
    void arrangeWake(qint64 now);

    std::unique_ptr<ScanClock> m_clock;
    ScanSchedule m_schedule;
    ScanCounts m_counts;
    ServerListModel *m_rows = nullptr;
    QList<QUdpSocket *> m_sockets; // one an attempt, made by the first scan
    QString m_trouble;
    bool m_running = false;
    bool m_closed = false;
    bool m_lobbyLoopback = false;
    int m_lobbyTaken = 0;                 // lobby candidates of this scan
    int m_resolverBusy = 0;               // look-ups the resolver has not answered, of any scan
    QSet<quint32> m_broadcasts;           // of this machine's interfaces, as the scan began
    QHash<QString, qint64> m_failedNames; // case-folded name to when it last failed

    std::vector<Candidate> m_candidates;
    QHash<QString, int> m_byText;    // case-folded candidate text to its index, -1 when skipped
    QHash<quint32, int> m_byAddress; // resolved IPv4 address to the candidate that owns it
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_ready; // first query due
    struct Due {
        int index;
        qint64 atUs;
    };
    std::deque<Due> m_resends; // in order of their times: sends are in time order
    std::deque<Due> m_giveUps;
    std::deque<Due> m_toLookUp; // host names waiting for a look-up, since when
    struct Lookup {
        int index;
        qint64 queuedUs;
    };
    std::deque<Lookup> m_lookups; // in the order started, which is the order queued
    quint64 m_generation = 0; // of the present scan, so a late look-up of an earlier one is dropped
    int m_open = 0;           // candidates neither answered nor given up
    qint64 m_nextSendUs = 0;
};

} // namespace scan
