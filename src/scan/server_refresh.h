#pragma once

#include "scan/probe_reply.h"
#include "scan/scan_engine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace scan {

class ServerListModel;

// Keeps the server list current between scans: every listed server is asked again every
// IntervalUs, at the scan's pace and with its tries, and its row changes in place. A server that
// misses GreyAfter refreshes in a row shows as not answering; one that misses DropAfter goes. The
// lobby's hosts are probed as they are learned, and a game one of them hosts joins the list.
// Its own engine and sockets, outside any window's children: the scan's "WSProbe" stays the
// scan's. Nothing is asked while held, as while a scan fills the list.
class ServerRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 IntervalUs = 15000000;
    static constexpr int GreyAfter = 2;
    static constexpr int DropAfter = 4;
    // Lobby hosts waiting for their probe: more than a lobby's worth are dropped.
    static constexpr int MaxWaiting = 1000;

    ServerRefresh(ServerListModel &listed, std::unique_ptr<ScanClock> clock,
                  QObject *parent = nullptr);
    ~ServerRefresh() override;

    // The engine that asks, for its schedule.
    ScanEngine &engine() { return *m_engine; }

    // While held nothing is asked; released, the next refresh is a whole interval away.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    // A lobby member's host: probed soon, its game listed hosted by them if it answers.
    void probeLobbyHost(const QString &nickname, const QString &host);
    // The lobby member left, or changed nickname: "Hosted by" follows.
    void lobbyMemberLeft(const QString &nickname);
    void lobbyMemberRenamed(const QString &from, const QString &to);

signals:
    // A game first answered from a lobby member's host, and was not listed before.
    void hostingFound(const QString &nickname, const probe::ServerRow &row);
    // A round of queries ended; the list shows its answers.
    void roundEnded();

private:
    void due();
    void arrangeRefresh();
    void startRound();
    void answered(const probe::ServerRow &row);
    void roundFinished();

    ServerListModel &m_listed;
    std::unique_ptr<ScanClock> m_clock;
    std::unique_ptr<ScanEngine> m_engine;
    bool m_held = false;
    bool m_refreshDue = false;
    bool m_armed = false;
    QList<ScanCandidate> m_waiting; // lobby hosts for the next round
    QSet<QString> m_asked;          // listed addresses this round asks
    QSet<QString> m_answered;       // of those, the ones that answered
    QHash<QString, int> m_misses;   // listed address to refreshes missed in a row
};

// The lobby's line for a game a lobby member has started hosting: the nickname, then the row's
// fields as the list shows them.
QString hostingLine(const QString &nickname, const probe::ServerRow &row);

} // namespace scan
