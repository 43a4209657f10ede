#pragma once

#include "chat/chat_tls.h"
#include "chat/irc_message.h"
#include "chat/line_splitter.h"

#include <QBasicTimer>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QTcpSocket;
class QTimer;

namespace chat {

// Why an attempt to connect never became a connection.
enum class ConnectFailure {
    Unreachable, // no name, refused, no answer, no TLS spoken: trying again may mend it
    // The server took the connection and closed it before its welcome, as a TLS port does with a
    // plain connection: a setting is the likelier cause than the network
    ClosedBeforeWelcome,
    // TLS: the server's certificate did not verify, or the authorities to check it with could not
    // be had; nothing was sent, and trying again cannot mend it
    CertificateRefused,
};

// One connection to the chat server: the socket, the registration (PASS, USER, NICK, ended by
// the server's welcome), the keep-alive and the pace of the lines that go out. It reads lines as
// they come, parses each once and hands on every one it does not answer itself. Nothing in it
// waits: each step is a socket event or a timer.
class ChatConnection : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 Port = PlainPort;
    // How long a connection may take to be made, and then to be welcomed.
    static constexpr int ConnectTimeoutMs = 30000;
    static constexpr int WelcomeTimeoutMs = 30000;
    // Silence after the welcome before a PING of our own, and then before the link counts as dead.
    static constexpr int QuietMs = 90000;
    static constexpr int AnswerTimeoutMs = 60000;
    // Bytes waiting to go out (the socket's and the queue's) beyond which the server is taken to
    // have stopped reading, and the connection ends.
    static constexpr qsizetype MaxWaitingBytes = 256 * 1024;

    explicit ChatConnection(QObject *parent = nullptr);
    ~ChatConnection() override;

    // Drives this socket from now on instead of one of its own, as its child "WSChat"; the one
    // it had goes. For a test's stand-in: a socket given stays, so TLS needs a QSslSocket.
    void setSocket(QTcpSocket *socket);

    // Starts connecting and returns at once: connected() or connectFailed() tells how it went.
    // The password goes out on the PASS line only. TLS: the registration waits until the server's
    // certificate has verified; one that does not ends the attempt with nothing sent, and it is
    // never tried again in plain text.
    void open(const QString &server, const QString &password, const QString &nick,
              const ChatEndpoint &endpoint = {});
    // Drops the connection without a word to the server and without a report.
    void abort();

    bool isConnected() const;
    // The server's address on the present connection; none without one.
    QHostAddress serverAddress() const;
    bool isRegistered() const { return m_state == State::Registered; }
    // The player's nickname, as the server last confirmed it.
    const QString &nick() const { return m_nick; }

    // Sends line and CR LF in one write, now; nothing without a connection.
    void send(const QString &line);
    // Sends line as soon as the server's pace allows; sent(shown, tag) tells when it went. Lines
    // wait in order, and are dropped with the connection. A tag other than 0 lets takeTagged()
    // take the line back while it waits.
    void sendPaced(const QString &line, const QString &shown, int tag = 0);
    // The short lines the server would take at once now; none before the welcome.
    double sendBudget() const;
    // How long the server's flood rule holds the last line sent before it reads it.
    int heldBackMs() const;
    // Takes every waiting line that has a tag out of the queue, unsent; their tags, in order.
    QList<int> takeTagged();
    // Bytes not yet handed to the network: the socket's and the queue's.
    qsizetype waitingBytes() const;

    // Bytes as they arrive on the socket: split into lines, each decoded, parsed and handled.
    void feed(QByteArrayView bytes);

signals:
    // The socket is connected and the registration has gone out.
    void connected();
    // The connection was never made: text says why, in the player's words.
    void connectFailed(const QString &text, chat::ConnectFailure failure);
    // The server's welcome: registration is over.
    void welcomed();
    // Before the welcome the server refused the nickname; the connection is closed.
    void nicknameRefused(const QString &text);
    // The connection, once made, was lost: text says why.
    void lost(const QString &text);
    // A line this connection did not answer itself, with its text as received.
    void received(const chat::Message &message, const QString &line);
    // A paced line went out.
    void sent(const QString &shown, int tag);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class State {
        Idle,        // no connection, or one closed by us
        Connecting,  // connectToHost until connected, or failed
        Registering, // connected, the registration sent, the welcome still to come
        Registered,  // welcomed
    };
    void adoptSocket(QTcpSocket *socket, bool ownMade);
    // The socket this attempt needs: a plain one of its own, or with TLS one that can encrypt;
    // none when the socket given cannot.
    QTcpSocket *socketFor(bool tls);
    void socketConnected();
    void socketEncrypted();                                 // TLS
    void certificateErrors(const QList<QSslError> &errors); // TLS
    void socketReadyRead();
    void socketFailed();
    void socketStateChanged();
    void sendRegistration();
    void reportEnd();
    void connectTimedOut();
    void welcomeTimedOut();
    void quietTimedOut();
    void answerTimedOut();
    void watchBacklog();
    void answerPing(const QString &pong);
    void handleLine(const QString &line);
    void refuseNickname(const Message &message);
    void sendQueued();
    // The short lines the server would take now: one more each SendIntervalMs, up to SendBurst.
    double budgetAt(qint64 nowMs) const;
    void stopTimers();

    QTcpSocket *m_socket = nullptr; // "WSChat", made by the first attempt unless one was given
    bool m_ownMade = false;         // made here, so TLS may make it anew
    State m_state = State::Idle;
    QTimer *m_connectDeadline = nullptr;
    // A server that takes the connection and never welcomes would leave the lobby locked.
    QTimer *m_welcomeDeadline = nullptr;
    // A link that dies without a close tells nothing: silence is asked about, then given up on.
    QTimer *m_quietTimer = nullptr;
    QTimer *m_answerDeadline = nullptr;
    // ircu parses five short lines at once and then one every 2 s (a long line counts for more),
    // and drops a client with a backlog: the player's lines keep within that budget, and wait in
    // this queue when it is spent.
    QBasicTimer m_sendTimer;
    struct Queued {
        QString line;
        QString shown;
        int tag = 0;
    };
    QList<Queued> m_sendQueue;
    qsizetype m_queuedBytes = 0;
    // Of keep-alives that come in a burst only the latest is answered, a moment after the first.
    QBasicTimer m_pongTimer;
    QString m_pendingPong;
    qint64 m_lastPongAtMs = 0;
    double m_sendBudget = 0;
    qint64 m_budgetAtMs = 0;
    qint64 m_serverClockMs = 0; // the server's flood clock for us, as heldBackMs() reckons it
    qint64 m_lastReadAtMs = 0;  // when the server reads the last line sent
    QElapsedTimer m_clock;

    LineSplitter m_splitter;
    QByteArray m_readBuffer;
    QString m_server;        // the host of the present connection
    ChatEndpoint m_endpoint; // TLS: how the present connection is made
    QString m_unverified;    // TLS: why the present attempt's certificate was refused
    QString m_password;      // read at the Connect press, sent on the PASS line only
    QString m_nick;
    QString m_trouble;        // why the socket failed, in the player's words
    bool m_endedByUs = false; // a deadline or a limit of ours ended it, not the server
};

} // namespace chat
