#include "scan/game_scan.h"

#include "common/cooperative_wait.h"
#include "common/program_folder.h"
#include "common/text_lines.h"
#include "scan/scan_candidates.h"
#include "scan/server_probe.h"

#include <QElapsedTimer>

#include <utility>

namespace scan {

GameScan::GameScan(ServerProbe &probe, ScanContext &context) : m_probe(probe), m_context(context)
{
    m_statusConnection =
        QObject::connect(&m_probe, &ServerProbe::statusChanged, &m_probe,
                         [this](const QString &text) { m_context.setStatus(text); });
    // Two spellings of one address ("10.0.0.1", a host name of it) reach the same server.
    m_rowConnection = QObject::connect(&m_probe, &ServerProbe::serverAnswered, &m_probe,
                                       [this](const probe::ServerRow &row) {
                                           if (m_rowAddresses.contains(row.address))
                                               return;
                                           m_rowAddresses.insert(row.address);
                                           m_context.addServerRow(row);
                                       });
}

GameScan::~GameScan()
{
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_rowConnection);
}

void GameScan::run()
{
    m_rowAddresses.clear();
    // The selection walks the user list as the player sees it; the hosts come in one request.
    const int userCount = m_context.chatUserCount();
    for (int i = 0; i < userCount; ++i) {
        coop::processPendingEvents();
        // A names reply may have rebuilt the list shorter meanwhile.
        if (i >= m_context.chatUserCount())
            break;
        m_context.selectChatUser(i);
    }
    QElapsedTimer asked;
    asked.start();
    const bool asking = m_context.askForChatHosts();

    const textlines::ReadResult ips =
        textlines::read(programfolder::file(QString::fromLatin1(IpsFileName)));
    QStringList candidates;
    for (const QString &line : ips.lines)
        candidates.append(fileCandidate(line));
    candidates = distinctCandidates(candidates);
    for (const QString &candidate : std::as_const(candidates)) {
        coop::processPendingEvents();
        m_probe.Probe(candidate);
    }

    // This scan's hosts are probed in this scan: the answer to its own request, once it is whole,
    // leaves the hosts of the lobby as it stands. Without a chat connection the hosts of the
    // latest answer stand in.
    QString hosts = m_context.chatHosts();
    if (asking) {
        while (m_context.chatHostsPending() && asked.elapsed() < ChatHostsWaitMs)
            coop::pause(0.02f);
        hosts = m_context.chatHosts();
    }
    QStringList all = candidates;
    all.append(chatHostPieces(hosts));
    const QStringList distinct = distinctCandidates(all);
    for (qsizetype i = candidates.size(); i < distinct.size(); ++i) {
        coop::processPendingEvents();
        m_probe.Probe(distinct.at(i));
    }

    m_context.setStatus(QStringLiteral("Finished Game Scan"));
    if (m_rowAddresses.isEmpty())
        m_context.setStatus(QStringLiteral("Finished Game Scan: no servers answered."));
    m_probe.abort();
}

} // namespace scan
