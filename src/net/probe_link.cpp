/*
 * Sends scan probes as UDP datagrams over a fixed set of sockets and turns host names into IPv4
 * addresses. An attempt's number is also its socket's index, so an answer reaches the listener
 * with the attempt it belongs to. The sockets must be bound before anything is sent; the listener
 * is then told that data waits and fetches it with read(). Name lookups use no socket here and
 * come back later under the caller's ticket.
 */
#include "net/net_makers.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QObject>
#include <QUdpSocket>

namespace net {

namespace {

std::optional<quint32> ipv4Of(const QHostAddress &address)
{
    // The flag decides, not the number: zero is a real address as well as the result of a failed
    // conversion. An IPv4 address mapped into IPv6 also passes.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return std::nullopt;
    return ipv4;
}

class ProbeSockets : public QObject, public scan::ProbeLink {
public:
    ProbeSockets(scan::ProbeLink::Listener &listener, QObject *owner, int sockets)
        : m_listener(listener)
    {
        for (int attempt = 0; attempt < sockets; ++attempt) {
            auto *socket = new QUdpSocket(owner);
            // Game servers are asked directly: a system proxy would only be a slow question at
            // every bind, and carries no game's datagrams.
            socket->setProxy(QNetworkProxy::NoProxy);
            // The names count from 1 with the first number left out: attempt 0 is "WSProbe",
            // attempt 1 "WSProbe2".
            socket->setObjectName(attempt == 0 ? QStringLiteral("WSProbe")
                                               : QStringLiteral("WSProbe%1").arg(attempt + 1));
            connect(socket, &QUdpSocket::readyRead, this,
                    [this, attempt] { m_listener.probeReadyRead(attempt); });
            m_sockets.append(socket);
        }
    }

    // Deleting a socket also takes it off owner's list of children, so this object has to go
    // before owner does.
    ~ProbeSockets() override { qDeleteAll(m_sockets); }

    QString bind(int count) override
    {
        // Port 0 lets the system pick a free port for each socket. The first failure ends the
        // loop, and sockets bound before it stay bound until abort().
        for (int attempt = 0; attempt < count && attempt < m_sockets.size(); ++attempt) {
            QUdpSocket *socket = m_sockets.at(attempt);
            if (!socket->bind(QHostAddress::AnyIPv4, 0))
                return QStringLiteral("no port could be opened for its queries (%1)")
                    .arg(socket->errorString());
        }
        return {};
    }

    void abort() override
    {
        for (QUdpSocket *socket : std::as_const(m_sockets))
            socket->abort();
    }

    void send(int attempt, const QByteArray &data, quint32 ipv4, quint16 port) override
    {
        m_sockets.at(attempt)->writeDatagram(data, QHostAddress(ipv4), port);
    }

    std::optional<Datagram> read(int attempt) override
    {
        QUdpSocket *socket = m_sockets.at(attempt);
        // Nothing waiting gives nullopt, so a caller can read until then. Qt holds back further
        // readyRead signals while a waiting datagram is left unread.
        if (!socket->hasPendingDatagrams())
            return std::nullopt;
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            return std::nullopt;
        return Datagram{datagram.data(), ipv4Of(datagram.senderAddress()),
                        static_cast<quint16>(datagram.senderPort())};
    }

    void lookUp(const QString &name, quint64 ticket) override
    {
        // Never aborted nor dropped: either would leak the call the resolver holds (Qt 6.4).
        QHostInfo::lookupHost(name, this, [this, ticket](const QHostInfo &info) {
            // The first IPv4 address wins. A failed lookup, or one with IPv6 addresses alone,
            // still answers the ticket, with nullopt.
            std::optional<quint32> ipv4;
            if (info.error() == QHostInfo::NoError)
                for (const QHostAddress &address : info.addresses())
                    if ((ipv4 = ipv4Of(address)))
                        break;
            m_listener.probeLookedUp(ticket, ipv4);
        });
    }

private:
    scan::ProbeLink::Listener &m_listener;
    QList<QUdpSocket *> m_sockets;
};

} // namespace

scan::ProbeLink *makeProbeLink(scan::ProbeLink::Listener &listener, QObject *owner, int sockets)
{
    return new ProbeSockets(listener, owner, sockets);
}

} // namespace net
