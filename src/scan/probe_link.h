#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QObject;

namespace scan {

// A scan's datagram sockets, one an attempt, and its host name look-ups. It is made by the
// network module (net/), so Qt Network is loaded only when the player first scans.
class ProbeLink {
public:
    // What the sockets and the resolver tell the scan, each as it happens.
    class Listener {
    public:
        // Datagrams wait on the socket of that attempt: read() them.
        virtual void probeReadyRead(int attempt) = 0;
        // The look-up asked with that ticket is over: the first IPv4 address of the name, none
        // when it has none or could not be looked up. May come inside lookUp().
        virtual void probeLookedUp(quint64 ticket, std::optional<quint32> ipv4) = 0;

    protected:
        ~Listener() = default;
    };

    // A datagram read: its bytes, and the IPv4 address and port it came from (none from IPv6).
    struct Datagram {
        QByteArray data;
        std::optional<quint32> from;
        quint16 fromPort = 0;
    };

    virtual ~ProbeLink() = default;

    // Binds the sockets of the first count attempts to fresh local ports on every IPv4 address.
    // What kept one from binding, in the player's words; empty when all are bound.
    virtual QString bind(int count) = 0;
    // Closes every socket: what waits on it, or comes after, is never read.
    virtual void abort() = 0;
    virtual void send(int attempt, const QByteArray &data, quint32 ipv4, quint16 port) = 0;
    // The next datagram waiting on the socket of that attempt, or none.
    virtual std::optional<Datagram> read(int attempt) = 0;
    // Looks the name up; the answer comes to probeLookedUp() with the ticket. A look-up once
    // asked runs to its end.
    virtual void lookUp(const QString &name, quint64 ticket) = 0;
};

// Makes the link of a scan, which owner deletes: its sockets, children of owner named "WSProbe",
// "WSProbe2" and so on, one an attempt, go with it.
using ProbeLinkMaker = ProbeLink *(*)(ProbeLink::Listener &listener, QObject *owner, int sockets);
inline constexpr char ProbeLinkMakerName[] = "doodahrixProbeLink";

} // namespace scan
