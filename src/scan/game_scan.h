#pragma once

#include "scan/probe_reply.h"
#include "scan/scan_candidates.h"

#include <QList>
#include <QObject>
#include <QString>

class FrameCoalescer;
class QTimer;

namespace scan {

class ScanEngine;

// What a scan needs from outside: the chat lobby's users and hosts, the chat server to ask and
// the status line.
class ScanContext {
public:
    virtual ~ScanContext() = default;

    // The chat user list as the player sees it.
    virtual int chatUserCount() const = 0;
    virtual QString chatUser(int row) const = 0;
    virtual void selectChatUser(int row) = 0;
    // The lobby members and their hosts as the last WHO answer gave them, in its order.
    virtual QList<LobbyHost> lobbyHosts() const = 0;
    // Asks the chat server for the hosts of every lobby member; false, with nothing sent, when
    // there is no chat connection.
    virtual bool askForChatHosts() = 0;
    // True while a request made by askForChatHosts() has not been answered in full; asked when
    // GameScan::chatHostsAnswered() is called.
    virtual bool chatHostsPending() const = 0;

    virtual void setStatus(const QString &text) = 0;
    // Told of each row as the server answers; the rows themselves are the engine's.
    virtual void addServerRow(const probe::ServerRow &) {}
};

// "Scan for Games": asks the chat server for the lobby's hosts, probes every address of ips.txt
// while the answer comes in, then every host the answer gave, hosted by its nicknames; each
// distinct address once, each server's answer a row as it comes. The status line shows
// "Probeing..." and the candidate being probed, the latest of it once a frame, and at the end how
// the scan went. start() returns at once.
class GameScan : public QObject {
    Q_OBJECT

public:
    // How long the scan waits for the chat server's answer: a server whose flood budget the
    // player has spent may hold it for about 10 s.
    static constexpr int ChatHostsWaitMs = 12000;

    // ips.txt is the one in the program's folder.
    GameScan(ScanEngine &engine, ScanContext &context, const QString &programFolder,
             QObject *parent = nullptr);
    ~GameScan() override;

    void start();
    // Ends a running scan at once, without its last status and without finished().
    void stop();
    bool isRunning() const { return m_running; }

    // The chat server's answer for hosts may be whole: its end came, or the connection that would
    // carry it went. A scan waiting for it goes on once the context no longer says it is pending.
    void chatHostsAnswered();

signals:
    // The scan has ended; the status line says how.
    void finished();

private:
    void addLobbyHosts();
    void engineFinished();

    ScanEngine &m_engine;
    ScanContext &m_context;
    QTimer *m_chatHostsWait = nullptr; // for an answer that never ends
    FrameCoalescer *m_progress = nullptr;
    QString m_ipsFile;
    QString m_probing;         // the candidate the status line is to show
    int m_unreadableLines = 0; // lines of ips.txt that are no address
    bool m_running = false;
};

// The status line at the end of a scan: the rows found and the lines of ips.txt that could not be
// read as addresses.
QStringList finishedStatuses(int rows, int unreadableLines);

} // namespace scan
