#include "scan/scan_engine.h"

#include "scan/scan_candidates.h"
#include "scan/server_list_model.h"
#include "scan/udp_options.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <utility>

namespace scan {

namespace {

constexpr int MaxAttempts = 4;

// The 2 ms between datagrams is a least gap: a wake a little late only spaces them more.
class SteadyClock : public ScanClock {
public:
    SteadyClock()
    {
        m_wake.setSingleShot(true);
        m_wake.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_wake, &QTimer::timeout, &m_wake, [this] { fire(); });
        m_elapsed.start();
    }

    qint64 nowUs() const override { return m_elapsed.nsecsElapsed() / 1000; }

    void wakeAt(qint64 atUs, std::function<void()> due) override
    {
        m_due = std::move(due);
        if (m_wake.isActive() && atUs == m_atUs)
            return; // as most answers leave it
        m_atUs = atUs;
        arm();
    }

    void cancel() override
    {
        m_wake.stop();
        m_due = nullptr;
    }

private:
    void arm()
    {
        // Rounded up to the timer's whole milliseconds: never before the time.
        m_wake.start(static_cast<int>(std::max<qint64>(0, (m_atUs - nowUs() + 999) / 1000)));
    }

    void fire()
    {
        if (nowUs() < m_atUs) {
            arm();
            return;
        }
        const std::function<void()> due = std::exchange(m_due, nullptr);
        if (due)
            due();
    }

    QElapsedTimer m_elapsed;
    QTimer m_wake;
    qint64 m_atUs = 0;
    std::function<void()> m_due;
};

std::optional<quint32> ipv4Of(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return std::nullopt;
    return ipv4;
}

// Queries to these would reach every host of a network this machine is on.
QSet<quint32> interfaceBroadcasts()
{
    QSet<quint32> broadcasts;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            if (const std::optional<quint32> ipv4 = ipv4Of(entry.broadcast()))
                broadcasts.insert(*ipv4);
    }
    return broadcasts;
}

} // namespace

std::unique_ptr<ScanClock> steadyClock()
{
    return std::make_unique<SteadyClock>();
}

struct ScanEngine::Candidate {
    enum class State { LookingUp, Queued, Probing, Done };

    QString text;
    QStringList hostedBy;
    QSet<QString> knownNicks; // what hostedBy holds
    ScanCandidate::Origin origin = ScanCandidate::Origin::File;
    quint32 ipv4 = 0;
    State state = State::LookingUp;
    bool answered = false;
    int sent = 0;
    std::array<qint64, MaxAttempts> sentUs{};
};

ScanEngine::ScanEngine(QObject *parent) : ScanEngine(steadyClock(), parent)
{
}

ScanEngine::ScanEngine(std::unique_ptr<ScanClock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_rows(new ServerListModel(this))
{
}

// Made by the first scan: the window's start-up has no need of them. Binds the sockets of this
// scan's attempts; what kept it from it, in the player's words.
QString ScanEngine::openSockets()
{
    if (m_sockets.isEmpty()) {
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            auto *socket = new QUdpSocket(this);
            // Game servers are asked directly: a system proxy would only be a slow question at
            // every bind, and carries no game's datagrams.
            socket->setProxy(QNetworkProxy::NoProxy);
            socket->setObjectName(attempt == 0 ? QStringLiteral("WSProbe")
                                               : QStringLiteral("WSProbe%1").arg(attempt + 1));
            connect(socket, &QUdpSocket::readyRead, this,
                    [this, attempt] { readAnswers(attempt); });
            m_sockets.append(socket);
        }
    }
    // Fresh local ports for every scan: a late answer to an earlier scan finds no one there.
    for (int attempt = 0; attempt < m_schedule.attempts; ++attempt) {
        QUdpSocket *socket = m_sockets.at(attempt);
        if (!socket->bind(QHostAddress::AnyIPv4, 0))
            return QStringLiteral("no port could be opened for its queries (%1)")
                .arg(socket->errorString());
        if (!turnOffBroadcast(*socket))
            return QStringLiteral("its queries could not be kept from whole networks");
    }
    return {};
}

ScanEngine::~ScanEngine()
{
    stop();
}

void ScanEngine::start(const QList<ScanCandidate> &candidates)
{
    begin();
    add(candidates);
    close();
}

