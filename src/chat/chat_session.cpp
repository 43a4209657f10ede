#include "chat/chat_session.h"

#include "chat/irc_dispatch.h"
#include "chat/socket_backlog.h"
#include "common/cooperative_wait.h"
#include "common/text_lines.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace chat {

namespace {

constexpr quint16 ChatPort = 6667;
constexpr qint64 ConnectTimeoutMs = 30000;
constexpr int WelcomeTimeoutMs = 30000;
constexpr int NamesIntervalMs = 20000;
constexpr qsizetype ReadChunkBytes = 65536;
constexpr double SendBurst = 5;      // lines the server takes at once
constexpr int SendIntervalMs = 2000; // and then one line each
constexpr qsizetype MaxPendingNames = 100000;

// Why the chat socket failed, in the player's words.
QString socketTrouble(QAbstractSocket::SocketError error, const QString &socketText)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name was not found");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("the server did not answer within 30 seconds");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is down or the connection was lost");
    case QAbstractSocket::UnknownSocketError:
        return socketText.isEmpty() ? QStringLiteral("the connection was closed") : socketText;
    default:
        return socketText;
    }
}

} // namespace

ChatSession::ChatSession(QObject *parent) : ChatSession(new QTcpSocket, parent)
{
}

ChatSession::ChatSession(QTcpSocket *socket, QObject *parent)
    : QObject(parent), WSChat(socket), m_transcript(QStringLiteral("txtChat\r\n"))
{
    setObjectName(QStringLiteral("chatSession"));

    WSChat->setParent(this);
    WSChat->setObjectName(QStringLiteral("WSChat"));
    TimerLazy = new QTimer(this);
    TimerLazy->setObjectName(QStringLiteral("TimerLazy"));
    TimerLazy->setInterval(NamesIntervalMs);
    m_welcomeDeadline = new QTimer(this);
    m_welcomeDeadline->setObjectName(QStringLiteral("chatWelcomeDeadline"));
    m_welcomeDeadline->setSingleShot(true);
    m_welcomeDeadline->setInterval(WelcomeTimeoutMs);

    connect(WSChat, &QTcpSocket::connected, this, &ChatSession::WSChat_Connect);
    connect(WSChat, &QTcpSocket::readyRead, this, &ChatSession::WSChat_DataArrival);
    connect(WSChat, &QTcpSocket::errorOccurred, this, &ChatSession::WSChat_Error);
    connect(WSChat, &QTcpSocket::stateChanged, this, &ChatSession::WSChat_StateChanged);
    connect(TimerLazy, &QTimer::timeout, this, &ChatSession::TimerLazy_Timer);
    connect(m_welcomeDeadline, &QTimer::timeout, this, &ChatSession::WSChat_NoWelcome);
    m_clock.start();
}

ChatSession::~ChatSession()
{
    // The socket closing as it goes must find no handler of this session left to call.
    QObject::disconnect(WSChat, nullptr, this, nullptr);
}

ChatSession::ConnectOutcome ChatSession::Connect(const QString &server, const QString &password,
                                                 const QString &nick)
{
    const int attempt = ++m_attempt;
    m_server = server;
    m_password = password;
    m_nick = nick;
    m_error = QAbstractSocket::UnknownSocketError;
    m_errorText.clear();
    m_splitter.clear();
    m_welcomed = false;
    m_namesTexts.clear();
    m_pendingNames = 0;
    m_channelWhoPending = 0;
    m_sendQueue.clear();
    m_sendTimer.stop();
    m_inputHeld = false;
    m_spellBytes = 0;
    m_lastSpellBytes = 0;
    WSChat->setReadBufferSize(0);

    WSChat->connectToHost(m_server, ChatPort);
    emit statusChanged(QStringLiteral("IRC Connecting....wait.."));

    // The wait ends when the socket is connected, or has given up, or after 30 seconds.
    QElapsedTimer waited;
    waited.start();
    bool trying = true;
    do {
        coop::pause(0.1f);
        const auto state = WSChat->state();
        trying =
            state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
        if (trying && waited.elapsed() >= ConnectTimeoutMs) {
            WSChat->abort();
            m_error = QAbstractSocket::SocketTimeoutError;
            trying = false;
        }
    } while (trying && WSChat->state() != QAbstractSocket::ConnectedState);

    if (attempt != m_attempt)
        return ConnectOutcome::Superseded;
    if (WSChat->state() == QAbstractSocket::ConnectedState)
        return ConnectOutcome::Connected;
    if (m_connectedAttempt == attempt)
        return ConnectOutcome::LostInWait;
    return ConnectOutcome::Failed;
}

