/*
 * Drives a whole frmMain and reads the results from its child widgets, found by object name. No
 * chat server takes part: the tests emit the ChatSession's signals themselves and watch how the
 * window answers. Controls come into being in stages, the Help controls and the server list when
 * their tab is first chosen and the chat boxes at the connected signal, so a test must take those
 * steps before it looks them up. Expected places are written in twips, 15 to the pixel, and
 * converted with the window's own twipsToPixels.
 */
#include "app/main_window.h"
#include "app/status_line.h"
#include "app/transcript_view.h"
#include "chat/chat_connection.h"
#include "chat/chat_session.h"
#include "game/settings_file.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The text of the line the transcript's caret is on, and whether the caret is in view.
QString caretLine(QPlainTextEdit *box)
{
    // A block is a whole line of the text even when it is wrapped over several rows, so the result
    // can be compared with the line as it was displayed.
    return box->textCursor().block().text();
}

bool caretInView(QPlainTextEdit *box)
{
    // cursorRect is in viewport coordinates: a caret scrolled off the top has a negative top, one
    // below the box a bottom beyond the viewport's height.
    const QRect caret = box->cursorRect();
    return caret.top() >= 0 && caret.bottom() <= box->viewport()->height();
}

class MainWindowTest : public ::testing::Test {
protected:
    template <typename T> T *child(const char *name)
    {
        // Gives null when no such child exists yet, or when it is of another type; tests use that
        // to show that a control has not been made.
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    QRect pixels(float left, float top, float width, float height)
    {
        // Each number is converted by itself, as a position or a size. Converting the right edge
        // and subtracting could differ by a pixel through rounding.
        return QRect(frmMain::twipsToPixels(left), frmMain::twipsToPixels(top),
                     frmMain::twipsToPixels(width), frmMain::twipsToPixels(height));
    }

    // The lobby's boxes, made and shown as when a connection is made.
    void openLobbyBoxes() { emit child<chat::ChatSession>("chatSession")->connected(); }

    // Declared before the window, so it is destroyed after it and the folder still exists while
    // the window is being torn down.
    QTemporaryDir folder;
    frmMain window{folder.path()};
};

TEST_F(MainWindowTest, ControlTreeAsDesigned)
{
    EXPECT_EQ(window.windowTitle(), "Velmora Falqueron - Multiplayer Doodahrix");
    EXPECT_EQ(window.objectName(), "frmMain");
    // Pairs of a control and the parent it must sit in. The table is walked twice, before and
    // after the late controls are made.
    const struct {
        const char *name;
        const char *parent;
    } tree[] = {
        {"TabStrip1", "frmMain"},   {"picBottom", "frmMain"},     {"cmdRunGame", "picBottom"},
        {"lblStatus", "picBottom"}, {"fraHelp", "frmMain"},       {"picHelp", "fraHelp"},
        {"txtHelp", "fraHelp"},     {"fraGameScan", "frmMain"},   {"cmdUserINI", "fraGameScan"},
        {"cmdScan", "fraGameScan"}, {"fraLobby", "frmMain"},      {"fraIRC", "fraLobby"},
        {"Label1", "fraIRC"},       {"txtIRCNick", "fraIRC"},     {"cmdIRCConnect", "fraIRC"},
        {"txtChat", "fraLobby"},    {"lstChatUsers", "fraLobby"}, {"txtChatMsg", "fraLobby"}};
    // The Help panel's controls wait for the panel, the lobby's boxes for the first connection,
    // the sockets for the first Connect and the first scan: the window's first paint needs none.
    const QStringList later = {"picHelp", "txtHelp", "txtChat", "lstChatUsers", "txtChatMsg"};
    // Looked up as plain QWidget, so that a control of an unexpected class would be noticed as
    // well.
    for (const QString &name : later)
        EXPECT_EQ(window.findChild<QWidget *>(name), nullptr) << name.toStdString();
    EXPECT_EQ(window.findChild<QTcpSocket *>("WSChat"), nullptr);
    EXPECT_EQ(window.findChild<QUdpSocket *>("WSProbe"), nullptr);
    for (const auto &entry : tree) {
        if (later.contains(QLatin1String(entry.name)))
            continue;
        auto *widget = child<QWidget>(entry.name);
        // Stops the test here, since the next line goes through the pointer.
        ASSERT_NE(widget, nullptr) << entry.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), entry.parent) << entry.name;
    }
    EXPECT_EQ(child<QLabel>("lblStatus")->text(), "Status :)");
    // Choosing the Help tab makes its controls; going back to the first tab restores the index
    // that is checked further down.
    child<QTabWidget>("TabStrip1")->setCurrentIndex(2);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(0);
    openLobbyBoxes();
    // This time no entry is skipped: the late controls must have the right parents too.
    for (const auto &entry : tree) {
        auto *widget = child<QWidget>(entry.name);
        ASSERT_NE(widget, nullptr) << entry.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), entry.parent) << entry.name;
    }
    // These are txtHelp and txtChat. A third would mean that a box had been made twice.
    EXPECT_EQ(window.findChildren<QPlainTextEdit *>().size(), 2);

    EXPECT_EQ(child<QPushButton>("cmdRunGame")->text(), "Launch Velmora");
    EXPECT_EQ(child<QPushButton>("cmdUserINI")->text(), "Update User.ini");
    EXPECT_EQ(child<QPushButton>("cmdScan")->text(), "Scan for Games");
    EXPECT_EQ(child<QGroupBox>("fraIRC")->title(), "IRC Settings");
    EXPECT_EQ(child<QLabel>("Label1")->text(), "Nickname");
    EXPECT_EQ(child<QLineEdit>("txtIRCNick")->text(), "");
    EXPECT_EQ(child<QPushButton>("cmdIRCConnect")->text(), "Connect");
    EXPECT_EQ(child<QLineEdit>("txtChatMsg")->text(), "Hello");
    // The box starts out holding its own name, seven characters, which the caret test on the tabs
    // counts on.
    EXPECT_EQ(child<QPlainTextEdit>("txtChat")->toPlainText(), "txtChat");
    EXPECT_TRUE(child<QPlainTextEdit>("txtHelp")->isReadOnly());
    EXPECT_TRUE(child<QPlainTextEdit>("txtChat")->isReadOnly());

    auto *tabs = child<QTabWidget>("TabStrip1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Chat Lobby");
    EXPECT_EQ(tabs->tabText(1), "Game Scan");
    EXPECT_EQ(tabs->tabText(2), "Help");
    EXPECT_EQ(tabs->currentIndex(), 0);

    const testsupport::FormControls form(window);
    ASSERT_TRUE(form.TimerLazy);
    EXPECT_EQ(form.TimerLazy->interval(), 20000);
    // The interval is set beforehand, but nothing may tick before there is something to wait for.
    EXPECT_FALSE(form.TimerLazy->isActive());
    EXPECT_TRUE(form.chatHostList().isEmpty());

    for (const char *name :
         {"txtIRCNick", "txtChat", "txtChatMsg", "lstChatUsers", "txtHelp", "picHelp"})
        EXPECT_FALSE(child<QWidget>(name)->accessibleName().isEmpty()) << name;
    // The status line is announced by its text, whatever a handler last wrote there.
    auto *status = child<QLabel>("lblStatus");
    // Set directly on the label, without the window's handlers, so the accessible name has to
    // follow the text itself and not some copy made by a handler.
    status->setText("Finished Game Scan");
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(status);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Finished Game Scan");
}

