#include "chat/transcript.h"
#include "support/qt_printers.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <ostream>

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

INSTANTIATE_TEST_SUITE_P(
    Lines, Display,
    ::testing::Values(DisplayCase{"Empty", "", false, Initial},
                      DisplayCase{"Cr", "\r", false, Initial},
                      DisplayCase{"Lf", "\n", false, Initial},
                      DisplayCase{"CrLf", "\r\n", false, Initial},
                      DisplayCase{"OneSpaceIsAnEmptyLine", " ", true, Initial + "\r\n"},
                      DisplayCase{"TrimmedOfSpaces", "  hi  ", true, Initial + "hi\r\n"},
                      DisplayCase{"OnlySpacesTrimmed", "\thi \t", true, Initial + "\thi \t\r\n"},
                      DisplayCase{"LfCrIsALine", "\n\r", true, Initial + "\n\r\r\n"},
                      DisplayCase{"OwnMessage", ">> ", true, Initial + ">>\r\n"},
                      DisplayCase{"Emoji", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9"), true,
                                  Initial + QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9\r\n")}),
    [](const auto &info) { return std::string(info.param.name); });

// Fills a transcript to `length` characters with lines of x.
void fillTo(Transcript &transcript, qsizetype length)
{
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
    const QString whole = transcript.text() + c.line + QStringLiteral("\r\n");
    transcript.display(c.line);
    EXPECT_EQ(transcript.size(), c.after);
    EXPECT_EQ(transcript.text(), whole.right(c.after));
    if (std::string(c.name) == "CutBetweenCrAndLf") {
        EXPECT_EQ(transcript.text().front(), u'\n');
    }
}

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
    for (int i = 0; i < 3000; ++i) {
        transcript.display(i % 2 ? rocket + rocket : QStringLiteral("a") + rocket);
        ASSERT_LE(transcript.size(), Cap);
        ASSERT_FALSE(transcript.text().front().isLowSurrogate()) << "after append " << i;
    }
}

// The text box shows what the model holds, one block per line, however the cap cuts and however
// many appends it catches up with at once.
TEST(TranscriptView, CatchesUpWithTheModel)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    int updates = 0;
    transcript.attach(&box, [&] { ++updates; });
    EXPECT_EQ(box.toPlainText(), QStringLiteral("txtChat\n"));

    QString reference = Initial;
    int sinceUpdate = 0;
    for (int i = 0; i < 1500; ++i) {
        // Lengths that make the cap fall everywhere: mid-line, on a CR, between CR and LF.
        QString line = QString(1 + i * 37 % 301, QChar(u'a' + i % 26));
        if (i % 50 == 7)
            line = QStringLiteral("inner\nbreak");
        if (i > 1000)
            line = QString(i % 3 ? 4000 : 12000, u'L'); // a few lines fill the whole cap
        transcript.display(line);
        reference += line + QStringLiteral("\r\n");
        if (reference.size() > Cap)
            reference = reference.right(Cap);
        ASSERT_EQ(transcript.text(), reference) << "after append " << i;
        // Catch up after 1, 2, ... 60 appends in turn.
        if (++sinceUpdate >= 1 + i % 61) {
            sinceUpdate = 0;
            transcript.updateView();
            ASSERT_EQ(box.toPlainText(), transcript.shownText()) << "after append " << i;
        }
    }
    transcript.updateView();
    EXPECT_EQ(box.toPlainText(), transcript.shownText());
    EXPECT_GT(updates, 20);
}

// A character that the box would take for a block break stays in the model but not in the box,
// so the box keeps one block per line and its front is cut where the cap cuts the model.
struct BreakCase {
    const char *name;
    QChar character;
};

void PrintTo(const BreakCase &breakCase, std::ostream *os)
{
    *os << breakCase.name;
}

class BlockBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BlockBreak, KeepsOneBlockPerLine)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    transcript.attach(&box);
    const QString inside = QStringLiteral("a") + GetParam().character + QStringLiteral("b");
    for (int i = 0; i < 3000; ++i) {
        EXPECT_TRUE(transcript.display(inside + QString::number(i)));
        if (i % 7 == 0)
            transcript.updateView();
    }
    transcript.updateView();
    EXPECT_TRUE(transcript.text().endsWith(inside + QStringLiteral("2999\r\n")));
    EXPECT_EQ(box.document()->blockCount(), transcript.shownText().count(u'\n') + 1);
    EXPECT_LE(box.toPlainText().size(), Cap);
    EXPECT_TRUE(box.toPlainText().endsWith(QStringLiteral("ab2999\n")));
}

INSTANTIATE_TEST_SUITE_P(Characters, BlockBreak,
                         ::testing::Values(BreakCase{"Lf", u'\n'}, BreakCase{"Cr", u'\r'},
                                           BreakCase{"ParagraphSeparator", QChar(0x2029)},
                                           BreakCase{"BeginningOfFrame", QChar(0xfdd0)},
                                           BreakCase{"EndOfFrame", QChar(0xfdd1)}),
                         [](const auto &info) { return std::string(info.param.name); });

// The box catches up by itself on the next turn of the event loop, once for a burst.
TEST(TranscriptView, CatchesUpOnTheEventLoop)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    int updates = 0;
    transcript.attach(&box, [&] { ++updates; });
    for (int i = 0; i < 500; ++i)
        transcript.display(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 5000));
    EXPECT_EQ(box.toPlainText(), transcript.shownText());
    EXPECT_TRUE(box.toPlainText().endsWith(QStringLiteral("line 499\n")));
    EXPECT_FALSE(transcript.display(QStringLiteral("\r\n")));
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1); // nothing to catch up with
}

} // namespace
