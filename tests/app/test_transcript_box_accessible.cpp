// The transcript box as a screen reader sees it: as a read-only text box, with its text, caret,
// selection and characters on screen.
#include "app/transcript_box.h"
#include "app/transcript_box_accessible.h"
#include "support/qt_printers.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Drives the transcript box through Qt's accessibility interfaces, as a screen reader would, and
// checks the answers against the box itself or against a plain Qt text edit. The fixture shows a
// real window and looks up the box's interface once, and each test then puts its own text in.
// Changes run both ways: what is set through the interface is read back from the box, and what is
// set on the box is read back through the interface. Rectangles and points are in screen
// coordinates, so those tests map through the box's viewport. Offsets count characters over the
// whole text, with each "\n" as one character and range ends exclusive.
const QString Lines = QStringLiteral("alpha beta\n"
                                     "second line here\n"
                                     "Weather: mild, wind WSW\n");

// The states set, by name, so that a failure says which differ.
QStringList stateNames(QAccessible::State state)
{
    // The state's fields are bit-fields, so each is made a plain bool before it goes into a pair.
    // The fixed order lets two lists be compared directly. A state missing from this table would
    // differ unnoticed.
    const std::vector<std::pair<const char *, bool>> states = {
        {"disabled", bool(state.disabled)},
        {"selected", bool(state.selected)},
        {"focusable", bool(state.focusable)},
        {"focused", bool(state.focused)},
        {"pressed", bool(state.pressed)},
        {"checkable", bool(state.checkable)},
        {"checked", bool(state.checked)},
        {"checkStateMixed", bool(state.checkStateMixed)},
        {"readOnly", bool(state.readOnly)},
        {"hotTracked", bool(state.hotTracked)},
        {"defaultButton", bool(state.defaultButton)},
        {"expanded", bool(state.expanded)},
        {"collapsed", bool(state.collapsed)},
        {"busy", bool(state.busy)},
        {"expandable", bool(state.expandable)},
        {"marqueed", bool(state.marqueed)},
        {"animated", bool(state.animated)},
        {"invisible", bool(state.invisible)},
        {"offscreen", bool(state.offscreen)},
        {"sizeable", bool(state.sizeable)},
        {"movable", bool(state.movable)},
        {"selfVoicing", bool(state.selfVoicing)},
        {"selectable", bool(state.selectable)},
        {"linked", bool(state.linked)},
        {"traversed", bool(state.traversed)},
        {"multiSelectable", bool(state.multiSelectable)},
        {"extSelectable", bool(state.extSelectable)},
        {"passwordEdit", bool(state.passwordEdit)},
        {"hasPopup", bool(state.hasPopup)},
        {"modal", bool(state.modal)},
        {"active", bool(state.active)},
        {"invalid", bool(state.invalid)},
        {"editable", bool(state.editable)},
        {"multiLine", bool(state.multiLine)},
        {"selectableText", bool(state.selectableText)},
        {"supportsAutoCompletion", bool(state.supportsAutoCompletion)},
        {"searchEdit", bool(state.searchEdit)},
    };
    QStringList names;
    for (const auto &[name, set] : states) {
        if (set)
            names.append(QLatin1String(name));
    }
    return names;
}

// A shown window with the box in it, at a place on the screen away from its corner.
class TranscriptBoxAccessibleTest : public ::testing::Test {
protected:
    // The window must be on screen before anything is asked about focus or screen positions, hence
    // the wait for exposure. A fatal failure here makes GoogleTest skip the test's body, so the
    // tests use both interface pointers without checking them again.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        box = new TranscriptBox(&window);
        box->setAccessibleName(QStringLiteral("Chat transcript"));
        layout->addWidget(box);
        // Away from the screen's corner, local and screen coordinates differ, so a missing mapping
        // shows up as a wrong rectangle. The small size makes long lines wrap and long texts
        // scroll.
        window.setGeometry(140, 90, 360, 160);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        text = accessible->textInterface();
        ASSERT_NE(text, nullptr);
    }

    // Owns the box and its layout through Qt's parent links; the pointers below are not to be
    // deleted.
    QWidget window;
    TranscriptBox *box = nullptr;
    // Owned by Qt's accessibility cache and valid only while the box lives; the text interface
    // below is another face of the same object.
    QAccessibleInterface *accessible = nullptr;
    QAccessibleTextInterface *text = nullptr;
};

