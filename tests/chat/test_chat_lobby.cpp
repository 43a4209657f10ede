// The chat lobby end to end: the window against a real IRC server on loopback, a scripted second
// player, and a bare TCP peer where the exact bytes matter.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using testsupport::FormControls;
using testsupport::IrcClient;
using testsupport::IrcServer;

constexpr int ServerByte = 61;
constexpr int OtherNetworkByte = 63;
constexpr int SlowPingByte = 62;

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

// What of the lobby a player sees and can use.
struct LobbyState {
    bool settingsShown;
    bool transcriptShown;
    bool usersShown;
    bool messageBoxShown;
    bool lobbyEnabled;
    bool connectEnabled;

    bool operator==(const LobbyState &o) const
    {
        return settingsShown == o.settingsShown && transcriptShown == o.transcriptShown &&
               usersShown == o.usersShown && messageBoxShown == o.messageBoxShown &&
               lobbyEnabled == o.lobbyEnabled && connectEnabled == o.connectEnabled;
    }
};

void PrintTo(const LobbyState &s, std::ostream *os)
{
    *os << "{settings " << s.settingsShown << ", transcript " << s.transcriptShown << ", users "
        << s.usersShown << ", message box " << s.messageBoxShown << ", lobby enabled "
        << s.lobbyEnabled << ", Connect enabled " << s.connectEnabled << '}';
}

LobbyState lobbyState(const FormControls &form)
{
    return {form.fraIRC->isVisible(),      form.txtChat.isVisible(),
            form.lstChatUsers.isVisible(), form.txtChatMsg.isVisible(),
            form.fraLobby->isEnabled(),    form.cmdIRCConnect->isEnabled()};
}

class ChatLobbyTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        useServer(server->address());
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        form.reset();
        window.reset();
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
    }

    void useServer(const QString &address, const QByteArray &more = {})
    {
        ASSERT_TRUE(testsupport::writeFile(
            folder.filePath(QStringLiteral("settings.ini")),
            "Falqueron.exe=\r\nuser.ini=\r\nIRCServer=" + address.toUtf8() + "\r\n" + more));
    }

    // Types the nickname, presses Connect and waits until the socket is connected or has failed.
    void pressConnect(const QString &nick)
    {
        form->txtIRCNick->setText(nick);
        form->cmdIRCConnect->click();
        EXPECT_TRUE(form->connectAttemptEnded());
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

    static std::unique_ptr<IrcClient> otherPlayer(const QString &nick,
                                                  const IrcServer &on = *server)
    {
        auto client = std::make_unique<IrcClient>(on.clientAddress());
        EXPECT_TRUE(client->connectTo(on.address()));
        EXPECT_TRUE(client->registerAs(nick)) << client->lines().join(u'\n').toStdString();
        EXPECT_TRUE(client->join(QStringLiteral("#skirmora")))
            << client->lines().join(u'\n').toStdString();
        return client;
    }

    // The player types a line into the message box and presses Enter.
    void say(const QString &text)
    {
        form->txtChatMsg->setText(text);
        QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    }

    bool transcriptShows(const QString &text, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return form->chatTranscript().contains(text); }, timeoutMs);
    }

    // How another player's line reaches the lobby.
    static QString fromPlayer(const QString &nick, const QString &rest)
    {
        return QLatin1Char(':') + nick + u'!' + nick + u'@' + server->clientAddress() + u' ' +
               rest + QStringLiteral("\r\n");
    }

    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<FormControls> form;
};

