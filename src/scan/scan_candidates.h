#pragma once

#include "scan/scan_engine.h"

#include <QList>
#include <QSet>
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

// The IPv4 address a text spells, or none: four decimal numbers from 0 to 255, leading zeros
// allowed ("127.000.000.010" is 127.0.0.10), or an IPv6 spelling of an IPv4 address. Octal,
// hexadecimal and shortened forms are none.
std::optional<quint32> ipv4Address(const QString &text);

// True when the text may be a host name to look up: letters (international ones too), digits,
// "-", "_" and "." only, and a last label that does not begin with a digit (a number in another
// form, which the resolver would read as an address).
bool isHostName(const QString &text);

// True when a datagram to the address reaches at most one host: none of "this network"
// (0.0.0.0/8), multicast (224.0.0.0/4) and the reserved block with the broadcast address
// (240.0.0.0/4).
bool isUnicast(quint32 ipv4);
bool isLoopback(quint32 ipv4);

// Appends the nicknames of more that nicknames does not hold yet, in their order, and returns
// them. known holds what nicknames holds (empty at first: it is filled then), so a host of very
// many nicknames costs time in proportion to them.
QStringList addMissing(QStringList &nicknames, QSet<QString> &known, const QStringList &more);
// True when the text is something to query: a dotted IPv4 address or a host name.
bool isProbeable(const QString &text);

// A lobby member and the host the chat server gave for them.
struct LobbyHost {
    QString nickname;
    QString host;
};

// Each host of the lobby once, in the order first met, hosted by every nickname on it; host names
// compared without regard to case. An empty host is no address.
QList<ScanCandidate> lobbyCandidates(const QList<LobbyHost> &hosts);

} // namespace scan
