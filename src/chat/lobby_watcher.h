#pragma once

#include "chat/irc_message.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>

class QTimer;

namespace chat {

class ChatSession;

// Learns where the lobby's players chat from as they come: one WHO for each nickname that joins
// the channel or first appears in a later names reply, sent only while the send budget keeps
// SpareLines for the player's own words. Many newcomers at once are asked together with one WHO
// of the channel. A host counts only from the answer to a request of its own, for a nickname
// still in the lobby; parts, quits, kicks and nickname changes are told as they come.
class LobbyWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr double SpareLines = 3;
    // Newcomers waiting to be asked at once that one WHO of the channel asks for more cheaply.
    static constexpr int ChannelWhoFrom = 4;
    static constexpr int MaxWaiting = 1000;
    static constexpr int MaxMembers = 100000;
    // How often a spent budget is looked at again while nicknames wait.
    static constexpr int RetryMs = 1000;

    explicit LobbyWatcher(ChatSession &session, QObject *parent = nullptr);

signals:
    void hostLearned(const QString &nick, const QString &host);
    void memberLeft(const QString &nick);
    void memberRenamed(const QString &from, const QString &to);

private:
    void lineReceived(const Message &message);
    void namesReplaced(const QStringList &names);
    void reset();
    void arrive(const QString &nick);
    void leave(const QString &nick);
    void askNext();
    QString key(const QString &nick) const;

    ChatSession &m_session;
    QTimer *m_retry = nullptr;
    bool m_namesSeen = false;          // the first names reply since the welcome came
    QHash<QString, QString> m_members; // folded nickname to the nickname as the server spells it
    std::deque<QString> m_waiting;     // folded nicknames still to ask, in the order they came
    QSet<QString> m_waitingSet;
    QSet<QString> m_asked;          // folded nicknames with a WHO of their own out
    QSet<QString> m_askedInChannel; // folded nicknames the WHO of the channel that is out asks
};

} // namespace chat
