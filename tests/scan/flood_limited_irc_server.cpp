/*
 * Runs a loopback chat server whose clients pay for each line in simulated clock time. Bytes go
 * from readFrom, which counts what is waiting, to parse, which takes lines while the client's
 * clock allows, then to handle, which replies through send. Lines over the allowance wait for a
 * per-client timer that calls parse again. Clients live in one shared list, from which closed
 * connections are removed through the event loop, so the server needs a running event loop.
 */
#include "flood_limited_irc_server.h"

#include "support/server_process.h"

#include <QHostAddress>
#include <QLockFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace scantest {

namespace {

// ircu parses a client's lines while its clock is less than this far ahead of the server's.
constexpr qint64 AheadLimitMs =
    FloodLimitedIrcServer::BurstLines * FloodLimitedIrcServer::LineCostMs;
// A names line stays well inside the 512 bytes of an IRC line.
constexpr qsizetype NamesLineChars = 400;

QString channel()
{
    return QStringLiteral("#skirmora");
}

} // namespace

// The claim may return another byte than the one asked for, so m_hostByte is overwritten and
// address() is right only from then on. Without a lock, start() returns false.
FloodLimitedIrcServer::FloodLimitedIrcServer(int hostByte, QObject *parent)
    : QObject(parent), m_hostByte(hostByte)
{
    m_clock.start();
    testsupport::LoopbackClaim claim = testsupport::claimLoopbackAddress(hostByte);
    m_hostByte = claim.hostByte;
    m_lock = std::move(claim.lock);
}

FloodLimitedIrcServer::~FloodLimitedIrcServer()
{
    stop();
}

bool FloodLimitedIrcServer::start()
{
    if (!m_lock)
        return false;
    // Starting again drops the current clients and the old listener first; the members and the
    // record of parsed lines stay.
    stop();
    m_listener = new QTcpServer(this);
    connect(m_listener, &QTcpServer::newConnection, this, &FloodLimitedIrcServer::acceptClients);
    return m_listener->listen(QHostAddress(address()), Port);
}

void FloodLimitedIrcServer::stop()
{
    for (const auto &client : std::as_const(m_clients)) {
        client->parseTimer->stop();
        // Cut before abort(), which would otherwise emit disconnected and queue a remove() for a
        // client this loop is already clearing.
        QObject::disconnect(client->socket, nullptr, this, nullptr);
        client->socket->abort();
        client->socket->deleteLater();
    }
    m_clients.clear();
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
}

QString FloodLimitedIrcServer::address() const
{
    return QStringLiteral("127.0.0.%1").arg(m_hostByte);
}

QString FloodLimitedIrcServer::serverName()
{
    return QStringLiteral("irc.flood.test");
}

// The nickname must match in case here, unlike in WHO.
bool FloodLimitedIrcServer::isConnected(const QString &nick) const
{
    return std::any_of(m_clients.cbegin(), m_clients.cend(), [&](const auto &client) {
        return client->registered && !client->dropped && client->nick == nick &&
               client->socket->state() == QAbstractSocket::ConnectedState;
    });
}

void FloodLimitedIrcServer::acceptClients()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        auto client = std::make_shared<Client>();
        client->socket = socket;
        // Starting level with the server's clock gives a new client its whole burst at once.
        client->clockMs = m_clock.elapsed();
        client->parseTimer = new QTimer(socket);
        client->parseTimer->setSingleShot(true);
        m_clients.append(client);
        // The handlers hold the client weakly, so the list alone keeps it alive between events;
        // lock() then keeps it through a handler even if it leaves the list meanwhile.
        const std::weak_ptr<Client> weak = client;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (const auto c = weak.lock())
                readFrom(*c);
        });
        connect(client->parseTimer, &QTimer::timeout, this, [this, weak] {
            if (const auto c = weak.lock())
                parse(*c);
        });
        // Later, so a line's handler that closes the connection still has its client.
        connect(
            socket, &QTcpSocket::disconnected, this,
            [this, guard = QPointer<QTcpSocket>(socket)] {
                if (guard)
                    remove(guard);
            },
            Qt::QueuedConnection);
    }
}

