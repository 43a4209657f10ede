#pragma once

#include "scan/probe_reply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUdpSocket>

#include <functional>
#include <ostream>

namespace probe {
// Rows alike in what the reply gave: the address and the five fields.
inline bool operator==(const ServerRow &a, const ServerRow &b)
{
    return a.address == b.address && a.name == b.name && a.gameMode == b.gameMode &&
           a.level == b.level && a.players == b.players && a.maxPlayers == b.maxPlayers;
}
// A row in a failure message, its zero characters spelled out.
void PrintTo(const ServerRow &row, std::ostream *os);
} // namespace probe

namespace scantest {

// A game server's reply: the three texts padded with zero bytes to 32, the two counts, and every
// byte the probe does not read set to '#', so a field cut one byte off shows. Cut or grown to size.
QByteArray makeReply(const QByteArray &name, const QByteArray &gameMode, const QByteArray &level,
                     quint8 players, quint8 maxPlayers, qsizetype size = 162);

// Milliseconds on one clock for the whole test process.
qint64 nowMs();

// A game server on a loopback address, port 19400: records every datagram it gets and answers
// each query with the replies set for it, after the delay set.
class GameServerStub {
public:
    struct Received {
        QByteArray data;
        QHostAddress from;
        quint16 fromPort = 0;
        qint64 atMs = 0;
    };

    explicit GameServerStub(const QString &address);
    ~GameServerStub();

    bool isListening() const;
    void answerWith(const QList<QByteArray> &replies, int delayMs = 0);
    // Sends a datagram from this server's address and port.
    void send(const QByteArray &datagram, const QHostAddress &to, quint16 port);
    // Runs for every query as it arrives, before any answer goes out.
    void onQuery(std::function<void(const Received &)> hook);

    const QList<Received> &received() const { return m_received; }
    int repliesSent() const { return m_repliesSent; }
    QString address() const { return m_address; }

private:
    void readQueries();
    void answer(const QHostAddress &to, quint16 port);

    QString m_address;
    QUdpSocket m_socket;
    QList<QByteArray> m_replies;
    int m_delayMs = 0;
    int m_repliesSent = 0;
    std::function<void(const Received &)> m_hook;
    QList<Received> m_received;
};

} // namespace scantest
