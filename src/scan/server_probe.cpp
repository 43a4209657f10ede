#include "scan/server_probe.h"

#include "common/cooperative_wait.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

namespace scan {

namespace {

constexpr float ProbeWaitSeconds = 0.2f;
constexpr int ResolveLimitMs = 5000;

QHostAddress firstIPv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (isIPv4)
            return QHostAddress(ipv4);
    }
    return {};
}

// The IPv4 address to probe: the address itself, or the first IPv4 address of a host name. The
// window goes on with its events while the resolver works, for at most ResolveLimitMs, so that
// the listening window only starts once the query can go out. Null when there is none.
QHostAddress probeAddress(const QString &ip)
{
    if (ip.isEmpty())
        return {};
    const QHostAddress literal(ip);
    if (!literal.isNull())
        return firstIPv4({literal});
    // Text that cannot be a host name (a tab, inner spaces) is never handed to the resolver.
    if (QUrl::toAce(ip).isEmpty())
        return {};

    QEventLoop loop;
    QObject receiver; // dropping it on return drops a result that comes too late
    bool done = false;
    QHostInfo result;
    const int lookupId = QHostInfo::lookupHost(ip, &receiver, [&](const QHostInfo &info) {
        result = info;
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(ResolveLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        QHostInfo::abortHostLookup(lookupId);
        return {};
    }
    return result.error() == QHostInfo::NoError ? firstIPv4(result.addresses()) : QHostAddress();
}

QString dottedIPv4(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace

ServerProbe::ServerProbe(QObject *parent) : QObject(parent)
{
    WSProbe = new QUdpSocket(this);
    WSProbe->setObjectName(QStringLiteral("WSProbe"));
    connect(WSProbe, &QUdpSocket::readyRead, this, &ServerProbe::WSProbe_DataArrival);
}

ServerProbe::~ServerProbe()
{
    QObject::disconnect(WSProbe, nullptr, this, nullptr);
}

void ServerProbe::Probe(const QString &IP)
{
    emit statusChanged(QStringLiteral("Probeing...") + IP);
    coop::processPendingEvents();
    const QByteArray query = probe::query();

    // Tied to the one server: the socket takes datagrams from its address and port only.
    if (WSProbe->state() == QAbstractSocket::UnconnectedState) {
        const QHostAddress address = probeAddress(IP);
        if (!address.isNull())
            WSProbe->connectToHost(address, probe::Port);
    }
    if (WSProbe->state() == QAbstractSocket::ConnectedState)
        WSProbe->write(query);

    coop::pause(ProbeWaitSeconds);
    WSProbe->abort();
}

void ServerProbe::abort()
{
    WSProbe->abort();
}

void ServerProbe::WSProbe_DataArrival()
{
    while (WSProbe->state() == QAbstractSocket::ConnectedState && WSProbe->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = WSProbe->receiveDatagram();
        if (!datagram.isValid())
            break;
        const bool fromServer = datagram.senderAddress().isEqual(
                                    WSProbe->peerAddress(), QHostAddress::ConvertV4MappedToIPv4) &&
                                datagram.senderPort() == WSProbe->peerPort();
        if (!fromServer)
            continue;
        // One datagram per probe: whatever else arrives is dropped with the socket.
        const auto row = probe::parseReply(datagram.data(), dottedIPv4(datagram.senderAddress()));
        WSProbe->abort();
        if (row)
            emit serverAnswered(*row);
        return;
    }
}

} // namespace scan
