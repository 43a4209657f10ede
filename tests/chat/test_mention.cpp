/*
 * Checks when a chat message calls for the player. In a channel the text must hold the nickname as
 * a word of its own; a message whose target is the nickname itself calls whatever it says, unless
 * it is a CTCP query. The table runs through callsFor with the nickname "ace", and the last test
 * turns to namesNick for case mappings and empty names.
 */
#include "chat/mention.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct MentionCase {
    const char *name;
    QString target;
    QString text;
    bool calls;
};

// Lets GoogleTest show a failing row by its name; without it the parameter would be dumped as
// bytes.
void PrintTo(const MentionCase &c, std::ostream *os)
{
    *os << c.name;
}

class Mention : public ::testing::TestWithParam<MentionCase> {};

TEST_P(Mention, CallsForTheNicknameAsAWord)
{
    const MentionCase &c = GetParam();
    // No mapping is passed, so the rows run under the default one.
    EXPECT_EQ(chat::callsFor(c.target, c.text, QStringLiteral("ace")), c.calls);
}

const QString Lobby = QStringLiteral("#skirmora");

// Letters, accented ones too, digits, "_", "-" and brackets can continue a nickname, so "ace2" and
// "[ace]" are others' names, while "@", ":" and "'" end the word. In "spaceace ace" the hits at 2
// and 5 fail and the search must go on to 9. Colour digits belong to their code: "\x03" "04ace"
// would otherwise read as "04ace", one word. The literals are split there because a hex escape
// swallows following hex digits, "a" and "c" among them.
INSTANTIATE_TEST_SUITE_P(
    Lines, Mention,
    ::testing::Values(MentionCase{"Addressed", Lobby, "ace: join my server", true},
                      MentionCase{"AtSign", Lobby, "ping @ace", true},
                      MentionCase{"AnyCase", Lobby, "Ace! over here", true},
                      MentionCase{"Shouted", Lobby, "ACE", true},
                      MentionCase{"BetweenPunctuation", Lobby, "(ace), you in?", true},
                      MentionCase{"Possessive", Lobby, "is ace's server up", true},
                      MentionCase{"InBold", Lobby,
                                  "\x02"
                                  "ace\x02 look",
                                  true},
                      MentionCase{"InColour", Lobby,
                                  "\x03"
                                  "04ace\x03 look",
                                  true},
                      MentionCase{"ColourAndBackground", Lobby,
                                  "hey \x03"
                                  "4,12ace",
                                  true},
                      MentionCase{"SecondOccurrenceIsAWord", Lobby, "spaceace ace", true},
                      MentionCase{"InsideAWord", Lobby, "plenty of space", false},
                      MentionCase{"Prefix", Lobby, "aces high", false},
                      MentionCase{"LongerNickUnderscore", Lobby, "ace_ is here", false},
                      MentionCase{"LongerNickDash", Lobby, "ace-2 is here", false},
                      MentionCase{"LongerNickBracket", Lobby, "[ace] clan", false},
                      MentionCase{"LongerNickDigit", Lobby, "ace2: hi", false},
                      MentionCase{"AccentedLetterIsPartOfAWord", Lobby, "\u00e9ace", false},
                      MentionCase{"NotNamed", Lobby, "anyone for a dogfight?", false},
                      MentionCase{"Empty", Lobby, "", false},
                      MentionCase{"ActionNaming", Lobby,
                                  "\x01"
                                  "ACTION waves at ace\x01",
                                  true},
                      MentionCase{"ActionNotNaming", Lobby,
                                  "\x01"
                                  "ACTION waves\x01",
                                  false},
                      MentionCase{"PrivateMessage", "ace", "hi there", true},
                      MentionCase{"PrivateMessageOtherCase", "ACE", "hi there", true},
                      MentionCase{"PrivateAction", "ace",
                                  "\x01"
                                  "ACTION waves\x01",
                                  true},
                      MentionCase{"PrivateVersionQuery", "ace", "\x01VERSION\x01", false},
                      MentionCase{"CtcpNamingIsNoCall", Lobby, "\x01PING ace\x01", false}),
    [](const auto &info) { return std::string(info.param.name); });

// IRC's own case mapping: "[]\~" are the capitals of "{}|^".
TEST(Mention, NicknamesCompareAsIrcDoes)
{
    // The brackets are part of this nickname, so the word is matched with them and folded as a
    // whole.
    EXPECT_TRUE(chat::namesNick(u"hey [ace]", u"{ACE}"));
    EXPECT_TRUE(chat::namesNick(u"hey a\\b~", u"A|B^"));
    // Here the target is compared, not the text: "{Ace}" is the player "[ace]", which makes "hi" a
    // private message.
    EXPECT_TRUE(
        chat::callsFor(QStringLiteral("{Ace}"), QStringLiteral("hi"), QStringLiteral("[ace]")));
    // A server that says CASEMAPPING=ascii takes "[" and "{" for two characters.
    EXPECT_FALSE(chat::namesNick(u"hey [ace]", u"{ace}", chat::CaseMapping::Ascii));
    // Letters still fold under Ascii; just the bracket pairs stay apart.
    EXPECT_TRUE(chat::namesNick(u"hey [ACE]", u"[ace]", chat::CaseMapping::Ascii));
    // An empty string is found at any position, so an empty nickname has to be ruled out before
    // the search.
    EXPECT_FALSE(chat::namesNick(u"anything", u""));
    // Two empty names would compare equal and pass for a private message.
    EXPECT_FALSE(chat::callsFor(QString(), QStringLiteral("hi"), QString()));
}

} // namespace
