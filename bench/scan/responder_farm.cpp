#include "responder_farm.h"

#include "game_server_stub.h"
#include "scan/probe_reply.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <random>

namespace scanbench {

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

    bool bindAll()
    {
        bool all = true;
        for (qsizetype i = 0; i < m_responders.size(); ++i) {
            auto *socket = new QUdpSocket(this);
            if (!socket->bind(m_responders.at(i).address, probe::Port,
                              QUdpSocket::DontShareAddress)) {
                all = false;
                break;
            }
            const QByteArray name = "bench-" + QByteArray::number(i);
            m_replies.append(scantest::makeReply(name, "Dogfight", "Canyon", 3, 8));
            connect(socket, &QUdpSocket::readyRead, this, [this, socket, i] { read(socket, i); });
            m_sockets.append(socket);
        }
        return all;
    }

    void closeAll()
    {
        ++m_generation;
        qDeleteAll(m_sockets);
        m_sockets.clear();
    }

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

    QList<Arrival> arrivals(int index) const
    {
        const QMutexLocker lock(&m_arrivalsMutex);
        return m_arrivals.at(index);
    }

private:
    void read(QUdpSocket *socket, qsizetype index)
    {
        const Responder &responder = m_responders.at(index);
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid())
                break;
            if (datagram.data() != probe::query())
                continue;
            ++m_queries;
            const bool lost = !responder.silent && std::uniform_real_distribution<double>(0.0, 1.0)(
                                                       m_random) < m_lossRate;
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
            const QHostAddress to = datagram.senderAddress();
            const quint16 port = static_cast<quint16>(datagram.senderPort());
            if (responder.delayMs <= 0) {
                socket->writeDatagram(m_replies.at(index), to, port);
                continue;
            }
            const int generation = m_generation;
            QTimer::singleShot(responder.delayMs, Qt::PreciseTimer, socket,
                               [this, socket, index, to, port, generation] {
                                   if (generation != m_generation)
                                       return;
                                   socket->writeDatagram(m_replies.at(index), to, port);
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
    QList<QUdpSocket *> m_sockets;
    QList<QByteArray> m_replies;
    int m_generation = 0; // touched on the worker's thread only
};

ResponderFarm::ResponderFarm(const QList<Responder> &responders, double lossRate, unsigned seed,
                             bool recordArrivals)
    : m_responders(responders), m_thread(std::make_unique<QThread>())
{
    m_worker = new Worker(responders, lossRate, seed, recordArrivals);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_listening = m_worker->bindAll(); }, Qt::BlockingQueuedConnection);
}

ResponderFarm::~ResponderFarm()
{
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
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->reset(); }, Qt::BlockingQueuedConnection);
}

int ResponderFarm::queries() const
{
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
