#pragma once

#include "chat/lobby_state.h"
#include "scan/game_scan.h"
#include "scan/probe_reply.h"
#include "scan/scan_engine.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace scantest {

// The scan's outside world as plain values: the chat users with the one selected, the lobby's
// hosts to read and a chat server that answers the request for hosts as a test sets it up, and what
// the scan asked and showed to look at afterwards. The lobby's members are in the chat user list
// unless a test says otherwise (membersListed).
class FakeScanContext : public scan::ScanContext {
public:
    // Tells this scan when an answer ends, as the window tells it of the chat session's, and
    // keeps the candidates its engine probes.
    void follow(scan::ScanEngine &engine, scan::GameScan &gameScan)
    {
        m_scan = &gameScan;
        QObject::connect(&engine, &scan::ScanEngine::probing, &m_timers,
                         [this](const QString &candidate) { probedCandidates << candidate; });
        QObject::connect(&engine, &scan::ScanEngine::rowAdded, &m_timers,
                         [this](const probe::ServerRow &row) { rows << row; });
    }

    QStringList chatNicknames() const override
    {
        QStringList listed;
        for (const QString &user : users)
            listed << chat::nicknameOf(user);
        if (membersListed)
            for (const QList<scan::LobbyHost> *members : {&lobby, &m_answer})
                for (const scan::LobbyHost &member : *members)
                    listed << member.nickname;
        return listed;
    }
    bool chatServerOnLoopback() const override { return onLoopback; }
    int chatHostsHeldMs() const override { return 0; }
    void selectChatUser(int row) override { selectedUser = row; }
    QList<scan::LobbyHost> lobbyHosts() const override { return lobby; }
    bool askForChatHosts() override
    {
        ++hostRequests;
        selectedAtRequest = selectedUser;
        statusesAtRequest = static_cast<int>(statuses.size());
        requestClock.start();
        if (!connected)
            return false;
        pending = true;
        if (m_answerAfterMs >= 0) {
            QTimer::singleShot(m_answerAfterMs, &m_timers, [this] {
                lobby = m_answer; // the channel as it stands
                answeredAtMs = requestClock.elapsed();
                for (const scan::LobbyHost &member : std::as_const(m_answer))
                    if (m_scan)
                        m_scan->chatHostSeen(member.nickname, member.host);
                pending = !m_answerEnds;
                if (m_scan && !pending)
                    m_scan->chatHostsAnswered();
            });
        }
        return true;
    }
    bool chatHostsPending() const override { return pending; }
    void setStatus(const QString &text) override { statuses << text; }

    // The chat server answers each request after delayMs with these hosts; its 315 ends the
    // answer unless ends is false, when the answer stays pending for good.
    void answerWith(const QList<scan::LobbyHost> &members, int delayMs, bool ends = true)
    {
        connected = true;
        m_answer = members;
        m_answerAfterMs = delayMs;
        m_answerEnds = ends;
    }

    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    // The candidates the engine probed, in order (follow()).
    const QStringList &probed() const { return probedCandidates; }
    // The candidates the statuses that said "Probeing..." named, without the progress.
    QStringList probedStatuses() const
    {
        QStringList addresses;
        for (const QString &text : statuses)
            if (text.startsWith(QLatin1String("Probeing... ")))
                addresses << text.mid(12).section(u' ', 0, 0);
        return addresses;
    }
    // Hosts of members with no names of note.
    static QList<scan::LobbyHost> hostsOf(const QStringList &hosts)
    {
        QList<scan::LobbyHost> members;
        for (const QString &host : hosts)
            members.append({QStringLiteral("player%1").arg(members.size()), host});
        return members;
    }
    QStringList rowAddresses() const
    {
        QStringList addresses;
        for (const probe::ServerRow &row : rows)
            addresses << row.address;
        return addresses;
    }

    QStringList users;
    int selectedUser = -1;
    QList<scan::LobbyHost> lobby; // the last answer's members and hosts
    bool connected = false;       // a chat connection the request can go out on
    bool onLoopback = true;       // the chat server is on this machine
    bool membersListed = true;    // the lobby's members are in the chat user list

    int hostRequests = 0;
    int selectedAtRequest = -2; // the selected user when the request went out
    int statusesAtRequest = -1; // how many statuses had been shown by then
    bool pending = false;       // the answer has not ended with its 315
    qint64 answeredAtMs = -1;   // when the answer came, after the request
    QElapsedTimer requestClock; // started at the last request
    QStringList statuses;
    QStringList probedCandidates;
    QList<probe::ServerRow> rows;

private:
    scan::GameScan *m_scan = nullptr;
    QList<scan::LobbyHost> m_answer;
    int m_answerAfterMs = -1; // no answer at all
    bool m_answerEnds = true;
    QObject m_timers; // answers still to come die with the context
};

} // namespace scantest
