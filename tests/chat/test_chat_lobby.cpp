// The chat lobby end to end: the window against a real IRC server on loopback, a scripted second
// player, and a bare TCP peer where the exact bytes matter.
#include "app/dialogs.h"
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "common/program_folder.h"
#include "support/form_controls.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::FormControls;
using testsupport::IrcClient;
using testsupport::IrcServer;

constexpr int ServerByte = 61;

const QString Welcomed = QStringLiteral("Connected to AfterNET IRC Server.");
const QString Banner = QStringLiteral("\r\n\r\n\r\nWELCOME TO THE\r\n"
                                      "Velmora Falqueron - Multiplayer Doodahrix\r\n");

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The server lists a channel's names in an order of its own.
QStringList sortedEntries(const QListWidget *list)
{
    QStringList texts = entries(list);
    texts.sort();
    return texts;
}

class ChatLobbyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new IrcServer(ServerByte);
        ASSERT_TRUE(server->start()) << server->output().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server; // stops it
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        useServer(server->address());
        window = std::make_unique<frmMain>();
        window->setEndProcess([](int) {});
        form.emplace(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        form.reset();
        window.reset();
        if (!server->isRunning()) {
            ASSERT_TRUE(server->start()) << server->output().toStdString();
        }
    }

    void useServer(const QString &address, const QByteArray &more = {})
    {
        ASSERT_TRUE(testsupport::writeFile(
            folder.filePath(QStringLiteral("settings.ini")),
            "Falqueron.exe=\r\nuser.ini=\r\nIRCServer=" + address.toUtf8() + "\r\n" + more));
    }

    // Types the nickname and presses Connect; the handler returns once the socket is connected.
    void pressConnect(const QString &nick)
    {
        form->txtIRCNick->setText(nick);
        form->cmdIRCConnect->click();
    }

    ::testing::AssertionResult welcomed(int timeoutMs = 10000)
    {
        if (QTest::qWaitFor([this] { return form->lblStatus->text() == Welcomed; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "status: " << form->lblStatus->text().toStdString()
               << "\ntranscript ends: " << form->chatTranscript().right(600).toStdString()
               << "\nserver: " << server->output().toStdString();
    }

    std::unique_ptr<IrcClient> otherPlayer(const QString &nick)
    {
        auto client = std::make_unique<IrcClient>(server->clientAddress());
        EXPECT_TRUE(client->connectTo(server->address()));
        EXPECT_TRUE(client->registerAs(nick)) << client->lines().join(u'\n').toStdString();
        EXPECT_TRUE(client->join(QStringLiteral("#skirmora")))
            << client->lines().join(u'\n').toStdString();
        return client;
    }

    static IrcServer *server;
    QTemporaryDir folder;
    programfolder::ScopedOverride programFolder{folder.path()};
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<FormControls> form;
};

IrcServer *ChatLobbyTest::server = nullptr;

TEST_F(ChatLobbyTest, BlankNicknameIsRefusedAndTheLobbyStaysUsable)
{
    pressConnect(QString());
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().text, QStringLiteral("Nickname cannot be blank!"));
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_EQ(form->WSChat->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Status :)"));

    pressConnect(QStringLiteral("  "));
    EXPECT_EQ(form->txtIRCNick->text(), QStringLiteral("__"));
    EXPECT_TRUE(welcomed());
}

// Against a bare peer, where every byte the lobby sends can be read.
TEST_F(ChatLobbyTest, SendsExactBytesInOrder)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress(server->spareAddress()), IrcServer::Port));
    useServer(server->spareAddress(), "IRCPassword=wxyz\r\n");
    form->TimerLazy->setInterval(200);

    pressConnect(QStringLiteral("my nick"));
    EXPECT_EQ(form->txtIRCNick->text(), QStringLiteral("my_nick"));
    EXPECT_FALSE(form->fraLobby->isEnabled());
    EXPECT_FALSE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->txtChat->isVisible());
    EXPECT_TRUE(form->lstChatUsers->isVisible());
    EXPECT_TRUE(form->txtChatMsg->isVisible());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("IRC Connecting....wait...."));

    ASSERT_TRUE(peerServer.hasPendingConnections() || peerServer.waitForNewConnection(5000));
    QTcpSocket *peer = peerServer.nextPendingConnection();
    QByteArray got;
    const auto receivedIs = [&](const QByteArray &expected) {
        return QTest::qWaitFor(
                   [&] {
                       got += peer->readAll();
                       return got.size() >= expected.size();
                   },
                   5000) &&
               got == expected;
    };
    EXPECT_TRUE(receivedIs("PASS wxyz\r\nUSER my_nick 0 * my_nick\r\nNICK my_nick\r\n"))
        << got.toStdString();

    // A keep-alive, split over two writes and ended by a lone CR: answered word for word.
    got.clear();
    peer->write("PING :tok");
    peer->flush();
    QTest::qWait(50); // let the first part arrive on its own
    peer->write("en PING\r");
    EXPECT_TRUE(receivedIs("PONG :token PONG\r\n")) << got.toStdString();
    EXPECT_FALSE(form->TimerLazy->isActive()); // no NAMES before the welcome

    // The welcome, each time it comes: one JOIN, the banner, the timer.
    got.clear();
    peer->write(":srv 001 my_nick :Welcome to the AfterNET IRC Network my_nick\r\n");
    EXPECT_TRUE(receivedIs("JOIN #skirmora\r\n")) << got.toStdString();
    EXPECT_TRUE(form->chatTranscript().endsWith(Banner));
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_EQ(form->lblStatus->text(), Welcomed);
    EXPECT_TRUE(form->TimerLazy->isActive());
    got.clear();
    // Two timer periods at least; a slow machine may let a third request in before the check.
    const QByteArray names = "NAMES #skirmora\r\n";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return got.size() >= 2 * names.size();
        },
        5000));
    EXPECT_EQ(got, names.repeated(got.size() / names.size())) << got.toStdString();

    // The password never shows.
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("wxyz")));
    EXPECT_FALSE(form->txtChat->toPlainText().contains(QLatin1String("wxyz")));
}

