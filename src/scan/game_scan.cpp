#include "scan/game_scan.h"

#include "common/cooperative_wait.h"
#include "common/program_folder.h"
#include "common/text_lines.h"
#include "scan/scan_candidates.h"
#include "scan/server_probe.h"

namespace scan {

GameScan::GameScan(ServerProbe &probe, ScanContext &context) : m_probe(probe), m_context(context)
{
    m_statusConnection =
        QObject::connect(&m_probe, &ServerProbe::statusChanged, &m_probe,
                         [this](const QString &text) { m_context.setStatus(text); });
    m_rowConnection =
        QObject::connect(&m_probe, &ServerProbe::serverAnswered, &m_probe,
                         [this](const probe::ServerRow &row) { m_context.addServerRow(row); });
}

GameScan::~GameScan()
{
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_rowConnection);
}

void GameScan::run()
{
    const int userCount = m_context.chatUserCount();
    for (int i = 0; i < userCount; ++i) {
        coop::processPendingEvents();
        // A names reply may have rebuilt the list shorter meanwhile.
        if (i >= m_context.chatUserCount())
            break;
        m_context.selectChatUser(i);
        m_context.sendWho(whoRequest(m_context.chatUser(i)));
    }

    const textlines::ReadResult ips =
        textlines::read(programfolder::file(QString::fromLatin1(IpsFileName)));
    for (const QString &line : ips.lines) {
        coop::processPendingEvents();
        const QString candidate = fileCandidate(line);
        if (!candidate.isEmpty())
            m_probe.Probe(candidate);
    }

    // Taken once, after the file: hosts that WHO replies add from now on wait for the next scan.
    const QStringList hosts = chatHostPieces(m_context.chatHosts());
    for (const QString &host : hosts) {
        coop::processPendingEvents();
        m_probe.Probe(host);
    }

    m_context.setStatus(QStringLiteral("Finished Game Scan"));
    m_probe.abort();
}

} // namespace scan
