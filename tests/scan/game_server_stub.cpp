/*
 * Plays a game server over UDP: it records each datagram that arrives and sends back the replies
 * set beforehand. Arrival runs readQueries, which stores the query with its time, calls the hook,
 * then answers at once or through a timer. Replies are read only when the answer goes out, so an
 * answerWith made from the hook, or during the delay, changes what is sent.
 */
#include "game_server_stub.h"

#include <QNetworkDatagram>
#include <QTimer>

namespace probe {

void PrintTo(const ServerRow &row, std::ostream *os)
{
    const auto shown = [](const QString &text) {
        return QString(text).replace(QChar(0), QStringLiteral("\\0")).toStdString();
    };
    *os << "{" << shown(row.address) << " | " << shown(row.name) << " | " << shown(row.gameMode)
        << " | " << shown(row.level) << " | " << shown(row.players) << " | "
        << shown(row.maxPlayers) << "}";
}

} // namespace probe

namespace scantest {

namespace {

QByteArray padded(const QByteArray &text)
{
    QByteArray field = text.left(32);
    field.append(QByteArray(32 - field.size(), '\0'));
    return field;
}

} // namespace

QByteArray makeReply(const QByteArray &name, const QByteArray &gameMode, const QByteArray &level,
                     quint8 players, quint8 maxPlayers, qsizetype size)
{
    // Offsets that follow from this start: name 61, game mode 93, level 125, players 157, maximum
    // 161. The default size of 162 therefore ends on the maximum, and a size of 161 cuts it off.
    QByteArray reply(61, '#');
    reply += padded(name);
    reply += padded(gameMode);
    reply += padded(level);
    reply += static_cast<char>(players);
    reply += "###";
    reply += static_cast<char>(maxPlayers);
    reply.resize(size, '#');
    return reply;
}

qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

GameServerStub::GameServerStub(const QString &address) : m_address(address)
{
    // Starts the shared clock if nothing has yet, so query times count from no later than the
    // first stub.
    nowMs();
    // A failed bind is not reported here; isListening tells.
    m_socket.bind(QHostAddress(address), 19400, QUdpSocket::DontShareAddress);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { readQueries(); });
}

GameServerStub::~GameServerStub()
{
    m_socket.close();
}

bool GameServerStub::isListening() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

void GameServerStub::answerWith(const QList<QByteArray> &replies, int delayMs)
{
    m_replies = replies;
    m_delayMs = delayMs;
}

void GameServerStub::onQuery(std::function<void(const Received &)> hook)
{
    m_hook = std::move(hook);
}

void GameServerStub::readQueries()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid())
            break;
        const Received query{datagram.data(), datagram.senderAddress(),
                             static_cast<quint16>(datagram.senderPort()), nowMs()};
        m_received.append(query);
        if (m_hook)
            m_hook(query);
        // The socket is the timer's context, so an answer still waiting is dropped when the stub
        // goes.
        if (m_delayMs > 0)
            QTimer::singleShot(m_delayMs, &m_socket,
                               [this, query] { answer(query.from, query.fromPort); });
        else
            answer(query.from, query.fromPort);
    }
}

void GameServerStub::send(const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    m_socket.writeDatagram(datagram, to, port);
}

void GameServerStub::answer(const QHostAddress &to, quint16 port)
{
    for (const QByteArray &reply : m_replies) {
        m_socket.writeDatagram(reply, to, port);
        ++m_repliesSent;
    }
}

} // namespace scantest
