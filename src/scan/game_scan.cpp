#include "scan/game_scan.h"

#include "common/frame_coalescer.h"
#include "common/text_lines.h"
#include "scan/scan_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace scan {

namespace {

// Numbers in the status line, grouped as "10,000": the program's own texts are English, whatever
// the desktop's language.
QString statusNumber(int number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

} // namespace

QStringList finishedStatuses(const ScanOutcome &outcome)
{
    const QString finished = QStringLiteral("Finished Game Scan");
    QString text = finished;
    if (!outcome.ipsMissingFrom.isEmpty())
        text += QStringLiteral(": ips.txt was not found in %1.").arg(outcome.ipsMissingFrom);
    else if (outcome.rows == 0)
        text += QStringLiteral(": no servers answered.");
    const auto note = [&text](const QString &sentence) {
        text += (text.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
    };
    if (outcome.unreadableLines == 1)
        note(QStringLiteral("1 line of ips.txt could not be read as an address."));
    else if (outcome.unreadableLines > 1)
        note(QStringLiteral("%1 lines of ips.txt could not be read as addresses.")
                 .arg(statusNumber(outcome.unreadableLines)));
    if (outcome.leftOut == 1)
        note(QStringLiteral("1 more lobby host was not probed."));
    else if (outcome.leftOut > 1)
        note(QStringLiteral("%1 more lobby hosts were not probed.")
                 .arg(statusNumber(outcome.leftOut)));
    QStringList statuses{finished};
    if (text != finished)
        statuses << text;
    return statuses;
}

GameScan::GameScan(ScanEngine &engine, ScanContext &context, const QString &programFolder,
                   QObject *parent)
    : QObject(parent), m_engine(engine), m_context(context), m_chatHostsWait(new QTimer(this)),
      m_progress(new FrameCoalescer([this] { showProgress(); }, this))
{
    m_ipsFile = QDir(programFolder).filePath(QString::fromLatin1(IpsFileName));
    m_chatHostsWait->setSingleShot(true);
    m_chatHostsWait->setTimerType(Qt::PreciseTimer); // a coarse one may end it 5 % early
    connect(m_chatHostsWait, &QTimer::timeout, this, &GameScan::endChatHostsWait);
    // A status line repainted for every datagram would slow the scan.
    connect(&m_engine, &ScanEngine::probing, this, [this](const QString &candidate) {
        if (!m_running)
            return;
        m_probing = candidate;
        m_progress->request();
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
    const QStringList users = m_context.chatNicknames();
    m_members.clear();
    for (qsizetype i = 0; i < users.size(); ++i) {
        m_context.selectChatUser(static_cast<int>(i));
        m_members.insert(users.at(i).toCaseFolded());
    }
    m_asked = m_context.askForChatHosts();

    m_ipsMissingFrom =
        QFileInfo(m_ipsFile).isFile()
            ? QString()
            : QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(m_ipsFile).absolutePath()));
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
        candidates.append(ScanCandidate{candidate, {}});
    }
    m_engine.setLobbyLoopback(m_context.chatServerOnLoopback());
    m_engine.begin();
    m_engine.add(candidates);
    // This scan's hosts are probed in this scan: those of the answer to its own request, as they
    // come. Without a chat connection the hosts of the last answer stand in.
    if (m_asked && m_context.chatHostsPending()) {
        m_chatHostsWait->start(ChatHostsWaitMs + m_context.chatHostsHeldMs());
    } else {
        if (!m_asked)
            addLobbyHosts(m_context.lobbyHosts());
        m_engine.close();
    }
}

void GameScan::stop()
{
    m_running = false;
    m_asked = false;
    m_chatHostsWait->stop();
    m_progress->cancel();
    m_engine.stop();
}

void GameScan::cancel()
{
    if (!m_running)
        return;
    const ScanCounts counts = m_engine.counts();
    stop();
    m_context.setStatus(QStringLiteral("Stopped Game Scan: %1 of %2 candidates asked.")
                            .arg(statusNumber(counts.asked), statusNumber(counts.candidates)));
    emit finished();
}

void GameScan::chatHostSeen(const QString &nick, const QString &host)
{
    if (m_running && m_asked)
        addLobbyHosts({{nick, host}});
}

void GameScan::chatHostsAnswered()
{
    if (m_chatHostsWait->isActive() && !m_context.chatHostsPending())
        endChatHostsWait();
}

void GameScan::addLobbyHosts(const QList<LobbyHost> &hosts)
{
    QList<LobbyHost> members;
    for (const LobbyHost &host : hosts)
        if (m_members.contains(host.nickname.toCaseFolded()))
            members.append(host);
    if (!members.isEmpty())
        m_engine.add(lobbyCandidates(members));
}

void GameScan::endChatHostsWait()
{
    m_chatHostsWait->stop();
    m_engine.close();
}

void GameScan::showProgress()
{
    const ScanCounts &counts = m_engine.counts();
    m_context.setStatus(
        QStringLiteral("Probeing... %1 (%2 of %3)")
            .arg(m_probing, statusNumber(counts.asked), statusNumber(counts.candidates)));
}

void GameScan::engineFinished()
{
    if (!m_running)
        return;
    m_running = false;
    m_asked = false;
    m_chatHostsWait->stop();
    if (!m_engine.trouble().isEmpty()) {
        m_progress->cancel();
        m_context.setStatus(
            QStringLiteral("Game Scan could not start: %1.").arg(m_engine.trouble()));
        emit finished();
        return;
    }
    m_progress->flush(); // the last candidate probed, before the end
    const ScanCounts &counts = m_engine.counts();
    ScanOutcome outcome;
    outcome.rows = counts.rows;
    outcome.unreadableLines = m_unreadableLines + counts.unresolvedFromFile;
    outcome.leftOut = counts.leftOut;
    outcome.ipsMissingFrom = m_ipsMissingFrom;
    for (const QString &status : finishedStatuses(outcome))
        m_context.setStatus(status);
    emit finished();
}

} // namespace scan
