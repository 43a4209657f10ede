#pragma once

#include <QString>
#include <QStringList>

// Where a game scan finds the addresses to probe, and what it asks the chat server.
namespace scan {

// The file of server addresses, one a line, in the program's folder.
inline constexpr char IpsFileName[] = "ips.txt";

// The candidate an ips.txt line gives: the line without leading and trailing space characters
// (spaces only; a tab stays). A line that then begins with "#" is a comment. An empty result
// means the line is skipped.
QString fileCandidate(const QString &line);

// The hosts that WHO replies collected, each after a ",": every piece between commas, in order,
// empty ones included, so the usual leading comma gives an empty first piece. Empty text, none.
QStringList chatHostPieces(const QString &chatHostList);

// The request for the hosts of every member of the lobby: one line, answered by one 352 per
// member and a 315 at the end, so no lobby is large enough to meet a server's flood limit.
QString channelWhoRequest();

// A chat user list entry's nickname: leading and trailing spaces and the rank marks in front
// ("@", "+", "%", "&", "~") dropped, so "@ace", "+ace" and " ace " are all "ace".
QString nicknameOf(const QString &userListEntry);

// The addresses to probe, each once, in the order first met; host names compared without regard
// to case. Empty pieces are no address.
QStringList distinctCandidates(const QStringList &candidates);

} // namespace scan