// The box reports the role, states and name of a read-only QPlainTextEdit of the same name, at
// rest, with the focus, disabled and hidden.
TEST_F(TranscriptBoxAccessibleTest, ReadsAsAReadOnlyPlainTextEdit)
{
    // The reference sits in the same window, so states that depend on the window are alike for
    // both.
    auto *edit = new QPlainTextEdit(&window);
    edit->setReadOnly(true);
    edit->setAccessibleName(box->accessibleName());
    window.layout()->addWidget(edit);
    edit->show();
    QAccessibleInterface *reference = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(reference, nullptr);
    // The factory must decline a class that is not its own, or Qt would not go on to its built-in
    // interface and the reference would no longer be Qt's.
    EXPECT_EQ(transcriptBoxAccessible(QStringLiteral("QPlainTextEdit"), edit), nullptr);

    // Pass sameState as false when one of the two has the focus, since their states then differ
    // rightly; role, name, description and child count must match regardless.
    const auto expectAlike = [&](const char *when, bool sameState) {
        EXPECT_EQ(accessible->role(), reference->role()) << when;
        if (sameState) {
            EXPECT_EQ(stateNames(accessible->state()), stateNames(reference->state())) << when;
        }
        EXPECT_EQ(accessible->text(QAccessible::Name), reference->text(QAccessible::Name)) << when;
        EXPECT_EQ(accessible->text(QAccessible::Description),
                  reference->text(QAccessible::Description))
            << when;
        EXPECT_EQ(accessible->childCount(), reference->childCount()) << when;
    };
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);

    // Each with the focus in turn.
    window.activateWindow();
    // A widget has the focus only while its window is active, so the waits for focus below depend
    // on this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Only one widget can have the focus at a time, so both states are taken now, with the focus
    // in the box, and compared crosswise once the edit has it: focused with focused, at rest with
    // at rest.
    const QAccessible::State boxFocused = accessible->state();
    const QAccessible::State editAtRest = reference->state();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    expectAlike("one with the focus, the other at rest", false);
    EXPECT_EQ(stateNames(boxFocused), stateNames(reference->state()));
    EXPECT_EQ(stateNames(accessible->state()), stateNames(editAtRest));
    EXPECT_TRUE(boxFocused.focused);
    EXPECT_TRUE(boxFocused.readOnly);

    // Disabling takes the focus from the edit, so from here on the two states must match in full.
    box->setEnabled(false);
    edit->setEnabled(false);
    expectAlike("disabled", true);
    box->hide();
    edit->hide();
    expectAlike("hidden", true);

    // Without a name of its own, the box must report whatever Qt reports for an unnamed edit, so
    // no fixed string is expected.
    box->setAccessibleName(QString());
    edit->setAccessibleName(QString());
    EXPECT_EQ(accessible->text(QAccessible::Name), reference->text(QAccessible::Name));
}

