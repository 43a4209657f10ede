/*
 * Checks the lobby's rules as plain functions, with no window or server. The first tests cover how
 * names compare under the case mapping a server announces. The table after them feeds parsed IRC
 * lines to channelChangeOf, which uses such a mapping to tell whether a line concerns the player
 * and the lobby's channel. The last test covers the status texts made from the kind of change, its
 * author and its reason.
 */
#include "chat/casemapping.h"
#include "chat/lobby_rules.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace chat {
// Lets gtest print a kind by name in a failure. It stands in namespace chat because gtest finds it
// through the namespace of its argument. The array is indexed by the enumerator's value, so its
// order must match the enum, and a new kind needs its name at the same position.
inline void PrintTo(ChannelChange::Kind kind, std::ostream *os)
{
    const char *names[] = {"None", "Joined", "Kicked", "Left", "JoinRefused"};
    *os << names[static_cast<int>(kind)];
}
} // namespace chat

namespace {

using chat::CaseMapping;
using Kind = chat::ChannelChange::Kind;

TEST(CaseMapping, ReadFromTheServersTokens)
{
    // Builds the parameters as the server's 005 reply has them: the nickname first, the closing
    // words last, and the token under test in between.
    const auto announced = [](const char *token) {
        return chat::caseMappingOf(
            {"ace", "CHANTYPES=#", QString::fromLatin1(token), "are supported by this server"});
    };
    EXPECT_EQ(announced("CASEMAPPING=ascii"), CaseMapping::Ascii);
    EXPECT_EQ(announced("CASEMAPPING=rfc1459"), CaseMapping::Rfc1459);
    EXPECT_EQ(announced("CASEMAPPING=strict-rfc1459"), CaseMapping::StrictRfc1459);
    // A mapping that is not known, like one withdrawn with a leading "-", falls back to rfc1459.
    // That differs from a line without the token, which gives no value at all.
    EXPECT_EQ(announced("CASEMAPPING=rfc7613"), CaseMapping::Rfc1459);
    EXPECT_EQ(announced("-CASEMAPPING"), CaseMapping::Rfc1459);
    EXPECT_EQ(announced("NICKLEN=30"), std::nullopt);
    // The nickname is no token, whatever it looks like.
    EXPECT_EQ(chat::caseMappingOf({"CASEMAPPING=ascii", "are supported"}), std::nullopt);
}

// Two names and whether they count as the same under each of the three mappings.
struct SameCase {
    const char *a;
    const char *b;
    bool ascii;
    bool rfc1459;
    bool strict;
};

TEST(CaseMapping, NamesTheServerTakesForOne)
{
    const SameCase cases[] = {
        {"#SkirMora", "#skirmora", true, true, true},
        {"[ace]\\", "{ACE}|", false, true, true},
        {"ace~", "ACE^", false, true, false},
        {"\xc3\xa9", "\xc3\x89", false, false, false}, // é and É: beyond ASCII
        {"#skirmora", "#skirmora2", false, false, false},
    };
    for (const SameCase &c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(chat::sameName(a, b, CaseMapping::Ascii), c.ascii) << c.a << " " << c.b;
        EXPECT_EQ(chat::sameName(a, b, CaseMapping::Rfc1459), c.rfc1459) << c.a << " " << c.b;
        EXPECT_EQ(chat::sameName(a, b, CaseMapping::StrictRfc1459), c.strict) << c.a << " " << c.b;
        // Folded names must be equal exactly when sameName says so, or a lookup by folded name
        // would disagree with a direct comparison.
        EXPECT_EQ(chat::foldCase(a, CaseMapping::Rfc1459) ==
                      chat::foldCase(b, CaseMapping::Rfc1459),
                  c.rfc1459);
    }
}

// One IRC line, already split into source, command and parameters, with the change expected of it.
struct ChangeCase {
    const char *name;
    QString source;
    QString command;
    QStringList parameters;
    Kind kind;
    QString by;
    QString reason;
    // The last two fields have defaults, so a row gives them only when the nickname or the mapping
    // matters.
    QString ownNick = QStringLiteral("ace");
    CaseMapping mapping = CaseMapping::Rfc1459;
};

// The fixture shares its name with chat::ChannelChange but lives in this file's unnamed namespace;
// the type under test is written with its chat:: prefix.
class ChannelChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChannelChange, OfTheLine)
{
    const ChangeCase &c = GetParam();
    const auto change =
        chat::channelChangeOf(c.source, c.command, c.parameters, c.ownNick, c.mapping);
    // Author and reason are compared for Kind::None too, where both must be empty.
    EXPECT_EQ(change.kind, c.kind);
    EXPECT_EQ(change.by, c.by);
    EXPECT_EQ(change.reason, c.reason);
}

// A player's source has the form nick!user@host and a server's is a bare name. A kick by Op is
// therefore credited to "op", and one by Server to the whole name.
const QString Player = QStringLiteral("ace!ace@127.0.0.1");
const QString Op = QStringLiteral("op!op@127.0.0.9");
const QString Server = QStringLiteral("irc.test.local");