void FloodLimitedIrcServer::readFrom(Client &client)
{
    if (client.dropped)
        return;
    client.unparsed += client.socket->readAll();
    // Checked as the bytes arrive, before any of them is parsed, as ircu does.
    if (client.unparsed.size() > FloodBytes) {
        // The total includes bytes left from earlier reads and whole lines not yet parsed: 1024
        // waiting bytes pass, 1025 drop the client. The flag keeps it out of parsing and the
        // channel replies until its socket is removed.
        client.dropped = true;
        ++m_floodDrops;
        client.parseTimer->stop();
        send(client,
             QStringLiteral("ERROR :Closing Link: %1[%2] (Excess Flood)")
                 .arg(client.nick.isEmpty() ? QStringLiteral("*") : client.nick, hostOf(client)));
        // Closes only once the pending ERROR line is written; abort() would discard it.
        client.socket->disconnectFromHost();
        return;
    }
    parse(client);
}

void FloodLimitedIrcServer::parse(Client &client)
{
    const qint64 now = m_clock.elapsed();
    // An idle client's clock catches up with the server's, so silence never earns more than the
    // usual burst. Short lines starting at 0 ms ahead raise the clock to 2000, 4000, 6000, 8000
    // and 10000, where the loop stops.
    client.clockMs = std::max(client.clockMs, now);
    while (!client.dropped && client.clockMs - now < AheadLimitMs) {
        // An unfinished line stays in the buffer, uncharged, until its newline arrives.
        const qsizetype end = client.unparsed.indexOf('\n');
        if (end < 0)
            return;
        QByteArray line = client.unparsed.left(end);
        client.unparsed.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        const qsizetype after = space < 0 ? 0 : line.size() - space - 1;
        // Whole division: 119 bytes after the command add nothing, 250 add 2 s, making 4000 ms in
        // all. The charge comes after the limit check, so a long line may carry the clock well
        // past the limit.
        client.clockMs += LineCostMs + after / BytesPerChargedSecond * 1000;
        handle(client, QString::fromUtf8(line));
    }
    // The rest waits for the client's clock to come back within the limit.
    if (!client.dropped && client.unparsed.contains('\n') && !client.parseTimer->isActive())
        client.parseTimer->start(static_cast<int>(client.clockMs - now - AheadLimitMs) + 1);
}

void FloodLimitedIrcServer::handle(Client &client, const QString &line)
{
    // Recorded before any check, so ignored lines count too, and both lists keep matching indexes.
    m_parsed.append(line);
    m_parsedAtMs.append(m_clock.elapsed());
    // Text after " :" is one parameter, spaces included: "PING :a b" gives the command PING and
    // first "a b".
    const qsizetype trailingAt = line.indexOf(QLatin1String(" :"));
    QStringList words =
        (trailingAt < 0 ? line : line.left(trailingAt)).split(u' ', Qt::SkipEmptyParts);
    if (trailingAt >= 0)
        words.append(line.mid(trailingAt + 2));
    if (words.isEmpty())
        return;
    const QString command = words.takeFirst().toUpper();
    const QString first = words.value(0);

    if (command == QLatin1String("NICK") || command == QLatin1String("USER")) {
        (command == QLatin1String("NICK") ? client.nick : client.user) = first;
        // NICK and USER may come in either order; the welcome goes out once, when both are known.
        if (!client.registered && !client.nick.isEmpty() && !client.user.isEmpty()) {
            client.registered = true;
            send(client, QStringLiteral(":%1 001 %2 :Welcome to the AfterNET IRC Network, %2")
                             .arg(serverName(), client.nick));
        }
    } else if (command == QLatin1String("PING")) {
        send(client, QStringLiteral(":%1 PONG %1 :%2").arg(serverName(), first));
    } else if (command == QLatin1String("QUIT")) {
        client.socket->disconnectFromHost();
    } else if (!client.registered) {
        return;
    } else if (command == QLatin1String("JOIN") &&
               first.compare(channel(), Qt::CaseInsensitive) == 0) {
        // Set before the names go out, so the client finds itself in its own list.
        client.joined = true;
        send(client, QStringLiteral(":%1!%2@%3 JOIN %4")
                         .arg(client.nick, client.user, hostOf(client), channel()));
        sendNames(client);
    } else if (command == QLatin1String("NAMES")) {
        sendNames(client);
    } else if (command == QLatin1String("WHO")) {
        sendWho(client, first);
    }
}

