// A game server's reply datagram, any length and any bytes, through the reply parser.
// Invariants: only a reply longer than 161 bytes makes a row; its three texts are the 32 bytes of
// their fields, one character a byte in the game's code page (Latin-1 but for 0x80 to 0x9F, which
// never read as ASCII), its counts the decimal value of one byte each; what the list shows of a
// text is a front of it without a zero character.

#include "scan/probe_reply.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype RowBytes = 162;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void checkText(const QString &field)
{
    if (field.size() != 32)
        fail("a text field is not 32 characters");
    const QString shown = probe::displayText(field);
    if (!field.startsWith(shown) || shown.contains(QChar(0)))
        fail("the shown text is not the field up to its first zero");
}

void checkCount(const QString &count, unsigned char byte)
{
    if (count != QString::number(byte))
        fail("a count is not its byte's value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString sender = QStringLiteral("127.0.0.1");
    const std::optional<probe::ServerRow> row = probe::parseReply(datagram, sender);
    if (datagram.size() < RowBytes) {
        if (row)
            fail("a short reply made a row");
        return 0;
    }
    if (!row)
        fail("a long enough reply made no row");
    if (row->address != sender)
        fail("the row's address is not the sender's");
    checkText(row->name);
    checkText(row->gameMode);
    checkText(row->level);
    for (qsizetype i = 0; i < 32; ++i) {
        const auto byte = static_cast<unsigned char>(datagram.at(61 + i));
        const char16_t shown = row->name.at(i).unicode();
        if ((byte < 0x80 || byte >= 0xa0) ? shown != byte : shown < 0x80)
            fail("the name is not bytes 61 to 92");
    }
    checkCount(row->players, static_cast<unsigned char>(datagram.at(157)));
    checkCount(row->maxPlayers, static_cast<unsigned char>(datagram.at(161)));
    return 0;
}
