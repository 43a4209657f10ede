/*
 * Answers UDP queries on loopback with a fixed reply and keeps each query for the test to read.
 * add() builds the reply once and opens the socket inside m_thread, whose event loop then runs
 * answer() for arriving datagrams. The test's thread reads the record through queriesTo(), so
 * m_mutex guards the server list and the queries.
 */
#include "game_server_stand_in.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace e2e {

namespace {

// Overwrites as many bytes as it inserts, so the reply keeps its length and the rest of the field
// stays zero. A 10-byte name at 61 fills 61 to 70; a text of 32 bytes or more leaves no
// terminating zero.
void putField(QByteArray &reply, int offset, const QString &text)
{
    const QByteArray bytes = text.toLatin1().left(32);
    reply.replace(offset, bytes.size(), bytes);
}

} // namespace

QByteArray gameReply(const GameInfo &info)
{
    QByteArray reply(200, '\0');
    putField(reply, 61, info.name);
    putField(reply, 93, info.mode);
    putField(reply, 125, info.level);
    reply[157] = static_cast<char>(info.players);
    reply[161] = static_cast<char>(info.maxPlayers);
    return reply;
}

struct GameServers::Server {
    QString address;
    QByteArray reply;
    QUdpSocket *socket = nullptr; // lives in the servers' thread
    QList<QByteArray> queries;
};

GameServers::GameServers() : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("game servers"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

GameServers::~GameServers()
{
    // Blocks until the sockets are deleted in their own thread; this needs the event loop, so it
    // must come before quit().
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            for (Server *server : m_servers)
                delete server->socket;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    qDeleteAll(m_servers);
}

bool GameServers::add(const QString &address, const GameInfo &info)
{
    auto *server = new Server{address, gameReply(info), nullptr, {}};
    bool bound = false;
    // The socket is made in the thread that serves it.
    QMetaObject::invokeMethod(
        m_context,
        [this, server, &bound] {
            server->socket = new QUdpSocket;
            bound = server->socket->bind(QHostAddress(server->address), Port);
            // With the socket as context, the lambda runs in the socket's thread.
            QObject::connect(server->socket, &QUdpSocket::readyRead, server->socket,
                             [this, server] { answer(server); });
        },
        Qt::BlockingQueuedConnection);
    QMutexLocker lock(&m_mutex);
    // A server that failed to bind is listed too, so the destructor frees it.
    m_servers.append(server);
    return bound;
}

void GameServers::answer(Server *server)
{
    while (server->socket->hasPendingDatagrams()) {
        const QNetworkDatagram query = server->socket->receiveDatagram();
        {
            QMutexLocker lock(&m_mutex);
            // Recorded before the reply goes out, so whoever has the answer also finds the query.
            server->queries.append(query.data());
        }
        server->socket->writeDatagram(server->reply, query.senderAddress(), query.senderPort());
    }
}

QList<QByteArray> GameServers::queriesTo(const QString &address) const
{
    QMutexLocker lock(&m_mutex);
    for (const Server *server : m_servers) {
        if (server->address == address)
            return server->queries;
    }
    return {};
}

} // namespace e2e