void ScanEngine::begin()
{
    stop();
    m_rows->clear();
    m_counts = {};
    m_schedule.attempts = std::clamp(m_schedule.attempts, 1, MaxAttempts);
    m_running = true;
    m_closed = false;
    m_nextSendUs = m_clock->nowUs();
    m_lobbyTaken = 0;
    m_broadcasts = interfaceBroadcasts();
    ++m_generation;
    m_trouble = openSockets();
    if (!m_trouble.isEmpty()) {
        // Told after begin() returns, as any end of a scan is.
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation != m_generation || !m_running)
                    return;
                stop();
                emit finished();
            },
            Qt::QueuedConnection);
    }
}

void ScanEngine::add(const QList<ScanCandidate> &candidates)
{
    if (!m_running || !m_trouble.isEmpty())
        return;
    for (const ScanCandidate &candidate : candidates)
        enqueue(candidate);
    lookUpNext();
    step();
}

void ScanEngine::close()
{
    if (!m_running)
        return;
    m_closed = true;
    if (m_trouble.isEmpty())
        finishIfDone();
}

void ScanEngine::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_clock->cancel();
    m_rows->flush(); // the rows found so far stay, whole
    // Look-ups already with the resolver run to their end, and their scan is gone: aborting one,
    // or dropping the object it answers, would leak the call it holds (Qt 6.4).
    for (QUdpSocket *socket : std::as_const(m_sockets))
        socket->abort();
    // Given back, not only emptied: a scan of many thousands of candidates holds nothing after.
    std::vector<Candidate>().swap(m_candidates);
    m_byText = {};
    m_byAddress = {};
    m_ready = {};
    std::deque<Due>().swap(m_resends);
    std::deque<Due>().swap(m_giveUps);
    std::deque<Due>().swap(m_toLookUp);
    std::deque<Lookup>().swap(m_lookups);
    m_open = 0;
}

void ScanEngine::enqueue(ScanCandidate candidate)
{
    const QString key = candidate.address.toCaseFolded();
    if (key.isEmpty())
        return;
    if (const auto known = m_byText.constFind(key); known != m_byText.cend()) {
        if (*known < 0)
            return; // skipped or left out when it first came
        Candidate &first = m_candidates[static_cast<size_t>(*known)];
        const QStringList added = addMissing(first.hostedBy, first.knownNicks, candidate.hostedBy);
        if (first.answered && !added.isEmpty())
            m_rows->addHosts(QHostAddress(first.ipv4).toString(), added);
        return;
    }
    const bool fromLobby = candidate.origin == ScanCandidate::Origin::Lobby;
    if (fromLobby && m_lobbyTaken >= MaxLobbyHosts) {
        m_byText.insert(key, -1);
        ++m_counts.leftOut;
        return;
    }
    // The game speaks IPv4 only: an IPv6 address that stands for none is no name either.
    const std::optional<quint32> ipv4 = ipv4Address(candidate.address);
    if (!ipv4 && !isHostName(candidate.address)) {
        m_byText.insert(key, -1);
        ++m_counts.skipped;
        return;
    }
    m_byText.insert(key, static_cast<int>(m_candidates.size()));
    if (fromLobby)
        ++m_lobbyTaken;
    Candidate entry;
    entry.text = std::move(candidate.address);
    addMissing(entry.hostedBy, entry.knownNicks, candidate.hostedBy);
    entry.origin = candidate.origin;
    m_candidates.push_back(std::move(entry));
    const int index = static_cast<int>(m_candidates.size()) - 1;
    ++m_counts.candidates;
    ++m_open;
    if (ipv4) {
        ready(index, *ipv4);
        return;
    }
    const auto failed = m_failedNames.constFind(key);
    if (failed != m_failedNames.cend() && *failed + FailedNameUs > m_clock->nowUs())
        giveUpName(index, false);
    else
        m_toLookUp.push_back({index, m_clock->nowUs()});
}

