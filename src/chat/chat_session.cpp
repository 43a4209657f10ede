#include "chat/chat_session.h"

#include "chat/irc_dispatch.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace chat {

namespace {

constexpr int NamesIntervalMs = 20000;

} // namespace

ChatSession::ChatSession(QObject *parent) : ChatSession(nullptr, parent)
{
}

ChatSession::ChatSession(QTcpSocket *socket, QObject *parent)
    : QObject(parent), m_connection(new ChatConnection(socket, this)),
      m_transcript(QStringLiteral("txtChat\r\n"))
{
    setObjectName(QStringLiteral("chatSession"));
    TimerLazy = new QTimer(this);
    TimerLazy->setObjectName(QStringLiteral("TimerLazy"));
    TimerLazy->setInterval(NamesIntervalMs);

    connect(m_connection, &ChatConnection::connected, this, &ChatSession::WSChat_Connected);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatSession::connectFailed);
    connect(m_connection, &ChatConnection::welcomed, this, &ChatSession::WSChat_Welcome);
    connect(m_connection, &ChatConnection::nicknameRefused, this, &ChatSession::nicknameRefused);
    connect(m_connection, &ChatConnection::lost, this, &ChatSession::WSChat_Lost);
    connect(m_connection, &ChatConnection::received, this, &ChatSession::AnaliseIRC);
    connect(m_connection, &ChatConnection::sent, this, [this](const QString &shown) {
        if (!shown.isNull())
            DisplayIRC(shown);
    });
    connect(TimerLazy, &QTimer::timeout, this, &ChatSession::TimerLazy_Timer);
}

ChatSession::~ChatSession()
{
    // The connection closing as it goes must find no handler of this session left to call.
    QObject::disconnect(m_connection, nullptr, this, nullptr);
}

void ChatSession::Connect(const QString &server, const QString &password, const QString &nick)
{
    TimerLazy->stop();
    m_lobby.connectionEnded();
    m_connection->open(server, password, nick);
    emit statusChanged(QStringLiteral("IRC Connecting....wait.."));
}

bool ChatSession::isConnected() const
{
    return m_connection->isConnected();
}

bool ChatSession::isWelcomed() const
{
    return m_connection->isRegistered();
}

void ChatSession::abort()
{
    TimerLazy->stop();
    m_lobby.connectionEnded();
    m_connection->abort();
}

void ChatSession::feed(QByteArrayView bytes)
{
    m_connection->feed(bytes);
}

void ChatSession::WSChat_Connected()
{
    emit statusChanged(QStringLiteral("Connected to IRC server."));
    emit connected();
}

void ChatSession::WSChat_Welcome()
{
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
}

void ChatSession::AnaliseIRC(const Message &message, const QString &line)
{
    switch (classify(message)) {
    case LineKind::Names:
        m_lobby.addNames(namesTextOf(message));
        break;
    case LineKind::Who:
        if (const auto reply = whoReplyOf(message))
            m_lobby.addWhoReply(*reply);
        break;
    case LineKind::EndOfNames:
        emit namesReplaced(m_lobby.takeNames());
        break;
    case LineKind::EndOfWho: {
        const QString mask = message.parameter(1);
        m_lobby.whoEnded(mask);
        emit whoEnded(mask);
        break;
    }
    default:
        DisplayIRC(line);
        break;
    }
}

void ChatSession::WSChat_Lost(const QString &text)
{
    // The transcript and the user list stay as they were; the player may connect again.
    TimerLazy->stop();
    m_lobby.connectionEnded();
    emit statusChanged(text);
    DisplayIRC(text);
    emit connectionLost();
}

void ChatSession::DisplayIRC(const QString &msgtext)
{
    m_transcript.display(msgtext);
}

void ChatSession::IRCSend(const QString &msg)
{
    m_connection->send(msg);
}

bool ChatSession::requestChannelHosts()
{
    if (!isConnected())
        return false;
    m_lobby.channelWhoAsked();
    IRCSend(QStringLiteral("WHO ") + Channel);
    return true;
}

void ChatSession::TimerLazy_Timer()
{
    IRCSend(QStringLiteral("NAMES ") + Channel);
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
        m_connection->sendPaced(toChannel + line, QStringLiteral(">> ") + line);
        return true;
    }
    if (line.startsWith(QLatin1String("//"))) {
        m_connection->sendPaced(toChannel + line.mid(1), QStringLiteral(">> ") + line.mid(1));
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
        m_connection->sendPaced(toChannel + QStringLiteral("\001ACTION ") + rest + u'\x01',
                                QStringLiteral(">> * ") + m_connection->nick() + u' ' + rest);
    } else if (command == QLatin1String("msg") && !word.isEmpty() && !afterWord.isEmpty()) {
        m_connection->sendPaced(QStringLiteral("PRIVMSG ") + word + QStringLiteral(" :") +
                                    afterWord,
                                QStringLiteral(">> [") + word + QStringLiteral("] ") + afterWord);
    } else if (command == QLatin1String("nick") && !word.isEmpty()) {
        m_connection->sendPaced(QStringLiteral("NICK ") + word, QString());
    } else {
        emit statusChanged(QStringLiteral("Not sent: the lobby knows /me TEXT, /msg NICK TEXT and "
                                          "/nick NAME; begin with // to send a line that begins "
                                          "with /."));
        return false;
    }
    return true;
}

} // namespace chat
