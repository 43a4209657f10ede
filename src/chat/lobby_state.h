#pragma once

#include "chat/irc_dispatch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace chat {

// A user list entry's nickname: leading and trailing spaces and the rank marks in front ("@",
// "+", "%", "&", "~") dropped, so "@ace", "+ace" and " ace " are all "ace".
QString nicknameOf(const QString &userListEntry);

// What the lobby knows of its members between the lines that tell it: the names reply being
// gathered, and each nickname's host from the latest WHO reply about it. Only the answer to a WHO
// the program asked is taken: the game scan probes these hosts, so a server must not name them
// unasked. An answer to a WHO of the whole channel is the channel as it stands, so when it ends
// the hosts of nicknames it did not name are dropped. No socket and no timer: the session feeds
// it the replies.
class LobbyState {
public:
    // A names reply that never ends must not grow without bound: past any real channel's size,
    // its further names are dropped.
    static constexpr qsizetype MaxPendingNames = 100000;
    // The same for the hosts: a nickname past this many is not recorded.
    static constexpr qsizetype MaxHosts = 100000;

    struct HostRecord {
        QString nick;
        QString host;
    };

    // One 353's names text.
    void addNames(QString namesText);
    // The 366: the reply's names, marks included, in order; the next reply starts afresh.
    QStringList takeNames();

    // A WHO of the whole channel went out.
    void channelWhoAsked() { ++m_channelWhoPending; }
    // True while a WHO of the whole channel has not been answered in full.
    bool channelWhoPending() const { return m_channelWhoPending > 0; }
    // One 352: true when it was taken, as part of the answer to the WHO asked.
    bool addWhoReply(const WhoReply &reply);
    // A 315 for the mask that was asked.
    void whoEnded(const QString &mask);

    // Each nickname's host, in the order the replies first named them.
    const QList<HostRecord> &hosts() const { return m_hosts; }
    // The host of a nickname (compared without regard to case); empty when none is known.
    QString hostOf(const QString &nick) const;

    // The connection ended: replies in progress will not be finished. What they gave stays.
    void connectionEnded();

private:
    QStringList m_namesTexts;
    qsizetype m_pendingNames = 0;
    int m_channelWhoPending = 0;
    QList<HostRecord> m_hosts;
    QHash<QString, qsizetype> m_hostIndex; // case-folded nickname to its place in m_hosts
    QSet<QString> m_answered; // the case-folded nicknames the channel's answer has named so far
};

} // namespace chat
