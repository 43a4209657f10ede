// The message box's Tab completion and line history, on a box of its own.
#include "app/chat_input.h"
#include "support/qt_printers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A box and a button share one shown window, so that a Tab which completes nothing has somewhere
// to move the focus. The user list mixes leading marks and letter cases, and holds the player's
// own nickname, "ace".
class ChatInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
    }

    // Types the text after what the box holds, then presses the keys.
    QString typed(const QString &text, std::initializer_list<Qt::Key> keys = {Qt::Key_Tab})
    {
        // An empty text sends the keys alone, so successive calls walk on from where the last one
        // stopped.
        QTest::keyClicks(box, text);
        for (const Qt::Key key : keys)
            QTest::keyClick(box, key);
        return box->text();
    }

    // The order matters: window is built first and destroyed last, as it owns box and next, and
    // input is destroyed before the list its callback reads.
    QWidget window;
    QLineEdit *box = new QLineEdit(&window);
    QPushButton *next = new QPushButton(QStringLiteral("next"), &window);
    QStringList users = {"@bob", "+Bobby", "ace", "~&Carol", "bo[b]"};
    ChatInput input{box, [this] { return users; }, [] { return QStringLiteral("ace"); }, &window};
};

struct CompletionCase {
    const char *name;
    QStringList speakers; // the latest last
    QString before;       // in the box, the cursor at its end, when the keys are pressed
    int tabs;
    QString after;
};

void PrintTo(const CompletionCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes only the parameter interface, because ChatInputTest already brings the Test base that
// TestWithParam would add a second time.
class Completion : public ChatInputTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersTheUsersNicknames)
{
    const CompletionCase &c = GetParam();
    // Speakers come without marks and in any case: noting "BOB" moves "@bob" to the front, and the
    // user list's spelling is what gets inserted.
    for (const QString &nick : c.speakers)
        input.noteSpeaker(nick);
    QTest::keyClicks(box, c.before);
    for (int i = 0; i < c.tabs; ++i)
        QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), c.after);
    EXPECT_EQ(box->cursorPosition(), box->text().size());
    EXPECT_TRUE(box->hasFocus());
}

