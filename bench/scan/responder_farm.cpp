/*
 * Plays many game servers on loopback addresses from one background thread. A query passes through
 * Worker::read(), which finds the server by destination address, draws whether the query is lost,
 * and replies at once or after the server's delay. ResponderFarm binds, resets and closes the
 * worker through blocking calls run on that thread, so those must come from another thread or they
 * would deadlock. Counters and arrival lists are read directly, guarded by atomics and a mutex.
 */
#include "responder_farm.h"

#include "game_server_stub.h"
#include "scan/probe_reply.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <random>

namespace scanbench {

// Every fifth server is silent. The round trips are dealt out over the live ones alone: with {0,
// 300, 700}, servers 0 to 3 get 0, 300, 700 and 0, server 4 is silent and server 5 gets 300.
// roundTripsMs must not be empty when there are live servers.
QList<Responder> mixedResponders(int count, int firstBlock, const QList<int> &roundTripsMs)
{
    QList<Responder> responders;
    int live = 0;
    for (int i = 0; i < count; ++i) {
        Responder responder;
        const quint32 block = static_cast<quint32>(firstBlock + i / 250);
        const quint32 host = static_cast<quint32>(i % 250 + 1);
        responder.address = QHostAddress((127u << 24) | (block << 8) | host);
        responder.silent = i % 5 == 4;
        if (!responder.silent)
            responder.delayMs = roundTripsMs.at(live++ % roundTripsMs.size());
        responders.append(responder);
    }
    return responders;
}

class ResponderFarm::Worker : public QObject {
public:
    Worker(const QList<Responder> &responders, double lossRate, unsigned seed, bool recordArrivals)
        : m_responders(responders), m_lossRate(lossRate), m_recordArrivals(recordArrivals),
          m_random(seed), m_arrivals(responders.size())
    {
        m_sinceReset.start();
    }

    // One socket on every address's port 19400, so the farm's thread waits on one descriptor, not
    // one a server: polling 10,000 of them on every datagram kept a core busy and the scan's
    // thread waiting for one. Each reply leaves from the address its query was sent to.
    bool bindAll()
    {
        // The index i ties together m_responders, m_replies and m_arrivals; replies are built here
        // so that answering a query costs no encoding.
        for (qsizetype i = 0; i < m_responders.size(); ++i) {
            const QByteArray name = "bench-" + QByteArray::number(i);
            m_replies.append(scantest::makeReply(name, "Dogfight", "Canyon", 3, 8));
            m_byAddress.insert(m_responders.at(i).address.toIPv4Address(), i);
        }
        m_socket = new QUdpSocket(this);
        if (!m_socket->bind(QHostAddress::AnyIPv4, probe::Port, QUdpSocket::DontShareAddress))
            return false;
        connect(m_socket, &QUdpSocket::readyRead, this, &Worker::read);
        return true;
    }

    void closeAll()
    {
        // Runs on the worker's thread, where the socket lives. Deleting the socket also cancels
        // the delayed replies, whose timers have it as their context.
        ++m_generation;
        delete m_socket;
        m_socket = nullptr;
    }

    // The random generator is not reseeded, so the next scan continues the loss sequence instead
    // of repeating it.
    void reset()
    {
        ++m_generation; // replies scheduled before this are dropped when their timer runs out
        m_queries = 0;
        m_lost = 0;
        const QMutexLocker lock(&m_arrivalsMutex);
        for (auto &arrivals : m_arrivals)
            arrivals.clear();
        m_sinceReset.start();
    }

    std::atomic<int> m_queries{0};
    std::atomic<int> m_lost{0};

    // Returns a copy made under the lock, so the caller can walk it while the worker goes on
    // recording.
    QList<Arrival> arrivals(int index) const
    {
        const QMutexLocker lock(&m_arrivalsMutex);
        return m_arrivals.at(index);
    }

private:
    // Held by value until the delay runs out, when the datagram is long gone. Addresses and port
    // are in host byte order; sendReply() swaps them.
    struct Reply {
        qsizetype index;
        quint32 from;
        quint32 to;
        quint16 port;
    };