QString ChatSession::failureText() const
{
    return QStringLiteral("Could not reach the chat server %1: %2.")
        .arg(m_server, socketTrouble(m_error, m_errorText));
}

bool ChatSession::isConnected() const
{
    return WSChat->state() == QAbstractSocket::ConnectedState;
}

void ChatSession::WSChat_Connect()
{
    m_online = true;
    m_connectedAttempt = m_attempt;
    emit statusChanged(QStringLiteral("Connected to IRC server."));
    m_welcomeDeadline->start();
    IRCSend(QStringLiteral("PASS ") + m_password);
    IRCSend(QStringLiteral("USER ") % m_nick % QStringLiteral(" 0 * ") % m_nick);
    IRCSend(QStringLiteral("NICK ") + m_nick);
}

void ChatSession::WSChat_DataArrival()
{
    // Left in the socket, whose buffer of one byte then fills and stops it watching.
    if (m_inputHeld)
        return;
    m_readBuffer.resize(ReadChunkBytes);
    qint64 got = 0;
    while ((got = WSChat->read(m_readBuffer.data(), m_readBuffer.size())) > 0) {
        m_spellBytes += got;
        feed(QByteArrayView(m_readBuffer.constData(), got));
    }
}

void ChatSession::holdInput()
{
    // A backlog already waiting means a burst: it is read as it comes.
    if (m_inputHeld || !m_welcomed || m_channelWhoPending > 0 || m_lastSpellBytes > HoldBytes ||
        !isConnected() || socketBacklog(WSChat->socketDescriptor()) > 0)
        return;
    m_inputHeld = true;
    WSChat->setReadBufferSize(1);
}

void ChatSession::takeHeldInput()
{
    releaseInput();
    m_lastSpellBytes = m_spellBytes;
    m_spellBytes = 0;
}

void ChatSession::releaseInput()
{
    if (!m_inputHeld)
        return;
    m_inputHeld = false;
    WSChat->setReadBufferSize(0);
    // The byte the socket took in before it stopped watching, then what the system kept for it,
    // read at once: whoever asked goes on only when all of it has been handled.
    WSChat_DataArrival();
    if (isConnected() && socketBacklog(WSChat->socketDescriptor()) > 0)
        WSChat->waitForReadyRead(0); // reads it and tells readyRead before it returns
}

void ChatSession::feed(QByteArrayView bytes)
{
    m_splitter.feed(bytes, [this](QByteArrayView line) {
        AnaliseIRC(textlines::decode(QByteArray::fromRawData(line.data(), line.size())));
    });
}