TEST_F(MainWindowTest, ServerListIsMadeWithItsPanel)
{
    // The window's first paint has no need of it.
    EXPECT_EQ(child<QTreeView>("lstGames"), nullptr);
    // Choosing the tab is what makes the list, even though the window has not been shown in this
    // test.
    child<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    auto *games = child<QTreeView>("lstGames");
    ASSERT_NE(games, nullptr);
    EXPECT_EQ(games->parentWidget()->objectName(), "fraGameScan");
    EXPECT_FALSE(games->accessibleName().isEmpty());
    const QStringList headings = {"Server IP", "Name",        "Game Mode", "Level",
                                  "Players",   "Max Players", "Ping",      "Hosted by"};
    // Widths in twips, in the order of the headings: 1200 becomes 80 pixels.
    const int widths[] = {1000, 1000, 1400, 1000, 1000, 1200, 700, 1400};
    ASSERT_EQ(games->model()->columnCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(games->model()->headerData(i, Qt::Horizontal).toString(), headings[i]);
        EXPECT_EQ(games->columnWidth(i), frmMain::twipsToPixels(widths[i]));
    }
    EXPECT_TRUE(games->header()->defaultAlignment() & Qt::AlignLeft);
    EXPECT_EQ(games->model()->rowCount(), 0);

    // In the tab order between the Help frame and the Scan button.
    QStringList chain;
    QWidget *const first = child<QWidget>("TabStrip1");
    QWidget *next = first;
    // The focus chain is a ring, so the walk ends when it is back at its start. The test for i ==
    // 0 lets it take the first step, and the bound of 500 ends it if the chain never returns
    // there.
    for (int i = 0; i < 500 && (i == 0 || next != first); ++i, next = next->nextInFocusChain())
        chain << next->objectName();
    // indexOf gives -1 for a missing name, so an absent lstGames fails this check and an absent
    // cmdScan fails the next.
    EXPECT_LT(chain.indexOf("fraHelp"), chain.indexOf("lstGames")) << chain.join(' ').toStdString();
    EXPECT_LT(chain.indexOf("lstGames"), chain.indexOf("cmdScan")) << chain.join(' ').toStdString();
    // Leaving the panel and choosing it again must reuse the list, not make a second one.
    child<QTabWidget>("TabStrip1")->setCurrentIndex(0);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    EXPECT_EQ(window.findChildren<QTreeView *>().size(), 1);
}

