#pragma once

#include "chat/casemapping.h"
#include "chat/chat_connection.h"
#include "chat/irc_message.h"
#include "chat/lobby_state.h"
#include "chat/transcript.h"

#include <QByteArrayView>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

namespace chat {

// One player's session in the lobby: the connection, what the lobby makes of the server's lines
// (its state in lobby(), the rest shown in the transcript), the player's messages and the names
// poll. It owns no widget; the window shows what its signals tell.
class ChatSession : public QObject {
    Q_OBJECT

public:
    explicit ChatSession(QObject *parent = nullptr);
    ~ChatSession() override;

    // Starts connecting to the server's port (6667 in plain text unless the endpoint says
    // otherwise) and returns at once; connected() or connectFailed() follows, within 30 seconds.
    // The password only ever goes on the PASS line; with TLS, only once the server's certificate
    // has verified.
    void connectTo(const QString &server, const QString &password, const QString &nick,
                   const ChatEndpoint &endpoint = {});

    bool isConnected() const;
    // The server's welcome came on the present connection: the lobby is open.
    bool isWelcomed() const;
    // The player's nickname as the server knows it.
    const QString &nick() const { return m_connection->nick(); }
    // How the server compares nicknames and channel names.
    CaseMapping caseMapping() const { return m_caseMapping; }

    // What the player typed into the message box, sent and shown as sent. Each line of a pasted
    // text is a message of its own, and one too long for a line the server relays goes as
    // several, each shown as sent; a line of spaces alone is nothing to send. "/me TEXT",
    // "/msg NICK TEXT" and "/nick NAME" do what a player expects of them, "/join" joins the
    // lobby's channel again; "//" sends the rest beginning with one "/"; any other line that
    // begins with "/" is not sent, and the status line lists the commands. Nothing is sent or
    // shown without a connection, nor to the channel while the player is out of it. Messages go
    // out at the pace the server allows, and to the channel only once the player is in it; one
    // that has to wait is shown when it goes. False when a line was not taken (no connection,
    // out of the channel, a command the lobby does not know, or a text too long to go at once),
    // so the player keeps the text.
    bool sendMessage(const QString &text);

    // Asks the server for the hosts of every member of the lobby ("WHO #skirmora"); false, with
    // nothing sent, without a connection. lobby().channelWhoPending() until the answer ends.
    bool requestChannelHosts();
    bool channelHostsPending() const { return m_lobby.channelWhoPending(); }
    // How long the server's flood rule holds the last such request before it reads it.
    int channelHostsHeldMs() const { return m_channelHostsHeldMs; }

    // The last connection was to a server on this machine: only such a server may name a
    // loopback address as a player's host.
    bool serverOnLoopback() const { return m_serverOnLoopback; }

    // Asks the server for one nickname's host ("WHO NICK") when the send budget holds a line
    // besides spareLines kept for the player's own; false, with nothing sent, when it does not or
    // the player is not in the lobby.
    bool askHostOf(const QString &nick, double spareLines);

    // The names and hosts the server's replies gave.
    const LobbyState &lobby() const { return m_lobby; }

    Transcript &transcript() { return m_transcript; }
    const Transcript &transcript() const { return m_transcript; }

    // Drops the connection without a word to the server, as the window does when it closes.
    void abort();

    // Drives this socket instead of one of its own (ChatConnection::setSocket): a test's stand-in.
    void setSocket(QTcpSocket *socket);

signals:
    void statusChanged(const QString &text);
    // The socket is connected and the registration sent; the welcome is still to come.
    void connected();
    // The connection was never made; the text says why and has gone to no one yet, failure what
    // kind of trouble it is.
    void connectFailed(const QString &text, chat::ConnectFailure failure);
    // The server's welcome: the lobby opens.
    void welcomed();
    // A names reply gave the channel's users, marks included.
    void namesReplaced(const QStringList &names);
    // The connection, once made, was lost; the text, which says why, has gone to the status line
    // and the transcript.
    void connectionLost(const QString &text);
    // Before the welcome, the server refused the nickname; the connection is closed. The text
    // names the nickname and the server's reason.
    void nicknameRefused(const QString &text);
    // Every line from the server the session does not answer itself, as it handles it.
    void lineReceived(const chat::Message &message);
    // The answer to the WHO asked gave a member's host (352).
    void lobbyHostSeen(const QString &nick, const QString &host);
    // A WHO reply ended (315); the mask is what was asked for.
    void whoEnded(const QString &mask);
    // Lines for the channel that were still to go when the player was put out of it (or the
    // channel would not let them in), as the player would type them again.
    void messagesReturned(const QString &typed);
    // Another player's PRIVMSG, once shown: its sender, its target (the channel, or the player's
    // nickname for a private message) and its text.
    void peerMessage(const QString &sender, const QString &target, const QString &text);
    // Another player named the player, or wrote to them alone (a private message or notice).
    void attentionWanted();

protected:
    // Bytes as if they had arrived on the chat socket.
    void feed(QByteArrayView bytes);

private:
    void sendNow(const QString &line);
    void handleMessage(const Message &message, const QString &line);
    void showLine(const QString &text);
    void onConnected();
    void onWelcome();
    void onLost(const QString &text);
    void pollNames();
    void endConnection();
    QString lobbyOpenText() const;
    void onConnectFailed(const QString &text, chat::ConnectFailure failure);
    void followLobby(const Message &message);
    void joinLobby();
    void putOut(const QString &status);
    void returnPieces();
    bool sendLine(const QString &line);
    bool sendToLobby(const QString &text, const QString &retypeFront, bool action);
    void sendPieces();

    ChatConnection *m_connection = nullptr;
    QTimer *m_namesTimer = nullptr;
    LobbyState m_lobby;
    Transcript m_transcript;

    // The player's place in the channel. Put out (kicked, parted, refused), nothing goes to the
    // channel and its names are not listed until /join takes the player back in.
    enum class Membership { NotJoined, Joining, In, PutOut };
    Membership m_membership = Membership::NotJoined;
    bool m_rejoining = false; // a /join after the player was put out
    // A piece of a line typed for the channel, not sent yet: the typed line it is from, how the
    // player would type that line again (the front, such as "/me ", then the pieces), and
    // whether it has gone to the connection's queue or waits for the player to be in.
    struct Piece {
        int typedLine = 0;
        QString retypeFront;
        QString piece;
        QString line;
        QString shown;
        bool queued = false;
    };
    QMap<int, Piece> m_pieces; // by tag, in the order typed
    int m_lastTag = 0;
    int m_typedLines = 0;
    CaseMapping m_caseMapping = CaseMapping::Rfc1459; // the server's, from its 005
    QString m_network = QStringLiteral("AfterNET");   // the network's name, from its 005
    QString m_userHost;    // the player's user@host as the server relays it; empty until seen
    QString m_serverError; // the server's last ERROR: why it closes the connection
    bool m_serverOnLoopback = false;
    int m_channelHostsHeldMs = 0;
};

} // namespace chat
