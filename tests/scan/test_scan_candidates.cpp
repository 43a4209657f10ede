/*
 * Checks the text rules that turn lines and lobby entries into scan candidates: trimming a line,
 * telling whether a text can be probed, reading an IPv4 address as a number, telling addresses of
 * one host from others, and merging lobby hosts. The first three are table-driven: a list of cases
 * feeds one test body through a parameterised fixture, and each case's name ends the name of its
 * test. The others are plain tests that build their own input. The functions are called directly,
 * with no engine, socket or event loop, and the tests share no state.
 */
#include "scan/scan_candidates.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

struct TextCase {
    const char *name;
    QString in;
    // QString() here stands for a line that yields no candidate; Qt compares null and empty
    // strings as equal, so either result passes.
    QString out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; a failure then shows the case's name instead of the raw bytes of the struct.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileCandidate : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileCandidate, TrimsSpacesOnlyAndSkipsComments)
{
    EXPECT_EQ(scan::fileCandidate(GetParam().in), GetParam().out);
}

// The last argument builds each test's name from its case, so a case name must be unique in this
// list and hold only letters, digits and underscores.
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

// An IPv4 address written in the IPv6-mapped form is taken too. Having only characters fit for a
// host name is not enough: "127.1" and "0x7f.0.0.1" are refused, while "1up.example" passes
// although its first label starts with a digit.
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
                      ProbeableCase{"Empty", QString(), false},
                      // Numbers the resolver would read as addresses in another form.
                      ProbeableCase{"Hexadecimal", QStringLiteral("0x7f.0.0.1"), false},
                      ProbeableCase{"OneNumber", QStringLiteral("2130706433"), false},
                      ProbeableCase{"HexadecimalNumber", QStringLiteral("0x7f000001"), false},
                      ProbeableCase{"TwoParts", QStringLiteral("127.1"), false},
                      ProbeableCase{"FiveParts", QStringLiteral("1.2.3.4.5"), false},
                      ProbeableCase{"PartOver255", QStringLiteral("10.0.0.256"), false},
                      ProbeableCase{"TrailingDot", QStringLiteral("10.0.0.1."), false},
                      ProbeableCase{"DigitsInFrontOfALabel", QStringLiteral("1up.example"), true}),
    [](const auto &info) { return std::string(info.param.name); });

struct AddressCase {
    const char *name;
    QString text;
    // Empty when the text is no IPv4 address; zero could not say so, being the number of 0.0.0.0.
    std::optional<quint32> ipv4;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ipv4Address : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Ipv4Address, FourDecimalNumbersLeadingZerosAllowed)
{
    EXPECT_EQ(scan::ipv4Address(GetParam().text), GetParam().ipv4);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Ipv4Address,
    ::testing::Values(AddressCase{"Plain", QStringLiteral("127.0.0.10"), 0x7f00000a},
                      AddressCase{"LeadingZeros", QStringLiteral("127.000.000.010"), 0x7f00000a},
                      AddressCase{"NineIsDecimal", QStringLiteral("127.0.0.09"), 0x7f000009},
                      AddressCase{"ZeroInFrontIsNoOctal", QStringLiteral("0177.0.0.1"), 0xb1000001},
                      AddressCase{"ManyZeros", QStringLiteral("0000010.0.0.1"), 0x0a000001},
                      AddressCase{"Mapped", QStringLiteral("::ffff:10.0.0.1"), 0x0a000001},
                      AddressCase{"Hexadecimal", QStringLiteral("0x7f.0.0.1"), std::nullopt},
                      AddressCase{"ThreeParts", QStringLiteral("127.0.1"), std::nullopt},
                      AddressCase{"EmptyPart", QStringLiteral("127..0.1"), std::nullopt},
                      AddressCase{"Sign", QStringLiteral("+1.0.0.1"), std::nullopt},
                      AddressCase{"Over255", QStringLiteral("1.0.0.256"), std::nullopt},
                      AddressCase{"IPv6", QStringLiteral("::1"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IsUnicast, OnlyAddressesOfOneHost)
{
    const struct {
        const char *address;
        bool unicast;
    } cases[] = {{"0.0.0.0", false},         {"0.255.1.2", false},      {"1.0.0.0", true},
                 {"127.0.0.1", true},        {"223.255.255.255", true}, {"224.0.0.1", false},
                 {"239.255.255.250", false}, {"240.0.0.1", false},      {"255.255.255.255", false}};
    // The parsed address is dereferenced unchecked, so an address added to the table must be one
    // that ipv4Address() can read.
    for (const auto &c : cases)
        EXPECT_EQ(scan::isUnicast(*scan::ipv4Address(QString::fromLatin1(c.address))), c.unicast)
            << c.address;
}

// A hundred thousand nicknames on one host, as a hostile server may name them: one candidate,
// each nickname once, in time in proportion to them.
TEST(LobbyCandidates, ManyNicknamesOnOneHost)
{
    QList<scan::LobbyHost> lobby;
    QStringList nicknames;
    for (int i = 0; i < 100000; ++i) {
        nicknames << QStringLiteral("p%1").arg(i);
        lobby.append({nicknames.last(), QStringLiteral("127.0.0.1")});
    }
    // Repeats the first thousand pairs, so the 101,000 entries must still give 100,000 nicknames.
    lobby += lobby.mid(0, 1000);

    // No time limit is asserted: comparing each nickname with all before it would take about five
    // billion comparisons and show only as a very slow test.
    const QList<scan::ScanCandidate> candidates = scan::lobbyCandidates(lobby);

    // Fatal on purpose, since at(0) below needs an element.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.at(0).hostedBy, nicknames);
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