// Text, caret and selection go both ways: what the box holds the reader gets, and what the
// reader sets the box shows.
TEST_F(TranscriptBoxAccessibleTest, TextCaretAndSelectionRoundTrip)
{
    // The lines start at offsets 0, 11 and 28 and the text ends at 52. So 6 to 10 is "beta", and 6
    // to 18 runs over the "\n" at 10 into "second ".
    box->setPlainText(Lines);
    EXPECT_EQ(text->characterCount(), Lines.size());
    EXPECT_EQ(text->text(0, text->characterCount()), Lines);
    EXPECT_EQ(accessible->text(QAccessible::Value), Lines);
    EXPECT_EQ(text->text(6, 10), QStringLiteral("beta"));
    EXPECT_EQ(text->text(6, 18), QStringLiteral("beta\nsecond "));
    // Ends outside the text are clamped: -3 becomes 0 here, and 1000 becomes 52 below.
    EXPECT_EQ(text->text(-3, 5), QStringLiteral("alpha"));
    EXPECT_EQ(text->text(48, 1000), QStringLiteral("WSW\n"));
    EXPECT_EQ(text->text(7, 7), QString());

    // Starting at -1 shows up a call that leaves its results unset.
    int start = -1;
    int end = -1;
    // The second offset is where the caret lands, which is why 6 to 18 leaves it at 18.
    text->setSelection(0, 6, 18);
    EXPECT_EQ(box->selectedText(), QStringLiteral("beta\nsecond "));
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 18));
    EXPECT_EQ(text->cursorPosition(), 18);

    // Backwards: the caret at the start.
    text->setSelection(0, 18, 6);
    // The range is reported in ascending order even when the selection was made backwards; only
    // the caret tells the direction.
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 18));
    EXPECT_EQ(text->cursorPosition(), 6);
    EXPECT_EQ(box->caretOffset(), 6);

    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_FALSE(box->hasSelection());
    EXPECT_EQ(text->cursorPosition(), 6);
    // With nothing selected both ends read 0, not the caret's offset 6.
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 0));

    text->addSelection(11, 17);
    EXPECT_EQ(box->selectedText(), QStringLiteral("second"));
    text->setSelection(1, 0, 3); // there is one selection only
    EXPECT_EQ(box->selectedText(), QStringLiteral("second"));

    // Moving the caret drops the selection of "second" still held from above.
    text->setCursorPosition(3);
    EXPECT_EQ(box->caretOffset(), 3);
    EXPECT_EQ(text->selectionCount(), 0);

    // What the player selects the reader gets.
    box->selectAll();
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, int(Lines.size())));

    int attributesStart = -1;
    int attributesEnd = -1;
    // The box reports no text attributes, and the range for them is empty at the offset asked
    // about.
    EXPECT_EQ(text->attributes(8, &attributesStart, &attributesEnd), QString());
    EXPECT_EQ(std::make_pair(attributesStart, attributesEnd), std::make_pair(8, 8));

    // In an empty text offset 0 is already past the end, so it has no rectangle.
    box->clear();
    EXPECT_EQ(text->characterCount(), 0);
    EXPECT_EQ(text->text(0, 5), QString());
    EXPECT_EQ(text->characterRect(0), QRect());
}

// A character's rectangle lies on the screen where the box shows it, and a point in it gives the
// character back, on a wrapped line too.
TEST_F(TranscriptBoxAccessibleTest, CharacterRectAndOffsetAtPointAgreeOnScreen)
{
    const QString wrapped = QStringLiteral("a line long enough to wrap in a narrow box, ") +
                            QStringLiteral("more words than a row holds");
    box->setPlainText(Lines + wrapped + u'\n');
    const QWidget *view = box->viewport();
    const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
    // If both corners coincided, a rectangle mapped from the box instead of its viewport would
    // pass unnoticed.
    ASSERT_NE(view->mapToGlobal(QPoint(0, 0)), box->mapToGlobal(QPoint(0, 0)))
        << "the box's frame should set its view apart from its corner";

    int rows = 0;
    int lastTop = -1;
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        const QRect rect = text->characterRect(offset);
        const QRect inView = box->characterRect(offset);
        ASSERT_EQ(rect.size(), inView.size()) << "offset " << offset;
        EXPECT_EQ(rect.topLeft(), view->mapToGlobal(inView.topLeft())) << "offset " << offset;
        // Characters of one row share a top, so a new top means a new row.
        if (rect.top() != lastTop) {
            lastTop = rect.top();
            ++rows;
        }
        if (text->text(offset, offset + 1) == QStringLiteral("\n")) {
            EXPECT_LE(rect.width(), 1) << "offset " << offset; // a line end takes no room
            continue;
        }
        ASSERT_GT(rect.width(), 0) << "offset " << offset;
        EXPECT_TRUE(viewOnScreen.contains(rect)) << "offset " << offset;
        // Both halves of it, off the pixels it may share with the characters beside it.
        const int y = rect.center().y();
        // The point is one pixel in from the edge, clamped for narrow characters. With left 20 and
        // width 8, right is 27 and the points tried are at 21 and 26; at width 1 both fall on the
        // only pixel.
        EXPECT_EQ(text->offsetAtPoint(QPoint(std::min(rect.left() + 1, rect.right()), y)), offset)
            << "offset " << offset;
        EXPECT_EQ(text->offsetAtPoint(QPoint(std::max(rect.right() - 1, rect.left()), y)), offset)
            << "offset " << offset;
    }
    // Three short lines take at least three rows and an unwrapped fourth would make four, so more
    // than four proves a wrap.
    EXPECT_GT(rows, 4) << "the last line should wrap";

    // Right of a line's text, its end; off the view, nothing.
    const QRect lineEnd = text->characterRect(10);
    EXPECT_EQ(text->offsetAtPoint(QPoint(viewOnScreen.right() - 2, lineEnd.center().y())), 10);
    EXPECT_EQ(text->offsetAtPoint(viewOnScreen.topLeft() - QPoint(5, 5)), -1);
    EXPECT_EQ(text->offsetAtPoint(viewOnScreen.bottomRight() + QPoint(5, 5)), -1);
    EXPECT_EQ(text->characterRect(-1), QRect());
    // The count is one past the last character, so it is as much out of range as -1.
    EXPECT_EQ(text->characterRect(text->characterCount()), QRect());
}