// The controls made when first needed take the places in the Tab order that they had when the
// window made every control at once.
TEST_F(MainWindowTest, ControlsMadeLaterKeepTheirTabOrder)
{
    // The controls are made in another order than the expected one: the chat boxes come first
    // here, yet txtHelp must stand before them in the chain. Simply appending each new control
    // would fail.
    openLobbyBoxes();
    child<QTabWidget>("TabStrip1")->setCurrentIndex(2);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    const QStringList expected = {"TabStrip1",  "cmdRunGame", "txtHelp",      "cmdIRCConnect",
                                  "txtIRCNick", "txtChatMsg", "lstChatUsers", "txtChat",
                                  "lstGames",   "cmdScan",    "cmdUserINI"};
    QStringList chain;
    QWidget *next = &window;
    // Walks the ring once from the window itself. Frames, viewports and other widgets are in the
    // chain as well, so only the expected names are kept; a control made twice would appear twice
    // and break the comparison.
    for (int i = 0; i < 500 && (i == 0 || next != &window); ++i, next = next->nextInFocusChain()) {
        if (expected.contains(next->objectName()))
            chain << next->objectName();
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, HelpPanelHoldsItsTextOnceChosen)
{
    // Its text and font are loaded with the panel, after the window's first paint.
    EXPECT_EQ(child<QPlainTextEdit>("txtHelp"), nullptr);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(2);
    auto *help = child<QPlainTextEdit>("txtHelp");
    ASSERT_NE(help, nullptr);
    // isVisible is false for a child of a window that is not shown, as here, so the second half
    // allows for that.
    EXPECT_TRUE(help->isVisible() || !window.isVisible());
    EXPECT_EQ(help->document()->blockCount(), 20);
    // Blocks are numbered from 0, so this is the third line of the text.
    EXPECT_EQ(help->document()->findBlockByNumber(2).text(),
              "Velmora Falqueron - Multiplayer Doodahrix");
    EXPECT_TRUE(help->font().fixedPitch());
    // Chosen again, the panel is not filled twice.
    child<QTabWidget>("TabStrip1")->setCurrentIndex(0);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(2);
    // A second filling that appended the text would raise the count above 20; a second box would
    // show in the next check.
    EXPECT_EQ(help->document()->blockCount(), 20);
    EXPECT_EQ(window.findChildren<QPlainTextEdit *>("txtHelp").size(), 1);
}

TEST_F(MainWindowTest, StartsOnLobbyWithOnlyTheSettingsFrame)
{
    window.show();
    // Visibility is asked of each widget together with its parents, so the window must be up
    // before the checks below can tell the panels apart.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(child<QWidget>("fraLobby")->isVisible());
    EXPECT_TRUE(child<QWidget>("fraLobby")->isEnabled());
    EXPECT_FALSE(child<QWidget>("fraGameScan")->isVisible());
    EXPECT_FALSE(child<QWidget>("fraHelp")->isVisible());
    EXPECT_TRUE(child<QWidget>("fraIRC")->isVisible());
    // Null, not merely hidden: these boxes have not been made yet.
    for (const char *name : {"txtChat", "lstChatUsers", "txtChatMsg"})
        EXPECT_EQ(child<QWidget>(name), nullptr) << name;
    // The first connection shows them.
    openLobbyBoxes();
    for (const char *name : {"txtChat", "lstChatUsers", "txtChatMsg"}) {
        ASSERT_NE(child<QWidget>(name), nullptr) << name;
        EXPECT_TRUE(child<QWidget>(name)->isVisible()) << name;
    }
}

TEST_F(MainWindowTest, ChildrenLandWhereTheLayoutPutsThem)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An outer size of 800 x 600 pixels, frame included, is 12000 x 9000 twips.
    const QSize frame = window.frameGeometry().size() - window.size();
    // resize takes the size without the window frame, so the frame is subtracted to reach an outer
    // size of 800 by 600.
    window.resize(QSize(800, 600) - frame);
    // The window system may apply the new size later, so the check is repeated while events are
    // processed. The geometry below means nothing before this holds.
    QTRY_COMPARE(window.frameGeometry().size(), QSize(800, 600));

    EXPECT_EQ(child<QWidget>("TabStrip1")->geometry(), pixels(120, 120, 11650, 7850));
    for (const char *frame : {"fraLobby", "fraGameScan", "fraHelp"})
        EXPECT_EQ(child<QWidget>(frame)->geometry(), pixels(220, 470, 11400, 7400)) << frame;
    child<QTabWidget>("TabStrip1")->setCurrentIndex(1); // the server list is made with its panel
    child<QTabWidget>("TabStrip1")->setCurrentIndex(2); // the Help panel's controls with theirs
    openLobbyBoxes();
    EXPECT_EQ(child<QWidget>("lstGames")->geometry(), pixels(120, 240, 11150, 6400));
    EXPECT_EQ(child<QWidget>("cmdScan")->geometry(), pixels(9900, 6780, 1335, 495));
    EXPECT_EQ(child<QWidget>("cmdUserINI")->geometry(), pixels(8400, 6780, 1335, 495));
    EXPECT_EQ(child<QWidget>("txtChat")->geometry(), pixels(120, 240, 9125, 6700));
    EXPECT_EQ(child<QWidget>("lstChatUsers")->geometry(), pixels(9375, 240, 1875, 7100));
    EXPECT_EQ(child<QWidget>("txtChatMsg")->geometry(), pixels(120, 7000, 9110, 300));
    EXPECT_EQ(child<QWidget>("picHelp")->geometry(), pixels(120, 240, 11150, 975));
    EXPECT_EQ(child<QWidget>("txtHelp")->geometry(), pixels(120, 1320, 11150, 5900));
    EXPECT_EQ(child<QWidget>("cmdRunGame")->geometry(), pixels(10300, 120, 1455, 435));
    EXPECT_EQ(child<QWidget>("lblStatus")->geometry(), pixels(120, 240, 8535, 375));
    // The bottom bar is placed in pixels from the inner size: 41 high, as wide as the window and
    // flush with its lower edge. The twip rectangles above start from the outer size.
    EXPECT_EQ(child<QWidget>("picBottom")->geometry(),
              QRect(0, window.height() - 41, window.width(), 41));
    // Neither this frame's place nor its size follows from the window's size.
    EXPECT_EQ(child<QWidget>("fraIRC")->geometry(), pixels(120, 240, 3375, 1455));

    window.resize(100, 50); // below the minimum: grown back to 5000 twips
    // Outer size in twips, at 15 to the pixel.
    const auto outer = [this] { return window.frameGeometry().size() * 15; };
    QTRY_VERIFY(outer().width() >= 5000 && outer().height() >= 5000);
    // 5000 twips are 333.3 pixels, so the smallest whole size that will do is 334 pixels, or 5010
    // twips. The bound allows one pixel more, 5025, but not 5040, so a window that grew too far is
    // caught.
    EXPECT_LT(outer().width(), 5000 + 30);
    // The strip is 350 twips narrower than the window, as in 12000 - 350 = 11650 above. It is
    // worked out from the size actually reached, showing that the layout ran again after the
    // window grew.
    EXPECT_EQ(child<QWidget>("TabStrip1")->width(),
              frmMain::twipsToPixels(static_cast<float>(outer().width() - 350)));
}

