#include "chat/chat_connection.h"

#include "chat/irc_dispatch.h"
#include "common/text_lines.h"

#include <QSslSocket>
#include <QStringBuilder>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace chat {

namespace {

constexpr qsizetype ReadChunkBytes = 65536;
constexpr double SendBurst = 5;      // lines the server takes at once
constexpr int SendIntervalMs = 2000; // and then one line each
// ircu charges a line 2 s, and 1 s more for every 120 bytes after its command: a long line
// costs up to three short ones.
constexpr qsizetype BytesPerChargedSecond = 120;
constexpr qint64 MinPongGapMs = 250;

// What a line (without its end) costs of the budget, in short lines.
double lineCost(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const qsizetype after = space < 0 ? 0 : line.size() - space - 1;
    return 1 + static_cast<double>(after / BytesPerChargedSecond) * 1000 / SendIntervalMs;
}

// What the connection's own deadlines and limits tell the player.
const char NoAnswerTrouble[] = "the server did not answer within 30 seconds";
const char NoWelcomeTrouble[] = "the server sent no welcome within 30 seconds";
const char StoppedAnsweringTrouble[] = "it stopped answering";
const char StoppedReadingTrouble[] = "it stopped reading what the program sent";

const char ClosedBeforeWelcomeText[] =
    "The chat server closed the connection before its welcome. If it takes TLS, set IRCTLS=yes "
    "in settings.ini; check IRCPort.";

// Why the chat socket failed, in the player's words.
QString socketTrouble(QAbstractSocket::SocketError error, const QString &socketText)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name was not found");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::SocketTimeoutError: // the system gave up on an open connection
        return QString::fromLatin1(StoppedAnsweringTrouble);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is down or the connection was lost");
    case QAbstractSocket::SslHandshakeFailedError: // TLS
        return handshakeTrouble(socketText);
    default:
        return socketText; // an empty one is told as a closed connection
    }
}

QTimer *deadline(QObject *parent, const char *name, int ms)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setSingleShot(true);
    timer->setInterval(ms);
    return timer;
}

} // namespace

ChatConnection::ChatConnection(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("chatConnection"));
    m_connectDeadline = deadline(this, "chatConnectDeadline", ConnectTimeoutMs);
    m_welcomeDeadline = deadline(this, "chatWelcomeDeadline", WelcomeTimeoutMs);
    m_quietTimer = deadline(this, "chatQuietTimer", QuietMs);
    m_answerDeadline = deadline(this, "chatAnswerDeadline", AnswerTimeoutMs);
    connect(m_connectDeadline, &QTimer::timeout, this, &ChatConnection::connectTimedOut);
    connect(m_welcomeDeadline, &QTimer::timeout, this, &ChatConnection::welcomeTimedOut);
    connect(m_quietTimer, &QTimer::timeout, this, &ChatConnection::quietTimedOut);
    connect(m_answerDeadline, &QTimer::timeout, this, &ChatConnection::answerTimedOut);
    m_clock.start();
}

ChatConnection::~ChatConnection()
{
    // The socket closing as it goes must find no handler of this connection left to call.
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
}

void ChatConnection::setSocket(QTcpSocket *socket)
{
    adoptSocket(socket, false);
}

// The one place the chat socket is taken in and wired.
void ChatConnection::adoptSocket(QTcpSocket *socket, bool ownMade)
{
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->setObjectName(QString());
        m_socket->deleteLater(); // it may be in the middle of telling something
    }
    m_socket = socket;
    m_ownMade = ownMade;
    if (!m_socket)
        return;
    m_socket->setParent(this);
    m_socket->setObjectName(QStringLiteral("WSChat"));
    connect(m_socket, &QTcpSocket::connected, this, &ChatConnection::socketConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &ChatConnection::socketReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ChatConnection::socketFailed);
    connect(m_socket, &QTcpSocket::stateChanged, this, &ChatConnection::socketStateChanged);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) { // TLS
        connect(tls, &QSslSocket::encrypted, this, &ChatConnection::socketEncrypted);
        connect(tls, &QSslSocket::sslErrors, this, &ChatConnection::certificateErrors);
    }
}

QTcpSocket *ChatConnection::socketFor(bool tls)
{
    if (!tls) {
        if (!m_socket)
            adoptSocket(new QTcpSocket, true);
        return m_socket;
    }
    // TLS: the TLS library is loaded only for a player who asks for it; a plain socket of its own
    // then gives way to one that can encrypt, and stays so.
    if (!m_socket || (m_ownMade && !qobject_cast<QSslSocket *>(m_socket)))
        adoptSocket(new QSslSocket, true);
    return qobject_cast<QSslSocket *>(m_socket);
}