TEST_F(ChatLobbyTest, BlankNicknameIsRefusedAndTheLobbyStaysUsable)
{
    pressConnect(QString());
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().text, QStringLiteral("Nickname cannot be blank!"));
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_EQ(form->chatSocketState(), QAbstractSocket::UnconnectedState);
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
    useServer(server->spareAddress(), "IRCPassword = s3cr=t==\r\n");
    form->TimerLazy->setInterval(200);

    pressConnect(QStringLiteral("my nick"));
    EXPECT_EQ(form->txtIRCNick->text(), QStringLiteral("my_nick"));
    EXPECT_FALSE(form->fraLobby->isEnabled());
    EXPECT_FALSE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->txtChat.isVisible());
    EXPECT_TRUE(form->lstChatUsers.isVisible());
    EXPECT_TRUE(form->txtChatMsg.isVisible());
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
    EXPECT_TRUE(receivedIs("PASS s3cr=t==\r\nUSER my_nick 0 * my_nick\r\nNICK my_nick\r\n"))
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
        [&] { return form->chatShown().endsWith(shown.chopped(2) + u'\n'); }, 5000));
    // The caret on the last line, just before its line end.
    EXPECT_EQ(form->txtChat->textCursor().position(),
              form->txtChat->document()->characterCount() - 1);

    // A client that is not valid UTF-8 is read one character a byte.
    wingman->sendRaw("PRIVMSG #skirmora :caf\xe9 au lait\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->chatTranscript().endsWith(QString::fromUtf8("caf\xc3\xa9 au lait\r\n"));
        },
        5000));

    // The scan's WHO request: the other player's own loopback address is his host.
    ASSERT_TRUE(form->chatSession->requestChannelHosts());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->chatSession->channelHostsPending(); }, 5000));
    EXPECT_EQ(form->chatSession->lobby().hostOf(QStringLiteral("Wingman")),
              server->clientAddress());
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
        [&] { return form->chatSocketState() != QAbstractSocket::ConnectedState; }, 6500);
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
    // What was said stays in view to be read back while the lobby tries again; nothing can be
    // typed for the lobby, and the list, the last connection's, is greyed.
    EXPECT_TRUE(form->txtChat.isVisible());
    EXPECT_TRUE(form->txtChat->isEnabled());
    EXPECT_TRUE(form->txtChat->isReadOnly());
    EXPECT_TRUE(form->lstChatUsers.isVisible());
    EXPECT_FALSE(form->lstChatUsers->isEnabled());
    EXPECT_TRUE(form->txtChatMsg.isVisible());
    EXPECT_FALSE(form->txtChatMsg->isEnabled());
    EXPECT_FALSE(form->chatSession->sendMessage(QStringLiteral("nobody hears this")));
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
    EXPECT_TRUE(form->txtChat.isVisible());
    EXPECT_TRUE(form->txtChatMsg->isEnabled());
    EXPECT_TRUE(form->lstChatUsers->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sortedEntries(form->lstChatUsers) == QStringList({"@wingman", "ace"});
        },
        5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();
    EXPECT_TRUE(wingman->lines().filter(QStringLiteral("nobody hears this")).isEmpty());
}

// A server that hangs up before its welcome: a failure of the press, with a hint at the settings
// that most often cause it, and no tries of the lobby's own.
TEST_F(ChatLobbyTest, ServerHangingUpInsideTheWaitIsAFailureWithAHint)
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
    const QString hint = QStringLiteral("The chat server closed the connection before its welcome. "
                                        "If it takes TLS, set IRCTLS=yes in settings.ini; check "
                                        "IRCPort.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lblStatus->text() == hint; }, 5000))
        << form->lblStatus->text().toStdString();
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().text, hint);
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());

    hangUp = false;
    pressConnect(QStringLiteral("ace"));
    EXPECT_EQ(form->chatSocketState(), QAbstractSocket::ConnectedState);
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
    EXPECT_FALSE(form->txtChat.isVisible());
    EXPECT_FALSE(form->lstChatUsers.isVisible());
    EXPECT_FALSE(form->txtChatMsg.isVisible());

    // Connect works again once there is a server.
    useServer(server->address());
    pressConnect(QStringLiteral("ace"));
    EXPECT_TRUE(welcomed());
    EXPECT_EQ(dialogs::shownMessages().size(), 1);
}

