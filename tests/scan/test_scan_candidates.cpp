#include "scan/scan_candidates.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TextCase {
    const char *name;
    QString in;
    QString out;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileCandidate : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileCandidate, TrimsSpacesOnlyAndSkipsComments)
{
    EXPECT_EQ(scan::fileCandidate(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileCandidate,
    ::testing::Values(TextCase{"Address", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},
                      TextCase{"Empty", QString(), QString()},
                      TextCase{"ThreeSpaces", QStringLiteral("   "), QString()},
                      TextCase{"SpacesAround", QStringLiteral("  10.0.0.2  "),
                               QStringLiteral("10.0.0.2")},
                      TextCase{"Tab", QStringLiteral("\t"), QString()},
                      TextCase{"TabsAndSpacesAround", QStringLiteral(" \tgame.host\t "),
                               QStringLiteral("game.host")},
                      TextCase{"Comment", QStringLiteral("# old server"), QString()},
                      TextCase{"CommentAfterSpaces", QStringLiteral("   #10.0.0.3"), QString()},
                      TextCase{"LoneHash", QStringLiteral("#"), QString()},
                      TextCase{"CommentAfterTheAddress", QStringLiteral("10.0.0.4 # mine"),
                               QStringLiteral("10.0.0.4")},
                      TextCase{"CommentAfterATab", QStringLiteral("10.0.0.4\t#mine # too"),
                               QStringLiteral("10.0.0.4")},
                      // Only after white space: inside a word, "#" is part of it.
                      TextCase{"HashInsideAWordStays", QStringLiteral("10.0.0.4#5 x"),
                               QStringLiteral("10.0.0.4#5 x")},
                      TextCase{"InnerSpaceStays", QStringLiteral(" a b "), QStringLiteral("a b")}),
    [](const auto &info) { return std::string(info.param.name); });

struct ProbeableCase {
    const char *name;
    QString text;
    bool probeable;
};

void PrintTo(const ProbeableCase &c, std::ostream *os)
{
    *os << c.name;
}

class IsProbeable : public ::testing::TestWithParam<ProbeableCase> {};

TEST_P(IsProbeable, TakesIPv4AndHostNamesOnly)
{
    EXPECT_EQ(scan::isProbeable(GetParam().text), GetParam().probeable);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsProbeable,
    ::testing::Values(ProbeableCase{"IPv4", QStringLiteral("10.0.0.1"), true},
                      ProbeableCase{"IPv4MappedIPv6", QStringLiteral("::ffff:10.0.0.1"), true},
                      ProbeableCase{"HostName", QStringLiteral("game-1.example.org"), true},
                      ProbeableCase{"International", QString::fromUtf8("sp\u00e9l.example"), true},
                      ProbeableCase{"Underscore", QStringLiteral("my_server.lan"), true},
                      ProbeableCase{"IPv6", QStringLiteral("::1"), false},
                      ProbeableCase{"WithPort", QStringLiteral("10.0.0.1:19400"), false},
                      ProbeableCase{"InnerSpace", QStringLiteral("a b"), false},
                      ProbeableCase{"Tab", QStringLiteral("\t"), false},
                      ProbeableCase{"Punctuation", QStringLiteral("not an address!"), false},
                      ProbeableCase{"EmptyLabel", QStringLiteral("a..b"), false},
                      ProbeableCase{"Empty", QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChannelWhoRequest, AsksForTheWholeLobbyInOneLine)
{
    EXPECT_EQ(scan::channelWhoRequest(), "WHO #skirmora");
}

TEST(LobbyCandidates, EachHostOnceHostedByEveryNicknameOnIt)
{
    const QList<scan::LobbyHost> lobby = {{"ace", "10.0.0.1"},     {"bob", "Game.Example"},
                                          {"carl", "10.0.0.1"},    {"dan", ""},
                                          {"eve", "game.example"}, {"ace", "10.0.0.1"}};
    const QList<scan::ScanCandidate> candidates = scan::lobbyCandidates(lobby);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates.at(0).address, "10.0.0.1");
    EXPECT_EQ(candidates.at(0).hostedBy, (QStringList{"ace", "carl"}));
    EXPECT_EQ(candidates.at(1).address, "Game.Example");
    EXPECT_EQ(candidates.at(1).hostedBy, (QStringList{"bob", "eve"}));
}

} // namespace