TEST_F(MainWindowTest, TabsSwitchPanelsAndLobbyMovesCaret)
{
    window.show();
    openLobbyBoxes();
    auto *tabs = child<QTabWidget>("TabStrip1");
    auto *chat = child<QPlainTextEdit>("txtChat");
    // Puts the caret where the lobby would not leave it, so that a later move to the end can be
    // seen.
    chat->moveCursor(QTextCursor::Start);

    // Going to another panel must not touch the caret; only the return to the lobby does.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(child<QWidget>("fraLobby")->isVisible());
    EXPECT_TRUE(child<QWidget>("fraGameScan")->isVisible());
    EXPECT_FALSE(child<QWidget>("fraHelp")->isVisible());
    EXPECT_EQ(chat->textCursor().position(), 0);

    tabs->setCurrentIndex(2);
    EXPECT_FALSE(child<QWidget>("fraGameScan")->isVisible());
    EXPECT_TRUE(child<QWidget>("fraHelp")->isVisible());
    EXPECT_EQ(chat->textCursor().position(), 0);

    tabs->setCurrentIndex(0);
    EXPECT_TRUE(child<QWidget>("fraLobby")->isVisible());
    EXPECT_FALSE(child<QWidget>("fraHelp")->isVisible());
    // Just before the final line end: at the end of "txtChat".
    EXPECT_EQ(chat->textCursor().position(), 7);

    // A caption that is none of the three changes nothing.
    tabs->setTabText(1, "Elsewhere");
    // The panel is chosen by the tab's caption, not its index: with index 1 renamed, the lobby
    // stays in view.
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(child<QWidget>("fraLobby")->isVisible());
    EXPECT_FALSE(child<QWidget>("fraGameScan")->isVisible());
}

