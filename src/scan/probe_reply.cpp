/*
 * Builds the status query and cuts a server's fixed-layout answer into a row of text. One length
 * check in parseReply() covers each read that field() and count() make after it, and the texts
 * keep their zero bytes until displayText() cuts them.
 */
#include "scan/probe_reply.h"

#include "common/text_lines.h"

namespace probe {

namespace {

constexpr qsizetype NameOffset = 61;
constexpr qsizetype GameModeOffset = 93;
constexpr qsizetype LevelOffset = 125;
constexpr qsizetype FieldLength = 32;
constexpr qsizetype PlayersOffset = 157;
constexpr qsizetype MaxPlayersOffset = 161;

QString field(const QByteArray &datagram, qsizetype offset)
{
    return textlines::fromWindows1252(QByteArrayView(datagram).sliced(offset, FieldLength));
}

QString count(const QByteArray &datagram, qsizetype offset)
{
    // Unsigned first: where char is signed, a byte of 0xC8 would read as -56, not 200.
    return QString::number(static_cast<unsigned char>(datagram.at(offset)));
}

} // namespace

QByteArray query()
{
    static const char bytes[] = {0x02, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The length is given because, read as a C string, the query would end at its second byte.
    return QByteArray(bytes, sizeof bytes);
}

std::optional<ServerRow> parseReply(const QByteArray &datagram, const QString &senderAddress)
{
    if (datagram.size() <= MaxPlayersOffset)
        return std::nullopt;
    ServerRow row;
    row.address = senderAddress;
    row.name = field(datagram, NameOffset);
    row.gameMode = field(datagram, GameModeOffset);
    row.level = field(datagram, LevelOffset);
    row.players = count(datagram, PlayersOffset);
    row.maxPlayers = count(datagram, MaxPlayersOffset);
    return row;
}

QString displayText(const QString &field)
{
    const qsizetype end = field.indexOf(QChar(0));
    return end < 0 ? field : field.left(end);
}

} // namespace probe
