// The chat lobby end to end: the window against a real IRC server on loopback, a scripted second
// player, and a bare TCP peer where the exact bytes matter.
#include "app/dialogs.h"
#include "app/main_window.h"
#include "game/settings_file.h"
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

namespace {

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
        settings::setProgramFolderForTesting(folder.path());
        useServer(server->address());
        dialogs::shownMessages().clear();
        window = std::make_unique<frmMain>();
        window->setEndProcess([](int) {});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        settings::setProgramFolderForTesting(QString());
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
        window->txtIRCNick->setText(nick);
        window->cmdIRCConnect->click();
    }

    ::testing::AssertionResult welcomed(int timeoutMs = 10000)
    {
        if (QTest::qWaitFor([this] { return window->lblStatus->text() == Welcomed; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "status: " << window->lblStatus->text().toStdString()
               << "\ntranscript ends: " << window->chatTranscript().right(600).toStdString()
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
    std::unique_ptr<frmMain> window;
};

IrcServer *ChatLobbyTest::server = nullptr;

TEST_F(ChatLobbyTest, BlankNicknameIsRefusedAndTheLobbyStaysUsable)
{
    pressConnect(QString());
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().text, QStringLiteral("Nickname cannot be blank!"));
    EXPECT_TRUE(window->fraLobby->isEnabled());
    EXPECT_TRUE(window->fraIRC->isVisible());
    EXPECT_EQ(window->WSChat->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(window->lblStatus->text(), QStringLiteral("Status :)"));

    pressConnect(QStringLiteral("  "));
    EXPECT_EQ(window->txtIRCNick->text(), QStringLiteral("__"));
    EXPECT_TRUE(welcomed());
}

// Against a bare peer, where every byte the lobby sends can be read.
TEST_F(ChatLobbyTest, SendsExactBytesInOrder)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress(server->spareAddress()), IrcServer::Port));
    useServer(server->spareAddress(), "IRCPassword=wxyz\r\n");
    window->TimerLazy->setInterval(200);

    pressConnect(QStringLiteral("my nick"));
    EXPECT_EQ(window->txtIRCNick->text(), QStringLiteral("my_nick"));
    EXPECT_FALSE(window->fraLobby->isEnabled());
    EXPECT_FALSE(window->fraIRC->isVisible());
    EXPECT_TRUE(window->txtChat->isVisible());
    EXPECT_TRUE(window->lstChatUsers->isVisible());
    EXPECT_TRUE(window->txtChatMsg->isVisible());
    EXPECT_EQ(window->lblStatus->text(), QStringLiteral("IRC Connecting....wait...."));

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
    EXPECT_FALSE(window->TimerLazy->isActive()); // no NAMES before the welcome

    // The welcome, each time it comes: one JOIN, the banner, the timer.
    got.clear();
    peer->write(":srv 001 my_nick :Welcome to the AfterNET IRC Network my_nick\r\n");
    EXPECT_TRUE(receivedIs("JOIN #skirmora\r\n")) << got.toStdString();
    EXPECT_TRUE(window->chatTranscript().endsWith(Banner));
    EXPECT_TRUE(window->fraLobby->isEnabled());
    EXPECT_EQ(window->lblStatus->text(), Welcomed);
    EXPECT_TRUE(window->TimerLazy->isActive());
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
    EXPECT_FALSE(window->chatTranscript().contains(QLatin1String("wxyz")));
    EXPECT_FALSE(window->txtChat->toPlainText().contains(QLatin1String("wxyz")));
}

TEST_F(ChatLobbyTest, PlayersMeetTalkAndFindEachOthersHosts)
{
    auto wingman = otherPlayer(QStringLiteral("wingman"));

    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_TRUE(window->fraLobby->isEnabled());
    EXPECT_TRUE(window->chatTranscript().contains(Banner))
        << window->chatTranscript().toStdString();
    EXPECT_FALSE(window->chatTranscript().contains(QLatin1String("Welcome to the AfterNET")));
    EXPECT_TRUE(wingman->waitForLine(QStringLiteral(":ace!ace@")).contains(QLatin1String("JOIN")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList users = entries(window->lstChatUsers);
            return users.contains(QStringLiteral("ace")) &&
                   users.contains(QStringLiteral("@wingman"));
        },
        5000))
        << entries(window->lstChatUsers).join(u' ').toStdString();
    EXPECT_FALSE(window->chatTranscript().contains(QLatin1String(" 366 ")));

    // Enter right away sends the box's first text; other keys type as usual.
    QTest::keyClick(window->txtChatMsg, Qt::Key_Return);
    EXPECT_FALSE(wingman->waitForLine(QStringLiteral("PRIVMSG #skirmora :Hello")).isEmpty());
    EXPECT_TRUE(window->txtChatMsg->text().isEmpty());
    QTest::keyClicks(window->txtChatMsg, QStringLiteral("ab"));
    EXPECT_EQ(window->txtChatMsg->text(), QStringLiteral("ab"));

    // Accents and emoji both ways; the trailing space reaches the channel, not the transcript.
    const QString mine = QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x9a\x80 ");
    window->txtChatMsg->setText(mine);
    QTest::keyClick(window->txtChatMsg, Qt::Key_Return);
    EXPECT_EQ(wingman->waitForLine(QStringLiteral("PRIVMSG #skirmora :")),
              QStringLiteral(":ace!ace@127.0.0.1 PRIVMSG #skirmora :") + mine);
    EXPECT_TRUE(window->chatTranscript().endsWith(QStringLiteral(">> ") + mine.trimmed() +
                                                  QStringLiteral("\r\n")));
    EXPECT_TRUE(window->txtChatMsg->text().isEmpty());

    const QString theirs = QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x9b\xa9 ready");
    wingman->send(QStringLiteral("PRIVMSG #skirmora :") + theirs);
    const QString shown = QStringLiteral(":wingman!wingman@") + server->clientAddress() +
                          QStringLiteral(" PRIVMSG #skirmora :") + theirs + QStringLiteral("\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->chatTranscript().endsWith(shown); }, 5000))
        << window->chatTranscript().right(200).toStdString();
    // The box shows it too, with the caret at the end of the last line.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->txtChat->toPlainText().endsWith(shown.chopped(2) + u'\n'); }, 5000));
    const QTextCursor caret = window->txtChat->textCursor();
    EXPECT_EQ(caret.block(), window->txtChat->document()->lastBlock().previous());
    EXPECT_TRUE(caret.atBlockEnd());

    // A client that is not valid UTF-8 is read one character a byte.
    wingman->sendRaw("PRIVMSG #skirmora :caf\xe9 au lait\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->chatTranscript().endsWith(QString::fromUtf8("caf\xc3\xa9 au lait\r\n"));
        },
        5000));

    // The scan's WHO request: the other player's own loopback address joins the host list.
    window->IRCSend(QStringLiteral("WHO wingman"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->ChatHostList.isEmpty(); }, 5000));
    EXPECT_EQ(window->ChatHostList, QLatin1Char(',') + server->clientAddress());
}