void ScanEngine::lookUpNext()
{
    // Look-ups given up on still hold the resolver's threads until they end: counted with ours,
    // so names that never answer cannot keep the next ones waiting behind them for good.
    while (m_resolverBusy < m_schedule.lookupsAtOnce && !m_toLookUp.empty()) {
        const int index = m_toLookUp.front().index;
        const qint64 queuedUs = m_toLookUp.front().atUs;
        m_toLookUp.pop_front();
        const QString &name = m_candidates[static_cast<size_t>(index)].text;
        m_lookups.push_back({index, queuedUs});
        ++m_resolverBusy;
        ++m_counts.lookups;
        // A name in the system's hosts file may be answered at once, inside this call.
        QHostInfo::lookupHost(name, this,
                              [this, index, generation = m_generation](const QHostInfo &info) {
                                  --m_resolverBusy;
                                  if (generation == m_generation && m_running)
                                      lookedUp(index, info);
                                  if (m_running) {
                                      lookUpNext();
                                      step();
                                  }
                              });
    }
}

void ScanEngine::lookedUp(int index, const QHostInfo &info)
{
    const auto found = std::find_if(m_lookups.begin(), m_lookups.end(),
                                    [index](const Lookup &l) { return l.index == index; });
    if (found == m_lookups.end())
        return; // given up already
    m_lookups.erase(found);
    std::optional<quint32> ipv4;
    if (info.error() == QHostInfo::NoError)
        for (const QHostAddress &address : info.addresses())
            if ((ipv4 = ipv4Of(address)))
                break;
    if (ipv4)
        ready(index, *ipv4);
    else
        giveUpName(index);
}

void ScanEngine::giveUpName(int index, bool failedNow)
{
    Candidate &candidate = m_candidates[static_cast<size_t>(index)];
    ++m_counts.unresolved;
    if (candidate.origin == ScanCandidate::Origin::File)
        ++m_counts.unresolvedFromFile;
    candidate.state = Candidate::State::Done;
    --m_open;
    if (!failedNow)
        return;
    const qint64 now = m_clock->nowUs();
    if (m_failedNames.size() >= 10000) // a lobby of ever new names must not grow it for good
        m_failedNames.removeIf(
            [now](const auto &failed) { return failed.value() + FailedNameUs <= now; });
    m_failedNames.insert(candidate.text.toCaseFolded(), now);
}

void ScanEngine::ready(int index, quint32 ipv4)
{
    Candidate &candidate = m_candidates[static_cast<size_t>(index)];
    candidate.ipv4 = ipv4;
    const bool loopbackRefused =
        candidate.origin == ScanCandidate::Origin::Lobby && !m_lobbyLoopback && isLoopback(ipv4);
    if (!isUnicast(ipv4) || m_broadcasts.contains(ipv4) || loopbackRefused) {
        ++m_counts.refused;
        candidate.state = Candidate::State::Done;
        --m_open;
        return;
    }
    // Two spellings of one address (a host name of it) reach one server: it is probed once, and
    // hosted by the players of both.
    if (const auto owner = m_byAddress.constFind(ipv4); owner != m_byAddress.cend()) {
        Candidate &first = m_candidates[static_cast<size_t>(*owner)];
        const QStringList added = addMissing(first.hostedBy, first.knownNicks, candidate.hostedBy);
        if (first.answered && !added.isEmpty())
            m_rows->addHosts(QHostAddress(ipv4).toString(), added);
        candidate.state = Candidate::State::Done;
        --m_open;
        return;
    }
    m_byAddress.insert(ipv4, index);
    candidate.state = Candidate::State::Queued;
    m_ready.push(index);
}

void ScanEngine::step()
{
    if (!m_running)
        return;
    const qint64 now = m_clock->nowUs();
    // However many names and however slow the resolver, none holds the scan past its time.
    while (!m_lookups.empty() && m_lookups.front().queuedUs + m_schedule.lookupUs <= now) {
        giveUpName(m_lookups.front().index);
        m_lookups.pop_front();
    }
    // A name the resolver never got to has not failed: the next scan asks it again.
    while (!m_toLookUp.empty() && m_toLookUp.front().atUs + m_schedule.lookupUs <= now) {
        giveUpName(m_toLookUp.front().index, false);
        m_toLookUp.pop_front();
    }
    lookUpNext();
    while (!m_giveUps.empty() && m_giveUps.front().atUs <= now) {
        Candidate &candidate = m_candidates[static_cast<size_t>(m_giveUps.front().index)];
        m_giveUps.pop_front();
        if (candidate.state == Candidate::State::Probing) {
            candidate.state = Candidate::State::Done;
            --m_open;
        }
    }
    if (now >= m_nextSendUs && sendNext(now))
        m_nextSendUs = now + m_schedule.paceUs;
    arrangeWake(now);
    finishIfDone();
}

