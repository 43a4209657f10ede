/*
 * Runs the player's side of one IRC channel over a ChatConnection. Lines from the server come in
 * through handleMessage(), which sorts out NAMES and WHO answers and passes the rest to
 * followLobby(), where joins, kicks and server settings change the session's state. Typed text
 * goes through sendMessage() and sendLine() into m_pieces, and m_membership decides its fate: it
 * waits until the channel is joined, goes to the paced queue once in, and is refused after being
 * put out. A piece stays in m_pieces until the connection reports it sent, so what is left at a
 * kick or a loss can be given back to the player. The JOIN goes out only after the welcome.
 */
#include "chat/chat_session.h"

#include "chat/irc_dispatch.h"
#include "chat/lobby_rules.h"
#include "chat/mention.h"
#include "chat/message_split.h"
#include "common/text_lines.h"

#include <QRegularExpression>
#include <QTimer>

namespace chat {

namespace {

// Time between two NAMES polls; the first comes this long after the welcome.
constexpr int NamesIntervalMs = 20000;

// Stands in the status line until a 005 line names the network, and again from each connectTo().
const QString DefaultNetwork = QStringLiteral("AfterNET");
// A network's name is the server's to give; a longer one is no name a player needs.
constexpr qsizetype MaxNetworkName = 40;

// The NETWORK token's name among a 005 line's parameters, cut to what the status line needs and
// without control characters; empty when it gives none.
QString networkOf(const QStringList &isupportParameters)
{
    for (const QString &token : isupportParameters) {
        if (!token.startsWith(QLatin1String("NETWORK=")))
            continue;
        // Skips the 8 characters of "NETWORK=", so "NETWORK=AfterNET" gives "AfterNET". The cut
        // comes before control characters are removed, so a long name may end up shorter than the
        // limit.
        QString name = token.mid(8, MaxNetworkName);
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        return name;
    }
    return {};
}

} // namespace

// The connection and the timer are children of the session and are deleted with it. The timer is
// only set up here; onWelcome() starts it and endConnection() stops it.
ChatSession::ChatSession(QObject *parent)
    : QObject(parent), m_connection(new ChatConnection(this)),
      m_transcript(QStringLiteral("txtChat\r\n"))
{
    setObjectName(QStringLiteral("chatSession"));
    m_namesTimer = new QTimer(this);
    m_namesTimer->setObjectName(QStringLiteral("TimerLazy"));
    m_namesTimer->setInterval(NamesIntervalMs);

    connect(m_connection, &ChatConnection::connected, this, &ChatSession::onConnected);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatSession::onConnectFailed);
    connect(m_connection, &ChatConnection::welcomed, this, &ChatSession::onWelcome);
    connect(m_connection, &ChatConnection::nicknameRefused, this, &ChatSession::nicknameRefused);
    connect(m_connection, &ChatConnection::lost, this, &ChatSession::onLost);
    connect(m_connection, &ChatConnection::received, this, &ChatSession::handleMessage);
    // The piece is forgotten as soon as its line is out, so returnPieces() cannot hand back text
    // the server was already sent. Lines queued without a tag arrive with tag 0. A null shown
    // text, as /nick gives, leaves no echo in the transcript.
    connect(m_connection, &ChatConnection::sent, this, [this](const QString &shown, int tag) {
        m_pieces.remove(tag);
        if (!shown.isNull())
            showLine(shown);
    });
    connect(m_namesTimer, &QTimer::timeout, this, &ChatSession::pollNames);
}

// The connection is a child, so QObject's destructor deletes it only after this class's own
// members are gone; a signal reaching a handler then would use destroyed members.
ChatSession::~ChatSession()
{
    // The connection closing as it goes must find no handler of this session left to call.
    QObject::disconnect(m_connection, nullptr, this, nullptr);
}