// New lines keep the box at its end, unless the player has scrolled back to read.
TEST_F(MainWindowTest, TranscriptFollowsNewLinesOnlyFromItsEnd)
{
    testsupport::FormControls form(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openLobbyBoxes();
    QScrollBar *bar = form.txtChat->verticalScrollBar();
    const auto displayLines = [&](int count) {
        // The lines go through the session's transcript, not straight into the box, so the code
        // that decides whether to follow them is part of the test.
        for (int i = 0; i < count; ++i)
            form.chatSession->transcript().display(QStringLiteral("line %1 of the evening").arg(i));
    };
    displayLines(60);
    // All of this must hold at once: the text ends with the line and its line end, the caret is on
    // that line and not on the empty one after it, the caret is in view, and the bar has moved
    // well away from the top.
    const auto showsTheEnd = [&](const char *lastLine) {
        return form.chatTranscript().endsWith(QLatin1String(lastLine) + QLatin1String("\r\n")) &&
               caretLine(form.txtChat) == QLatin1String(lastLine) && caretInView(form.txtChat) &&
               bar->value() > 10;
    };
    // The box may catch up only after some turns of the event loop, so the condition is polled,
    // not checked once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsTheEnd("line 59 of the evening"); }))
        << bar->value() << " of " << bar->maximum();

    // Unlike setValue, setSliderPosition also triggers the slider action that a drag does. The bar
    // counts lines, so 3 puts the fourth line at the top.
    bar->setSliderPosition(3); // as the player drags it
    displayLines(5);
    // Gives a wrong jump to the end time to happen; checked at once, the bar would stand at 3 in
    // either case.
    QTest::qWait(200);
    EXPECT_EQ(bar->value(), 3) << "maximum " << bar->maximum();

    // Back at its maximum, the bar says that the player wants to follow again, so the next line
    // must be followed.
    bar->setSliderPosition(bar->maximum());
    form.chatSession->transcript().display(QStringLiteral("back at the end"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsTheEnd("back at the end"); }))
        << bar->value() << " of " << bar->maximum();

    // The wheel scrolls back as the bar does.
    const QPoint middle = form.txtChat->viewport()->rect().center();
    // An angle of 120 is one notch of an ordinary wheel, positive for scrolling up. The event goes
    // to the viewport, where the real ones arrive.
    QWheelEvent wheel(middle, form.txtChat->viewport()->mapToGlobal(middle), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.txtChat->viewport(), &wheel);
    const int scrolledTo = bar->value();
    // Makes sure that the wheel did scroll back. Otherwise the box would still be at its end and
    // would rightly follow the next lines.
    ASSERT_LT(scrolledTo, bar->maximum());
    displayLines(5);
    QTest::qWait(200);
    EXPECT_EQ(bar->value(), scrolledTo) << "maximum " << bar->maximum();
}

