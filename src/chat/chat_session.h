#pragma once

#include "chat/chat_connection.h"
#include "chat/irc_message.h"
#include "chat/lobby_state.h"
#include "chat/transcript.h"

#include <QByteArrayView>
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

    // Starts connecting to the server's port 6667 and returns at once; connected() or
    // connectFailed() follows, within 30 seconds. The password only ever goes on the PASS line.
    void Connect(const QString &server, const QString &password, const QString &nick);

    bool isConnected() const;
    // The server's welcome came on the present connection: the lobby is open.
    bool isWelcomed() const;

    // What the player typed into the message box, sent and shown as sent. Each line of a pasted
    // text is a message of its own. "/me TEXT", "/msg NICK TEXT" and "/nick NAME" do what a
    // player expects of them; "//" sends the rest beginning with one "/"; any other line that
    // begins with "/" is not sent, and the status line lists the commands. Nothing is sent or
    // shown without a connection. Messages go out at the pace the server allows; one that has to
    // wait is shown when it goes. False when a line was not taken (no connection, or a command
    // the lobby does not know), so the player keeps the text.
    bool sendMessage(const QString &text);

    // Asks the server for the hosts of every member of the lobby ("WHO #skirmora"); false, with
    // nothing sent, without a connection. lobby().channelWhoPending() until the answer ends.
    bool requestChannelHosts();
    bool channelHostsPending() const { return m_lobby.channelWhoPending(); }

    // The names and hosts the server's replies gave.
    const LobbyState &lobby() const { return m_lobby; }

    Transcript &transcript() { return m_transcript; }
    const Transcript &transcript() const { return m_transcript; }

    // Drops the connection without a word to the server, as the window does when it closes.
    void abort();

signals:
    void statusChanged(const QString &text);
    // The socket is connected and the registration sent; the welcome is still to come.
    void connected();
    // The connection was never made; the text says why and has gone to no one yet.
    void connectFailed(const QString &text);
    // The server's welcome: the lobby opens.
    void welcomed();
    // A names reply gave the channel's users, marks included.
    void namesReplaced(const QStringList &names);
    // The connection, once made, was lost; the text has gone to the status line and transcript.
    void connectionLost();
    // Before the welcome, the server refused the nickname; the connection is closed. The text
    // names the nickname and the server's reason.
    void nicknameRefused(const QString &text);
    // A WHO reply ended (315); the mask is what was asked for.
    void whoEnded(const QString &mask);

protected:
    // Drives the given socket instead of one of its own: a stand-in that keeps what the session
    // writes, for a check that needs no network.
    explicit ChatSession(QTcpSocket *socket, QObject *parent = nullptr);
    // Bytes as if they had arrived on the chat socket.
    void feed(QByteArrayView bytes);

private:
    void IRCSend(const QString &msg);
    void AnaliseIRC(const Message &message, const QString &line);
    void DisplayIRC(const QString &msgtext);
    void WSChat_Connected();
    void WSChat_Welcome();
    void WSChat_Lost(const QString &text);
    void TimerLazy_Timer();
    bool sendLine(const QString &line);

    ChatConnection *m_connection = nullptr;
    QTimer *TimerLazy = nullptr;
    LobbyState m_lobby;
    Transcript m_transcript;
};

} // namespace chat
