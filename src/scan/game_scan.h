#pragma once

#include "scan/probe_reply.h"

#include <QObject>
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
    // The hosts that WHO replies gave, each after a ",".
    virtual QString chatHosts() const = 0;
    // One WHO request to the chat server; nothing goes out without a chat connection.
    virtual void sendWho(const QString &request) = 0;

    virtual void setStatus(const QString &text) = 0;
    virtual void addServerRow(const probe::ServerRow &row) = 0;
};

// "Scan for Games": asks the chat server who the users are, then probes every address of ips.txt
// and every host the chat users gave, each answer a row as it comes.
class GameScan {
public:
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
};

} // namespace scan