// A player's words that look like the server's replies are only words: shown, and the user list,
// the welcome and the host list left alone.
TEST_F(ChatLobbyTest, PlayersWordsAreNeverTakenForServerReplies)
{
    auto red = otherPlayer(QStringLiteral("red"));
    auto ace353 = otherPlayer(QStringLiteral("Ace353"));
    auto bob353 = otherPlayer(QStringLiteral("bob353"));
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    const QStringList users{"@red", "Ace353", "ace", "bob353"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return sortedEntries(form->lstChatUsers) == users; }, 5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();

    const QStringList said{"my ping is 353 ms", "playing at 1366x768?", "tried 3520",
                           "Welcome to the AfterNET lobby, Red!"};
    for (const QString &text : said)
        red->send(QStringLiteral("PRIVMSG #skirmora :") + text);
    ace353->send(QStringLiteral("PRIVMSG #skirmora :hi all"));
    ASSERT_TRUE(transcriptShows(fromPlayer(QStringLiteral("Ace353"), "PRIVMSG #skirmora :hi all")))
        << form->chatTranscript().right(600).toStdString();
    for (const QString &text : said) {
        EXPECT_TRUE(form->chatTranscript().contains(
            fromPlayer(QStringLiteral("red"), QStringLiteral("PRIVMSG #skirmora :") + text)))
            << text.toStdString();
    }
    EXPECT_EQ(form->chatTranscript().count(Banner), 1); // no second welcome
    EXPECT_EQ(form->lblStatus->text(), Welcomed);

    // The answer about a player whose name holds 352 and 353 gives his host.
    ASSERT_TRUE(form->chatSession->requestChannelHosts());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->chatSession->channelHostsPending(); }, 5000));
    EXPECT_EQ(form->chatSession->lobby().hostOf(QStringLiteral("bob353")), server->clientAddress());
    red->send(QStringLiteral("PRIVMSG #skirmora :done"));
    ASSERT_TRUE(transcriptShows(fromPlayer(QStringLiteral("red"), "PRIVMSG #skirmora :done")));
    EXPECT_EQ(sortedEntries(form->lstChatUsers), users);
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("End of /WHO list")));
}

// Real servers split a names reply into lines of about 500 bytes: all of them make the list.
TEST_F(ChatLobbyTest, LobbyOfSixtyPlayersListsThemAll)
{
    // All register at once: the server completes a registration only on its next second.
    std::vector<std::unique_ptr<IrcClient>> players;
    QStringList expected{"ace"};
    for (int i = 0; i < 60; ++i) {
        const QString nick =
            QStringLiteral("pilot_of_the_evening_%1").arg(i, 2, 10, QLatin1Char('0'));
        players.push_back(std::make_unique<IrcClient>(server->clientAddress()));
        ASSERT_TRUE(players.back()->connectTo(server->address()));
        players.back()->send(QStringLiteral("NICK ") + nick);
        players.back()->send(QStringLiteral("USER %1 0 * :%1").arg(nick));
        expected.append(i == 0 ? u'@' + nick : nick);
    }
    for (auto &player : players) {
        ASSERT_FALSE(player->waitForLine(QStringLiteral(" 001 ")).isEmpty());
        ASSERT_TRUE(player->join(QStringLiteral("#skirmora")));
    }
    expected.sort();
    // The server does split it.
    const qsizetype before = players.front()->lines().size();
    players.front()->send(QStringLiteral("NAMES #skirmora"));
    ASSERT_FALSE(players.front()->waitForLine(QStringLiteral(" 366 ")).isEmpty());
    EXPECT_GE(players.front()->lines().mid(before).filter(QStringLiteral(" 353 ")).size(), 2);

    form->TimerLazy->setInterval(300);
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sortedEntries(form->lstChatUsers) == expected; }, 5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();
    // And so does each poll of the names.
    QElapsedTimer polling;
    polling.start();
    while (polling.elapsed() < 1000) {
        QTest::qWait(20);
        ASSERT_EQ(form->lstChatUsers->count(), 61);
    }
    EXPECT_EQ(sortedEntries(form->lstChatUsers), expected);
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(" 353 ")));
}

// A nickname taken or refused ends the attempt as soon as the server says so, and says why.
struct RefusedNickCase {
    const char *name;
    const char *nick;
    const char *reason;
    bool taken; // another player holds the nickname
};

void PrintTo(const RefusedNickCase &refused, std::ostream *os)
{
    *os << refused.name;
}