void ChatSession::connectTo(const QString &server, const QString &password, const QString &nick,
                            const ChatEndpoint &endpoint)
{
    // Everything learned from the previous server is dropped before the new attempt starts. An old
    // m_serverError would otherwise be told as the reason for a new failure, and pieces left by
    // abort() would go into the channel at the next join.
    endConnection();
    m_pieces.clear();
    m_caseMapping = CaseMapping::Rfc1459;
    m_network = DefaultNetwork;
    m_userHost.clear();
    m_serverError.clear();
    m_connection->open(server, password, nick, endpoint);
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

// The connection's abort() reports nothing, so onLost() does not run and the session's state has
// to be reset here.
void ChatSession::abort()
{
    endConnection();
    m_connection->abort();
}

// Leaves m_pieces and m_serverError alone on purpose: onLost() still needs both after calling
// this.
void ChatSession::endConnection()
{
    m_namesTimer->stop();
    m_lobby.connectionEnded();
    m_membership = Membership::NotJoined;
    m_rejoining = false;
}

QString ChatSession::lobbyOpenText() const
{
    return QStringLiteral("Connected to %1 IRC Server.").arg(m_network);
}

// The failure kind is passed on unchanged, since ChatLobby decides by it whether to try again.
void ChatSession::onConnectFailed(const QString &text, ConnectFailure failure)
{
    // A server that says why it closes, as a ban does, is told in its own words.
    if (failure == ConnectFailure::ClosedBeforeWelcome && !m_serverError.isEmpty()) {
        emit connectFailed(
            QStringLiteral("The chat server closed the connection before its welcome: %1.")
                .arg(m_serverError),
            failure);
        return;
    }
    emit connectFailed(text, failure);
}

void ChatSession::setSocket(QTcpSocket *socket)
{
    m_connection->setSocket(socket);
}

void ChatSession::feed(QByteArrayView bytes)
{
    m_connection->feed(bytes);
}

void ChatSession::onConnected()
{
    // Read while the connection is up, as serverAddress() gives none without one.
    m_serverOnLoopback = m_connection->serverAddress().isLoopback();
    emit statusChanged(QStringLiteral("Connected to IRC server."));
    emit connected();
}

// The first status still shows the default network name, because the 005 line follows the welcome;
// followLobby() sends a corrected status when it arrives.
void ChatSession::onWelcome()
{
    emit statusChanged(lobbyOpenText());
    emit welcomed();
    joinLobby();
    showLine(QStringLiteral(" "));
    showLine(QStringLiteral(" "));
    showLine(QStringLiteral("WELCOME TO THE"));
    showLine(QStringLiteral("Velmora Falqueron - Multiplayer Doodahrix"));
    // Enabling a running timer leaves its count alone.
    if (!m_namesTimer->isActive())
        m_namesTimer->start();
}

// Listeners of lineReceived get every message before the session acts on it. Answers to NAMES and
// WHO stay out of the transcript, as the timer asks for names again and again. For other lines
// followLobby() runs before the line is shown, so state and status are already up to date.
void ChatSession::handleMessage(const Message &message, const QString &line)
{
    emit lineReceived(message);
    switch (classify(message)) {
    case LineKind::Names:
        // Out of the channel, the names poll's answers are no list of the player's company.
        if (m_membership != Membership::PutOut &&
            sameName(message.parameter(2), Channel, m_caseMapping))
            m_lobby.addNames(namesTextOf(message));
        break;
    case LineKind::Who:
        if (const auto reply = whoReplyOf(message); reply && m_lobby.addWhoReply(*reply))
            emit lobbyHostSeen(reply->nick, reply->host);
        break;
    case LineKind::EndOfNames:
        // Names gathered before the player was put out are taken and thrown away, so they cannot
        // turn up in the list after a rejoin.
        if (m_membership == Membership::PutOut)
            m_lobby.takeNames();
        else if (sameName(message.parameter(1), Channel, m_caseMapping))
            emit namesReplaced(m_lobby.takeNames());
        break;
    case LineKind::EndOfWho: {
        const QString mask = message.parameter(1);
        m_lobby.whoEnded(mask);
        emit whoEnded(mask);
        break;
    }
    default:
        followLobby(message);
        showLine(line);
        // Chat lines have exactly a target and a text. A PRIVMSG is always passed on as
        // peerMessage, but calls for attention only if callsFor() says so; a NOTICE does so only
        // when addressed to the player, not to the channel.
        if (message.parameters.size() == 2) {
            const QString sender = message.senderNick();
            if (sender.isEmpty() || sender == nick())
                break;
            const QString &target = message.parameters.at(0);
            const QString &text = message.parameters.at(1);
            if (message.command == QLatin1String("PRIVMSG")) {
                emit peerMessage(sender, target, text);
                if (callsFor(target, text, nick(), m_caseMapping))
                    emit attentionWanted();
            } else if (message.command == QLatin1String("NOTICE") &&
                       sameName(target, nick(), m_caseMapping)) {
                emit attentionWanted();
            }
        }
        break;
    }
}

// ERROR, 005 and 396 count only when the server itself sent them, and end here. Other server lines
// go on to channelChangeOf(), since a refused JOIN is answered with a numeric too.
void ChatSession::followLobby(const Message &message)
{
    const QString &command = message.command;
    if (message.isFromServer()) {
        if (command == QLatin1String("ERROR")) {
            // Kept until the connection closes, when onConnectFailed() or onLost() tells it in
            // place of the general reason.
            m_serverError = reasonText(message.parameter(0));
            return;
        }
        if (command == QLatin1String("005")) {
            if (const auto mapping = caseMappingOf(message.parameters))
                m_caseMapping = *mapping;
            // The welcome came before this: its status names the network once it is known.
            const QString network = networkOf(message.parameters);
            // A name differing only in case changes nothing. While the player is out of the
            // channel the status says why, so the new name is stored but that text is not
            // overwritten.
            if (!network.isEmpty() && network.compare(m_network, Qt::CaseInsensitive) != 0) {
                m_network = network;
                if (m_membership != Membership::PutOut)
                    emit statusChanged(lobbyOpenText());
            }
            return;
        }
        if (command == QLatin1String("396")) {
            // The server hides the player's host: the lines it relays from now on carry this one.
            const QString host = message.parameter(1);
            const qsizetype at = m_userHost.indexOf(u'@');
            if (!host.isEmpty() && at >= 0)
                m_userHost = m_userHost.left(at + 1) + host;
            return;
        }
    }
    const ChannelChange change = channelChangeOf(message.source, command, message.parameters,
                                                 m_connection->nick(), m_caseMapping);
    switch (change.kind) {
    case ChannelChange::Kind::None:
        break;
    case ChannelChange::Kind::Joined:
        // Must be set before sendPieces(), which does nothing unless the membership is In.
        m_membership = Membership::In;
        m_userHost = change.userHost;
        // Only a /join after being put out needs a new status, to replace the reason shown since;
        // on the first join onWelcome() has already given it.
        if (m_rejoining) {
            m_rejoining = false;
            emit statusChanged(lobbyOpenText());
        }
        sendPieces(); // what the player typed meanwhile
        break;
    case ChannelChange::Kind::Kicked:
        putOut(kickedText(change.by, change.reason));
        break;
    case ChannelChange::Kind::Left:
        putOut(leftText(change.reason));
        break;
    case ChannelChange::Kind::JoinRefused:
        putOut(joinRefusedText(change.numeric, change.reason));
        break;
    }
}

// Text typed from here until the server confirms the JOIN is held in m_pieces, not refused.
void ChatSession::joinLobby()
{
    m_membership = Membership::Joining;
    sendNow(QStringLiteral("JOIN ") + Channel);
}

// The waiting lines are taken from the connection's queue before returnPieces() gives them back;
// otherwise they would still go out and the player would have them a second time. The tags
// returned are not needed, as m_pieces still holds every unsent piece.
void ChatSession::putOut(const QString &status)
{
    m_membership = Membership::PutOut;
    m_rejoining = false;
    m_connection->takeTagged(); // every tagged line is a piece for the channel
    emit namesReplaced({});
    emit statusChanged(status);
    returnPieces();
}

// Puts split lines together again. If a /me line was split into "aaa" and "bbb" and the next line
// was "hi", the result is "/me aaa bbb" and "hi" on two lines. Pieces already sent are gone from
// m_pieces, so only the rest of a line comes back, with its front. The grouping needs the pieces
// of one line to follow each other in m_pieces.
void ChatSession::returnPieces()
{
    // The channel's lines that were still to go, as the player would type them again.
    QStringList typed;
    // No piece may carry the number 0: the first piece then always opens a line, and typed.last()
    // is not called on an empty list.
    int typedLine = 0;
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (piece.typedLine != typedLine)
            typed.append(piece.retypeFront + piece.piece);
        else
            typed.last() += u' ' + piece.piece;
        typedLine = piece.typedLine;
    }
    // Cleared before the signal, so that pieces added by a handler that sends again are not wiped.
    m_pieces.clear();
    if (!typed.isEmpty())
        emit messagesReturned(typed.join(u'\n'));
}

