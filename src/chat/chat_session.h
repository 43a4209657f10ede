#pragma once

#include "chat/line_splitter.h"
#include "chat/transcript.h"

#include <QAbstractSocket>
#include <QBasicTimer>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

namespace chat {

// One player's session in the lobby: the chat socket, the registration, the lines the server
// sends and what the lobby makes of them, the transcript, the names poll and the hosts that WHO
// replies gave. It owns no widget; the window shows what its signals tell.
class ChatSession : public QObject {
    Q_OBJECT

public:
    explicit ChatSession(QObject *parent = nullptr);
    // Drives the given socket instead of one of its own, and takes it as its child "WSChat": a
    // stand-in that keeps what the session writes, for a check that needs no network.
    explicit ChatSession(QTcpSocket *socket, QObject *parent = nullptr);
    ~ChatSession() override;

    enum class ConnectOutcome {
        Connected,  // the socket is connected; the welcome may still be to come
        Failed,     // never connected: failureText() says why
        LostInWait, // connected, then lost inside the wait; connectionLost has told it
        Superseded, // a later Connect took over inside the wait
    };

    // Connects to the server's port 6667 and waits, handling events meanwhile, until the socket
    // is connected, has given up, or 30 seconds have gone. The registration goes out once the
    // socket is connected; the password only ever on the PASS line.
    ConnectOutcome Connect(const QString &server, const QString &password, const QString &nick);
    // "Could not reach the chat server HOST: REASON." for the last failed Connect.
    QString failureText() const;

    bool isConnected() const;
    // The server's welcome came on the present connection: the lobby is open.
    bool isWelcomed() const { return m_welcomed; }
    // The player's nickname as the server knows it.
    const QString &nick() const { return m_nick; }

    // Sends msg and CR LF in one write; nothing when the chat socket is not connected.
    void IRCSend(const QString &msg);
    // One received line without its line end.
    void AnaliseIRC(const QString &temp);
    // Appends one line to the transcript.
    void DisplayIRC(const QString &msgtext);
    // What the player typed into the message box, sent and shown as sent. Each line of a pasted
    // text is a message of its own. "/me TEXT", "/msg NICK TEXT" and "/nick NAME" do what a
    // player expects of them; "//" sends the rest beginning with one "/"; any other line that
    // begins with "/" is not sent, and the status line lists the commands. Nothing is sent or
    // shown without a connection. Messages go out at the pace the server allows (see
    // m_sendBudget); one that has to wait is shown when it goes. False when a line was not
    // taken (no connection, or a command the lobby does not know), so the player keeps the text.
    bool sendMessage(const QString &text);

    // Bytes as they arrive on the chat socket: split into lines, each decoded and handled.
    void feed(QByteArrayView bytes);

    // Asks the server for the hosts of every member of the lobby ("WHO #skirmora"); false, with
    // nothing sent, without a connection. Each 352 of the answer adds to the host list.
    bool requestChannelHosts();
    // True while an answer to requestChannelHosts() has not ended with its 315.
    bool channelHostsPending() const { return m_channelWhoPending > 0; }

    // The hosts that WHO replies gave, each after a ",", never cleared.
    const QString &hostList() const { return ChatHostList; }

    Transcript &transcript() { return m_transcript; }
    const Transcript &transcript() const { return m_transcript; }

    // While the lobby's box waits to catch up (up to a second while lines keep coming), what the
    // server sends may wait in the socket: each read would wake the program, and nothing the
    // player sees changes before the box catches up. holdInput() starts such a wait, but only
    // once the lobby is open, while no WHO answer is awaited, with nothing waiting already and
    // when the last spell between two catch-ups brought at most HoldBytes, so a busy server never
    // finds its queue to us growing. takeHeldInput(), called before each catch-up, ends it and
    // handles what came meanwhile, in order. A line the session shows of its own (a message the
    // player sends) first takes what came before it.
    static constexpr qint64 HoldBytes = 16384;
    void holdInput();
    void takeHeldInput();
    bool isHoldingInput() const { return m_inputHeld; }

    // Drops the connection without a word to the server, as the window does when it closes.
    void abort();

signals:
    void statusChanged(const QString &text);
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
    // Another player's PRIVMSG, once shown: its sender, its target (the channel, or the player's
    // nickname for a private message) and its text.
    void peerMessage(const QString &sender, const QString &target, const QString &text);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void WSChat_Connect();
    void WSChat_DataArrival();
    void releaseInput();
    void WSChat_Error();
    void WSChat_StateChanged();
    void WSChat_NoWelcome();
    void WSChat_Lost();
    void TimerLazy_Timer();
    void refuseNickname(const QString &line);
    bool sendLine(const QString &line);
    void sendPaced(const QString &msg, const QString &shown);
    void sendQueued();
    void spend();

    QTcpSocket *WSChat = nullptr;
    QTimer *TimerLazy = nullptr;
    // A server that takes the connection and never welcomes would leave the lobby locked.
    QTimer *m_welcomeDeadline = nullptr;
    // ircu parses five lines at once and then one every 2 s, and drops a client with a backlog:
    // the player's messages keep within that budget, and wait in this queue when it is spent.
    QBasicTimer m_sendTimer;
    struct Queued {
        QString msg;
        QString shown;
    };
    QList<Queued> m_sendQueue;
    double m_sendBudget = 0;
    qint64 m_budgetAtMs = 0;

    QString ChatHostList;
    Transcript m_transcript;
    LineSplitter m_splitter;
    QByteArray m_readBuffer;
    QString m_nick;
    QString m_password;         // read at the Connect press, sent on the PASS line only
    QString m_server;           // the host of the present connection
    int m_attempt = 0;          // Connect calls so far
    int m_connectedAttempt = 0; // the call whose connection was last established
    bool m_online = false;      // between the Connect event and the loss of the connection
    bool m_welcomed = false;    // the server's welcome came on this connection
    // A names reply spreads over several 353 lines and is shown whole when its 366 comes: the
    // names text of each line so far, split when the reply ends, and how many names they hold.
    QStringList m_namesTexts;
    qsizetype m_pendingNames = 0;
    int m_channelWhoPending = 0; // channel WHO requests not answered in full yet
    bool m_inputHeld = false;    // what arrives waits in the socket (holdInput)
    qint64 m_spellBytes = 0;     // read since the last takeHeldInput()
    qint64 m_lastSpellBytes = 0; // read between the two before
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorText; // the socket's own text for that error
    QElapsedTimer m_clock;
};

} // namespace chat
