#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The game server's status query over UDP.
//
// Query: 9 bytes, 02 00 00 20 00 00 00 00 00, one datagram to port 19400.
// Reply: one datagram, its texts in Windows-1252, the game's code page. Offsets from 0:
//   61..92 server name, 93..124 game mode, 125..156 level (32 bytes each, taken whole, zero
//   bytes kept), 157 number of players, 161 maximum number of players (unsigned bytes).
// A reply of 161 bytes or fewer gives no row: 161 bytes end just before the maximum-players byte.
namespace probe {

constexpr quint16 Port = 19400;

// The fixed query datagram.
QByteArray query();

// One row of the server list: text and Tag are the address, then the five columns.
struct ServerRow {
    QString address;
    QString name;
    QString gameMode;
    QString level;
    QString players;
    QString maxPlayers;
    // What the scan adds: milliseconds from the query answered to its answer, and the lobby's
    // nicknames whose host the server is.
    int pingMs = -1;
    QStringList hostedBy;
};

// The row a reply from the given sender address makes, or none when the reply is too short.
std::optional<ServerRow> parseReply(const QByteArray &datagram, const QString &senderAddress);

// How a stored field reads in the list: up to its first zero character, as the game's own
// fixed-size texts end there; the stored value keeps the whole field.
QString displayText(const QString &field);

} // namespace probe
