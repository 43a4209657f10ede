#pragma once

#include "chat/irc_message.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the lobby makes of one message from the chat server. A reply counts only when the server
// itself sent it (Message::isFromServer), so a player who says "my ping is 353 ms", or who sends
// a line that looks like a reply, is just talking.
namespace chat {

inline const QString Channel = QStringLiteral("#skirmora");

// The chat server when settings.ini names none.
inline constexpr char DefaultServer[] = "irc.afternet.org";
// The registration password when settings.ini names none: a placeholder the network does not check.
inline constexpr char DefaultPassword[] = "pass";

enum class LineKind {
    Ping,        // PING without a source: answered, not shown
    Welcome,     // the server's 001: opens the lobby
    Names,       // 353: one part of the channel's names
    Who,         // 352: one member's host
    EndOfNames,  // 366: the names reply is whole; not shown
    EndOfWho,    // 315: a WHO reply is whole; not shown
    NickRefused, // 432 or 433: the nickname is refused or taken
    Other,       // shown in the transcript
};

LineKind classify(const Message &message);

// The keep-alive answer: the PING line with every "PING" turned into "PONG".
QString pongFor(const QString &line);

// The names text of a names reply (its last parameter), and its nicknames: split at every single
// space, empty pieces kept, marks left on. An empty names text has no pieces.
QString namesTextOf(const Message &message);
QStringList namesIn(const QString &namesText);
qsizetype namesCountIn(const QString &namesText);

// One line of a WHO answer: "352 me channel user host server nick flags :hops realname".
struct WhoReply {
    QString channel;
    QString nick;
    QString host;
};
// None when the host is missing or empty, or holds a comma or a space: the game scan probes
// every host, so only a whole host name or address counts.
std::optional<WhoReply> whoReplyOf(const Message &message);

} // namespace chat
