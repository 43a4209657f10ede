#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the lobby makes of one line from the chat server.
//
// A line is [":" prefix " "] command [" " parameters]. A reply counts only as the command word of
// a line the server itself sent: one whose prefix has no "!" (a player's lines always carry
// nick!user@host), or that has none. So a player who says "my ping is 353 ms" is just talking.
namespace chat {

inline const QString Channel = QStringLiteral("#skirmora");

// The chat server when settings.ini names none.
inline constexpr char DefaultServer[] = "irc.afternet.org";
// The registration password when settings.ini names none: a placeholder the network does not check.
inline constexpr char DefaultPassword[] = "pass";

enum class LineKind {
    Ping,        // begins with "PING": answered, not shown
    Welcome,     // the server's 001 holding "Welcome to the AfterNET": opens the lobby
    Names,       // 353: one part of the channel's names
    Who,         // 352: adds a host to the host list
    EndOfNames,  // 366: the names reply is whole; not shown
    EndOfWho,    // 315: a WHO reply is whole; not shown
    NickRefused, // 432 or 433: the nickname is refused or taken
    Other,       // shown in the transcript
};

LineKind classify(const QString &line);

// The command word of a line, whoever sent it.
QString commandOf(const QString &line);

// Whether the command word of a line, whoever sent it, is this word; compared in place.
bool hasCommand(const QString &line, QLatin1StringView word);

// The command word of a line the server sent; empty for a player's line.
QString serverCommandOf(const QString &line);

// The prefix's nickname of a player's line (":nick!user@host ..."); empty for any other line.
QString senderNickOf(const QString &line);

// The parameters after the command word: the middle ones, then the trailing one (after " :")
// whole, spaces and all. With a count, only the first that many.
QStringList parametersOf(const QString &line, qsizetype count = -1);

// The keep-alive answer: the line with every "PING" turned into "PONG".
QString pongFor(const QString &line);

// The nicknames of a names reply: the text after the first "#skirmora :" (without that marker,
// the line less its first 10 characters; nothing when it is shorter), split at every single
// space, empty pieces kept. An empty names text has no pieces.
QStringList namesOf(const QString &line);

// The same in two steps: the names text of a reply line, then its nicknames, or only how many
// there are, without splitting it.
QString namesTextOf(const QString &line);
QStringList namesIn(const QString &namesText);
qsizetype namesCountIn(const QString &namesText);

// The host of a WHO reply: the text after the "3" of the first "352 " (the whole line without
// one) split at every single space, piece 4 trimmed of spaces. None when there is no such piece,
// or when it is empty or holds a comma, so the host list stays a comma-joined list of hosts; and
// none when a user sent the line (its prefix is nick!user@host): the game scan probes every host,
// and no player may point it at an address of their choosing with a channel message.
std::optional<QString> whoHostOf(const QString &line);

// A WHO reply's member: the nickname (piece 6 as above) and the host whoHostOf() gives. None
// where whoHostOf() gives none, or when the nickname is empty.
struct WhoEntry {
    QString nickname;
    QString host;
};
std::optional<WhoEntry> whoEntryOf(const QString &line);

} // namespace chat