class RefusedNickname : public ChatLobbyTest,
                        public ::testing::WithParamInterface<RefusedNickCase> {};

TEST_P(RefusedNickname, EndsTheAttemptAtOnce)
{
    const QString nick = QString::fromLatin1(GetParam().nick);
    // A nickname of its own: the server may not yet have seen the last test's players go.
    const std::unique_ptr<IrcClient> holder = GetParam().taken ? otherPlayer(nick) : nullptr;
    QElapsedTimer waited;
    waited.start();
    pressConnect(nick);
    ASSERT_TRUE(QTest::qWaitFor([] { return !dialogs::shownMessages().isEmpty(); }, 10000))
        << form->lblStatus->text().toStdString();
    EXPECT_LT(waited.elapsed(), 5000);

    const QString text = QStringLiteral("The chat server refused the nickname ") + nick +
                         QStringLiteral(": ") + QString::fromLatin1(GetParam().reason) + u'.';
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs::shownMessages().front().text, text);
    EXPECT_EQ(form->lblStatus->text(), text);
    EXPECT_EQ(form->chatSocketState(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_FALSE(form->txtChat.isVisible());
    EXPECT_FALSE(form->txtChatMsg.isVisible());
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("Lost the connection")));
    QTest::qWait(300);
    EXPECT_EQ(dialogs::shownMessages().size(), 1);

    // Another nickname gets in.
    pressConnect(QStringLiteral("Maverick2"));
    EXPECT_TRUE(welcomed());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedNickname,
    ::testing::Values(RefusedNickCase{"Taken", "Maverick", "Nickname is already in use", true},
                      RefusedNickCase{"Erroneous", "3ace", "Erroneous Nickname", false}),
    [](const auto &info) { return std::string(info.param.name); });

// The server goes mid-evening: the settings frame comes back as at program start, and what the
// lobby held stays in view, greyed where nothing can be done with it until the next welcome.
TEST_F(ChatLobbyTest, LossMidEveningKeepsWhatTheLobbyHeldInView)
{
    const LobbyState atStart = lobbyState(*form);
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(":ace!")).isEmpty()); // in the channel
    wingman->send(QStringLiteral("PRIVMSG #skirmora :see you in the air"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->txtChat->toPlainText().contains(QLatin1String("see you in the air")); },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstChatUsers->count() == 2; }, 5000));
    const QString shownBefore = form->txtChat->toPlainText();
    const QStringList usersBefore = entries(form->lstChatUsers);
    form->txtChatMsg->setText(QStringLiteral("anyone there?"));

    server->stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->lblStatus->text().startsWith(QLatin1String("Lost the connection")); },
        5000));
    LobbyState expected = atStart;
    expected.transcriptShown = expected.usersShown = expected.messageBoxShown = true;
    EXPECT_EQ(lobbyState(*form), expected);
    EXPECT_FALSE(form->lstChatUsers->isEnabled());
    EXPECT_FALSE(form->txtChatMsg->isEnabled());
    EXPECT_TRUE(form->txtChat->toPlainText().startsWith(shownBefore));
    EXPECT_EQ(entries(form->lstChatUsers), usersBefore);
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("anyone there?"));

    // Even an Enter that reached the hidden box would show nothing as sent.
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(">> anyone there?")));
}

