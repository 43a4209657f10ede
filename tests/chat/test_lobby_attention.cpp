// The lobby asks for the player's attention when another player names them, and the message box
// completes nicknames and recalls lines: the window against a real IRC server on loopback.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::FormControls;
using testsupport::IrcClient;
using testsupport::IrcServer;

// Differs from the 63 of test_lobby_troubles.cpp, whose server runs on 127.0.0.63.
constexpr int ServerByte = 65;

// Runs the main window as "ace" against the suite's server, with plain IRC clients as the other
// players. A spy on the session counts the requests for attention, while the tab's icon shows what
// the window made of them, so the two can be checked apart.
class LobbyAttentionTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Written before the window is built, since the window is given this folder and has to
        // find the test server's address there.
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                           "IRCServer=" + server->address().toUtf8() + "\r\n"));
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        // Attached before any connection is made, so the count covers the whole test.
        attention.emplace(form->chatSession, &chat::ChatSession::attentionWanted);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        activate(window.get());
    }

    void TearDown() override
    {
        // The form was made from the window's controls, so it goes before the window does.
        form.reset();
        window.reset();
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
    }

    static void activate(QWidget *widget)
    {
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    void connectAs(const QString &nick)
    {
        form->txtIRCNick->setText(nick);
        form->cmdIRCConnect->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->lblStatus->text() == "Connected to AfterNET IRC Server."; },
            10000))
            << form->lblStatus->text().toStdString();
    }

    // The helper returns a value, which rules out ASSERT macros: a failed step is reported with
    // the lines received so far, and the client is still handed to the caller, who owns it.
    std::unique_ptr<IrcClient> otherPlayer(const QString &nick)
    {
        auto client = std::make_unique<IrcClient>(server->clientAddress());
        EXPECT_TRUE(client->connectTo(server->address()));
        EXPECT_TRUE(client->registerAs(nick)) << client->lines().join(u'\n').toStdString();
        EXPECT_TRUE(client->join(QStringLiteral("#skirmora")))
            << client->lines().join(u'\n').toStdString();
        return client;
    }

    // Another player's line, waited for until the transcript shows it.
    void hear(IrcClient &from, const QString &line, const QString &shown)
    {
        // The text awaited must be new to the transcript. One already there would end the wait at
        // once, before the line just sent had arrived.
        from.send(line);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->chatTranscript().contains(shown); }, 5000))
            << form->chatTranscript().right(400).toStdString();
    }

    bool marked() const { return !form->TabStrip1->tabIcon(0).isNull(); }
    QString lobbyTabDescription() const
    {
        // Reads what a screen reader would get for the first tab. A missing interface also gives
        // an empty string, so the check for the full sentence is what shows that the lookup works.
        QAccessibleInterface *bar =
            QAccessible::queryAccessibleInterface(form->TabStrip1->tabBar());
        return bar && bar->child(0) ? bar->child(0)->text(QAccessible::Description) : QString();
    }

    // Declared before the window, so the folder is removed after the window is gone.
    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<FormControls> form;
    // What the session asks of the window; the window marks the tab unless the lobby is seen.
    std::optional<QSignalSpy> attention;
};

