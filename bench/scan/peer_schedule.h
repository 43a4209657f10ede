#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTimer;
class QUdpSocket;

namespace scanbench {

// When a scanner starts a server's query and when it asks again: the two schedules the program
// is compared with, driven against the same game servers with the program's own query.
struct PeerTiming {
    const char *name;
    int startIntervalMs;     // between two servers' first queries; 0 starts them as fast as allowed
    int maxInFlight;         // servers asked and not yet answered or given up; 0 for no limit
    QList<int> attemptsAtMs; // each query's time after the server's first, the first at 0
    int giveUpAtMs;          // after the server's first query
};

// A new query every 5 ms, each server 2 attempts of 2 s.
PeerTiming doomseekerTiming();
// 20 queries in flight, resends at 1.0 s and 1.5 s, given up at 2 s.
PeerTiming qstatTiming();

// One scan on a schedule: one socket, the queries sent as the schedule says, every answer from a
// probed address and port 19400 that holds a row taken once. Driven by one precise timer armed for
// the next thing due, and by readyRead.
class PeerScan : public QObject {
    Q_OBJECT

public:
    PeerScan(const PeerTiming &timing, const QList<QHostAddress> &candidates,
             QObject *parent = nullptr);

    void start();
    int found() const { return m_found; }
    int queriesSent() const { return m_sent; }
    bool isDone() const { return m_done; }

signals:
    void finished();

private:
    struct Server {
        qint64 firstAtMs = -1;
        int attempts = 0;
        bool answered = false;
        bool over = false; // answered or given up
    };

    void pump();
    void readAnswers();
    void send(int index);
    void finishServer(Server &server);

    PeerTiming m_timing;
    QList<QHostAddress> m_candidates;
    QHash<quint32, int> m_index;
    QList<Server> m_servers;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    int m_next = 0;
    qint64 m_nextStartAtMs = 0;
    int m_inFlight = 0;
    int m_over = 0;
    int m_found = 0;
    int m_sent = 0;
    bool m_done = false;
};

} // namespace scanbench
