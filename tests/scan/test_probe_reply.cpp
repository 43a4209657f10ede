/*
 * Checks the parser of game server replies with no socket: datagrams built in memory go through
 * probe::parseReply, and the resulting rows are compared whole. Rows keep each text at its full
 * field width, padding included, and probe::displayText cuts that padding afterwards, so the two
 * steps are tested apart. The fixed query, the port and the Windows-1252 decoding have tests of
 * their own.
 */
#include "common/text_lines.h"
#include "scan/probe_reply.h"

#include "game_server_stub.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using probe::ServerRow;
using scantest::makeReply;

// A text as a row stores it, 32 characters wide: "Abcde" gets 27 zeros after it. The text must not
// exceed 32 characters, or the result is no longer a field's width.
QString zeroPadded(const char *text)
{
    QString field = QString::fromLatin1(text);
    return field + QString(32 - field.size(), QChar(0));
}

TEST(ProbeQuery, IsTheNineFixedBytes)
{
    EXPECT_EQ(probe::query(), QByteArray::fromHex("020000200000000000"));
    EXPECT_EQ(probe::Port, 19400);
}

// A row of std::nullopt means that the parser must refuse the datagram.
struct ReplyCase {
    const char *name;
    QByteArray datagram;
    std::optional<ServerRow> row;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase; failures then show the case's name instead of raw bytes.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ProbeReply, GivesTheRow)
{
    EXPECT_EQ(probe::parseReply(GetParam().datagram, QStringLiteral("10.1.2.3")), GetParam().row);
}

// Counts are single bytes turned into decimal text: 255 must come out as "255", which a signed
// reading would turn into "-1".
const ServerRow fullRow{QStringLiteral("10.1.2.3"),
                        zeroPadded("Abcde"),
                        zeroPadded("CTF"),
                        zeroPadded("Canyon"),
                        QStringLiteral("255"),
                        QStringLiteral("0"),
                        -1,
                        {}};

// Overwrites the three text fields, at 61, 93 and 125, with exactly 32 bytes each, so the reply
// keeps its length and the counts stay in place. The last text is given its length, 6, because a
// zero byte sits inside it; 26 spaces fill the rest.
QByteArray textsWhole()
{
    QByteArray reply = makeReply("", "", "", 7, 16);
    reply.replace(61, 32, QByteArray(32, 'N'));
    reply.replace(93, 32, "mode with trailing spaces       ");
    reply.replace(125, 32, QByteArray("\xe9t\xe9\0\xff\x80", 6) + QByteArray(26, ' '));
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, ProbeReply,
    ::testing::Values(
        ReplyCase{"Empty", QByteArray(), std::nullopt},
        ReplyCase{"Short160", makeReply("Abcde", "CTF", "Canyon", 255, 0, 160), std::nullopt},
        // Holds the player count but not the limit.
        ReplyCase{"Exactly161", makeReply("Abcde", "CTF", "Canyon", 255, 0, 161), std::nullopt},
        ReplyCase{"Full162", makeReply("Abcde", "CTF", "Canyon", 255, 0), fullRow},
        ReplyCase{"LongerThanNeeded", makeReply("Abcde", "CTF", "Canyon", 255, 0, 1400), fullRow},
        ReplyCase{"TextsWholeInWindows1252", textsWhole(),
                  ServerRow{QStringLiteral("10.1.2.3"),
                            QString(32, u'N'),
                            QStringLiteral("mode with trailing spaces       "),
                            QString::fromUtf8("\u00e9t\u00e9") + QChar(0) + QChar(0xff) +
                                QChar(0x20ac) + QString(26, u' '),
                            QStringLiteral("7"),
                            QStringLiteral("16"),
                            -1,
                            {}}},
        ReplyCase{"PlayersAboveLimitAsReceived", makeReply("x", "y", "z", 200, 8),
                  ServerRow{QStringLiteral("10.1.2.3"),
                            zeroPadded("x"),
                            zeroPadded("y"),
                            zeroPadded("z"),
                            QStringLiteral("200"),
                            QStringLiteral("8"),
                            -1,
                            {}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every byte where Windows-1252 is not Latin-1, and its neighbours, which are.
TEST(Windows1252, ReadsTheGamesCodePage)
{
    QByteArray bytes;
    // The counter is an int because a signed char cannot hold values above 0x7f.
    for (int byte = 0x7e; byte <= 0xa1; ++byte)
        bytes += static_cast<char>(byte);
    // Five bytes have no character in Windows-1252 (81, 8d, 8f, 90 and 9d) and are expected as the
    // code points of the same number.
    const QString expected = QString::fromUtf8(
        "~\x7f\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152"
        "\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122"
        "\u0161\u203a\u0153\u009d\u017e\u0178\u00a0\u00a1");
    EXPECT_EQ(textlines::fromWindows1252(bytes), expected);
    // The explicit length 3 carries the zero byte and what follows it; decoding must not stop
    // there.
    EXPECT_EQ(textlines::fromWindows1252(QByteArray("a\0\xff", 3)),
              QStringLiteral("a") + QChar(0) + QChar(0xff));
}

struct DisplayCase {
    const char *name;
    QString stored;
    QString shown;
};

void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeDisplayText : public ::testing::TestWithParam<DisplayCase> {};

// The first zero ends the text, so "ab", zero, "old" shows as "ab"; with no zero the whole field
// is shown, trailing space included.
TEST_P(ProbeDisplayText, ShowsTheTextBeforeItsPadding)
{
    EXPECT_EQ(probe::displayText(GetParam().stored), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ProbeDisplayText,
    ::testing::Values(
        DisplayCase{"ZeroPadded", zeroPadded("Abcde"), QStringLiteral("Abcde")},
        DisplayCase{"NoZero", QStringLiteral("full width "), QStringLiteral("full width ")},
        DisplayCase{"StaleBytesAfterTheEnd",
                    QStringLiteral("ab") + QChar(0) + QStringLiteral("old"), QStringLiteral("ab")},
        DisplayCase{"AllZero", QString(32, QChar(0)), QString()},
        DisplayCase{"MarkupStaysText", QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
