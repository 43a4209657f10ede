#include "scan/probe_reply.h"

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
    return fromWindows1252(QByteArrayView(datagram).sliced(offset, FieldLength));
}

QString count(const QByteArray &datagram, qsizetype offset)
{
    return QString::number(static_cast<unsigned char>(datagram.at(offset)));
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    // Where Windows-1252 differs from Latin-1; its five unassigned bytes stay the C1 controls
    // Windows itself reads them as.
    static const char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value >= 0x80 && value < 0xA0 ? High[value - 0x80] : char16_t(value));
    }
    return text;
}

QByteArray query()
{
    static const char bytes[] = {0x02, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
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