bool ScanEngine::sendNext(qint64 now)
{
    // Repeats first, at their times: a candidate's chance should not wait on a long list.
    while (!m_resends.empty()) {
        const Due due = m_resends.front();
        if (m_candidates[static_cast<size_t>(due.index)].state != Candidate::State::Probing) {
            m_resends.pop_front();
            continue;
        }
        if (due.atUs > now)
            break;
        m_resends.pop_front();
        send(due.index, now);
        return true;
    }
    if (m_ready.empty())
        return false;
    const int index = m_ready.top();
    m_ready.pop();
    send(index, now);
    return true;
}

void ScanEngine::send(int index, qint64 now)
{
    Candidate &candidate = m_candidates[static_cast<size_t>(index)];
    const int attempt = candidate.sent;
    m_sockets.at(attempt)->writeDatagram(probe::query(), QHostAddress(candidate.ipv4), probe::Port);
    candidate.sentUs[static_cast<size_t>(attempt)] = now;
    ++candidate.sent;
    ++m_counts.queries;
    if (candidate.sent < m_schedule.attempts)
        m_resends.push_back({index, now + m_schedule.resendUs});
    else
        m_giveUps.push_back({index, now + m_schedule.giveUpUs});
    if (attempt == 0) {
        ++m_counts.asked;
        candidate.state = Candidate::State::Probing;
        emit probing(candidate.text);
    }
}

void ScanEngine::readAnswers(int attempt)
{
    QUdpSocket *socket = m_sockets.at(attempt);
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        ++m_counts.datagrams;
        if (!m_running || datagram.senderPort() != probe::Port)
            continue;
        const std::optional<quint32> ipv4 = ipv4Of(datagram.senderAddress());
        if (!ipv4)
            continue;
        const auto owner = m_byAddress.constFind(*ipv4);
        if (owner == m_byAddress.cend())
            continue;
        Candidate &candidate = m_candidates[static_cast<size_t>(*owner)];
        if (candidate.state != Candidate::State::Probing || candidate.sent <= attempt)
            continue;
        std::optional<probe::ServerRow> row =
            probe::parseReply(datagram.data(), QHostAddress(*ipv4).toString());
        if (!row)
            continue; // too short to be an answer; another may follow
        const qint64 pingUs = m_clock->nowUs() - candidate.sentUs[static_cast<size_t>(attempt)];
        row->pingMs = static_cast<int>((pingUs + 500) / 1000);
        row->hostedBy = candidate.hostedBy;
        candidate.answered = true;
        candidate.state = Candidate::State::Done;
        --m_open;
        ++m_counts.rows;
        m_rows->append(*row);
        emit rowAdded(*row);
        if (!m_running)
            return; // a receiver stopped the scan
    }
    if (m_running) {
        arrangeWake(m_clock->nowUs());
        finishIfDone();
    }
}

void ScanEngine::arrangeWake(qint64 now)
{
    if (!m_running)
        return;
    while (!m_resends.empty() && m_candidates[static_cast<size_t>(m_resends.front().index)].state !=
                                     Candidate::State::Probing)
        m_resends.pop_front();
    while (!m_giveUps.empty() && m_candidates[static_cast<size_t>(m_giveUps.front().index)].state !=
                                     Candidate::State::Probing)
        m_giveUps.pop_front();
    qint64 at = -1;
    const auto sooner = [&at](qint64 time) { at = at < 0 ? time : std::min(at, time); };
    if (!m_ready.empty())
        sooner(std::max(m_nextSendUs, now));
    if (!m_resends.empty())
        sooner(std::max(m_nextSendUs, m_resends.front().atUs));
    if (!m_giveUps.empty())
        sooner(m_giveUps.front().atUs);
    if (!m_lookups.empty())
        sooner(m_lookups.front().queuedUs + m_schedule.lookupUs);
    else if (!m_toLookUp.empty())
        sooner(m_toLookUp.front().atUs + m_schedule.lookupUs);
    if (at < 0)
        m_clock->cancel();
    else
        m_clock->wakeAt(at, [this] { step(); });
}

void ScanEngine::finishIfDone()
{
    if (!m_running || !m_closed || m_open > 0)
        return;
    stop();
    emit finished();
}

} // namespace scan
