#pragma once

#include "scan/probe_reply.h"

#include <QObject>
#include <QString>

class QUdpSocket;

namespace scan {

// Asks one game server at a time for its game: the 9-byte query to UDP port 19400, then a wait
// of 0.2 s, handling events, in which the server's first datagram is its answer. Datagrams from
// any other address or port are never taken for it.
class ServerProbe : public QObject {
    Q_OBJECT

public:
    explicit ServerProbe(QObject *parent = nullptr);
    ~ServerProbe() override;

    // IP is an IPv4 address or a host name; text that is neither still costs the wait.
    void Probe(const QString &IP);

    // Drops the socket and whatever it still holds.
    void abort();

signals:
    void statusChanged(const QString &text);
    // The probed server answered with a reply that holds a row.
    void serverAnswered(const probe::ServerRow &row);

private:
    void WSProbe_DataArrival();

    QUdpSocket *WSProbe = nullptr;
};

} // namespace scan