void ChatSession::AnaliseIRC(const QString &temp)
{
    switch (classify(temp)) {
    case LineKind::Ping:
        IRCSend(pongFor(temp));
        break;
    case LineKind::Welcome:
        m_welcomed = true;
        m_sendBudget = SendBurst;
        m_budgetAtMs = m_clock.elapsed();
        m_welcomeDeadline->stop();
        emit statusChanged(QStringLiteral("Connected to AfterNET IRC Server."));
        emit welcomed();
        IRCSend(QStringLiteral("JOIN ") + Channel);
        DisplayIRC(QStringLiteral(" "));
        DisplayIRC(QStringLiteral(" "));
        DisplayIRC(QStringLiteral("WELCOME TO THE"));
        DisplayIRC(QStringLiteral("Velmora Falqueron - Multiplayer Doodahrix"));
        // Enabling a running timer leaves its count alone.
        if (!TimerLazy->isActive())
            TimerLazy->start();
        break;
    case LineKind::Names: {
        // A reply whose 366 never comes must not grow without bound: past any real channel's
        // size, its further names are dropped.
        QString text = namesTextOf(temp);
        const qsizetype count = namesCountIn(text);
        if (m_pendingNames + count <= MaxPendingNames) {
            m_pendingNames += count;
            m_namesTexts.append(std::move(text));
        }
        break;
    }
    case LineKind::Who:
        if (const auto host = whoHostOf(temp))
            ChatHostList += u',' + *host;
        break;
    case LineKind::EndOfNames: {
        QStringList names;
        names.reserve(m_pendingNames);
        for (const QString &text : std::as_const(m_namesTexts))
            names += namesIn(text);
        m_namesTexts.clear();
        m_pendingNames = 0;
        emit namesReplaced(names);
        break;
    }
    case LineKind::EndOfWho: {
        const QStringList parameters = parametersOf(temp, 2);
        const QString mask = parameters.size() > 1 ? parameters.at(1) : QString();
        if (m_channelWhoPending > 0 && mask.compare(Channel, Qt::CaseInsensitive) == 0)
            --m_channelWhoPending;
        emit whoEnded(mask);
        break;
    }
    case LineKind::NickRefused:
        if (!m_welcomed && m_online) {
            refuseNickname(temp);
            break;
        }
        DisplayIRC(temp);
        break;
    case LineKind::Other:
        // The server confirms a change of the player's own nickname.
        if (hasCommand(temp, QLatin1String("NICK")) && senderNickOf(temp) == m_nick) {
            const QStringList parameters = parametersOf(temp, 1);
            if (!parameters.isEmpty())
                m_nick = parameters.first();
        }
        DisplayIRC(temp);
        if (hasCommand(temp, QLatin1String("PRIVMSG"))) {
            const QString sender = senderNickOf(temp);
            const QStringList parameters = parametersOf(temp, 2);
            if (!sender.isEmpty() && sender != m_nick && parameters.size() == 2)
                emit peerMessage(sender, parameters.at(0), parameters.at(1));
        }
        break;
    }
}

void ChatSession::refuseNickname(const QString &line)
{
    // Closed by us, not lost: the player is told why once, and may try another nickname.
    m_online = false;
    m_channelWhoPending = 0;
    TimerLazy->stop();
    m_welcomeDeadline->stop();
    WSChat->abort();
    const QStringList parameters = parametersOf(line);
    QString reason = parameters.size() > 2 ? parameters.last() : QString();
    if (reason.endsWith(u'.'))
        reason.chop(1); // ircu ends it with a full stop of its own
    const QString text =
        reason.isEmpty()
            ? QStringLiteral("The chat server refused the nickname %1.").arg(m_nick)
            : QStringLiteral("The chat server refused the nickname %1: %2.").arg(m_nick, reason);
    DisplayIRC(line);
    // Told once the line has been handled, so no message box opens inside the socket's handler.
    QMetaObject::invokeMethod(
        this, [this, text] { emit nicknameRefused(text); }, Qt::QueuedConnection);
}

void ChatSession::DisplayIRC(const QString &msgtext)
{
    m_transcript.display(msgtext);
}

void ChatSession::IRCSend(const QString &msg)
{
    // After the connection is lost nothing more goes out, the timer's requests included.
    if (!isConnected())
        return;
    if (m_welcomed)
        spend();
    // Encoded with room to spare, so the line end goes on without another allocation.
    QByteArray line = msg.toUtf8();
    line += "\r\n";
    WSChat->write(line);
}

void ChatSession::spend()
{
    const qint64 now = m_clock.elapsed();
    m_sendBudget = std::min(SendBurst, m_sendBudget + static_cast<double>(now - m_budgetAtMs) /
                                                          SendIntervalMs);
    m_budgetAtMs = now;
    m_sendBudget -= 1;
}

bool ChatSession::requestChannelHosts()
{
    if (!isConnected())
        return false;
    releaseInput(); // the answer is awaited: it must not wait in the socket
    ++m_channelWhoPending;
    IRCSend(QStringLiteral("WHO ") + Channel);
    return true;
}

bool ChatSession::sendMessage(const QString &text)
{
    if (!isConnected())
        return false;
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return sendLine(text);
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    bool all = true;
    for (const QString &line : text.split(lineEnds, Qt::SkipEmptyParts))
        all = sendLine(line) && all;
    return all;
}