// Lines too long for the box's width take two rows each. The lobby's first lines come while the
// box is still hidden (the connect waits for the welcome); once shown, it follows the new ones.
TEST_F(MainWindowTest, TranscriptShownAfterABurstFollowsWrappedLines)
{
    testsupport::FormControls form(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openLobbyBoxes();
    // Hidden again by hand, since the connected signal has just shown it.
    form.txtChat->hide();
    const auto line = [](int i) {
        // arg replaces both places of %1, so line(7) comes from pilot7 and carries message 7: each
        // line is unique, and finding the caret on it shows exactly how far the box has come.
        return QStringLiteral(":pilot%1!pilot@127.0.0.9 PRIVMSG #skirmora :message %1, looking for "
                              "a wingman tonight, anyone up for a dogfight over the canyon?")
            .arg(i);
    };
    for (int i = 0; i < 200; ++i)
        form.chatSession->transcript().display(line(i));
    // Lets any delayed catching up run out while the box is still hidden, so that showing it is
    // what has to bring it right.
    QTest::qWait(2 * TranscriptView::CatchUpMs);
    form.txtChat->show();
    const auto showsTheEnd = [&](int last) {
        return caretLine(form.txtChat) == line(last) && caretInView(form.txtChat);
    };
    // Used only in the failure message: the line found two pixels above the viewport's lower edge,
    // which is the last one a reader would see.
    const auto shownLast = [&] {
        const QPoint bottom(1, form.txtChat->viewport()->height() - 2);
        return form.txtChat->cursorForPosition(bottom).block().text().toStdString();
    };
    // The burst was numbered 0 to 199, so the next line is 200.
    int last = 199;
    for (int second = 0; second < 3; ++second) {
        for (int i = 0; i < 10; ++i) {
            form.chatSession->transcript().display(line(++last));
            QTest::qWait(100);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsTheEnd(last); }, 3000))
            << "after " << second + 1 << " s the box shows up to " << shownLast();
    }
}

// The line keeps its place and size; a text too long for it is drawn cut with "...", and is
// whole in its tool tip and for a screen reader.
TEST_F(MainWindowTest, LongStatusIsCutOnScreenAndWholeElsewhere)
{
    auto *status = child<StatusLine>("lblStatus");
    ASSERT_NE(status, nullptr);
    window.show();
    const QRect place = status->geometry();
    const QString text = QStringLiteral(
        "Lost the connection to the chat server: Closing Link: ace[192.0.2.7] (G-lined: "
        "spamming (expires in 1 hour)). Trying again at 12:00:05.");
    // Sent as the session would send it, so the window's own handler does the writing.
    emit child<chat::ChatSession>("chatSession")->statusChanged(text);
    // A long text must not stretch the label or push other controls aside.
    EXPECT_EQ(status->geometry(), place);
    EXPECT_EQ(status->text(), text);
    EXPECT_EQ(status->toolTip(), text);
    const QString shown = status->shownText();
    // Qt draws the cut as one ellipsis character, or as three dots in a font that lacks it.
    EXPECT_TRUE(shown.endsWith(u'\u2026') || shown.endsWith(QLatin1String("...")))
        << shown.toStdString();
    // Measured in the label's own font against the room inside its margins.
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
    EXPECT_TRUE(text.startsWith(shown.chopped(1).trimmed()));
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(status);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), text);
    EXPECT_EQ(spoken->text(QAccessible::Description), text);

    // A short text after a long one must be drawn whole, with nothing left over from the earlier
    // cut.
    emit child<chat::ChatSession>("chatSession")->statusChanged("Connected to IRC server.");
    EXPECT_EQ(status->shownText(), "Connected to IRC server.");
}