TEST_F(LobbyAttentionTest, NamedOnAnotherTabMarksTheLobbyUntilItIsShown)
{
    const auto bob = otherPlayer("bob");
    // Away from the lobby before connecting, so that a mark set by mistake during the welcome
    // would show.
    form->TabStrip1->setCurrentIndex(1);
    // The server's welcome names the player too: server lines never ask.
    connectAs("ace");
    // Bob must see ace arrive first; a line sent earlier would not reach ace.
    ASSERT_FALSE(bob->waitForLine(":ace!").isEmpty());
    // Both "space" and the end of "place" style words hold the letters "ace": the nickname has to
    // stand as a word of its own.
    hear(*bob, "PRIVMSG #skirmora :plenty of space here", "plenty of space here");
    EXPECT_FALSE(marked());
    EXPECT_EQ(attention->size(), 0);

    hear(*bob, "PRIVMSG #skirmora :ace: join my server", "ace: join my server");
    EXPECT_TRUE(marked());
    EXPECT_EQ(form->TabStrip1->tabText(0), "Chat Lobby");
    EXPECT_EQ(lobbyTabDescription(), "Someone in the lobby named you or wrote to you");
    EXPECT_EQ(attention->size(), 1);
    // Another case and other punctuation still name the player, and the session asks again
    // although the tab is already marked.
    hear(*bob, "PRIVMSG #skirmora :Ace! hurry", "Ace! hurry");
    EXPECT_EQ(attention->size(), 2);

    // Moving between two other tabs does not clear the mark; showing the lobby does.
    form->TabStrip1->setCurrentIndex(2);
    EXPECT_TRUE(marked());
    form->TabStrip1->setCurrentIndex(0);
    EXPECT_FALSE(marked());
    EXPECT_EQ(lobbyTabDescription(), "");
    EXPECT_EQ(form->TabStrip1->tabText(0), "Chat Lobby");

    // The lobby in view: a line naming the player leaves the tab as it is.
    hear(*bob, "PRIVMSG #skirmora :ace, still there?", "ace, still there?");
    // The session asks in any case, so the count rises to 3; it is the window that leaves a
    // visible lobby unmarked.
    EXPECT_EQ(attention->size(), 3);
    EXPECT_FALSE(marked());
}

TEST_F(LobbyAttentionTest, PrivateMessageWhileAnotherWindowIsActive)
{
    const auto bob = otherPlayer("bob");
    connectAs("ace");
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    activate(&other);
    ASSERT_FALSE(window->isActiveWindow());

    // The words do not hold the nickname: being addressed to ace alone is enough.
    hear(*bob, "PRIVMSG ace :psst, a game at 9", "psst, a game at 9");
    EXPECT_TRUE(marked());
    EXPECT_EQ(attention->size(), 1);

    // A notice to the player alone marks the tab as a private message does.
    activate(window.get());
    ASSERT_FALSE(marked());
    activate(&other);
    hear(*bob, "NOTICE ace :your server is up", "your server is up");
    EXPECT_TRUE(marked());
    EXPECT_EQ(attention->size(), 2);

    // Back to the window, its lobby tab shown all along.
    activate(window.get());
    EXPECT_FALSE(marked());
}

TEST_F(LobbyAttentionTest, TabCompletesFromTheUserListAndUpRecallsTheLineSent)
{
    // The first to join is the channel's operator: its entry carries "@".
    const auto bob = otherPlayer("bob");
    const auto bobby = otherPlayer("Bobby");
    connectAs("ace");
    // Completion draws on the user list, so all three players must be in it before Tab is pressed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->lstChatUsers->count() == 3; }, 5000));
    hear(*bobby, "PRIVMSG #skirmora :anyone?", "anyone?");
    hear(*bob, "PRIVMSG #skirmora :ready", "ready");

    QLineEdit *box = form->txtChatMsg;
    // The box may hold a greeting to begin with, which would put "bo" somewhere other than the
    // start of the line.
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, "bo");
    QTest::keyClick(box, Qt::Key_Tab);
    // The entry is "@bob", yet "bo" finds it and the mark is left out. At the start of the line
    // the name gets ": " after it, and a second Tab replaces it with the next match.
    EXPECT_EQ(box->text(), "bob: ");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), "Bobby: ");
    QTest::keyClicks(box, "hi");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(bobby->waitForLine("PRIVMSG #skirmora :Bobby: hi").isEmpty());

    // Text not yet sent has to survive the trip through the history: Up shows the last line sent,
    // Down brings "half" back.
    QTest::keyClicks(box, "half");
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), "Bobby: hi");
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->text(), "half");
}

} // namespace