bool ChatSession::sendLine(const QString &line)
{
    const QString toChannel = QStringLiteral("PRIVMSG ") + Channel + QStringLiteral(" :");
    if (!line.startsWith(u'/')) {
        sendPaced(toChannel + line, QStringLiteral(">> ") + line);
        return true;
    }
    if (line.startsWith(QLatin1String("//"))) {
        sendPaced(toChannel + line.mid(1), QStringLiteral(">> ") + line.mid(1));
        return true;
    }
    const qsizetype space = line.indexOf(u' ');
    const QString command = line.mid(1, space < 0 ? -1 : space - 1).toLower();
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    const qsizetype restSpace = rest.indexOf(u' ');
    const QString word = rest.left(restSpace < 0 ? rest.size() : restSpace);
    const QString afterWord = restSpace < 0 ? QString() : rest.mid(restSpace + 1);

    if (command == QLatin1String("me") && !rest.isEmpty()) {
        // Octal, since a hex escape would take the "AC" that follows as digits of its own.
        sendPaced(toChannel + QStringLiteral("\001ACTION ") + rest + u'\x01',
                  QStringLiteral(">> * ") + m_nick + u' ' + rest);
    } else if (command == QLatin1String("msg") && !word.isEmpty() && !afterWord.isEmpty()) {
        sendPaced(QStringLiteral("PRIVMSG ") + word + QStringLiteral(" :") + afterWord,
                  QStringLiteral(">> [") + word + QStringLiteral("] ") + afterWord);
    } else if (command == QLatin1String("nick") && !word.isEmpty()) {
        sendPaced(QStringLiteral("NICK ") + word, QString());
    } else {
        emit statusChanged(QStringLiteral("Not sent: the lobby knows /me TEXT, /msg NICK TEXT and "
                                          "/nick NAME; begin with // to send a line that begins "
                                          "with /."));
        return false;
    }
    return true;
}

void ChatSession::sendPaced(const QString &msg, const QString &shown)
{
    m_sendQueue.append({msg, shown});
    sendQueued();
}

void ChatSession::sendQueued()
{
    releaseInput(); // the lines that came before the player's are shown before it
    while (!m_sendQueue.isEmpty() && isConnected()) {
        const qint64 now = m_clock.elapsed();
        const double budget = std::min(
            SendBurst, m_sendBudget + static_cast<double>(now - m_budgetAtMs) / SendIntervalMs);
        if (m_welcomed && budget < 1) {
            m_sendTimer.start(static_cast<int>((1 - budget) * SendIntervalMs) + 1, this);
            return;
        }
        const Queued next = m_sendQueue.takeFirst();
        IRCSend(next.msg);
        if (!next.shown.isNull())
            DisplayIRC(next.shown);
    }
    if (!isConnected())
        m_sendQueue.clear();
}

void ChatSession::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_sendTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_sendTimer.stop(); // once: the queue sets it again if the budget is still spent
    sendQueued();
}

void ChatSession::TimerLazy_Timer()
{
    IRCSend(QStringLiteral("NAMES ") + Channel);
}

void ChatSession::abort()
{
    m_inputHeld = false;
    WSChat->abort();
}

void ChatSession::WSChat_Error()
{
    m_error = WSChat->error();
    m_errorText = WSChat->errorString();
}

void ChatSession::WSChat_StateChanged()
{
    if (m_online && WSChat->state() == QAbstractSocket::UnconnectedState)
        WSChat_Lost();
}

void ChatSession::WSChat_NoWelcome()
{
    // Told as a lost connection: the player may connect again.
    m_error = QAbstractSocket::SocketTimeoutError;
    m_errorText.clear();
    WSChat->abort();
}

void ChatSession::WSChat_Lost()
{
    // The transcript and the user list stay as they were; the player may connect again.
    m_online = false;
    m_welcomed = false;
    m_channelWhoPending = 0;
    m_inputHeld = false;
    m_sendQueue.clear();
    m_sendTimer.stop();
    TimerLazy->stop();
    m_welcomeDeadline->stop();
    const QString text = QStringLiteral("Lost the connection to the chat server: %1.")
                             .arg(socketTrouble(m_error, m_errorText));
    emit statusChanged(text);
    DisplayIRC(text);
    emit connectionLost();
}

} // namespace chat
