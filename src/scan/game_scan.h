#pragma once

#include "scan/probe_reply.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace scan {

class ServerProbe;

// What a scan needs from outside: the chat lobby's users and hosts, the chat server to ask, the
// status line and the server list.
class ScanContext {
public:
    virtual ~ScanContext() = default;

    // The chat user list as the player sees it; it may change while the scan runs.
    virtual int chatUserCount() const = 0;
    virtual QString chatUser(int row) const = 0;
    virtual void selectChatUser(int row) = 0;
    // The hosts that WHO replies gave, each after a ","; an answer about the whole channel leaves
    // only the hosts of those it named.
    virtual QString chatHosts() const = 0;
    // Asks the chat server for the hosts of every lobby member; false, with nothing sent, when
    // there is no chat connection.
    virtual bool askForChatHosts() = 0;
    // True while a request made by askForChatHosts() has not been answered in full.
    virtual bool chatHostsPending() const = 0;

    virtual void setStatus(const QString &text) = 0;
    virtual void addServerRow(const probe::ServerRow &row) = 0;
};

// "Scan for Games": asks the chat server for the lobby's hosts, probes every address of ips.txt
// while the answer comes in, then every host the answer gave; each distinct address once, each
// server's answer a row as it comes, one row a server.
class GameScan {
public:
    // How long the scan waits for the chat server's answer after the file's probes: a server
    // whose flood budget the player has spent may hold it for about 10 s.
    static constexpr int ChatHostsWaitMs = 12000;

    GameScan(ServerProbe &probe, ScanContext &context);
    ~GameScan();
    GameScan(const GameScan &) = delete;
    GameScan &operator=(const GameScan &) = delete;

    void run();

private:
    ServerProbe &m_probe;
    ScanContext &m_context;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_rowConnection;
    QSet<QString> m_rowAddresses; // the addresses of the rows this scan has added
};

} // namespace scan