// Called both after typing and when the JOIN is confirmed; the queued flag keeps a piece from
// being handed to the connection twice.
void ChatSession::sendPieces()
{
    if (m_membership != Membership::In)
        return;
    // A piece that goes at once leaves m_pieces as it goes.
    QList<int> tags;
    for (auto piece = m_pieces.cbegin(); piece != m_pieces.cend(); ++piece)
        if (!piece->queued)
            tags.append(piece.key());
    for (const int tag : std::as_const(tags)) {
        // Looked up afresh for each tag, because an earlier sendPaced() may have removed pieces
        // through the sent handler.
        const auto piece = m_pieces.find(tag);
        if (piece == m_pieces.end())
            continue;
        // The flag is set and the texts are copied before the call, since the piece may no longer
        // exist once sendPaced() returns.
        piece->queued = true;
        const QString line = piece->line;
        const QString shown = piece->shown;
        m_connection->sendPaced(line, shown, tag);
    }
}

void ChatSession::onLost(const QString &text)
{
    // The transcript and the user list stay as they were; the player may connect again.
    endConnection();
    // A server says why it closes, as a ban from the network does.
    const QString shown = m_serverError.isEmpty() ? text : lostText(m_serverError);
    emit statusChanged(shown);
    showLine(shown);
    emit connectionLost(shown);
    // What the player typed and the server never had goes back into the box, to go again.
    returnPieces();
}