// The program's own wordings fit the line at the window's first size, cut by nothing; so does
// the wait after a lost connection, with the chat server's plainest reasons before it.
TEST_F(MainWindowTest, OwnStatusTextsFitTheLine)
{
    auto *status = child<StatusLine>("lblStatus");
    ASSERT_NE(status, nullptr);
    window.show();
    // Measured in the window's own font; a platform that has none of its families (Wine's
    // offscreen one) draws some other, of another width.
    const QFontInfo font(status->font());
    // Leaves the test out where the font is another one or larger than 12 pixels, since its widths
    // would say nothing about the real window.
    if (!QStringList{"Microsoft Sans Serif", "MS Sans Serif", "Liberation Sans", "DejaVu Sans"}
             .contains(font.family()) ||
        font.pixelSize() > 12)
        GTEST_SKIP() << "no font of the window's here: " << font.family().toStdString() << ", "
                     << font.pixelSize() << " px";
    // Returns an AssertionResult, so a failure names the text, its width and the room there was.
    const auto fits = [status] {
        return status->shownText() == status->text()
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure()
                         << status->text().toStdString() << ": "
                         << status->fontMetrics().horizontalAdvance(status->text()) << " > "
                         << status->contentsRect().width();
    };
    // The window is not resized, so these are measured at the width it opens with.
    for (const char *text : {
             "User.ini updated. Its place could not be remembered: settings.ini could not be "
             "written.",
             "No servers found: user.ini was not changed. Scan for games first.",
             "Error: user.ini was not changed: its encoding could not be told for sure.",
             settings::TooLargeText,
         }) {
        status->setStatus(QString::fromLatin1(text));
        EXPECT_TRUE(fits());
    }
    auto *chat = child<chat::ChatSession>("chatSession");
    for (const char *lost : {
             "Lost the connection to the chat server: the server closed the connection.",
             "Could not reach the chat server irc.afternet.org: the server refused the "
             "connection.",
         }) {
        // The window adds the time of the next attempt to the reason, so what must fit is the two
        // together, not the reason alone.
        emit chat->connectionLost(QString::fromLatin1(lost));
        EXPECT_TRUE(status->text().startsWith(QString::fromLatin1(lost) + " Trying again at "))
            << status->text().toStdString();
        EXPECT_TRUE(fits());
    }
}

// The box is modal to the window alone and the loop runs on: what it tells is on the status line
// already, not "IRC Connecting....wait.." behind it until OK.
TEST_F(MainWindowTest, ErrorInABoxIsOnTheStatusLineAtOnce)
{
    // The switch is shared by the whole program, so it is set back at the end; while it is off, a
    // box really opens.
    dialogs::setHeadless(false);
    window.show();
    auto *chat = child<chat::ChatSession>("chatSession");
    // Leaves the waiting text on the line, so that the refusal has something to replace.
    emit chat->statusChanged("IRC Connecting....wait..");
    const QString refused =
        "Error: the chat server's certificate could not be verified: it has expired.";
    emit chat->connectFailed(refused, chat::ConnectFailure::CertificateRefused);
    // The test gets here while the box is still open: the emit above returned without waiting for
    // OK.
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), refused);
    EXPECT_EQ(child<QLabel>("lblStatus")->text(), refused);
    box->button(QMessageBox::Ok)->click();
    // Closing the box must not bring back the waiting text or clear the line.
    EXPECT_EQ(child<QLabel>("lblStatus")->text(), refused);
    dialogs::setHeadless(true);
}

TEST_F(MainWindowTest, StatusLineIsPlainText)
{
    auto *status = child<QLabel>("lblStatus");
    // QLabel's default, AutoText, would draw text that looks like markup as rich text, and chat
    // servers have a say in what appears here.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    status->setText("<b>Probeing...</b><img src=x>");
    EXPECT_EQ(status->text(), "<b>Probeing...</b><img src=x>");
}

TEST_F(MainWindowTest, CloseEndsProcessWithStatusZero)
{
    window.show();
    EXPECT_EQ(testsupport::closeInEventLoop(window), 0);
    // A window that was never shown is not visible either, so the show above is what gives this
    // check its meaning.
    EXPECT_FALSE(window.isVisible());
}

} // namespace
