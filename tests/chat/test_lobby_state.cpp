// The lobby's state on its own: names gathered over a reply, and each nickname's host from the
// WHO replies, which an answer about the whole channel brings up to date.
#include "chat/lobby_state.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using chat::LobbyState;

struct TextCase {
    const char *name;
    QString in;
    QString out;
};

// Without this gtest would print the struct as raw bytes; the row's name is enough to find it.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class NicknameOf : public ::testing::TestWithParam<TextCase> {};

// Takes entries as a names reply or the user list has them, with rank marks before the nickname.
TEST_P(NicknameOf, DropsTheRankMarksInFront)
{
    EXPECT_EQ(chat::nicknameOf(GetParam().in), GetParam().out);
}

// Spaces around the entry go first, then every mark in front, so "  +ace  " gives ace and "@+"
// gives nothing. Only spaces are trimmed, not white space in general: a leading tab stays.
INSTANTIATE_TEST_SUITE_P(
    Entries, NicknameOf,
    ::testing::Values(TextCase{"Plain", QStringLiteral("ace"), QStringLiteral("ace")},
                      TextCase{"Operator", QStringLiteral("@ace"), QStringLiteral("ace")},
                      TextCase{"Voice", QStringLiteral("+ace"), QStringLiteral("ace")},
                      TextCase{"HalfOperator", QStringLiteral("%ace"), QStringLiteral("ace")},
                      TextCase{"Admin", QStringLiteral("&ace"), QStringLiteral("ace")},
                      TextCase{"Owner", QStringLiteral("~ace"), QStringLiteral("ace")},
                      TextCase{"SeveralMarks", QStringLiteral("@+ace"), QStringLiteral("ace")},
                      TextCase{"SpacesAround", QStringLiteral("  +ace  "), QStringLiteral("ace")},
                      // Only the marks in front: the rest of the name is the name.
                      TextCase{"MarksInsideStay", QStringLiteral("@a+ce@"),
                               QStringLiteral("a+ce@")},
                      TextCase{"Empty", QString(), QString()},
                      TextCase{"OnlyMarks", QStringLiteral("@+"), QString()},
                      TextCase{"TabStays", QStringLiteral("\tace"), QStringLiteral("\tace")}),
    [](const auto &info) { return std::string(info.param.name); });

void reply(LobbyState &lobby, const char *line)
{
    const auto who = chat::whoReplyOf(chat::parseMessage(QString::fromLatin1(line)));
    ASSERT_TRUE(who.has_value()) << line;
    lobby.addWhoReply(*who);
}

// Keeps the order of hosts(), so the comparisons below check that order too.
QStringList hostsOf(const LobbyState &lobby)
{
    QStringList hosts;
    for (const LobbyState::HostRecord &record : lobby.hosts())
        hosts << record.nick + u'=' + record.host;
    return hosts;
}

TEST(LobbyState, ChannelAnswerLeavesOnlyThoseItNamed)
{
    LobbyState lobby;
    // Has to come before the replies, which are taken only while an answer is awaited.
    lobby.channelWhoAsked();
    reply(lobby, ":s 352 me #skirmora a 10.0.0.1 s Ace H :0 a");
    reply(lobby, ":s 352 me #skirmora b 10.0.0.2 s bob H :0 b");
    lobby.whoEnded(QStringLiteral("#skirmora"));
    EXPECT_EQ(hostsOf(lobby), (QStringList{"Ace=10.0.0.1", "bob=10.0.0.2"}));
    // Nicknames are looked up without regard to case.
    EXPECT_EQ(lobby.hostOf(QStringLiteral("ACE")), QStringLiteral("10.0.0.1"));

    lobby.channelWhoAsked();
    EXPECT_TRUE(lobby.channelWhoPending());
    // Updates the record made for "Ace" instead of adding a second one; the first spelling stays.
    reply(lobby, ":s 352 me #skirmora a 10.0.0.9 s ace H :0 a"); // moved
    reply(lobby, ":s 352 me #skirmora c 10.0.0.3 s carl H :0 c");
    lobby.whoEnded(QStringLiteral("bob")); // another question's end changes nothing
    EXPECT_TRUE(lobby.channelWhoPending());
    // Ace, bob and carl: bob, not named this time, keeps his old host until the answer is
    // complete.
    EXPECT_EQ(lobby.hosts().size(), 3);

    // The channel's name matches in any case. Now the answer is whole, and bob, whom it did not
    // name, is dropped.
    lobby.whoEnded(QStringLiteral("#SKIRMORA"));
    EXPECT_FALSE(lobby.channelWhoPending());
    EXPECT_EQ(hostsOf(lobby), (QStringList{"Ace=10.0.0.9", "carl=10.0.0.3"}));
    EXPECT_EQ(lobby.hostOf(QStringLiteral("bob")), QString());
    EXPECT_EQ(lobby.hostOf(QStringLiteral("carl")), QStringLiteral("10.0.0.3"));
}