void ChatSession::showLine(const QString &text)
{
    m_transcript.display(text);
}

// Goes past the paced queue and is not echoed in the transcript; the session's own JOIN, WHO and
// NAMES lines use it.
void ChatSession::sendNow(const QString &line)
{
    m_connection->send(line);
}

bool ChatSession::requestChannelHosts()
{
    if (!isConnected())
        return false;
    m_lobby.channelWhoAsked();
    sendNow(QStringLiteral("WHO ") + Channel);
    // Asked for right after the WHO, because heldBackMs() speaks of the last line sent.
    m_channelHostsHeldMs = m_connection->heldBackMs();
    return true;
}

// Asks only if spareLines would be left after this line: with spareLines 2 the budget must be at
// least 3. False means nothing was sent, and the caller may ask again later.
bool ChatSession::askHostOf(const QString &nick, double spareLines)
{
    if (m_membership != Membership::In || m_connection->sendBudget() < 1 + spareLines)
        return false;
    sendNow(QStringLiteral("WHO ") + nick);
    return true;
}

// The timer keeps polling while the player is out of the channel; handleMessage() ignores those
// answers.
void ChatSession::pollNames()
{
    sendNow(QStringLiteral("NAMES ") + Channel);
}

// False when at least one line was refused, though the other lines of the same text may have gone.
// The limit below is 131072, half of the connection's 262144, and counts what already waits.
bool ChatSession::sendMessage(const QString &text)
{
    if (!isConnected())
        return false;
    // What waits to go out is bounded, past which the connection ends: a paste that would take
    // half of it is the player's to shorten, not a server's fault.
    if (m_connection->waitingBytes() + text.size() > ChatConnection::MaxWaitingBytes / 2) {
        emit statusChanged(QStringLiteral("Not sent: the text is too long to go at once; send it "
                                          "in smaller parts."));
        return false;
    }
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return sendLine(text);
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    bool all = true;
    // sendLine() stands before the && so that it runs for every line, even after one was refused.
    // Skipping empty parts makes CR LF count as one line end.
    for (const QString &line : text.split(lineEnds, Qt::SkipEmptyParts))
        all = sendLine(line) && all;
    return all;
}

