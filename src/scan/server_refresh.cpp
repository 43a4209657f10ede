/*
 * Turns a wake-up clock, lobby events and list insertions into rounds of queries on one engine.
 * startRound() gathers the listed addresses when a refresh is due, plus the waiting lobby hosts;
 * each answer comes back through answered(), and roundFinished() counts who stayed silent. One
 * round runs at a time: work that arrives during it stays in m_refreshDue or m_waiting until
 * roundFinished() starts the next.
 */
#include "scan/server_refresh.h"

#include "scan/scan_candidates.h"
#include "scan/server_list_model.h"

namespace scan {

QString hostingLine(const QString &nickname, const probe::ServerRow &row)
{
    return QStringLiteral("*** %1 is hosting %2: %3 on %4, %5 of %6 players, ping %7 ms.")
        .arg(nickname, probe::displayText(row.name), probe::displayText(row.gameMode),
             probe::displayText(row.level), row.players, row.maxPlayers)
        .arg(row.pingMs);
}

ServerRefresh::ServerRefresh(ServerListModel &listed, std::unique_ptr<ScanClock> clock,
                             QObject *parent)
    : QObject(parent), m_listed(listed), m_clock(std::move(clock)),
      m_engine(std::make_unique<ScanEngine>())
{
    connect(m_engine.get(), &ScanEngine::rowAdded, this, &ServerRefresh::answered);
    connect(m_engine.get(), &ScanEngine::finished, this, &ServerRefresh::roundFinished);
    // An idle window with an empty list keeps no timer.
    connect(&m_listed, &ServerListModel::rowsInserted, this, &ServerRefresh::arrangeRefresh);
    // Counts from the old rows must not weigh on an address that is listed again after the reset.
    connect(&m_listed, &ServerListModel::modelReset, this, [this] { m_misses.clear(); });
}

ServerRefresh::~ServerRefresh()
{
    // The pending wake-up calls back into this object, so it is cancelled before the members go.
    m_clock->cancel();
    m_engine->stop();
}

void ServerRefresh::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    m_clock->cancel();
    m_armed = false;
    // A refresh that came due is forgotten, but m_waiting is kept: hosts learned while held are
    // probed on release.
    m_refreshDue = false;
    if (held) {
        m_engine->stop();
        m_asked.clear();
        m_answered.clear();
        return;
    }
    arrangeRefresh();
    if (!m_waiting.isEmpty())
        startRound();
}

void ServerRefresh::arrangeRefresh()
{
    // This runs at every insertion; m_armed keeps later ones from pushing the pending wake-up
    // further away.
    if (m_held || m_armed || m_listed.rowCount() == 0)
        return;
    m_armed = true;
    m_clock->wakeAt(m_clock->nowUs() + IntervalUs, [this] { due(); });
}

void ServerRefresh::due()
{
    m_armed = false;
    if (m_held)
        return;
    m_refreshDue = true;
    if (!m_engine->isRunning())
        startRound();
}

void ServerRefresh::probeLobbyHost(const QString &nickname, const QString &host)
{
    if (host.isEmpty() || nickname.isEmpty())
        return;
    // Looked up before the size limit, so a host already queued can gain a nickname even when the
    // queue is full.
    for (ScanCandidate &waiting : m_waiting) {
        if (waiting.address.compare(host, Qt::CaseInsensitive) == 0) {
            QSet<QString> known;
            addMissing(waiting.hostedBy, known, {nickname});
            return;
        }
    }
    if (m_waiting.size() >= MaxWaiting)
        return;
    m_waiting.append({host, {nickname}, ScanCandidate::Origin::Lobby});
    if (!m_held && !m_engine->isRunning())
        startRound();
}

void ServerRefresh::lobbyMemberLeft(const QString &nickname)
{
    for (ScanCandidate &waiting : m_waiting)
        waiting.hostedBy.removeIf([&nickname](const QString &nick) {
            return nick.compare(nickname, Qt::CaseInsensitive) == 0;
        });
    // Without a nickname, an answer from an unlisted host would be ignored by answered().
    m_waiting.removeIf([](const ScanCandidate &waiting) { return waiting.hostedBy.isEmpty(); });
    m_listed.removeHost(nickname);
}

void ServerRefresh::lobbyMemberRenamed(const QString &from, const QString &to)
{
    for (ScanCandidate &waiting : m_waiting)
        for (QString &nick : waiting.hostedBy)
            if (nick.compare(from, Qt::CaseInsensitive) == 0)
                nick = to;
    m_listed.renameHost(from, to);
}

void ServerRefresh::startRound()
{
    m_listed.flush(); // every row in the list is one this round knows
    QList<ScanCandidate> candidates;
    m_asked.clear();
    m_answered.clear();
    if (m_refreshDue) {
        m_refreshDue = false;
        for (const probe::ServerRow &row : m_listed.serverRows()) {
            // No nicknames here: that is how answered() tells a refreshed server from a lobby host
            // once its row has gone.
            candidates.append({row.address, {}});
            m_asked.insert(row.address);
        }
        // Armed as the round starts, so the interval runs from start to start, not from the
        // round's end.
        arrangeRefresh();
    }
    // Emptying the queue here leaves hosts learned during this round for the next one.
    candidates += std::exchange(m_waiting, {});
    if (candidates.isEmpty())
        return;
    m_engine->start(candidates);
}

void ServerRefresh::answered(const probe::ServerRow &row)
{
    if (m_held)
        return;
    m_answered.insert(row.address);
    // Only misses in a row count, so one answer, even to a lobby probe, starts the count again.
    m_misses.remove(row.address);
    if (m_listed.contains(row.address)) {
        m_listed.update(row);
        QStringList listed = m_listed.hostsOf(row.address);
        QSet<QString> known;
        const QStringList added = addMissing(listed, known, row.hostedBy);
        if (!added.isEmpty())
            m_listed.addHosts(row.address, added);
        return;
    }
    if (row.hostedBy.isEmpty())
        return; // a listed server that went while it answered
    m_listed.append(row);
    emit hostingFound(row.hostedBy.first(), row);
}

void ServerRefresh::roundFinished()
{
    for (const QString &address : std::as_const(m_asked)) {
        if (m_answered.contains(address) || !m_listed.contains(address))
            continue;
        const int misses = ++m_misses[address];
        // The larger limit is tested first, since it also meets the smaller: misses 2 and 3 grey
        // the row, the 4th removes it.
        if (misses >= DropAfter) {
            m_misses.remove(address);
            m_listed.remove(address);
        } else if (misses >= GreyAfter) {
            m_listed.setNotAnswering(address);
        }
    }
    m_asked.clear();
    m_answered.clear();
    if (m_refreshDue || !m_waiting.isEmpty())
        startRound();
    // The timer stops with the last row; the next insertion arms it again through
    // arrangeRefresh().
    if (m_listed.rowCount() == 0) {
        m_clock->cancel();
        m_armed = false;
    }
    emit roundEnded();
}

} // namespace scan