// Pasted lines and the IRC commands players type, as the other players receive them.
TEST_F(ChatLobbyTest, PastedTextAndCommandsAsPlayersMeanThem)
{
    // Past the five-line budget a line goes every 2 s; a loaded machine may take longer still.
    constexpr int PacedMs = 20000;
    // A PONG counts as a line too: a server pinging every 2 s would take the whole pace for it.
    IrcServer slowPing(SlowPingByte, 60);
    ASSERT_TRUE(slowPing.start()) << slowPing.output().toStdString();
    auto pal = otherPlayer(QStringLiteral("Friend"), slowPing);
    auto other = otherPlayer(QStringLiteral("Other"), slowPing);
    useServer(slowPing.address());
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_FALSE(other->waitForLine(QStringLiteral(":ace!")).isEmpty());

    // Two pasted lines are two messages; the second is no command of its own.
    QGuiApplication::clipboard()->setText(QStringLiteral("hi\r\nPART #skirmora"));
    form->txtChatMsg->clear();
    QTest::keyClick(form->txtChatMsg, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(form->txtChatMsg->text().contains(u'\n')) << "the paste lost its line end";
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    EXPECT_TRUE(other->waitForLine(QStringLiteral(" PRIVMSG #skirmora :hi")).endsWith(u'i'));
    EXPECT_FALSE(
        other->waitForLine(QStringLiteral(" PRIVMSG #skirmora :PART #skirmora")).isEmpty());
    EXPECT_TRUE(form->chatTranscript().contains(QStringLiteral(">> hi\r\n>> PART #skirmora\r\n")));

    // A private message reaches its one player.
    say(QStringLiteral("/msg Friend meet me on the ridge"));
    EXPECT_TRUE(pal->waitForLine(QStringLiteral(" PRIVMSG Friend :"), PacedMs)
                    .endsWith(QLatin1String(" PRIVMSG Friend :meet me on the ridge")));
    EXPECT_TRUE(form->chatTranscript().contains(QLatin1String(">> [Friend] meet me on the ridge")));

    say(QStringLiteral("/me waves"));
    EXPECT_TRUE(other->waitForLine(QStringLiteral(" PRIVMSG #skirmora :\001ACTION"), PacedMs)
                    .startsWith(QLatin1String(":ace!")));
    EXPECT_TRUE(form->chatTranscript().contains(QLatin1String(">> * ace waves\r\n")));

    say(QStringLiteral("/nick Ace_two"));
    EXPECT_TRUE(
        other->waitForLine(QStringLiteral(" NICK "), PacedMs).startsWith(QLatin1String(":ace!")));
    ASSERT_TRUE(transcriptShows(QStringLiteral(" NICK :Ace_two\r\n")));
    say(QStringLiteral("//x marks the spot"));
    EXPECT_TRUE(other->waitForLine(QStringLiteral(" PRIVMSG #skirmora :/x marks the spot"), PacedMs)
                    .startsWith(QLatin1String(":Ace_two!")));

    // A command the lobby does not know goes nowhere, and the status line says what there is.
    say(QStringLiteral("/part #elsewhere"));
    EXPECT_TRUE(form->lblStatus->text().startsWith(QLatin1String("Not sent: the lobby knows /me")))
        << form->lblStatus->text().toStdString();
    // The line stays in the box, to be mended.
    EXPECT_EQ(form->txtChatMsg->text(), "/part #elsewhere");
    say(QStringLiteral("/me is still here"));
    EXPECT_FALSE(
        other->waitForLine(QStringLiteral(" PRIVMSG #skirmora :\001ACTION is still here"), PacedMs)
            .isEmpty());
    EXPECT_TRUE(form->chatTranscript().contains(QLatin1String(">> * Ace_two is still here\r\n")));

    // The player never left the channel, and only Friend heard the secret.
    EXPECT_TRUE(other->lines().filter(QStringLiteral(" PART ")).isEmpty());
    EXPECT_TRUE(other->lines().filter(QStringLiteral("the ridge")).isEmpty());
    EXPECT_TRUE(other->lines().filter(QStringLiteral("#elsewhere")).isEmpty());
    const qsizetype before = other->lines().size();
    other->send(QStringLiteral("NAMES #skirmora"));
    ASSERT_FALSE(other->waitForLine(QStringLiteral(" 366 ")).isEmpty());
    EXPECT_TRUE(other->lines().mid(before).join(u' ').contains(QLatin1String("Ace_two")));
}

// Control characters from another player show as their pictures, the rest of the line with them;
// an action ("/me waves") shows its words without the CTCP marks around them.
TEST_F(ChatLobbyTest, ControlCharactersShowAsPictures)
{
    auto wingman = otherPlayer(QStringLiteral("wingman"));
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(":ace!")).isEmpty()); // in the channel
    wingman->sendRaw("PRIVMSG #skirmora :\x1b[31mred\x1b[0m and a\x07 b\x7f\r\n");
    const QString shown = QStringLiteral("\u241b[31mred\u241b[0m and a\u2407 b\x7f");
    ASSERT_TRUE(transcriptShows(
        fromPlayer(QStringLiteral("wingman"), QStringLiteral("PRIVMSG #skirmora :") + shown)))
        << form->chatTranscript().right(300).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->chatShown().contains(shown + u'\n'); }, 5000));

    wingman->sendRaw("PRIVMSG #skirmora :\x01"
                     "ACTION waves\x01\r\n");
    ASSERT_TRUE(transcriptShows(
        fromPlayer(QStringLiteral("wingman"), QStringLiteral("PRIVMSG #skirmora :ACTION waves"))))
        << form->chatTranscript().right(300).toStdString();
    EXPECT_FALSE(form->chatShown().contains(QChar(0x2401)));
}