bool ChatSession::sendLine(const QString &line)
{
    if (textlines::trimSpaces(QStringView(line)).isEmpty())
        return true; // nothing to say: the server would only answer that there is no text
    if (!line.startsWith(u'/'))
        return sendToLobby(line, QString(), false);
    // "//shrug" goes out as "/shrug"; the front "/" makes it come back as "//shrug" if it has to
    // be typed again.
    if (line.startsWith(QLatin1String("//")))
        return sendToLobby(line.mid(1), QStringLiteral("/"), false);
    // "/msg ann hi there" gives the command "msg", the word "ann" and afterWord "hi there".
    // Without a space the whole line after the slash is the command and the others are empty, so a
    // bare "/nick" ends at the help text.
    const qsizetype space = line.indexOf(u' ');
    const QString command = line.mid(1, space < 0 ? -1 : space - 1).toLower();
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    const qsizetype restSpace = rest.indexOf(u' ');
    const QString word = rest.left(restSpace < 0 ? rest.size() : restSpace);
    const QString afterWord = restSpace < 0 ? QString() : rest.mid(restSpace + 1);

    if (command == QLatin1String("me") && !rest.isEmpty())
        return sendToLobby(rest, QStringLiteral("/me "), true);
    if (command == QLatin1String("msg") && !word.isEmpty() && !afterWord.isEmpty()) {
        if (m_membership == Membership::PutOut && sameName(word, Channel, m_caseMapping)) {
            emit statusChanged(notInChannelText());
            return false;
        }
        const QString head = QStringLiteral("PRIVMSG ") + word + QStringLiteral(" :");
        const qsizetype budget =
            textBudget(sourceBytes(m_connection->nick(), m_userHost), head.toUtf8().size());
        // These lines carry no tag and are not in m_pieces, so being put out of the channel
        // neither stops them nor returns them.
        for (const QString &piece : splitMessage(afterWord, budget))
            m_connection->sendPaced(head + piece,
                                    QStringLiteral(">> [") + word + QStringLiteral("] ") + piece);
        return true;
    }
    if (command == QLatin1String("nick") && !word.isEmpty()) {
        m_connection->sendPaced(QStringLiteral("NICK ") + word, QString());
        return true;
    }
    if (command == QLatin1String("join")) {
        if (!word.isEmpty() && !sameName(word, Channel, m_caseMapping)) {
            emit statusChanged(otherChannelText());
            return false;
        }
        // When already in the channel, or while a JOIN is under way, the command succeeds without
        // sending anything. m_rejoining makes the confirmed JOIN restore the status.
        if (m_membership == Membership::PutOut) {
            m_rejoining = true;
            joinLobby();
        }
        return true;
    }
    emit statusChanged(QStringLiteral("Not sent: the lobby knows /me TEXT, /msg NICK TEXT, /nick "
                                      "NAME and /join; begin with // to send a line that begins "
                                      "with /."));
    return false;
}

// Only stores the pieces and lets sendPieces() decide, so true means the text was accepted, not
// that it has gone.
bool ChatSession::sendToLobby(const QString &text, const QString &retypeFront, bool action)
{
    if (m_membership == Membership::PutOut) {
        emit statusChanged(notInChannelText());
        return false;
    }
    const QString head = QStringLiteral("PRIVMSG ") + Channel + QStringLiteral(" :");
    // Octal, since a hex escape would take the "AC" that follows as digits of its own.
    const QString open = action ? QStringLiteral("\001ACTION ") : QString();
    const QString close = action ? QStringLiteral("\001") : QString();
    // The server puts the sender's nick, user and host before a line it relays, so these take room
    // from the text, as does the fixed part of the line. It is counted in UTF-8 bytes, not
    // characters; an action adds 9, 8 before the text and 1 after.
    const qsizetype budget = textBudget(sourceBytes(m_connection->nick(), m_userHost),
                                        (head + open + close).toUtf8().size());
    const int typedLine = ++m_typedLines;
    // The inner text is one piece and hides the parameter, but the splitMessage() call still reads
    // the whole parameter.
    for (const QString &text : splitMessage(text, budget)) {
        Piece piece;
        piece.typedLine = typedLine;
        piece.retypeFront = retypeFront;
        piece.piece = text;
        piece.line = head + open + text + close;
        piece.shown = action ? QStringLiteral(">> * ") + m_connection->nick() + u' ' + text
                             : QStringLiteral(">> ") + text;
        // Tags count on across connections and are not reset by connectTo(), so a tag of an old
        // piece is not given to a new one.
        m_pieces.insert(++m_lastTag, std::move(piece));
    }
    sendPieces();
    return true;
}

} // namespace chat