void FloodLimitedIrcServer::memberJoins(const Member &member)
{
    m_members.append(member);
    for (const auto &client : std::as_const(m_clients))
        if (client->joined && !client->dropped)
            send(*client,
                 QStringLiteral(":%1!%1@%2 JOIN %3").arg(member.nick, member.host, channel()));
}

void FloodLimitedIrcServer::sendNames(Client &client)
{
    QStringList names;
    for (const Member &member : std::as_const(m_members))
        names << member.mark + member.nick;
    for (const auto &other : std::as_const(m_clients))
        if (other->joined && !other->dropped)
            names << other->nick;
    const QString head =
        QStringLiteral(":%1 353 %2 = %3 :").arg(serverName(), client.nick, channel());
    QString text;
    for (const QString &name : std::as_const(names)) {
        // The joining space is not counted, so the names can reach 401 characters, still well
        // short of 512 with the head.
        if (!text.isEmpty() && text.size() + name.size() > NamesLineChars) {
            send(client, head + text);
            text.clear();
        }
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + name;
    }
    if (!text.isEmpty())
        send(client, head + text);
    // Sent even when no names were, since it marks the end of the answer.
    send(client, QStringLiteral(":%1 366 %2 %3 :End of /NAMES list.")
                     .arg(serverName(), client.nick, channel()));
}

void FloodLimitedIrcServer::sendWho(Client &client, const QString &mask)
{
    const bool wholeChannel = mask.compare(channel(), Qt::CaseInsensitive) == 0;
    const auto reply = [&](const QString &nick, const QString &user, const QString &host,
                           const QString &mark) {
        send(client, QStringLiteral(":%1 352 %2 %3 %4 %5 %1 %6 H%7 :0 %6")
                         .arg(serverName(), client.nick, channel(), user, host, nick, mark));
    };
    for (const Member &member : std::as_const(m_members))
        if (wholeChannel || member.nick.compare(mask, Qt::CaseInsensitive) == 0)
            reply(member.nick, member.nick, member.host, member.mark);
    for (const auto &other : std::as_const(m_clients))
        if (other->joined && !other->dropped &&
            (wholeChannel || other->nick.compare(mask, Qt::CaseInsensitive) == 0))
            reply(other->nick, other->user, hostOf(*other), QString());
    // Ends the answer with the mask as the client wrote it, also when nobody matched.
    send(client,
         QStringLiteral(":%1 315 %2 %3 :End of /WHO list.").arg(serverName(), client.nick, mask));
}

void FloodLimitedIrcServer::send(Client &client, const QString &line)
{
    client.socket->write((line + QStringLiteral("\r\n")).toUtf8());
}

void FloodLimitedIrcServer::remove(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i)->socket == socket) {
            m_clients.at(i)->parseTimer->stop();
            m_clients.removeAt(i);
            break;
        }
    }
    // Harmless for a socket no longer in the list; its parse timer is its child and goes with it.
    socket->deleteLater();
}

QString FloodLimitedIrcServer::hostOf(const Client &client) const
{
    bool isIPv4 = false;
    const quint32 ipv4 = client.socket->peerAddress().toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : client.socket->peerAddress().toString();
}

} // namespace scantest