    // From the server's own address: Qt 6.4 puts a datagram's sender address where Linux does not
    // look for it (ipi_addr, not ipi_spec_dst), so the reply would leave from 127.0.0.1.
    void sendReply(const Reply &reply) const
    {
        const QByteArray &payload = m_replies.at(reply.index);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(reply.port);
        to.sin_addr.s_addr = htonl(reply.to);
        iovec data{const_cast<char *>(payload.constData()), static_cast<size_t>(payload.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The control buffer and its length must be set before this, since CMSG_FIRSTHDR reads
        // both from the message.
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(reply.from);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        ::sendmsg(static_cast<int>(m_socket->socketDescriptor()), &message, MSG_NOSIGNAL);
    }

    void read()
    {
        while (m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket->receiveDatagram();
            if (!datagram.isValid())
                break;
            const qsizetype index =
                m_byAddress.value(datagram.destinationAddress().toIPv4Address(), -1);
            if (index < 0 || datagram.data() != probe::query())
                continue;
            const Responder &responder = m_responders.at(index);
            ++m_queries;
            // Silent servers make no draw, so their queries are never marked lost. Draws lie in
            // [0, 1): at a rate of 0.05, a draw of 0.03 loses the query and 0.05 does not.
            const bool lost = !responder.silent && std::uniform_real_distribution<double>(0.0, 1.0)(
                                                       m_random) < m_lossRate;
            // Recorded before the silent and lost checks, so that those queries appear in the
            // timeline too.
            if (m_recordArrivals) {
                const QMutexLocker lock(&m_arrivalsMutex);
                m_arrivals[index].append({m_sinceReset.elapsed(), lost});
            }
            if (responder.silent)
                continue;
            if (lost) {
                ++m_lost;
                continue;
            }
            const Reply reply{index, responder.address.toIPv4Address(),
                              datagram.senderAddress().toIPv4Address(),
                              static_cast<quint16>(datagram.senderPort())};
            if (responder.delayMs <= 0) {
                sendReply(reply);
                continue;
            }
            const int generation = m_generation;
            QTimer::singleShot(responder.delayMs, Qt::PreciseTimer, m_socket,
                               [this, reply, generation] {
                                   // A query answered after 700 ms but followed by a reset at 500
                                   // ms finds a newer generation here, and its reply does not leak
                                   // into the next scan.
                                   if (generation != m_generation)
                                       return;
                                   sendReply(reply);
                               });
        }
    }

    QList<Responder> m_responders;
    double m_lossRate;
    bool m_recordArrivals;
    std::mt19937 m_random;
    mutable QMutex m_arrivalsMutex;
    QList<QList<Arrival>> m_arrivals;
    QElapsedTimer m_sinceReset;
    QUdpSocket *m_socket = nullptr;
    QHash<quint32, qsizetype> m_byAddress;
    QList<QByteArray> m_replies;
    int m_generation = 0; // touched on the worker's thread only
};

ResponderFarm::ResponderFarm(const QList<Responder> &responders, double lossRate, unsigned seed,
                             bool recordArrivals)
    : m_responders(responders), m_thread(std::make_unique<QThread>())
{
    // Created without a parent, because an object with one cannot be moved to another thread; the
    // destructor deletes it.
    m_worker = new Worker(responders, lossRate, seed, recordArrivals);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // The thread must already be running to serve this call. Blocking means m_listening is settled
    // when the constructor returns, and the socket is created on the thread that uses it.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_listening = m_worker->bindAll(); }, Qt::BlockingQueuedConnection);
}

ResponderFarm::~ResponderFarm()
{
    // The worker is deleted on its own thread while the event loop still runs; after quit() a
    // blocking call would have nothing to serve it.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->closeAll();
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool ResponderFarm::isListening() const
{
    return m_listening;
}

int ResponderFarm::liveCount(int firstN) const
{
    int live = 0;
    for (int i = 0; i < firstN && i < m_responders.size(); ++i)
        live += m_responders.at(i).silent ? 0 : 1;
    return live;
}

void ResponderFarm::reset()
{
    // Blocks until the counters are cleared, so a scan started after this returns counts from
    // zero.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->reset(); }, Qt::BlockingQueuedConnection);
}

int ResponderFarm::queries() const
{
    // Includes the queries to silent servers and the lost ones.
    return m_worker->m_queries;
}

int ResponderFarm::lost() const
{
    return m_worker->m_lost;
}

QList<ResponderFarm::Arrival> ResponderFarm::arrivals(int index) const
{
    return m_worker->arrivals(index);
}

} // namespace scanbench