TEST_F(ChatLobbyTest, AnswersTheServersPingsAndPollsTheNames)
{
    window->TimerLazy->setInterval(300);
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_EQ(window->TimerLazy->interval(), 300);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return entries(window->lstChatUsers) == QStringList{"@ace"}; }, 5000));

    // Someone joins later: only the timer's NAMES brings them into the list.
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sortedEntries(window->lstChatUsers) == QStringList({"@ace", "wingman"});
        },
        5000))
        << entries(window->lstChatUsers).join(u' ').toStdString();

    // The server pings every 2 s and drops a client that stays silent for another 2 s.
    const bool lost = QTest::qWaitFor(
        [&] { return window->WSChat->state() != QAbstractSocket::ConnectedState; }, 6500);
    EXPECT_FALSE(lost) << window->chatTranscript().right(300).toStdString();
    EXPECT_TRUE(window->chatTranscript()
                    .split(QStringLiteral("\r\n"))
                    .filter(QRegularExpression(QStringLiteral("^PING")))
                    .isEmpty())
        << window->chatTranscript().toStdString();
    EXPECT_FALSE(window->chatTranscript().contains(QLatin1String("Ping timeout")));
}

TEST_F(ChatLobbyTest, ServerGoneThenBackReconnectsLikeTheFirstTime)
{
    window->TimerLazy->setInterval(300);
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lstChatUsers->count() == 1; }, 5000));
    const QStringList usersBefore = entries(window->lstChatUsers);

    server->stop();
    const QString lostText = QStringLiteral("Lost the connection to the chat server: ");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->lblStatus->text().startsWith(lostText); }, 5000));
    EXPECT_FALSE(window->TimerLazy->isActive());
    EXPECT_EQ(window->chatTranscript().count(lostText), 1);
    EXPECT_TRUE(window->chatTranscript().contains(Banner)); // kept
    EXPECT_EQ(entries(window->lstChatUsers), usersBefore);  // kept
    EXPECT_TRUE(window->fraIRC->isVisible());
    EXPECT_TRUE(window->fraLobby->isEnabled());
    EXPECT_TRUE(window->txtChat->isVisible());
    window->IRCSend(QStringLiteral("PRIVMSG #skirmora :nobody hears this")); // sends nothing
    QTest::qWait(700); // two timer periods: the timer stays stopped
    EXPECT_FALSE(window->TimerLazy->isActive());

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    window->lblStatus->setText(QString());
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    EXPECT_EQ(window->chatTranscript().count(Banner), 2);
    EXPECT_TRUE(wingman->waitForLine(QStringLiteral(":ace!ace@")).contains(QLatin1String("JOIN")));
    EXPECT_TRUE(window->TimerLazy->isActive());
    EXPECT_FALSE(window->fraIRC->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sortedEntries(window->lstChatUsers) == QStringList({"@wingman", "ace"});
        },
        5000))
        << entries(window->lstChatUsers).join(u' ').toStdString();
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
            return window->lblStatus->text().startsWith(
                QLatin1String("Lost the connection to the chat server: "));
        },
        5000))
        << window->lblStatus->text().toStdString();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_TRUE(window->fraIRC->isVisible());
    EXPECT_TRUE(window->fraLobby->isEnabled());

    hangUp = false;
    pressConnect(QStringLiteral("ace"));
    EXPECT_EQ(window->WSChat->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(window->lblStatus->text(), QStringLiteral("IRC Connecting....wait...."));
    EXPECT_FALSE(window->fraIRC->isVisible());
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
    EXPECT_EQ(window->lblStatus->text(), text);
    EXPECT_TRUE(window->fraIRC->isVisible());
    EXPECT_TRUE(window->fraLobby->isEnabled());
    EXPECT_FALSE(window->txtChat->isVisible());
    EXPECT_FALSE(window->lstChatUsers->isVisible());
    EXPECT_FALSE(window->txtChatMsg->isVisible());

    // Connect works again once there is a server.
    useServer(server->address());
    pressConnect(QStringLiteral("ace"));
    EXPECT_TRUE(welcomed());
    EXPECT_EQ(dialogs::shownMessages().size(), 1);
}

} // namespace