void ChatConnection::open(const QString &server, const QString &password, const QString &nick,
                          const ChatEndpoint &endpoint)
{
    abort();
    m_server = server;
    m_password = password;
    m_nick = nick;
    m_trouble.clear();
    m_endedByUs = false;
    m_lastPongAtMs = m_clock.elapsed() - MinPongGapMs;
    m_splitter.clear();
    m_endpoint = endpoint;
    m_unverified.clear();
    m_state = State::Connecting;
    m_connectDeadline->start();
    QTcpSocket *socket = socketFor(m_endpoint.tls);
    if (!m_endpoint.tls) {
        socket->connectToHost(m_server, m_endpoint.port);
        return;
    }
    // TLS: a CA file that cannot be used ends the attempt before anything reaches the server,
    // told once open() has returned, as a failed attempt is.
    const TlsSetup setup = tlsSetup(m_endpoint.caFile);
    auto *encrypting = qobject_cast<QSslSocket *>(socket);
    if (!encrypting || !setup.problem.isEmpty()) {
        m_unverified = unverifiedText(
            encrypting ? setup.problem : QStringLiteral("this connection cannot use TLS"));
        QMetaObject::invokeMethod(this, &ChatConnection::reportEnd, Qt::QueuedConnection);
        return;
    }
    encrypting->setSslConfiguration(setup.configuration);
    encrypting->connectToHostEncrypted(m_server, m_endpoint.port);
}

void ChatConnection::abort()
{
    m_state = State::Idle; // closed by us: nothing to report
    stopTimers();
    if (m_socket)
        m_socket->abort();
}

void ChatConnection::stopTimers()
{
    m_connectDeadline->stop();
    m_welcomeDeadline->stop();
    m_quietTimer->stop();
    m_answerDeadline->stop();
    m_sendTimer.stop();
    m_sendQueue.clear();
    m_queuedBytes = 0;
    m_pongTimer.stop();
    m_pendingPong.clear();
}

