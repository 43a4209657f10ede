/*
 * Follows IRC lines from raw text to the values read out of them. parseMessage turns a line into
 * source, command and parameters; classify then picks a LineKind from that message, and the names
 * and WHO readers take their values from its parameters. pongFor is the exception, since it works
 * on the raw line. Most tests are tables of lines with expected results, so a new protocol case
 * usually needs just a new row.
 */
#include "chat/irc_dispatch.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace chat {
// Lives in namespace chat so that GoogleTest finds it by argument-dependent lookup; a failed
// comparison then prints the kind's name.
inline std::ostream &operator<<(std::ostream &os, LineKind kind)
{
    // The enumerator's value is the index, so these names must keep the order of LineKind. A new
    // enumerator needs its name at the same position, or the lookup gives a wrong name or reads
    // past the end.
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

// Parses first and classifies the result, so a row can fail through either function; the Parse
// table below helps to tell which.
TEST_P(Classify, FirstTestThatHoldsDecides)
{
    EXPECT_EQ(chat::classify(chat::parseMessage(GetParam().line)), GetParam().kind);
}

// The command decides, and the source can veto it. ":x 001 ace :welcome" is Welcome whatever its
// text, but ":red!r@h 001 ace" is Other because a source of the form nick!user@host is a player,
// who must not be able to imitate server replies. Numbers count only as the whole command: 3530 is
// not 353, and a 353 in a nickname or in chat text changes nothing. PING is case-sensitive and
// must open the line, so one with a source is Other.
INSTANTIATE_TEST_SUITE_P(
    Lines, Classify,
    ::testing::Values(
        KindCase{"Ping", "PING :irc.test.local", LineKind::Ping},
        KindCase{"PingBeforeEverything", "PING :Welcome to the AfterNET 353 352 366",
                 LineKind::Ping},
        KindCase{"PingInsideIsNotAKeepAlive", ":a!b@c PRIVMSG #skirmora :PING me", LineKind::Other},
        KindCase{"PingWithASource", ":irc.test.local PING :x", LineKind::Other},
        KindCase{"PingIsCaseSensitive", "ping :x", LineKind::Other},
        KindCase{"Welcome", ":irc.test.local 001 ace :Welcome to the AfterNET IRC Network ace",
                 LineKind::Welcome},
        KindCase{"WelcomeWhateverItsText", ":x 001 ace :welcome", LineKind::Welcome},
        KindCase{"WelcomeTextOnAnotherReply", ":x 353 :Welcome to the AfterNET", LineKind::Names},
        KindCase{"WelcomeOf001OfAnotherNetwork", ":x 001 ace :Welcome to the Other IRC Network",
                 LineKind::Welcome},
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
        KindCase{"PlayerSends352", ":bob!b@h 352 a #skirmora c 203.0.113.9 e", LineKind::Other},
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

struct ParseCase {
    const char *name;
    QString line;
    // The source stands without its leading colon, and the trailing parameter comes last in the
    // list, also without its colon.
    chat::Message message;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, GivesSourceCommandAndParameters)
{
    const chat::Message message = chat::parseMessage(GetParam().line);
    // Compared field by field, so a failure tells which part of the line was read wrongly.
    EXPECT_EQ(message.source, GetParam().message.source);
    EXPECT_EQ(message.command, GetParam().message.command);
    EXPECT_EQ(message.parameters, GetParam().message.parameters);
}

// Runs of spaces separate words until the trailing parameter begins; from there spaces are text.
// ":srv  NOTICE   a   :b  c " therefore gives "a" and "b  c ", with the last space kept. A colon
// starts the trailing parameter only at the beginning of a word, so "a:b" stays whole. A bare
// colon at the end still adds an empty parameter, which is how an empty names list differs from a
// missing one.
INSTANTIATE_TEST_SUITE_P(
    Lines, Parse,
    ::testing::Values(
        ParseCase{"PlayerMessage",
                  ":bob!b@h PRIVMSG #skirmora :hello  there :)",
                  {"bob!b@h", "PRIVMSG", {"#skirmora", "hello  there :)"}}},
        ParseCase{"Reply",
                  ":srv 433 * ace :Nickname is already in use",
                  {"srv", "433", {"*", "ace", "Nickname is already in use"}}},
        ParseCase{"NoSource", "PING :a b", {"", "PING", {"a b"}}},
        ParseCase{"NoTrailing", ":srv 315 ace #skirmora", {"srv", "315", {"ace", "#skirmora"}}},
        ParseCase{"RunsOfSpaces", ":srv  NOTICE   a   :b  c ", {"srv", "NOTICE", {"a", "b  c "}}},
        ParseCase{"EmptyTrailing",
                  ":srv 353 a = #skirmora :",
                  {"srv", "353", {"a", "=", "#skirmora", ""}}},
        ParseCase{"ColonInsideAMiddle", "CMD a:b :c", {"", "CMD", {"a:b", "c"}}},
        ParseCase{"SourceAlone", ":srv", {"srv", "", {}}}, ParseCase{"Empty", "", {"", "", {}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A line without a source counts as the server's, and so does an empty line; senderNick is then
// empty.
TEST(Parse, SenderOnlyOfAPlayersLine)
{
    const chat::Message player = chat::parseMessage(QStringLiteral(":bob!b@h PRIVMSG #x :hi"));
    EXPECT_FALSE(player.isFromServer());
    EXPECT_EQ(player.senderNick(), "bob");
    // The first line has "!" in a parameter but not in its source, so it must still count as the
    // server's.
    for (const char *line : {":srv.x NOTICE a!b :c", "PING :x", ""}) {
        const chat::Message server = chat::parseMessage(QString::fromLatin1(line));
        EXPECT_TRUE(server.isFromServer()) << line;
        EXPECT_EQ(server.senderNick(), "") << line;
    }
}

TEST(Pong, EveryPingBecomesPong)
{
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING :irc.test.local")),
              QStringLiteral("PONG :irc.test.local"));
    // The replacement reaches the argument too: both words of "PING :PING" change.
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING :PING")), QStringLiteral("PONG :PONG"));
    EXPECT_EQ(chat::pongFor(QStringLiteral("PING")), QStringLiteral("PONG"));
}

struct TextCase {
    const char *name;
    QString line;
    // Entries as the server sent them: the "@" and "+" marks stay on, and empty entries count.
    QStringList pieces;
};

class Names : public ::testing::TestWithParam<TextCase> {};

TEST_P(Names, AreThePiecesOfTheLastParameter)
{
    // Reading takes two steps, the names text out of the message and then the entries out of that
    // text, so both are tested on each row.
    const QString text = chat::namesTextOf(chat::parseMessage(GetParam().line));
    EXPECT_EQ(chat::namesIn(text), GetParam().pieces);
    // Counted without being split, as a reply in progress is.
    EXPECT_EQ(chat::namesCountIn(text), GetParam().pieces.size());
}

// Every single space separates, so "ace  bob" gives "ace", "" and "bob", a count of 3, and a space
// at either end adds an empty entry. Empty text is the exception: it gives no entries, where a
// plain split would give one empty string. A 353 with one parameter also gives none, although "a"
// is its last parameter.
INSTANTIATE_TEST_SUITE_P(
    Replies, Names,
    ::testing::Values(TextCase{"Reply",
                               ":irc.test.local 353 ace = #skirmora :@ace +bob carl",
                               {"@ace", "+bob", "carl"}},
                      TextCase{"TrailingSpaceGivesAnEmptyLastEntry",
                               ":s 353 a = #skirmora :ace bob ",
                               {"ace", "bob", ""}},
                      TextCase{"DoubleSpaceGivesAnEmptyEntry",
                               ":s 353 a = #skirmora :ace  bob",
                               {"ace", "", "bob"}},
                      TextCase{"LeadingSpace", ":s 353 a = #skirmora : ace", {"", "ace"}},
                      TextCase{"EmptyNamesTextGivesNone", ":s 353 a = #skirmora :", {}},
                      TextCase{"MarkerInsideTheNames",
                               ":s 353 a = #skirmora :x #skirmora :y",
                               {"x", "#skirmora", ":y"}},
                      TextCase{"WithoutNames", ":s 353 a", {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct HostCase {
    const char *name;
    QString line;
    // Empty when the line must give no reply at all; the nick of such a row is not compared.
    std::optional<QString> host;
    QString nick;
};

class WhoHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(WhoHost, IsTheFourthParameter)
{
    const auto reply = chat::whoReplyOf(chat::parseMessage(GetParam().line));
    // Must stop the test when the two disagree, since the lines below read the row's host whenever
    // a reply exists.
    ASSERT_EQ(reply.has_value(), GetParam().host.has_value())
        << (reply ? reply->host.toStdString() : std::string());
    if (reply) {
        EXPECT_EQ(reply->host, *GetParam().host);
        EXPECT_EQ(reply->nick, GetParam().nick);
        EXPECT_EQ(reply->channel, "#skirmora");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WhoHost,
    ::testing::Values(
        HostCase{"Reply",
                 ":irc.test.local 352 ace #skirmora bob 127.0.0.131 irc.test.local Bob H :0 bob",
                 QStringLiteral("127.0.0.131"), "Bob"},
        HostCase{"WithoutNick", ":s 352 a #skirmora u host", QStringLiteral("host"), ""},
        HostCase{"FewerParameters", ":s 352 a #skirmora u", std::nullopt, ""},
        HostCase{"HostAsTrailingWithSpaces", ":s 352 a #skirmora u :h1 h2", std::nullopt, ""},
        HostCase{"EmptyHost", ":s 352 a #skirmora u : ", std::nullopt, ""},
        HostCase{"CommaInTheHost", ":s 352 a #skirmora u h1,h2 s n H :0 n", std::nullopt, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
