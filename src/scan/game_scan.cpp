#include "scan/game_scan.h"

#include "common/frame_coalescer.h"
#include "common/text_lines.h"
#include "scan/scan_engine.h"

#include <QDir>
#include <QTimer>

namespace scan {

QStringList finishedStatuses(int rows, int unreadableLines)
{
    QStringList statuses{QStringLiteral("Finished Game Scan")};
    if (rows == 0)
        statuses << QStringLiteral("Finished Game Scan: no servers answered.");
    if (unreadableLines > 0) {
        const QString lines =
            unreadableLines == 1
                ? QStringLiteral("1 line of ips.txt could not be read as an address.")
                : QStringLiteral("%1 lines of ips.txt could not be read as addresses.")
                      .arg(unreadableLines);
        statuses << statuses.last() + (rows == 0 ? QStringLiteral(" ") : QStringLiteral(". ")) +
                        lines;
    }
    return statuses;
}

GameScan::GameScan(ScanEngine &engine, ScanContext &context, const QString &programFolder,
                   QObject *parent)
    : QObject(parent), m_engine(engine), m_context(context), m_chatHostsWait(new QTimer(this)),
      m_progress(new FrameCoalescer(
          [this] { m_context.setStatus(QStringLiteral("Probeing...") + m_probing); }, this))
{
    m_ipsFile = QDir(programFolder).filePath(QString::fromLatin1(IpsFileName));
    m_chatHostsWait->setSingleShot(true);
    m_chatHostsWait->setTimerType(Qt::PreciseTimer); // a coarse one may end it 5 % early
    m_chatHostsWait->setInterval(ChatHostsWaitMs);
    connect(m_chatHostsWait, &QTimer::timeout, this, &GameScan::addLobbyHosts);
    // A status line repainted for every datagram would slow the scan.
    connect(&m_engine, &ScanEngine::probing, this, [this](const QString &candidate) {
        if (!m_running)
            return;
        m_probing = candidate;
        m_progress->request();
    });
    connect(&m_engine, &ScanEngine::rowAdded, this, [this](const probe::ServerRow &row) {
        if (m_running)
            m_context.addServerRow(row);
    });
    connect(&m_engine, &ScanEngine::finished, this, &GameScan::engineFinished);
}

GameScan::~GameScan()
{
    stop();
}

void GameScan::start()
{
    stop();
    m_running = true;
    // The selection walks the user list as the player sees it; the hosts come in one request.
    const int userCount = m_context.chatUserCount();
    for (int i = 0; i < userCount; ++i)
        m_context.selectChatUser(i);
    const bool asking = m_context.askForChatHosts();

    const textlines::ReadResult ips = textlines::readText(m_ipsFile);
    QList<ScanCandidate> candidates;
    m_unreadableLines = 0;
    for (const QString &line : ips.lines) {
        const QString candidate = fileCandidate(line);
        if (candidate.isEmpty())
            continue;
        if (!isProbeable(candidate)) {
            ++m_unreadableLines;
            continue;
        }
        candidates.append({candidate, {}});
    }
    m_engine.begin();
    m_engine.add(candidates);
    // This scan's hosts are probed in this scan: the answer to its own request, once it is whole.
    // Without a chat connection the hosts of the last answer stand in.
    if (asking && m_context.chatHostsPending())
        m_chatHostsWait->start();
    else
        addLobbyHosts();
}

void GameScan::stop()
{
    m_running = false;
    m_chatHostsWait->stop();
    m_progress->cancel();
    m_engine.stop();
}

void GameScan::chatHostsAnswered()
{
    if (m_chatHostsWait->isActive() && !m_context.chatHostsPending())
        addLobbyHosts();
}

void GameScan::addLobbyHosts()
{
    m_chatHostsWait->stop();
    m_engine.add(lobbyCandidates(m_context.lobbyHosts()));
    m_engine.close();
}

void GameScan::engineFinished()
{
    if (!m_running)
        return;
    m_running = false;
    m_chatHostsWait->stop();
    if (!m_engine.trouble().isEmpty()) {
        m_progress->cancel();
        m_context.setStatus(
            QStringLiteral("Game Scan could not start: %1.").arg(m_engine.trouble()));
        emit finished();
        return;
    }
    m_progress->flush(); // the last candidate probed, before the end
    for (const QString &status : finishedStatuses(m_engine.counts().rows, m_unreadableLines))
        m_context.setStatus(status);
    emit finished();
}

} // namespace scan