// Three nicknames match "bo". Without speakers they come as bo[b], bob, Bobby, since '[' sorts
// before 'b', so the fourth Tab is back at bo[b].
INSTANTIATE_TEST_SUITE_P(
    Cases, Completion,
    ::testing::Values(CompletionCase{"StartOfLineEndsWithColon", {}, "Car", 1, "Carol: "},
                      CompletionCase{"AnyCaseAndNoMarks", {}, "car", 1, "Carol: "},
                      CompletionCase{"AlphabetWithoutSpeakers", {}, "bo", 1, "bo[b]: "},
                      CompletionCase{"TabAgainCycles", {}, "bo", 2, "bob: "},
                      CompletionCase{"CycleComesRound", {}, "bo", 4, "bo[b]: "},
                      CompletionCase{"LatestSpeakerFirst", {"bob", "Bobby"}, "bo", 1, "Bobby: "},
                      CompletionCase{"ThenTheSpeakerBefore", {"bob", "Bobby"}, "bo", 2, "bob: "},
                      CompletionCase{
                          "SpeakerAgainMovesFirst", {"bob", "Bobby", "BOB"}, "bo", 1, "bob: "},
                      CompletionCase{"InsideTheLineASpace", {}, "hi car", 1, "hi Carol "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatInputTest, TextAfterTheCursorStaysAndAnEditStartsAfresh)
{
    QTest::keyClicks(box, "hi  there");
    box->setCursorPosition(3);
    QTest::keyClicks(box, "car");
    QTest::keyClick(box, Qt::Key_Tab);
    // The word was typed between two spaces, so the one after it serves and none is added; 3 + 5
    // letters put the cursor at 8.
    EXPECT_EQ(box->text(), "hi Carol there");
    EXPECT_EQ(box->cursorPosition(), 8);

    // A key between two Tabs completes the new word instead of cycling.
    box->setText(QString());
    EXPECT_EQ(typed("bo"), "bo[b]: ");
    EXPECT_EQ(typed("and Bobb"), "bo[b]: and Bobby ");
}

// The player's own nickname is never offered. With nothing to complete the focus stays, so the
// next keys still reach the box; Shift+Tab and Ctrl+Tab move it on, so the keyboard is not caught.
TEST_F(ChatInputTest, NothingToCompleteKeepsTheFocus)
{
    for (const char *text : {"", "zz", "hi ", "hi ac"}) {
        SCOPED_TRACE(text);
        box->setText(QString::fromLatin1(text));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->text(), text);
        EXPECT_TRUE(box->hasFocus());
        QTest::keyClicks(box, "x");
        EXPECT_EQ(box->text(), QString::fromLatin1(text) + u'x');
    }
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } leave[] = {{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier},
                 {"CtrlTab", Qt::Key_Tab, Qt::ControlModifier},
                 {"CtrlShiftTab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}};
    for (const auto &keys : leave) {
        SCOPED_TRACE(keys.name);
        box->setText("bo");
        box->setFocus();
        QTest::keyClick(box, keys.key, keys.modifiers);
        EXPECT_TRUE(next->hasFocus());
        EXPECT_EQ(box->text(), "bo");
    }
}

TEST_F(ChatInputTest, UpAndDownGoThroughTheLinesSentAndBackToTheDraft)
{
    EXPECT_EQ(typed("draft", {Qt::Key_Up}), "draft"); // nothing sent yet
    box->clear();
    for (const char *line : {"one", "two", "three"})
        input.noteSent(QString::fromLatin1(line));

    EXPECT_EQ(typed("half", {Qt::Key_Up}), "three");
    EXPECT_EQ(typed("", {Qt::Key_Up, Qt::Key_Up}), "one");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "one"); // the oldest stays
    EXPECT_EQ(typed("", {Qt::Key_Down}), "two");
    // Down from "two" passes "three" and then brings back the unsent "half".
    EXPECT_EQ(typed("", {Qt::Key_Down, Qt::Key_Down}), "half");
    EXPECT_EQ(typed("", {Qt::Key_Down}), "half");

    // A line sent from the middle of the history: the next Up starts again at the newest.
    typed("", {Qt::Key_Up, Qt::Key_Up});
    input.noteSent(box->text());
    box->clear();
    // The history is now one, two, three, two, so Up gives the resent line and then "three".
    EXPECT_EQ(typed("", {Qt::Key_Up}), "two");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "three");
}

// As in a shell: what is being typed, and each recalled line edited, stay as left until a line
// is sent; Escape brings back the lines as they were sent.
TEST_F(ChatInputTest, EditsOfRecalledLinesStayUntilSentOrEscape)
{
    for (const char *line : {"one", "two", "three"})
        input.noteSent(QString::fromLatin1(line));

    EXPECT_EQ(typed("typing", {Qt::Key_Up, Qt::Key_Down}), "typing");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "three");
    EXPECT_EQ(typed("!", {Qt::Key_Up}), "two");
    EXPECT_EQ(typed("?", {Qt::Key_Down}), "three!");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "two?");
    EXPECT_EQ(typed("", {Qt::Key_Down, Qt::Key_Down}), "typing");

    EXPECT_EQ(typed("", {Qt::Key_Up, Qt::Key_Escape}), "three");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "two");
    EXPECT_EQ(typed("", {Qt::Key_Down, Qt::Key_Down}), "typing");

    EXPECT_EQ(typed("", {Qt::Key_Up, Qt::Key_Up}), "two");
    EXPECT_EQ(typed(" more", {}), "two more");
    input.noteSent(box->text());
    box->clear();
    EXPECT_EQ(typed("", {Qt::Key_Up}), "two more");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "three");
    EXPECT_EQ(typed("", {Qt::Key_Up}), "two");
}

TEST_F(ChatInputTest, HistoryKeepsTheLatestHundred)
{
    for (int i = 0; i < ChatInput::MaxHistory + 20; ++i)
        input.noteSent(QString::number(i));
    QString oldest;
    for (int i = 0; i < ChatInput::MaxHistory + 5; ++i) {
        QTest::keyClick(box, Qt::Key_Up);
        oldest = box->text();
    }
    EXPECT_EQ(oldest, "20");
}

} // namespace
