#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Long messages as several lines that a server relays whole.
//
// A server relays "PRIVMSG #skirmora :TEXT" to the other players as
// ":nick!user@host PRIVMSG #skirmora :TEXT" CR LF, and cuts whatever goes past 512 bytes.
namespace chat {

// The longest line a server relays, its CR LF included.
inline constexpr qsizetype RelayedLineBytes = 512;
// user@host of a source the server has not shown us yet: a user name of 10 with ircu's "~" in
// front, and a host name of 64.
inline constexpr qsizetype LongestUserHostBytes = 11 + 1 + 64;

// The UTF-8 length of the source ":nick!user@host " a server puts in front of our lines; an
// empty userHost counts as the longest.
qsizetype sourceBytes(QStringView nick, QStringView userHost);

// Bytes left for the text of a line whose other parts (command, target, " :", a CTCP's marks)
// take aroundBytes, once the server has put sourceBytes in front and CR LF behind.
qsizetype textBudget(qsizetype sourceBytes, qsizetype aroundBytes);

// The text as pieces of at most maxBytes of UTF-8 each (at least 4, one character's worth), in
// order; a text that fits is one piece, unchanged. A piece ends at the last space that keeps it
// within the budget, the spaces there dropped; without one, at the last character that fits,
// never inside a character, nor inside a cluster of characters shown as one where it can. A
// piece holds more than spaces.
QStringList splitMessage(const QString &text, qsizetype maxBytes);

} // namespace chat