bool ChatConnection::isConnected() const
{
    if (!m_socket)
        return false;
    // TLS: not before the server's certificate has verified, so nothing goes out sooner.
    if (m_endpoint.tls) {
        const auto *encrypting = qobject_cast<const QSslSocket *>(m_socket);
        if (!encrypting || !encrypting->isEncrypted())
            return false;
    }
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void ChatConnection::socketConnected()
{
    if (m_endpoint.tls) // TLS: the registration waits for encrypted(), the 30 s still running
        return;
    sendRegistration();
}

void ChatConnection::socketEncrypted()
{
    if (m_endpoint.tls && m_state == State::Connecting)
        sendRegistration();
}

void ChatConnection::certificateErrors(const QList<QSslError> &errors)
{
    // Not ignored: the socket ends the handshake and closes once this returns.
    m_unverified = unverifiedText(certificateTrouble(errors, m_server));
}

void ChatConnection::sendRegistration()
{
    m_state = State::Registering;
    m_connectDeadline->stop();
    m_welcomeDeadline->start();
    m_serverClockMs = 0;
    m_lastReadAtMs = 0;
    send(QStringLiteral("PASS ") + m_password);
    send(QStringLiteral("USER ") % m_nick % QStringLiteral(" 0 * ") % m_nick);
    send(QStringLiteral("NICK ") + m_nick);
    emit connected();
}

void ChatConnection::socketReadyRead()
{
    m_readBuffer.resize(ReadChunkBytes);
    qint64 got = 0;
    while ((got = m_socket->read(m_readBuffer.data(), m_readBuffer.size())) > 0) {
        if (m_state == State::Registered) {
            m_quietTimer->start();
            m_answerDeadline->stop();
        }
        feed(QByteArrayView(m_readBuffer.constData(), got));
    }
}

void ChatConnection::feed(QByteArrayView bytes)
{
    // Lines behind the end of the connection are not handled: it ended for a reason.
    const bool open = m_state != State::Idle;
    m_splitter.feed(bytes, [this, open](QByteArrayView line) {
        if (open && m_state == State::Idle)
            return;
        handleLine(textlines::decodeChat(QByteArray::fromRawData(line.data(), line.size())));
    });
}

void ChatConnection::handleLine(const QString &line)
{
    const Message message = parseMessage(line);
    switch (classify(message)) {
    case LineKind::Ping:
        answerPing(pongFor(line));
        return;
    case LineKind::Welcome:
        if (m_state != State::Registered) {
            m_state = State::Registered;
            m_welcomeDeadline->stop();
            m_quietTimer->start();
            // The registration's three lines are left out: the server's look-ups of the player's
            // host usually outlast them, and at worst a line waits there a few seconds, far below
            // what it drops a client for.
            m_sendBudget = SendBurst;
            m_budgetAtMs = m_clock.elapsed();
            // The nickname the server registered: one longer than its limit comes back cut.
            if (!message.parameter(0).isEmpty())
                m_nick = message.parameter(0);
        }
        emit welcomed();
        return;
    case LineKind::NickRefused:
        emit received(message, line);
        if (m_state == State::Registering)
            refuseNickname(message);
        return;
    default:
        // The server confirms a change of the player's own nickname.
        if (message.command == QLatin1String("NICK") && message.senderNick() == m_nick &&
            !message.parameters.isEmpty())
            m_nick = message.parameters.first();
        emit received(message, line);
        return;
    }
}

void ChatConnection::refuseNickname(const Message &message)
{
    // Closed by us, not lost: the player is told why once, and may try another nickname.
    abort();
    QString reason = message.parameters.size() > 2 ? message.parameters.last() : QString();
    if (reason.endsWith(u'.'))
        reason.chop(1); // ircu ends it with a full stop of its own
    const QString text =
        reason.isEmpty()
            ? QStringLiteral("The chat server refused the nickname %1.").arg(m_nick)
            : QStringLiteral("The chat server refused the nickname %1: %2.").arg(m_nick, reason);
    // Told once the line has been handled, so no message box opens inside the socket's handler.
    QMetaObject::invokeMethod(
        this, [this, text] { emit nicknameRefused(text); }, Qt::QueuedConnection);
}

QHostAddress ChatConnection::serverAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

void ChatConnection::send(const QString &line)
{
    // After the connection is lost nothing more goes out, the timer's requests included.
    if (!isConnected())
        return;
    // Encoded with room to spare, so the line end goes on without another allocation.
    QByteArray bytes = line.toUtf8();
    {
        // ircu's clock for this client, the registration's lines counted too: a line is read
        // once the clock is less than 10 s ahead, and reading it moves the clock on by its cost.
        const qint64 now = m_clock.elapsed();
        const qint64 readAt = std::max({now, m_lastReadAtMs, m_serverClockMs - 10000});
        m_serverClockMs = std::max(m_serverClockMs, readAt) +
                          static_cast<qint64>(lineCost(bytes) * SendIntervalMs);
        m_lastReadAtMs = readAt;
    }
    if (m_state == State::Registered) { // every line counts, a PONG too, as the server counts
        const qint64 now = m_clock.elapsed();
        m_sendBudget = budgetAt(now) - lineCost(bytes);
        m_budgetAtMs = now;
    }
    bytes += "\r\n";
    m_socket->write(bytes);
    watchBacklog();
}

qsizetype ChatConnection::waitingBytes() const
{
    return (m_socket ? m_socket->bytesToWrite() : 0) + m_queuedBytes;
}

void ChatConnection::watchBacklog()
{
    if (waitingBytes() <= MaxWaitingBytes)
        return;
    // What the system takes at once is not waiting: only a full send buffer means a deaf server.
    m_socket->flush();
    if (waitingBytes() <= MaxWaitingBytes)
        return;
    m_trouble = QString::fromLatin1(StoppedReadingTrouble);
    m_endedByUs = true;
    m_socket->abort(); // the state change reports it
}

void ChatConnection::answerPing(const QString &pong)
{
    // A server's keep-alives come minutes apart: closer ones are a burst, which its latest PING
    // answers whole. The answer counts in the send budget, so the player's lines keep to it.
    const qint64 now = m_clock.elapsed();
    if (m_state != State::Registered ||
        (m_pendingPong.isEmpty() && now - m_lastPongAtMs >= MinPongGapMs)) {
        send(pong);
        m_lastPongAtMs = now;
        return;
    }
    m_pendingPong = pong;
    if (!m_pongTimer.isActive())
        m_pongTimer.start(
            static_cast<int>(std::max<qint64>(0, MinPongGapMs - (now - m_lastPongAtMs))), this);
}

double ChatConnection::budgetAt(qint64 nowMs) const
{
    return std::min(SendBurst,
                    m_sendBudget + static_cast<double>(nowMs - m_budgetAtMs) / SendIntervalMs);
}

double ChatConnection::sendBudget() const
{
    return isConnected() && m_state == State::Registered ? budgetAt(m_clock.elapsed()) : 0;
}

int ChatConnection::heldBackMs() const
{
    return static_cast<int>(std::max<qint64>(0, m_lastReadAtMs - m_clock.elapsed()));
}

void ChatConnection::sendPaced(const QString &line, const QString &shown, int tag)
{
    m_sendQueue.append({line, shown, tag});
    m_queuedBytes += line.size();
    sendQueued();
    if (!m_sendQueue.isEmpty() && isConnected())
        watchBacklog();
}

QList<int> ChatConnection::takeTagged()
{
    QList<int> tags;
    for (auto queued = m_sendQueue.begin(); queued != m_sendQueue.end();) {
        if (queued->tag == 0) {
            ++queued;
            continue;
        }
        tags.append(queued->tag);
        m_queuedBytes -= queued->line.size();
        queued = m_sendQueue.erase(queued);
    }
    return tags;
}

void ChatConnection::sendQueued()
{
    while (!m_sendQueue.isEmpty() && isConnected()) {
        const double budget = budgetAt(m_clock.elapsed());
        if (m_state == State::Registered && budget < 1) {
            m_sendTimer.start(static_cast<int>((1 - budget) * SendIntervalMs) + 1, this);
            return;
        }
        const Queued next = m_sendQueue.takeFirst();
        m_queuedBytes -= next.line.size();
        send(next.line);
        emit sent(next.shown, next.tag);
    }
    if (!isConnected()) {
        m_sendQueue.clear();
        m_queuedBytes = 0;
    }
}

void ChatConnection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_pongTimer.timerId()) {
        m_pongTimer.stop();
        if (!m_pendingPong.isEmpty()) {
            send(std::exchange(m_pendingPong, QString()));
            m_lastPongAtMs = m_clock.elapsed();
        }
        return;
    }
    if (event->timerId() != m_sendTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_sendTimer.stop(); // once: the queue sets it again if the budget is still spent
    sendQueued();
}