TEST_F(ChatLobbyTest, PlayersMeetTalkAndFindEachOthersHosts)
{
    auto wingman = otherPlayer(QStringLiteral("wingman"));

    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_TRUE(form->chatTranscript().contains(Banner)) << form->chatTranscript().toStdString();
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("Welcome to the AfterNET")));
    EXPECT_TRUE(wingman->waitForLine(QStringLiteral(":ace!ace@")).contains(QLatin1String("JOIN")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList users = entries(form->lstChatUsers);
            return users.contains(QStringLiteral("ace")) &&
                   users.contains(QStringLiteral("@wingman"));
        },
        5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(" 366 ")));

    // Enter right away sends the box's first text; other keys type as usual.
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    EXPECT_FALSE(wingman->waitForLine(QStringLiteral("PRIVMSG #skirmora :Hello")).isEmpty());
    EXPECT_TRUE(form->txtChatMsg->text().isEmpty());
    QTest::keyClicks(form->txtChatMsg, QStringLiteral("ab"));
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("ab"));

    // Accents and emoji both ways; the trailing space reaches the channel, not the transcript.
    const QString mine = QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x9a\x80 ");
    form->txtChatMsg->setText(mine);
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    EXPECT_EQ(wingman->waitForLine(QStringLiteral("PRIVMSG #skirmora :")),
              QStringLiteral(":ace!ace@127.0.0.1 PRIVMSG #skirmora :") + mine);
    EXPECT_TRUE(form->chatTranscript().endsWith(QStringLiteral(">> ") + mine.trimmed() +
                                                QStringLiteral("\r\n")));
    EXPECT_TRUE(form->txtChatMsg->text().isEmpty());

    const QString theirs = QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9 ready");
    wingman->send(QStringLiteral("PRIVMSG #skirmora :") + theirs);
    const QString shown = QStringLiteral(":wingman!wingman@") + server->clientAddress() +
                          QStringLiteral(" PRIVMSG #skirmora :") + theirs + QStringLiteral("\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->chatTranscript().endsWith(shown); }, 5000))
        << form->chatTranscript().right(200).toStdString();
    // The box shows it too, with the caret at the end of the last line.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->txtChat->toPlainText().endsWith(shown.chopped(2) + u'\n'); }, 5000));
    const QTextCursor caret = form->txtChat->textCursor();
    EXPECT_EQ(caret.block(), form->txtChat->document()->lastBlock().previous());
    EXPECT_TRUE(caret.atBlockEnd());

    // A client that is not valid UTF-8 is read one character a byte.
    wingman->sendRaw("PRIVMSG #skirmora :caf\xe9 au lait\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->chatTranscript().endsWith(QString::fromUtf8("caf\xc3\xa9 au lait\r\n"));
        },
        5000));

    // The scan's WHO request: the other player's own loopback address joins the host list.
    form->chatSession->IRCSend(QStringLiteral("WHO wingman"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->chatHostList().isEmpty(); }, 5000));
    EXPECT_EQ(form->chatHostList(), QLatin1Char(',') + server->clientAddress());
}

