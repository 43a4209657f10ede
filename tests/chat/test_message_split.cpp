/*
 * Checks how chat text is cut into pieces that fit a budget counted in UTF-8 bytes. A table of
 * short texts pins the exact pieces for each kind of break. A longer text then goes through
 * sourceBytes, textBudget and splitMessage in turn, and each piece is put back into the line a
 * server would relay, to see that it fits and that no word is lost.
 */
#include "chat/message_split.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *name;
    QString text;
    qsizetype maxBytes;
    QStringList pieces;
};

class SplitMessage : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitMessage, PiecesFitTheBudget)
{
    const QStringList pieces = chat::splitMessage(GetParam().text, GetParam().maxBytes);
    EXPECT_EQ(pieces, GetParam().pieces);
    // The floor of 4 bytes is for budgets smaller than one character: with a budget of 1 a rocket
    // still comes out whole, as a piece of 4 bytes.
    for (const QString &piece : pieces)
        EXPECT_LE(piece.toUtf8().size(), std::max<qsizetype>(GetParam().maxBytes, 4))
            << piece.toStdString();
}

const QString Accented = QString::fromUtf8("\xc3\xa9"); // é, two bytes
const QString Rocket = QString::fromUtf8("\xf0\x9f\x9a\x80");
const QString Combined = QStringLiteral("e\u0301"); // e and a combining acute: three bytes

// With 8 bytes "aaa bbb ccc" breaks at its second space, which is dropped, leaving 7 bytes.
// Leading spaces offer no break, as the piece before them would be empty, so "  abcdefgh" is cut
// inside the word at 6.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitMessage,
    ::testing::Values(
        SplitCase{"FitsUnchanged", "hello world ", 20, {"hello world "}},
        SplitCase{"ExactlyTheBudget", "0123456789", 10, {"0123456789"}},
        SplitCase{"AtTheLastSpaceThatFits", "aaa bbb ccc", 8, {"aaa bbb", "ccc"}},
        SplitCase{"SpaceRightAtTheCut", "aaaa bbbb", 4, {"aaaa", "bbbb"}},
        SplitCase{"SpacesAtTheBreakDropped", "aaa    bbb", 5, {"aaa", "bbb"}},
        SplitCase{"TrailingSpacesOfALongTextDropped", "abc      ", 4, {"abc"}},
        SplitCase{"WordLongerThanTheBudget", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        SplitCase{"LeadingSpacesAloneAreNoPiece", "  abcdefgh", 6, {"  abcd", "efgh"}},
        SplitCase{"NeverInsideTwoBytes",
                  Accented.repeated(5),
                  5,
                  {Accented.repeated(2), Accented.repeated(2), Accented}},
        SplitCase{"NeverInsideFourBytes", Rocket.repeated(3), 7, {Rocket, Rocket, Rocket}},
        SplitCase{"NeverInsideACluster", Combined.repeated(3), 4, {Combined, Combined, Combined}},
        SplitCase{"BudgetOfLessThanACharacter", Rocket.repeated(2), 1, {Rocket, Rocket}},
        SplitCase{"EmptyText", "", 10, {""}}),
    [](const auto &info) { return std::string(info.param.name); });

// What the server relays of each piece: the source it puts in front, the line and its CR LF.
TEST(SplitMessage, EveryRelayedLineFitsAndTheWordsArriveWhole)
{
    QStringList words;
    for (int i = 0; i < 120; ++i)
        words << QStringLiteral("word%1").arg(i) << QString::fromUtf8("caf\xc3\xa9");
    const QString text = words.join(u' ');
    ASSERT_GT(text.toUtf8().size(), 1000);

    const QString head = QStringLiteral("PRIVMSG #skirmora :");
    const qsizetype source = chat::sourceBytes(u"ace", u"ace@127.0.0.1");
    EXPECT_EQ(source, QByteArray(":ace!ace@127.0.0.1 ").size());
    // The source and the head take 19 bytes each here, and the budget has to leave room for both.
    const QStringList pieces = chat::splitMessage(text, chat::textBudget(source, head.size()));
    ASSERT_GE(pieces.size(), 3);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray relayed =
            (QStringLiteral(":ace!ace@127.0.0.1 ") + head + pieces.at(i)).toUtf8();
        EXPECT_LE(relayed.size() + 2, chat::RelayedLineBytes);
        // The longest word has 7 bytes and needs a space before it, so a piece that stops more
        // than 12 bytes short broke too early. The last piece may be any length.
        if (i + 1 < pieces.size()) { // as full as the words allow
            EXPECT_GT(relayed.size() + 2, chat::RelayedLineBytes - 12);
        }
    }
    EXPECT_EQ(pieces.join(u' '), text);

    // Before the server has shown the player's host, the longest one is assumed.
    EXPECT_EQ(chat::sourceBytes(u"ace", u""), 1 + 3 + 1 + chat::LongestUserHostBytes + 1);
}

} // namespace
