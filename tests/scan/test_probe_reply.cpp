#include "scan/probe_reply.h"

#include "game_server_stub.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using probe::ServerRow;
using scantest::makeReply;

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

struct ReplyCase {
    const char *name;
    QByteArray datagram;
    std::optional<ServerRow> row;
};

void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ProbeReply, GivesTheRow)
{
    EXPECT_EQ(probe::parseReply(GetParam().datagram, QStringLiteral("10.1.2.3")), GetParam().row);
}

const ServerRow fullRow{QStringLiteral("10.1.2.3"), zeroPadded("Abcde"),   zeroPadded("CTF"),
                        zeroPadded("Canyon"),       QStringLiteral("255"), QStringLiteral("0")};

QByteArray textsWhole()
{
    QByteArray reply = makeReply("", "", "", 7, 16);
    reply.replace(61, 32, QByteArray(32, 'N'));
    reply.replace(93, 32, "mode with trailing spaces       ");
    reply.replace(125, 32, QByteArray("\xe9t\xe9\0\xff", 5) + QByteArray(27, ' '));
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
        ReplyCase{"TextsWholeAndLatin1", textsWhole(),
                  ServerRow{QStringLiteral("10.1.2.3"), QString(32, u'N'),
                            QStringLiteral("mode with trailing spaces       "),
                            QString::fromUtf8("\u00e9t\u00e9") + QChar(0) + QChar(0xff) +
                                QString(27, u' '),
                            QStringLiteral("7"), QStringLiteral("16")}},
        ReplyCase{"PlayersAboveLimitAsReceived", makeReply("x", "y", "z", 200, 8),
                  ServerRow{QStringLiteral("10.1.2.3"), zeroPadded("x"), zeroPadded("y"),
                            zeroPadded("z"), QStringLiteral("200"), QStringLiteral("8")}}),
    [](const auto &info) { return std::string(info.param.name); });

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
