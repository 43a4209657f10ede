#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// IPv4 addresses as text, read and written as the sockets read and write them, so that what the
// player typed means the same address wherever it goes.
namespace scan {

// The IPv4 address a text spells, or none. White space around the text is dropped, and runs of it
// inside count as one space. Two forms:
//   dotted: one to four numbers split by ".", the last filling the bytes left ("127.1" is
//     127.0.0.1, "2130706433" too); each number decimal, octal after a leading "0", hex after "0x"
//     or binary after "0b", may have white space and a "+" in front, and no number may overflow its
//     bytes;
//   IPv6 text (it has a ":"): eight groups of up to four hex digits, "::" for a run of zero groups,
//     the last two may be a dotted address of four plain decimal numbers, "%" and a scope after
//     it; only ::ffff:a.b.c.d (a mapped IPv4 address) and :: (0.0.0.0) give an IPv4 address.
// Every character must be ASCII (below DEL); a zero character ends the text, the rest unread.
std::optional<quint32> ipv4FromText(const QString &text);

// "a.b.c.d", each byte in decimal.
QString ipv4Text(quint32 address);

} // namespace scan
