#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTime;
class QTimer;

namespace chat {

// The wait before the next try to reach the chat server again. The first is firstMs; each one
// after is twice the one before, up to 60 times the first (5 s, 10, 20, ... 5 minutes). Only a
// connection that was welcomed and then lasted at least twice the first wait (10 s) starts the
// waits afresh: a server that lets the player in and closes at once is not asked ever faster.
// lastMs is 0 before the first wait.
int nextReconnectWaitMs(int lastMs, bool lastLasted, int firstMs);

// The first wait that a setting gives, in seconds ("0.2"); the usual 5 s for an empty text or
// one that is no number of seconds between 0.01 and 300.
int firstReconnectWaitMs(const QString &setting);

// The status line while the lobby waits: "TROUBLE Trying again at HH:MM:SS.", short enough to
// leave the reason the room.
QString retryText(const QString &trouble, int waitMs, const QTime &now);

// Tries to reach the chat server again after a lost connection, each try after a longer wait
// (nextReconnectWaitMs). Its owner says when a connection was lost, welcomed or refused, and
// connects when tryNow() comes; it stops the tries when the player connects, or closes.
class Reconnect : public QObject {
    Q_OBJECT

public:
    static constexpr int FirstWaitMs = 5000;

    explicit Reconnect(QObject *parent = nullptr);

    void setFirstWait(int ms);
    // A connection, once made, was lost, or a try did not reach the server: the next try is
    // scheduled, and scheduled() says when.
    void connectionLost();
    void welcomed();
    // No further tries; the waits start afresh.
    void stop();

    // A try of ours is under way and has not been welcomed yet.
    bool isTrying() const { return m_trying; }
    bool isWaiting() const;

signals:
    // The next try comes after waitMs.
    void scheduled(int waitMs);
    void tryNow();

private:
    QTimer *m_timer = nullptr;
    int m_firstMs = FirstWaitMs;
    int m_lastMs = 0;
    bool m_trying = false;
    QElapsedTimer m_sinceWelcome; // valid while the present connection is welcomed
};

} // namespace chat
