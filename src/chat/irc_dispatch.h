#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the lobby makes of one line from the chat server. The tests are plain, case-sensitive
// substring tests made in a fixed order, the first that holds deciding; they look at the whole
// line, so a channel message that happens to hold "353" counts as a names reply.
namespace chat {

inline const QString Channel = QStringLiteral("#skirmora");

// The chat server when settings.ini names none.
inline constexpr char DefaultServer[] = "irc.afternet.org";
// The registration password when settings.ini names none: a placeholder the network does not check.
inline constexpr char DefaultPassword[] = "pass";

enum class LineKind {
    Ping,       // begins with "PING": answered, not shown
    Welcome,    // holds "Welcome to the AfterNET": opens the lobby
    Names,      // holds "353": refills the user list
    Who,        // holds "352": adds a host to the host list
    EndOfNames, // holds "366": dropped
    Other,      // shown in the transcript
};

LineKind classify(const QString &line);

// The keep-alive answer: the line with every "PING" turned into "PONG".
QString pongFor(const QString &line);

// The nicknames of a names reply: the text after the first "#skirmora :" (without that marker,
// the line less its first 10 characters; nothing when it is shorter), split at every single
// space, empty pieces kept. An empty names text has no pieces.
QStringList namesOf(const QString &line);

// The host of a WHO reply: the text after the "3" of the first "352 " (the whole line without
// one) split at every single space, piece 4 trimmed of spaces. None when there is no such piece,
// or when it is empty or holds a comma, so the host list stays a comma-joined list of hosts; and
// none when a user sent the line (its prefix is nick!user@host): the game scan probes every host,
// and no player may point it at an address of their choosing with a channel message.
std::optional<QString> whoHostOf(const QString &line);

} // namespace chat
