#pragma once

#include "scan/scan_engine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where a game scan finds the addresses to probe, and what it asks the chat server.
namespace scan {

// The file of server addresses, one a line, in the program's folder.
inline constexpr char IpsFileName[] = "ips.txt";

// The candidate an ips.txt line gives: the line up to a "#" that begins it or follows white space
// (the rest is a comment), without the spaces and tabs around it. An empty result means the line
// holds no address and is skipped.
QString fileCandidate(const QString &line);

// The IPv4 address a text spells as the sockets read it (QHostAddress), or none: a host name, an
// IPv6 address that stands for no IPv4 one, or no address at all.
std::optional<quint32> ipv4Address(const QString &text);

// True when the text may be a host name to look up: letters (international ones too), digits,
// "-", "_" and "." only.
bool isHostName(const QString &text);
// True when the text is something to query: a dotted IPv4 address or a host name.
bool isProbeable(const QString &text);

// The request for the hosts of every member of the lobby: one line, answered by one 352 per
// member and a 315 at the end, so no lobby is large enough to meet a server's flood limit.
QString channelWhoRequest();

// A lobby member and the host the chat server gave for them.
struct LobbyHost {
    QString nickname;
    QString host;
};

// Each host of the lobby once, in the order first met, hosted by every nickname on it; host names
// compared without regard to case. An empty host is no address.
QList<ScanCandidate> lobbyCandidates(const QList<LobbyHost> &hosts);

} // namespace scan
