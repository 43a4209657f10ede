/*
 * Scans a list of servers on another scanner's timetable, through one UDP socket. start() opens
 * the socket and runs the first pass of pump(), which gives up on, resends to and starts servers
 * by the clock, then arms the timer for the next due moment. readAnswers() settles servers as
 * replies come in and calls pump() again, because a freed slot may let another server start. The
 * scan ends when the settled servers, counted in m_over, equal the candidates.
 */
#include "peer_schedule.h"

#include "scan/probe_reply.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <limits>

namespace scanbench {

PeerTiming doomseekerTiming()
{
    // With 100 candidates the last starts no earlier than 99 * 5 = 495 ms, so if it stays silent
    // the scan takes about 4.5 s.
    return {"doomseeker", 5, 0, {0, 2000}, 4000};
}

PeerTiming qstatTiming()
{
    return {"qstat", 0, 20, {0, 1000, 1500}, 2000};
}

PeerScan::PeerScan(const PeerTiming &timing, const QList<QHostAddress> &candidates, QObject *parent)
    : QObject(parent), m_timing(timing), m_candidates(candidates), m_servers(candidates.size()),
      m_socket(new QUdpSocket(this)), m_timer(new QTimer(this))
{
    for (qsizetype i = 0; i < candidates.size(); ++i)
        m_index.insert(candidates.at(i).toIPv4Address(), static_cast<int>(i));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PeerScan::pump);
    connect(m_socket, &QUdpSocket::readyRead, this, &PeerScan::readAnswers);
}

void PeerScan::start()
{
    m_socket->bind(QHostAddress::AnyIPv4, 0);
    m_clock.start();
    pump();
}

void PeerScan::send(int index)
{
    m_socket->writeDatagram(probe::query(), m_candidates.at(index), probe::Port);
    ++m_servers[index].attempts;
    ++m_sent;
}

void PeerScan::finishServer(Server &server)
{
    // Callers check over first: settling one server twice would throw off m_inFlight and the end
    // test in pump().
    server.over = true;
    ++m_over;
    --m_inFlight;
}

void PeerScan::pump()
{
    if (m_done)
        return;
    const qint64 now = m_clock.elapsed();
    qint64 due = std::numeric_limits<qint64>::max();

    // Resends and give-ups of the servers already started.
    for (int i = 0; i < m_next; ++i) {
        Server &server = m_servers[i];
        if (server.over)
            continue;
        const qint64 age = now - server.firstAtMs;
        // Checked before the resends, so a late pass does not query a server whose time has run
        // out.
        if (age >= m_timing.giveUpAtMs) {
            finishServer(server);
            continue;
        }
        // A late pass catches up: on qstat's timing, a server at age 1600 with one attempt made
        // gets its second and third queries at once.
        while (server.attempts < m_timing.attemptsAtMs.size() &&
               age >= m_timing.attemptsAtMs.at(server.attempts))
            send(i);
        const qint64 nextAt = server.attempts < m_timing.attemptsAtMs.size()
                                  ? m_timing.attemptsAtMs.at(server.attempts)
                                  : m_timing.giveUpAtMs;
        due = std::min(due, server.firstAtMs + nextAt);
    }

    // New servers, as the pace and the in-flight limit allow.
    while (m_next < m_candidates.size() && now >= m_nextStartAtMs &&
           (m_timing.maxInFlight == 0 || m_inFlight < m_timing.maxInFlight)) {
        Server &server = m_servers[m_next];
        server.firstAtMs = now;
        ++m_inFlight;
        send(m_next);
        ++m_next;
        due = std::min(due, now + m_timing.attemptsAtMs.value(1, m_timing.giveUpAtMs));
        if (m_timing.startIntervalMs > 0) {
            // Counted from the actual start, so a late pass shifts the later starts instead of
            // sending a burst.
            m_nextStartAtMs = now + m_timing.startIntervalMs;
            break;
        }
    }
    if (m_next < m_candidates.size() &&
        (m_timing.maxInFlight == 0 || m_inFlight < m_timing.maxInFlight))
        due = std::min(due, m_nextStartAtMs);

    // With no candidates this holds in the first pass, and finished() is emitted from inside
    // start().
    if (m_over == m_candidates.size()) {
        m_done = true;
        m_timer->stop();
        m_socket->close();
        emit finished();
        return;
    }
    if (due != std::numeric_limits<qint64>::max())
        m_timer->start(static_cast<int>(std::max<qint64>(0, due - m_clock.elapsed())));
}

void PeerScan::readAnswers()
{
    bool changed = false;
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (datagram.senderPort() != probe::Port)
            continue;
        const auto found = m_index.constFind(datagram.senderAddress().toIPv4Address());
        if (found == m_index.constEnd())
            continue;
        Server &server = m_servers[found.value()];
        if (server.over || server.attempts == 0)
            continue;
        // A reply that does not parse leaves the server open, so its resends and give-up still
        // apply.
        if (!probe::parseReply(datagram.data(), datagram.senderAddress().toString()))
            continue;
        server.answered = true;
        ++m_found;
        finishServer(server);
        changed = true;
    }
    if (changed)
        pump();
}

} // namespace scanbench
