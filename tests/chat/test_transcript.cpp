/*
 * Checks the text a chat transcript holds after lines are added with display: which lines are
 * taken, how they are cleaned up, and what is dropped from the front once MaxCharacters is passed.
 * Each case starts from the same initial text and compares the whole result. The cap cases first
 * use fillTo to bring the transcript to a known length, so that the cut falls at a chosen
 * character.
 */
#include "chat/transcript.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using chat::Transcript;

const QString Initial = QStringLiteral("txtChat\r\n");
constexpr qsizetype Cap = Transcript::MaxCharacters;

struct DisplayCase {
    const char *name;
    QString msgtext;
    bool shown;
    QString expected;
};

class Display : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Display, FollowsTheAppendRules)
{
    Transcript transcript(Initial);
    EXPECT_EQ(transcript.display(GetParam().msgtext), GetParam().shown);
    EXPECT_EQ(transcript.text(), GetParam().expected);
    EXPECT_EQ(transcript.size(), GetParam().expected.size());
}

// An empty text or a lone line end is refused before trimming, which is why a single space still
// gives an empty line. In the formatting case the codes go first, leaving " bold red ", and then
// the edge spaces. Its literal is in two parts because the hex escape \x03 would otherwise take in
// the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, Display,
    ::testing::Values(
        DisplayCase{"Empty", "", false, Initial}, DisplayCase{"Cr", "\r", false, Initial},
        DisplayCase{"Lf", "\n", false, Initial}, DisplayCase{"CrLf", "\r\n", false, Initial},
        DisplayCase{"OneSpaceIsAnEmptyLine", " ", true, Initial + "\r\n"},
        DisplayCase{"TrimmedOfSpaces", "  hi  ", true, Initial + "hi\r\n"},
        DisplayCase{"OnlySpacesTrimmed", "\thi \t", true, Initial + "\thi \t\r\n"},
        DisplayCase{"LfCrIsALine", "\n\r", true, Initial + QStringLiteral("\u240a\u240d\r\n")},
        DisplayCase{"NulAndEscape", QStringLiteral("a") + QChar(0) + "b\x1b[1m", true,
                    Initial + QStringLiteral("a\u2400b\u241b[1m\r\n")},
        DisplayCase{"LfInsideALine", "a\nb\rc", true,
                    Initial + QStringLiteral("a\u240ab\u240dc\r\n")},
        DisplayCase{"EveryC0ButTabAndFormatting", QString(QChar(1)) + QChar(0x1c) + "\t\x7f", true,
                    Initial + QStringLiteral("\u241c\t\x7f\r\n")},
        DisplayCase{"FormattingLeftOutBeforeTrimming",
                    "\x02 bold\x02 \x03"
                    "04,12red \x1f",
                    true, Initial + "bold red\r\n"},
        DisplayCase{"OwnMessage", ">> ", true, Initial + ">>\r\n"},
        DisplayCase{"Emoji", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9"), true,
                    Initial + QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9\r\n")}),
    [](const auto &info) { return std::string(info.param.name); });

// Fills a transcript to `length` characters with lines of x.
void fillTo(Transcript &transcript, qsizetype length)
{
    // A full line adds 82 characters, CR LF included. The last line fills what remains, so at
    // least 3 characters must be left for it: with 2 it would be empty and not be added.
    while (transcript.size() + 82 < length)
        transcript.display(QString(80, u'x'));
    transcript.display(QString(length - transcript.size() - 2, u'y'));
    ASSERT_EQ(transcript.size(), length);
}

struct CapCase {
    const char *name;
    qsizetype before; // length before the append
    QString line;
    qsizetype after;
};

class TheCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(TheCap, KeepsTheLastCharacters)
{
    const CapCase &c = GetParam();
    Transcript transcript(Initial);
    fillTo(transcript, c.before);
    // The text as it would be without a cap, whose end is what must be kept.
    const QString whole = transcript.text() + c.line + QStringLiteral("\r\n");
    transcript.display(c.line);
    EXPECT_EQ(transcript.size(), c.after);
    EXPECT_EQ(transcript.text(), whole.right(c.after));
    if (std::string(c.name) == "CutBetweenCrAndLf") {
        EXPECT_EQ(transcript.text().front(), u'\n');
    }
}

// In the cut between CR and LF, 90 characters plus the line and its CR LF make Cap + 89. The first
// 89 go, and the 90th, the LF that ended the filling, comes first.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TheCap,
    ::testing::Values(CapCase{"ExactlyTheCapStaysWhole", Cap - 5, "abc", Cap},
                      CapCase{"OneOverLosesTheFirstCharacter", Cap - 5, "abcd", Cap},
                      CapCase{"CutBetweenCrAndLf", 90, QString(Cap - 90 - 2 + 89, u'z'), Cap},
                      CapCase{"LineLongerThanTheCap", 500, QString(3 * Cap, u'w'), Cap}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TranscriptCap, NeverKeepsHalfACharacter)
{
    Transcript transcript(Initial);
    const QString rocket = QString::fromUtf8("\xf0\x9f\x9a\x80"); // two UTF-16 units
    // The lines add 5 and 6 units in turn, so once the cap is reached the cut moves through the
    // pairs. Dropping a leftover half leaves the text one short of the cap, hence at most and not
    // equal.
    for (int i = 0; i < 3000; ++i) {
        transcript.display(i % 2 ? rocket + rocket : QStringLiteral("a") + rocket);
        ASSERT_LE(transcript.size(), Cap);
        ASSERT_FALSE(transcript.text().front().isLowSurrogate()) << "after append " << i;
    }
}

// Lines longer than the whole transcript keep their last characters as they are shown: edge
// spaces trimmed, control characters made visible, and never half of a two-unit character,
// wherever the cut falls.
TEST(TranscriptCap, LongerLinesKeepTheirShownEnd)
{
    const QString rocket = QString::fromUtf8("\xf0\x9f\x9a\x80");
    const QString lines[] = {
        QStringLiteral("   ") + QString(2 * Cap, u'w') + QStringLiteral("   "),
        QString(Cap + 50, u'a') + QStringLiteral("\x1c \x1b[1m ") + QChar(0) + u' ',
        QStringLiteral("a") + rocket.repeated(Cap),
        QStringLiteral("ab") + rocket.repeated(Cap),
        QString(Cap + 1, u'q'),
        QString(Cap + 3, u'q'),
    };
    for (const QString &line : lines) {
        Transcript transcript(Initial);
        fillTo(transcript, 300);
        // trimmed() strips tabs and line ends too, while display strips only spaces. The two agree
        // here because these lines have nothing but spaces at their edges.
        QString expected =
            (transcript.text() + chat::visibleText(line.trimmed()) + QStringLiteral("\r\n"))
                .right(Cap);
        // A cut inside a pair would leave its second half in front, so that unit goes too and the
        // expected text is Cap - 1 long.
        if (expected.front().isLowSurrogate())
            expected.remove(0, 1);
        transcript.display(line);
        EXPECT_EQ(transcript.text(), expected) << "a line of " << line.size();
        EXPECT_EQ(transcript.size(), expected.size());
    }
}

} // namespace
