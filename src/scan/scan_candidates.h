#pragma once

#include <QString>
#include <QStringList>

// Where a game scan finds the addresses to probe, and what it asks the chat server.
namespace scan {

// The file of server addresses, one a line, in the program's folder.
inline constexpr char IpsFileName[] = "ips.txt";

// The candidate an ips.txt line gives: the line without leading and trailing space characters
// (spaces only; a tab stays). An empty result means the line is skipped.
QString fileCandidate(const QString &line);

// The hosts that WHO replies collected, each after a ",": every piece between commas, in order,
// empty ones included, so the usual leading comma gives an empty first piece. Empty text, none.
QStringList chatHostPieces(const QString &chatHostList);

// The WHO request for one chat user list entry: every "@" removed, then leading and trailing
// spaces, so "@ace" and " ace " both ask "WHO ace"; other marks such as "+" stay.
QString whoRequest(const QString &userListEntry);

} // namespace scan
