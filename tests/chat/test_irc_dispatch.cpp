#include "chat/irc_dispatch.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace chat {
inline std::ostream &operator<<(std::ostream &os, LineKind kind)
{
    const char *names[] = {"Ping",       "Welcome",  "Names",       "Who",
                           "EndOfNames", "EndOfWho", "NickRefused", "Other"};
    return os << names[static_cast<int>(kind)];
}
} // namespace chat

namespace {

using chat::LineKind;

struct KindCase {
    const char *name;
    QString line;
    LineKind kind;
};

class Classify : public ::testing::TestWithParam<KindCase> {};

TEST_P(Classify, FirstTestThatHoldsDecides)
{
    EXPECT_EQ(chat::classify(GetParam().line), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Classify,
    ::testing::Values(
        KindCase{"Ping", "PING :irc.test.local", LineKind::Ping},
        KindCase{"PingBeforeEverything", "PING :Welcome to the AfterNET 353 352 366",
                 LineKind::Ping},
        KindCase{"PingInsideIsNotAKeepAlive", ":a!b@c PRIVMSG #skirmora :PING me", LineKind::Other},
        KindCase{"PingIsCaseSensitive", "ping :x", LineKind::Other},
        KindCase{"Welcome", ":irc.test.local 001 ace :Welcome to the AfterNET IRC Network ace",
                 LineKind::Welcome},
        KindCase{"WelcomeCaseSensitive", ":x 001 ace :welcome to the AfterNET", LineKind::Other},
        KindCase{"WelcomeTextOnAnotherReply", ":x 353 :Welcome to the AfterNET", LineKind::Names},
        KindCase{"WelcomeOf001OfAnotherNetwork", ":x 001 ace :Welcome to the Other IRC Network",
                 LineKind::Other},
        KindCase{"PlayerSaysTheWelcome",
                 ":red!r@h PRIVMSG #skirmora :Welcome to the AfterNET lobby, Red!",
                 LineKind::Other},
        KindCase{"PlayerSends001", ":red!r@h 001 ace :Welcome to the AfterNET", LineKind::Other},
        KindCase{"Names", ":irc.test.local 353 ace = #skirmora :@ace bob", LineKind::Names},
        KindCase{"NamesWithoutPrefix", "353 ace = #skirmora :ace", LineKind::Names},
        KindCase{"NamesAfterSpaces", ":irc.test.local  353 ace = #skirmora :ace", LineKind::Names},
        KindCase{"PlayerSays353", ":bob!b@h PRIVMSG #skirmora :my ping is 353 ms", LineKind::Other},
        KindCase{"PlayerNamed353", ":Ace353!a@h PRIVMSG #skirmora :hi", LineKind::Other},
        KindCase{"NumberInsideAWord", ":x 3530 ace :port", LineKind::Other},
        KindCase{"Who", ":irc.test.local 352 ace #skirmora bob 127.0.0.1 srv bob H :0 bob",
                 LineKind::Who},
        KindCase{"WhoAboutAPlayerNamed353",
                 ":irc.test.local 352 ace #skirmora bob353 127.0.0.1 srv bob353 H :0 bob",
                 LineKind::Who},
        KindCase{"PlayerSays352", ":bob!b@h PRIVMSG #skirmora :tried 3520", LineKind::Other},
        KindCase{"EndOfNames", ":irc.test.local 366 ace #skirmora :End of /NAMES list.",
                 LineKind::EndOfNames},
        KindCase{"PlayerSays1366", ":bob!b@h PRIVMSG #skirmora :playing at 1366x768?",
                 LineKind::Other},
        KindCase{"EndOfWho", ":irc.test.local 315 ace #skirmora :End of /WHO list.",
                 LineKind::EndOfWho},
        KindCase{"NicknameInUse", ":irc.test.local 433 * ace :Nickname is already in use",
                 LineKind::NickRefused},
        KindCase{"ErroneousNickname", ":irc.test.local 432 * 3ace :Erroneous Nickname",
                 LineKind::NickRefused},
        KindCase{"PlayerSays433", ":bob!b@h PRIVMSG #skirmora :433", LineKind::Other},
        KindCase{"Other", ":irc.test.local 372 ace :- message of the day", LineKind::Other},
        KindCase{"PrefixAlone", ":irc.test.local", LineKind::Other},
        KindCase{"Empty", "", LineKind::Other}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LineParts, CommandSenderAndParameters)
{
    const QString message = QStringLiteral(":bob!b@h PRIVMSG #skirmora :hello  there :)");
    EXPECT_EQ(chat::commandOf(message), "PRIVMSG");
    EXPECT_TRUE(chat::hasCommand(message, QLatin1String("PRIVMSG")));
    EXPECT_FALSE(chat::hasCommand(message, QLatin1String("PRIV")));
    EXPECT_FALSE(chat::hasCommand(message, QLatin1String("bob!b@h")));
    EXPECT_EQ(chat::serverCommandOf(message), "");
    EXPECT_EQ(chat::senderNickOf(message), "bob");
    EXPECT_EQ(chat::parametersOf(message), (QStringList{"#skirmora", "hello  there :)"}));
    EXPECT_EQ(chat::parametersOf(message, 1), QStringList{"#skirmora"});
    EXPECT_EQ(chat::parametersOf(message, 3), chat::parametersOf(message));

    const QString reply = QStringLiteral(":srv 433 * ace :Nickname is already in use");
    EXPECT_EQ(chat::serverCommandOf(reply), "433");
    EXPECT_EQ(chat::senderNickOf(reply), "");
    EXPECT_EQ(chat::parametersOf(reply), (QStringList{"*", "ace", "Nickname is already in use"}));

    EXPECT_EQ(chat::parametersOf(QStringLiteral("PING :a b")), QStringList{"a b"});
    EXPECT_EQ(chat::parametersOf(QStringLiteral(":srv 315 ace #skirmora")),
              (QStringList{"ace", "#skirmora"}));
    EXPECT_EQ(chat::parametersOf(QStringLiteral(":srv")), QStringList{});
    EXPECT_EQ(chat::senderNickOf(QStringLiteral(":srv.x NOTICE a!b :c")), "");
}

TEST(Pong, EveryPingBecomesPong)
{
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING :irc.test.local")),
              QStringLiteral("PONG :irc.test.local"));
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING :PING")), QStringLiteral("PONG :PONG"));
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING")), QStringLiteral("PONG"));
}

struct TextCase {
    const char *name;
    QString line;
    QStringList pieces;
};

class Names : public ::testing::TestWithParam<TextCase> {};

TEST_P(Names, AreThePiecesAfterTheMarker)
{
    EXPECT_EQ(chat::namesOf(GetParam().line), GetParam().pieces);
    // Counted without being split, as a reply in progress is.
    EXPECT_EQ(chat::namesCountIn(chat::namesTextOf(GetParam().line)), GetParam().pieces.size());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Names,
    ::testing::Values(
        TextCase{"Reply",
                 ":irc.test.local 353 ace = #skirmora :@ace +bob carl",
                 {"@ace", "+bob", "carl"}},
        TextCase{"TrailingSpaceGivesAnEmptyLastEntry",
                 ":s 353 a = #skirmora :ace bob ",
                 {"ace", "bob", ""}},
        TextCase{
            "DoubleSpaceGivesAnEmptyEntry", ":s 353 a = #skirmora :ace  bob", {"ace", "", "bob"}},
        TextCase{"LeadingSpace", ":s 353 a = #skirmora : ace", {"", "ace"}},
        TextCase{"EmptyNamesTextGivesNone", ":s 353 a = #skirmora :", {}},
        TextCase{
            "FirstMarkerCounts", ":s 353 a = #skirmora :x #skirmora :y", {"x", "#skirmora", ":y"}},
        TextCase{"MessageWithTheMarker",
                 ":bob!b@h PRIVMSG #skirmora :353 is my port",
                 {"353", "is", "my", "port"}},
        TextCase{"NoMarkerDropsTenCharacters", "0123456789353 a b", {"353", "a", "b"}},
        TextCase{"NoMarkerExactlyTen", "353abcdefg", {}},
        TextCase{"NoMarkerShorterThanTen", "353 a", {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct HostCase {
    const char *name;
    QString line;
    std::optional<QString> host;
};

class WhoHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(WhoHost, IsPieceFourAfterThe352)
{
    const auto host = chat::whoHostOf(GetParam().line);
    ASSERT_EQ(host.has_value(), GetParam().host.has_value())
        << host.value_or(QString()).toStdString();
    if (host) {
        EXPECT_EQ(*host, *GetParam().host);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WhoHost,
    ::testing::Values(
        HostCase{"Reply",
                 ":irc.test.local 352 ace #skirmora bob 127.0.0.131 irc.test.local bob H :0 bob",
                 QStringLiteral("127.0.0.131")},
        HostCase{"FirstOf352Counts", ":s 352 a #c u 10.0.0.1 s n H :0 352 x y z w",
                 QStringLiteral("10.0.0.1")},
        HostCase{"No352SpaceUsesTheWholeLine", "one two three four host five 352",
                 QStringLiteral("host")},
        HostCase{"FewerThanFivePieces", ":s NOTICE ace :see 352 a b", std::nullopt},
        HostCase{"UserCannotPlantAHost", ":bob!b@h PRIVMSG #skirmora :352 a b c 203.0.113.9 e",
                 std::nullopt},
        HostCase{"UserPrefixWithoutMessage", ":bob!b@h 352 a b c 203.0.113.9 e", std::nullopt},
        HostCase{"JustFivePieces", "352 a b c host", QStringLiteral("host")},
        HostCase{"EmptyPieceIsNoHost", "352 a b c  e f", std::nullopt},
        HostCase{"CommaWouldSplitTheList", "352 a b c h1,h2 e", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The member a WHO reply names with its host: the nickname is piece 6, and none without it.
TEST(WhoEntry, IsTheNicknameWithItsHost)
{
    const auto entry = chat::whoEntryOf(
        ":irc.test.local 352 ace #skirmora bob 127.0.0.131 irc.test.local wing1 H :0 bob");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->nickname, "wing1");
    EXPECT_EQ(entry->host, "127.0.0.131");
    for (const char *line :
         {"352 a b c host", "352 a b c host s  H :0 x", ":bob!b@h 352 a b c 203.0.113.9 e nick"})
        EXPECT_FALSE(chat::whoEntryOf(QString::fromLatin1(line)).has_value()) << line;
}

} // namespace
