#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class QUdpSocket;

namespace e2e {

// What one stand-in game server announces about its game.
struct GameInfo {
    QString name;
    QString mode;
    QString level;
    int players = 0;
    int maxPlayers = 0;
};

// The reply datagram a game server sends to the 9-byte query: 200 bytes, the three texts in
// zero-padded 32-byte fields at offsets 61, 93 and 125, the player count at 157 and the limit at
// 161.
QByteArray gameReply(const GameInfo &info);

// Game servers on loopback addresses, UDP port 19400, that answer the query with their reply.
// They answer from a thread of their own, so that the test's own waits never delay an answer past
// the 0.2 seconds a probe listens.
class GameServers {
public:
    static constexpr quint16 Port = 19400;

    GameServers();
    ~GameServers(); // closes the sockets and ends the thread

    // Listens on address:19400; false when the address cannot be bound.
    bool add(const QString &address, const GameInfo &info);
    // The queries each address received so far, in order.
    QList<QByteArray> queriesTo(const QString &address) const;

private:
    struct Server;
    void answer(Server *server);

    QThread m_thread;
    QObject *m_context = nullptr; // lives in m_thread; the sockets are made and deleted there
    mutable QMutex m_mutex;
    QList<Server *> m_servers;
};

} // namespace e2e