// Qt's own line, word and character boundaries work on the box's text: a line with its "\n".
TEST_F(TranscriptBoxAccessibleTest, BoundariesGiveLinesAndWords)
{
    box->setPlainText(Lines);
    struct Case {
        int offset;
        QAccessible::TextBoundaryType boundary;
        int at; // -1 before, 0 at, 1 after
        QString text;
        int start;
        int end;
    };
    // Offset 27 is the second line's own "\n" and still belongs to 11 to 28. Before and after step
    // by whole lines: from 20 they give 0 to 11 and 28 to 52.
    const std::vector<Case> cases = {
        {11, QAccessible::LineBoundary, 0, QStringLiteral("second line here\n"), 11, 28},
        {20, QAccessible::LineBoundary, 0, QStringLiteral("second line here\n"), 11, 28},
        {27, QAccessible::LineBoundary, 0, QStringLiteral("second line here\n"), 11, 28},
        {0, QAccessible::LineBoundary, 0, QStringLiteral("alpha beta\n"), 0, 11},
        {30, QAccessible::LineBoundary, 0, QStringLiteral("Weather: mild, wind WSW\n"), 28, 52},
        {20, QAccessible::LineBoundary, -1, QStringLiteral("alpha beta\n"), 0, 11},
        {20, QAccessible::LineBoundary, 1, QStringLiteral("Weather: mild, wind WSW\n"), 28, 52},
        {7, QAccessible::WordBoundary, 0, QStringLiteral("beta"), 6, 10},
        {13, QAccessible::CharBoundary, 0, QStringLiteral("c"), 13, 14},
    };
    for (const Case &c : cases) {
        int start = -1;
        int end = -1;
        QString got;
        if (c.at < 0)
            got = text->textBeforeOffset(c.offset, c.boundary, &start, &end);
        else if (c.at > 0)
            got = text->textAfterOffset(c.offset, c.boundary, &start, &end);
        else
            got = text->textAtOffset(c.offset, c.boundary, &start, &end);
        EXPECT_EQ(got, c.text) << "offset " << c.offset << " boundary " << c.boundary << " at "
                               << c.at;
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(c.start, c.end))
            << "offset " << c.offset << " boundary " << c.boundary << " at " << c.at;
    }
}

// Scrolling to a line out of view brings it into view, as the player's scrolling would: the view
// stays there as lines come.
TEST_F(TranscriptBoxAccessibleTest, ScrollToSubstringBringsItsLineIntoView)
{
    QString many;
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    box->setPlainText(many);
    ASSERT_TRUE(box->followsEnd());
    const int offset = static_cast<int>(box->lineStart(5));
    const QRect viewOnScreen(box->viewport()->mapToGlobal(QPoint(0, 0)), box->viewport()->size());
    ASSERT_FALSE(viewOnScreen.intersects(text->characterRect(offset)));

    text->scrollToSubstring(offset, offset + 6);
    EXPECT_TRUE(viewOnScreen.contains(text->characterRect(offset)));
    EXPECT_LE(box->firstVisibleLine(), 5);
    EXPECT_FALSE(box->followsEnd());
    box->appendLines(QStringLiteral("line 60\n"));
    EXPECT_TRUE(viewOnScreen.contains(text->characterRect(offset)));

    // Back down to the last line, by as little as it takes.
    const int last = static_cast<int>(box->lineStart(box->lineCount() - 1));
    text->scrollToSubstring(last, last + 7);
    const QRect lastRect = text->characterRect(last);
    EXPECT_TRUE(viewOnScreen.contains(lastRect));
    // Coming from above, the least scrolling leaves the last line at the bottom, with less than
    // about a row's height under it.
    EXPECT_GE(lastRect.bottom(), viewOnScreen.bottom() - lastRect.height());

    // A line already in view stays where it is.
    const QRect before = text->characterRect(last);
    // Equal rectangles on screen mean that the view did not move at all.
    text->scrollToSubstring(last, last + 1);
    EXPECT_EQ(text->characterRect(last), before);
}

} // namespace