TEST(LobbyState, LostConnectionEndsTheAnswerButKeepsWhatItGave)
{
    LobbyState lobby;
    lobby.channelWhoAsked();
    reply(lobby, ":s 352 me #skirmora a 10.0.0.1 s ace H :0 a");
    lobby.whoEnded(QStringLiteral("#skirmora"));
    lobby.channelWhoAsked();
    reply(lobby, ":s 352 me #skirmora b 10.0.0.2 s bob H :0 b");
    // A names reply cut off halfway, to be thrown away with the connection.
    lobby.addNames(QStringLiteral("@ace bob"));
    lobby.connectionEnded();
    EXPECT_FALSE(lobby.channelWhoPending());
    // The second answer was incomplete, so ace's absence from it proves nothing and both records
    // stay.
    EXPECT_EQ(hostsOf(lobby), (QStringList{"ace=10.0.0.1", "bob=10.0.0.2"}));
    // The next reply starts afresh; an end without its answer prunes nothing.
    lobby.whoEnded(QStringLiteral("#skirmora"));
    // No answer is pending any more, so this end must not remove the hosts that were not named
    // again.
    EXPECT_EQ(lobby.hosts().size(), 2);
    EXPECT_EQ(lobby.takeNames(), QStringList{});
}

// The scan probes these hosts: a server that names hosts unasked, or after its answer ended, names
// none.
TEST(LobbyState, OnlyTheAnswerToTheWhoAskedIsTaken)
{
    LobbyState lobby;
    // Passes on whether the reply was taken. The optional is dereferenced unchecked, which holds
    // because each line given here is a well-formed 352.
    const auto take = [&lobby](const char *line) {
        return lobby.addWhoReply(*chat::whoReplyOf(chat::parseMessage(QString::fromLatin1(line))));
    };
    EXPECT_FALSE(take(":s 352 me #skirmora a 255.255.255.255 s ace H :0 a"));
    lobby.channelWhoAsked();
    EXPECT_TRUE(take(":s 352 me #skirmora b 10.0.0.2 s bob H :0 b"));
    lobby.whoEnded(QStringLiteral("#skirmora"));
    // The end of the answer closes the door again: carl is refused, and bob's record is untouched.
    EXPECT_FALSE(take(":s 352 me #skirmora c 224.0.0.1 s carl H :0 c"));
    EXPECT_EQ(hostsOf(lobby), QStringList{"bob=10.0.0.2"});
    EXPECT_EQ(lobby.hostOf(QStringLiteral("ace")), QString());
}

TEST(LobbyState, NamesGatherUntilTheEndAndStopGrowing)
{
    LobbyState lobby;
    lobby.addNames(QStringLiteral("@ace bob"));
    lobby.addNames(QStringLiteral("carl "));
    // Names from several lines are joined in order with their rank marks. The space after "carl"
    // yields an empty last entry, which whoever takes the names has to expect.
    EXPECT_EQ(lobby.takeNames(), (QStringList{"@ace", "bob", "carl", ""}));
    // Taking the names empties the store, so the next reply starts from nothing.
    EXPECT_EQ(lobby.takeNames(), QStringList{});

    // A reply whose end never comes keeps no more than a channel could hold.
    QStringList oneLine;
    for (int i = 0; i < 1000; ++i)
        oneLine << QStringLiteral("p%1").arg(i);
    // Offers 150,000 names in all. The size must equal the limit exactly, so the store fills up to
    // it and then stops, even if the limit falls in the middle of a line.
    for (int i = 0; i < 150; ++i)
        lobby.addNames(oneLine.join(u' '));
    EXPECT_EQ(lobby.takeNames().size(), LobbyState::MaxPendingNames);
}

} // namespace