TEST_F(ChatLobbyTest, AnswersTheServersPingsAndPollsTheNames)
{
    form->TimerLazy->setInterval(300);
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_EQ(form->TimerLazy->interval(), 300);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return entries(form->lstChatUsers) == QStringList{"@ace"}; }, 5000));

    // Someone joins later: only the timer's NAMES brings them into the list.
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sortedEntries(form->lstChatUsers) == QStringList({"@ace", "wingman"});
        },
        5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();

    // The server pings every 2 s and drops a client that stays silent for another 2 s.
    const bool lost = QTest::qWaitFor(
        [&] { return form->WSChat->state() != QAbstractSocket::ConnectedState; }, 6500);
    EXPECT_FALSE(lost) << form->chatTranscript().right(300).toStdString();
    EXPECT_TRUE(form->chatTranscript()
                    .split(QStringLiteral("\r\n"))
                    .filter(QRegularExpression(QStringLiteral("^PING")))
                    .isEmpty())
        << form->chatTranscript().toStdString();
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("Ping timeout")));
}

TEST_F(ChatLobbyTest, ServerGoneThenBackReconnectsLikeTheFirstTime)
{
    form->TimerLazy->setInterval(300);
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstChatUsers->count() == 1; }, 5000));
    const QStringList usersBefore = entries(form->lstChatUsers);

    server->stop();
    const QString lostText = QStringLiteral("Lost the connection to the chat server: ");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->lblStatus->text().startsWith(lostText); }, 5000));
    EXPECT_FALSE(form->TimerLazy->isActive());
    EXPECT_EQ(form->chatTranscript().count(lostText), 1);
    EXPECT_TRUE(form->chatTranscript().contains(Banner)); // kept
    EXPECT_EQ(entries(form->lstChatUsers), usersBefore);  // kept
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_FALSE(form->txtChat->isVisible()); // the idle lobby, its content kept for later
    EXPECT_FALSE(form->lstChatUsers->isVisible());
    EXPECT_FALSE(form->txtChatMsg->isVisible());
    form->chatSession->IRCSend(
        QStringLiteral("PRIVMSG #skirmora :nobody hears this")); // sends nothing
    QTest::qWait(700); // two timer periods: the timer stays stopped
    EXPECT_FALSE(form->TimerLazy->isActive());

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    form->lblStatus->setText(QString());
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_EQ(form->chatTranscript().count(Banner), 2);
    EXPECT_TRUE(wingman->waitForLine(QStringLiteral(":ace!ace@")).contains(QLatin1String("JOIN")));
    EXPECT_TRUE(form->TimerLazy->isActive());
    EXPECT_FALSE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->txtChat->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sortedEntries(form->lstChatUsers) == QStringList({"@wingman", "ace"});
        },
        5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();
    EXPECT_TRUE(wingman->lines().filter(QStringLiteral("nobody hears this")).isEmpty());
}

// A server that hangs up at once: the connection stood, so it is a lost one, not a failed one.
TEST_F(ChatLobbyTest, ServerHangingUpInsideTheWaitIsALostConnection)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress(server->spareAddress()), IrcServer::Port));
    bool hangUp = true;
    QObject::connect(&peerServer, &QTcpServer::newConnection, &peerServer, [&] {
        QTcpSocket *peer = peerServer.nextPendingConnection();
        if (hangUp)
            peer->abort();
    });
    useServer(server->spareAddress());

    pressConnect(QStringLiteral("ace"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->lblStatus->text().startsWith(
                QLatin1String("Lost the connection to the chat server: "));
        },
        5000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());

    hangUp = false;
    pressConnect(QStringLiteral("ace"));
    EXPECT_EQ(form->WSChat->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("IRC Connecting....wait...."));
    EXPECT_FALSE(form->fraIRC->isVisible());
}

TEST_F(ChatLobbyTest, RefusedConnectionReturnsToTheIdleLobby)
{
    useServer(server->spareAddress()); // nobody listens there in this test
    pressConnect(QStringLiteral("ace"));

    const QString text = QStringLiteral("Could not reach the chat server ") +
                         server->spareAddress() +
                         QStringLiteral(": the server refused the connection.");
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs::shownMessages().front().text, text);
    EXPECT_EQ(form->lblStatus->text(), text);
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_FALSE(form->txtChat->isVisible());
    EXPECT_FALSE(form->lstChatUsers->isVisible());
    EXPECT_FALSE(form->txtChatMsg->isVisible());

    // Connect works again once there is a server.
    useServer(server->address());
    pressConnect(QStringLiteral("ace"));
    EXPECT_TRUE(welcomed());
    EXPECT_EQ(dialogs::shownMessages().size(), 1);
}

} // namespace