void ChatConnection::socketFailed()
{
    m_trouble = socketTrouble(m_socket->error(), m_socket->errorString());
}

void ChatConnection::connectTimedOut()
{
    m_trouble = QString::fromLatin1(NoAnswerTrouble);
    if (m_socket)
        m_socket->abort(); // the state change reports it
}

void ChatConnection::welcomeTimedOut()
{
    m_trouble = QString::fromLatin1(NoWelcomeTrouble);
    m_endedByUs = true;
    m_socket->abort();
}

void ChatConnection::quietTimedOut()
{
    send(QStringLiteral("PING :") + m_server);
    m_answerDeadline->start();
}

void ChatConnection::answerTimedOut()
{
    m_trouble = QString::fromLatin1(StoppedAnsweringTrouble);
    m_endedByUs = true;
    m_socket->abort(); // the state change reports it
}

void ChatConnection::socketStateChanged()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState || m_state == State::Idle)
        return;
    if (m_state == State::Connecting) {
        // A connection that was never made tells its error only after this change of state.
        QMetaObject::invokeMethod(this, &ChatConnection::reportEnd, Qt::QueuedConnection);
        return;
    }
    reportEnd();
}

void ChatConnection::reportEnd()
{
    // Gone by the time a queued report runs: aborted by us, or a new attempt under way.
    if (m_state == State::Idle ||
        (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState))
        return;
    const State was = m_state;
    m_state = State::Idle;
    stopTimers();
    if (was == State::Connecting && !m_unverified.isEmpty()) { // TLS
        emit connectFailed(m_unverified, ConnectFailure::CertificateRefused);
        return;
    }
    const QString trouble =
        m_trouble.isEmpty() ? QStringLiteral("the connection was closed") : m_trouble;
    if (was == State::Registered) {
        emit lost(QStringLiteral("Lost the connection to the chat server: %1.").arg(trouble));
        return;
    }
    // Closed by the server between the connection and its welcome: not the network's doing.
    if (was == State::Registering && !m_endedByUs) {
        emit connectFailed(QString::fromLatin1(ClosedBeforeWelcomeText),
                           ConnectFailure::ClosedBeforeWelcome);
        return;
    }
    emit connectFailed(
        QStringLiteral("Could not reach the chat server %1: %2.").arg(m_server, trouble),
        ConnectFailure::Unreachable);
}

} // namespace chat
