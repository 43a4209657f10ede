#pragma once

#include "chat/casemapping.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The player's place in the lobby's one channel, and what the status line says of it.
namespace chat {

// What a line from the server means for the player's place in the lobby's channel.
struct ChannelChange {
    enum class Kind {
        None,
        Joined,      // the server confirms the player's JOIN
        Kicked,      // a channel operator put the player out
        Left,        // the server parted the player from the channel
        JoinRefused, // 471 full, 473 invite only, 474 banned, 475 needs a key, and the like
    };
    Kind kind = Kind::None;
    QString by;       // Kicked: the nickname of who kicked
    QString reason;   // Kicked, Left, JoinRefused: their words, as the status line shows them
    QString userHost; // Joined: the player's "user@host" as the server relays it
    QString numeric;  // JoinRefused: the reply's number
};

// For one line: its source ("nick!user@host" or a server's name, without the ":"), command and
// parameters (the trailing one last), the player's nickname and the server's case rule.
ChannelChange channelChangeOf(QStringView source, QStringView command,
                              const QStringList &parameters, QStringView ownNick,
                              CaseMapping mapping);

// A reason from the network as the status line shows it: without formatting codes, other
// control characters as their pictures, without edge spaces and a full stop of its own at the end.
QString reasonText(const QString &words);

// "Kicked from #skirmora by NICK: REASON. Type /join to return."
QString kickedText(const QString &by, const QString &reason);
// "Left #skirmora: REASON. Type /join to return."
QString leftText(const QString &reason);
// "Could not join #skirmora: REASON.", the reason of the reply's number when it gives none; the
// number is one that channelChangeOf() took for a refusal.
QString joinRefusedText(const QString &numeric, const QString &reason);
// "Not sent: you are not in #skirmora. Type /join to return."
QString notInChannelText();
// "Not sent: the lobby's one channel is #skirmora.", for a /join of any other.
QString otherChannelText();
// "Lost the connection to the chat server: REASON."
QString lostText(const QString &reason);

} // namespace chat