// The lobby opens on the server's welcome, whatever the network calls itself: a test network, a
// bouncer. The status line names the network its server gives.
TEST_F(ChatLobbyTest, ServerOfAnotherNetworkOpensTheLobby)
{
    IrcServer other(OtherNetworkByte, 2, QStringLiteral("Testnet"));
    ASSERT_TRUE(other.start()) << other.output().toStdString();
    IrcClient wingman(other.clientAddress());
    ASSERT_TRUE(wingman.connectTo(other.address()));
    ASSERT_TRUE(wingman.registerAs(QStringLiteral("wingman")));
    ASSERT_TRUE(wingman.lines().join(u'\n').contains(QLatin1String("Welcome to the Testnet")))
        << wingman.lines().join(u'\n').toStdString();
    ASSERT_TRUE(wingman.join(QStringLiteral("#skirmora")));

    useServer(other.address());
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->lblStatus->text() == QLatin1String("Connected to Testnet IRC Server.");
        },
        10000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_TRUE(form->chatTranscript().contains(Banner));
    say(QStringLiteral("anyone here?"));
    EXPECT_FALSE(wingman.waitForLine(QStringLiteral("PRIVMSG #skirmora :anyone here?")).isEmpty());
}

// A server that welcomes at once: the status line then keeps telling of the welcome.
TEST_F(ChatLobbyTest, WelcomeAtOnceKeepsItsStatus)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress(server->spareAddress()), IrcServer::Port));
    QObject::connect(&peerServer, &QTcpServer::newConnection, &peerServer, [&] {
        peerServer.nextPendingConnection()->write(
            ":srv 001 ace :Welcome to the AfterNET IRC Network ace\r\n");
    });
    useServer(server->spareAddress());
    pressConnect(QStringLiteral("ace"));
    EXPECT_TRUE(welcomed());
    QTest::qWait(300);
    EXPECT_EQ(form->lblStatus->text(), Welcomed);
    EXPECT_TRUE(form->fraLobby->isEnabled());
    EXPECT_TRUE(form->txtChat.isVisible());
    EXPECT_TRUE(form->txtChatMsg.isVisible());
}

TEST_F(ChatLobbyTest, EnterInTheNicknameBoxConnects)
{
    form->txtIRCNick->setText(QStringLiteral("ace"));
    QTest::keyClick(form->txtIRCNick, Qt::Key_Return);
    EXPECT_TRUE(welcomed());
    EXPECT_FALSE(form->fraIRC->isVisible());
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
}

// A click on the Chat Lobby tab, selected already, puts the caret at the end of the last line.
TEST_F(ChatLobbyTest, ClickOnTheSelectedLobbyTabPutsTheCaretBack)
{
    pressConnect(QStringLiteral("ace"));
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->txtChat->toPlainText().contains(QLatin1String("WELCOME TO THE")); },
        5000));
    form->txtChat->moveCursor(QTextCursor::Start);
    auto *bar = form->TabStrip1->findChild<QTabBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(form->TabStrip1->currentIndex(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form->TabStrip1->currentIndex(), 0);
    // The caret on the last line, just before its line end.
    EXPECT_EQ(form->txtChat->textCursor().position(),
              form->txtChat->document()->characterCount() - 1);
}

} // namespace