// The player and the channel must both match, under the mapping given: {ace} is [ace] in rfc1459
// but not in ascii. Reasons are tidied: "bye." loses its full stop, since the status text adds
// one, and " \x02no\x02\x07 " loses its spaces and bold codes while the bell becomes the visible
// U+2407. Refusals count only from a server, so the same 474 from a player changes nothing. A
// refusal without closing words has an empty reason.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChannelChange,
    ::testing::Values(
        ChangeCase{"OwnJoin", Player, "JOIN", {"#skirmora"}, Kind::Joined, "", ""},
        ChangeCase{"OwnJoinInAnyCase", "Ace!ace@h", "JOIN", {"#SkirMora"}, Kind::Joined, "", ""},
        ChangeCase{"AnotherJoins", Op, "JOIN", {"#skirmora"}, Kind::None, "", ""},
        ChangeCase{"OwnJoinElsewhere", Player, "JOIN", {"#elsewhere"}, Kind::None, "", ""},
        ChangeCase{
            "Kicked", Op, "KICK", {"#skirmora", "ace", "go away"}, Kind::Kicked, "op", "go away"},
        ChangeCase{
            "KickedInAnyCase", Op, "KICK", {"#SKIRMORA", "ACE", "bye."}, Kind::Kicked, "op", "bye"},
        ChangeCase{"KickedWithoutReason", Op, "KICK", {"#skirmora", "ace"}, Kind::Kicked, "op", ""},
        ChangeCase{"KickReasonFormatted",
                   Op,
                   "KICK",
                   {"#skirmora", "ace", " \x02no\x02\x07 "},
                   Kind::Kicked,
                   "op",
                   "no\u2407"},
        ChangeCase{"KickedByTheServer",
                   Server,
                   "KICK",
                   {"#skirmora", "ace", "flood"},
                   Kind::Kicked,
                   Server,
                   "flood"},
        ChangeCase{"AnotherKicked", Op, "KICK", {"#skirmora", "bob", "x"}, Kind::None, "", ""},
        ChangeCase{"KickedElsewhere", Op, "KICK", {"#other", "ace", "x"}, Kind::None, "", ""},
        ChangeCase{"KickedUnderBracketNick",
                   Op,
                   "KICK",
                   {"#skirmora", "{ace}", "x"},
                   Kind::Kicked,
                   "op",
                   "x",
                   "[ace]"},
        ChangeCase{"BracketsDifferInAscii",
                   Op,
                   "KICK",
                   {"#skirmora", "{ace}", "x"},
                   Kind::None,
                   "",
                   "",
                   "[ace]",
                   CaseMapping::Ascii},
        ChangeCase{"Parted",
                   Player,
                   "PART",
                   {"#skirmora", "Removed by op"},
                   Kind::Left,
                   "",
                   "Removed by op"},
        ChangeCase{"Banned",
                   Server,
                   "474",
                   {"ace", "#skirmora", "Cannot join channel (+b)"},
                   Kind::JoinRefused,
                   "",
                   "Cannot join channel (+b)"},
        ChangeCase{"Full",
                   Server,
                   "471",
                   {"ace", "#SkirMora", "Cannot join channel (+l)"},
                   Kind::JoinRefused,
                   "",
                   "Cannot join channel (+l)"},
        ChangeCase{"InviteOnly", Server, "473", {"ace", "#skirmora"}, Kind::JoinRefused, "", ""},
        ChangeCase{
            "NeedsAKey", Server, "475", {"ace", "#skirmora", "k"}, Kind::JoinRefused, "", "k"},
        ChangeCase{"RegisteredOnly",
                   Server,
                   "477",
                   {"ace", "#skirmora", "Cannot join channel (+r)"},
                   Kind::JoinRefused,
                   "",
                   "Cannot join channel (+r)"},
        ChangeCase{"NotAReplyToJoin",
                   Server,
                   "476",
                   {"ace", "#skirmora", "Bad Channel Mask"},
                   Kind::None,
                   "",
                   ""},
        ChangeCase{"RefusedElsewhere", Server, "474", {"ace", "#other", "x"}, Kind::None, "", ""},
        ChangeCase{"RefusalFromAPlayer", Op, "474", {"ace", "#skirmora", "x"}, Kind::None, "", ""},
        ChangeCase{"NoParameters", Op, "KICK", {}, Kind::None, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LobbyStatus, Texts)
{
    EXPECT_EQ(chat::kickedText("op", "go away"),
              "Kicked from #skirmora by op: go away. Type /join to return.");
    // Without a reason the colon goes as well, so that no ": ." is left behind.
    EXPECT_EQ(chat::kickedText("op", ""), "Kicked from #skirmora by op. Type /join to return.");
    EXPECT_EQ(chat::leftText("Removed"), "Left #skirmora: Removed. Type /join to return.");
    // The server's own words win; the numeric picks a wording only when there are none, as in the
    // checks below.
    EXPECT_EQ(chat::joinRefusedText("474", "Cannot join channel (you're banned)"),
              "Could not join #skirmora: Cannot join channel (you're banned).");
    EXPECT_EQ(chat::joinRefusedText("471", ""), "Could not join #skirmora: the channel is full.");
    EXPECT_EQ(chat::joinRefusedText("473", ""),
              "Could not join #skirmora: the channel is invite only.");
    EXPECT_EQ(chat::joinRefusedText("474", ""),
              "Could not join #skirmora: you are banned from the channel.");
    EXPECT_EQ(chat::joinRefusedText("475", ""),
              "Could not join #skirmora: the channel needs a key.");
    EXPECT_EQ(chat::joinRefusedText("489", ""),
              "Could not join #skirmora: the channel takes secure connections only.");
    EXPECT_EQ(chat::notInChannelText(),
              "Not sent: you are not in #skirmora. Type /join to return.");
    EXPECT_EQ(chat::otherChannelText(), "Not sent: the lobby's one channel is #skirmora.");
    // Goes through both steps a lost connection takes: reasonText tidies the server's line, then
    // lostText puts it in a sentence and adds the full stop.
    EXPECT_EQ(chat::lostText(chat::reasonText("Closing Link: ace[127.0.0.1] (G-Lined: cheats)")),
              "Lost the connection to the chat server: Closing Link: ace[127.0.0.1] (G-Lined: "
              "cheats).");
}

} // namespace
