#pragma once

#include "scan/probe_reply.h"
#include "scan/scan_candidates.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class FrameCoalescer;
class QTimer;

namespace scan {

class ScanEngine;

// What a scan needs from outside: the chat lobby's users and hosts, the chat server to ask and
// the status line.
class ScanContext {
public:
    virtual ~ScanContext() = default;

    // The nicknames of the chat user list, in its order, without their rank marks.
    virtual QStringList chatNicknames() const = 0;
    virtual void selectChatUser(int row) = 0;
    // The lobby members and their hosts as the last WHO answer gave them, in its order.
    virtual QList<LobbyHost> lobbyHosts() const = 0;
    // The chat server is on this machine: only then may a host it names be a loopback address.
    virtual bool chatServerOnLoopback() const = 0;
    // Asks the chat server for the hosts of every lobby member; false, with nothing sent, when
    // there is no chat connection.
    virtual bool askForChatHosts() = 0;
    // True while a request made by askForChatHosts() has not been answered in full; asked when
    // GameScan::chatHostsAnswered() is called.
    virtual bool chatHostsPending() const = 0;
    // How long the chat server's flood rule holds that request before it reads it.
    virtual int chatHostsHeldMs() const = 0;

    virtual void setStatus(const QString &text) = 0;
};

// "Scan for Games": asks the chat server for the lobby's hosts and probes every address of
// ips.txt at once; each host the answer gives joins the scan as it comes, hosted by its
// nicknames, if the nickname is in the chat user list. Each distinct address once, each server's
// answer a row as it comes. The status line shows "Probeing..." with the candidate being probed
// and how far the scan is, the latest of it once a frame, and at the end how the scan went.
// start() returns at once.
class GameScan : public QObject {
    Q_OBJECT

public:
    // A chat server that has not ended its answer this long after the request holds the scan
    // no longer: hosts that come later join only while the scan still runs.
    static constexpr int ChatHostsWaitMs = 3000;

    // ips.txt is the one in the program's folder.
    GameScan(ScanEngine &engine, ScanContext &context, const QString &programFolder,
             QObject *parent = nullptr);
    ~GameScan() override;

    void start();
    // Ends a running scan at once, without its last status and without finished().
    void stop();
    // The player's stop: the rows found stay, the status line says how far the scan came, and
    // finished() follows.
    void cancel();
    bool isRunning() const { return m_running; }

    // The chat server's answer named a member's host.
    void chatHostSeen(const QString &nick, const QString &host);
    // The chat server's answer for hosts may be whole: its end came, or the connection that would
    // carry it went. A scan waiting for it goes on once the context no longer says it is pending.
    void chatHostsAnswered();

signals:
    // The scan has ended; the status line says how.
    void finished();

private:
    void addLobbyHosts(const QList<LobbyHost> &hosts);
    void endChatHostsWait();
    void showProgress();
    void engineFinished();

    ScanEngine &m_engine;
    ScanContext &m_context;
    QTimer *m_chatHostsWait = nullptr; // for an answer that is slow to end
    FrameCoalescer *m_progress = nullptr;
    QString m_ipsFile;
    QString m_probing;         // the candidate the status line is to show
    QSet<QString> m_members;   // the chat user list's nicknames, case-folded, as the scan began
    QString m_ipsMissingFrom;  // the folder without ips.txt, for the last status
    int m_unreadableLines = 0; // lines of ips.txt that are no address
    bool m_asked = false;      // this scan asked the chat server, whose answer may still come
    bool m_running = false;
};

// How a scan ended, for its last status.
struct ScanOutcome {
    int rows = 0;
    int unreadableLines = 0; // lines of ips.txt that are no address, or a name that gave none
    int leftOut = 0;         // lobby hosts past the most one scan probes
    QString ipsMissingFrom;  // the folder, in the platform's form, when ips.txt is not in it
};

// The status line at the end of a scan: "Finished Game Scan", then, when there is more to say,
// the same with what the player should know.
QStringList finishedStatuses(const ScanOutcome &outcome);

} // namespace scan
