// Trying again after a lost connection: the waits as a table, and the window against a real IRC
// server that the test stops and starts again, and against a peer that lets the player in and
// closes at once. ReconnectWait in settings.ini shortens every wait.
#include "app/main_window.h"
#include "chat/chat_lobby.h"
#include "chat/chat_session.h"
#include "chat/reconnect.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::FormControls;
using testsupport::IrcServer;

// lastMs is the wait before this one, 0 when there has been none, and lasted tells whether the
// connection just lost had held long enough to start afresh.
struct WaitCase {
    const char *name;
    int lastMs;
    bool lasted;
    int nextMs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WaitCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const WaitCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReconnectWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ReconnectWait, DoublesUpToFiveMinutes)
{
    const WaitCase &c = GetParam();
    // The third argument is the first wait, which both a start from 0 and a connection that lasted
    // lead back to.
    EXPECT_EQ(chat::nextReconnectWaitMs(c.lastMs, c.lasted, 5000), c.nextMs);
}

// Doubling 160000 would give 320000, so that case shows the cap of 300000 cutting a step short,
// while the next shows that the cap stays where it is.
INSTANTIATE_TEST_SUITE_P(Waits, ReconnectWait,
                         ::testing::Values(WaitCase{"First", 0, false, 5000},
                                           WaitCase{"FirstAfterALongConnection", 0, true, 5000},
                                           WaitCase{"Second", 5000, false, 10000},
                                           WaitCase{"Third", 10000, false, 20000},
                                           WaitCase{"BelowTheCap", 160000, false, 300000},
                                           WaitCase{"AtTheCap", 300000, false, 300000},
                                           WaitCase{"AConnectionThatLastedStartsAfresh", 300000,
                                                    true, 5000}),
                         [](const auto &info) { return std::string(info.param.name); });

// The setting is in seconds and may have a fraction or spaces around it. Zero, negative,
// non-numeric and non-finite values, and 301, just past the five-minute cap, are not clamped but
// replaced by 5000 ms.
TEST(ReconnectWaitSetting, SecondsOrTheUsualFive)
{
    EXPECT_EQ(chat::firstReconnectWaitMs("0.2"), 200);
    EXPECT_EQ(chat::firstReconnectWaitMs(" 5 "), 5000);
    for (const char *setting : {"", "soon", "0", "-1", "301", "nan", "inf"})
        EXPECT_EQ(chat::firstReconnectWaitMs(QString::fromLatin1(setting)), 5000) << setting;
}

constexpr int ServerByte = 66;
// The same wait as the ReconnectWait=0.2 that useServer writes. Change both together, or the waits
// expected of the window no longer match.
constexpr int FirstWaitMs = 200;

struct RetryTextCase {
    const char *name;
    int waitMs;
    const char *text;
};

void PrintTo(const RetryTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class RetryText : public ::testing::TestWithParam<RetryTextCase> {};

TEST_P(RetryText, SaysWhyAndWhen)
{
    // The time is passed in, so the result is fixed, and ten seconds before midnight lets the
    // longer waits wrap: 80 s later is 00:01:10. The 200 ms case shows that fractions of a second
    // are not displayed.
    EXPECT_EQ(chat::retryText(QStringLiteral("Lost it."), GetParam().waitMs, QTime(23, 59, 50)),
              QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, RetryText,
    ::testing::Values(
        RetryTextCase{"AFifth", 200,
                      "Lost it. Trying again at 23:59:50."},
        RetryTextCase{"Seconds", 5000,
                      "Lost it. Trying again at 23:59:55."},
        RetryTextCase{"PastMidnight", 80000,
                      "Lost it. Trying again at 00:01:10."},
        RetryTextCase{"WholeMinutes", 300000,
                      "Lost it. Trying again at 00:04:50."}),
    [](const auto &info) { return std::string(info.param.name); });

// The lobby's owner on its own, without a window: which ends it tries again after, and what it
// says of them.
class LobbyOwnerTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    // The settings are filled in before any test calls connectNow, since the lobby asks for them
    // through its callback when it tries.
    void SetUp() override
    {
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
        settings.server = server->address();
        settings.reconnectWaitMs = FirstWaitMs;
    }

    chat::ChatSettings settings;
    QString nick = QStringLiteral("owner");
    int settingsRead = 0;
    // The callbacks read settings, nick and settingsRead through this, so those members are
    // declared first and outlive the lobby. The spies come after it because they need it built.
    // settingsRead counts the tries that got as far as reading the settings.
    chat::ChatLobby lobby{[this] {
                              ++settingsRead;
                              return settings;
                          },
                          [this] { return nick; }};
    QSignalSpy status{&lobby, &chat::ChatLobby::statusChanged};
    QSignalSpy errors{&lobby, &chat::ChatLobby::errorRaised};
    QSignalSpy ended{&lobby, &chat::ChatLobby::ended};
    QSignalSpy welcomed{&lobby.session(), &chat::ChatSession::welcomed};
};

TEST_F(LobbyOwnerTest, LossIsTriedAgainUntilTheServerIsBack)
{
    lobby.connectNow();
    ASSERT_TRUE(welcomed.wait(10000));
    server->stop();
    // status was empty through the first connection, so whatever arrives first is about the loss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isEmpty(); }, 10000));
    const QString first = status.first().first().toString();
    EXPECT_TRUE(first.startsWith("Lost the connection to the chat server: "))
        << first.toStdString();
    EXPECT_TRUE(first.contains(" Trying again at ")) << first.toStdString();
    EXPECT_GE(ended.size(), 1);

    // Tries that find no server are told on the status line only, each read afresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.size() >= 3; }, 10000));
    // Three messages are the loss and at least two failed tries.
    EXPECT_TRUE(status.last().first().toString().startsWith("Could not reach the chat server "));
    EXPECT_TRUE(errors.isEmpty());
    // One read for the press and one for each of the two tries, so a changed server address is
    // picked up without a new press.
    EXPECT_GE(settingsRead, 3);

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    // The spy still holds the welcome from the first connection, so the second one is the lobby's
    // return.
    EXPECT_TRUE(QTest::qWaitFor([&] { return welcomed.size() == 2; }, 15000));
    lobby.abort();
}

TEST_F(LobbyOwnerTest, PressThatFailsIsAnErrorAndNoTry)
{
    settings.server = server->spareAddress(); // nobody listens there
    lobby.connectNow();
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(errors.first().first().toString(),
              QStringLiteral("Could not reach the chat server %1: the server refused the "
                             "connection.")
                  .arg(server->spareAddress()));
    // Four waits are long enough for a wrongly scheduled try to have run and left its mark in the
    // status, the errors or the count of reads.
    QTest::qWait(4 * FirstWaitMs);
    EXPECT_TRUE(status.isEmpty());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(settingsRead, 1);

    // Without a nickname nothing is tried.
    nick.clear();
    // The empty nickname is turned down before the settings are read, which is why the count below
    // stays at 1.
    EXPECT_FALSE(lobby.connectNow());
    QTest::qWait(100);
    EXPECT_EQ(settingsRead, 1);
}

class ReconnectTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    // The settings file is written before the window is built on the folder, and the controls are
    // looked up only once the window exists.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        useServer(server->address());
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        // Found by its object name in the window's tree. The window owns it, so the pointer is
        // dead once TearDown has reset the window.
        reconnect = window->findChild<chat::Reconnect *>(QStringLiteral("chatReconnect"));
        ASSERT_NE(reconnect, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The controls belong to the window, so they are let go first. The server is shared by the
    // suite and some tests leave it stopped, so it is brought back for the next one.
    void TearDown() override
    {
        form.reset();
        window.reset();
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
    }

    // Replaces the whole file. It may also be called after the window is built, as the settings
    // are read again when a connection is tried.
    void useServer(const QString &address)
    {
        ASSERT_TRUE(
            testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                   "IRCServer=" + address.toUtf8() + "\r\nReconnectWait=0.2\r\n"));
    }

    void pressConnect(const QString &nick)
    {
        form->txtIRCNick->setText(nick);
        form->cmdIRCConnect->click();
    }

    // Runs the event loop while it waits, so the window goes on handling network and timer events,
    // and returns as soon as the text matches.
    bool statusIs(const QString &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return form->lblStatus->text() == text; }, timeoutMs);
    }
    bool statusStartsWith(const QString &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return form->lblStatus->text().startsWith(text); }, timeoutMs);
    }

    QTemporaryDir folder;
    // Declared before the window so that it is destroyed after it. Message boxes are recorded in
    // shownMessages, where the tests look for them.
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<FormControls> form;
    chat::Reconnect *reconnect = nullptr;
};

const QString Welcomed = QStringLiteral("Connected to AfterNET IRC Server.");

TEST_F(ReconnectTest, ServerBackAfterAWhileTheLobbyComesBackByItself)
{
    pressConnect("ace");
    ASSERT_TRUE(statusIs(Welcomed)) << form->lblStatus->text().toStdString();
    // Attached only after the first welcome, so entry 0 is the wait that follows the loss.
    QSignalSpy scheduled(reconnect, &chat::Reconnect::scheduled);

    server->stop();
    ASSERT_TRUE(statusStartsWith("Lost the connection to the chat server: "));
    EXPECT_TRUE(form->lblStatus->text().contains(" Trying again at "))
        << form->lblStatus->text().toStdString();
    // The settings frame shows meanwhile, its Connect button ready.
    EXPECT_TRUE(form->fraIRC->isVisible());
    EXPECT_TRUE(form->cmdIRCConnect->isEnabled());

    // Each try that finds no server waits twice as long as the one before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled.size() >= 3; }, 10000));
    EXPECT_TRUE(statusStartsWith("Could not reach the chat server "));
    // The signal carries the wait about to start: 200 ms after the loss, then 400 and 800 after
    // the two tries that fail.
    EXPECT_EQ(scheduled.at(0).at(0).toInt(), FirstWaitMs);
    EXPECT_EQ(scheduled.at(1).at(0).toInt(), 2 * FirstWaitMs);
    EXPECT_EQ(scheduled.at(2).at(0).toInt(), 4 * FirstWaitMs);
    EXPECT_TRUE(dialogs::shownMessages().isEmpty()) << "a try of its own opens no message box";

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    ASSERT_TRUE(statusIs(Welcomed, 15000)) << form->lblStatus->text().toStdString();
    EXPECT_TRUE(form->txtChatMsg.isVisible());
    EXPECT_FALSE(form->fraIRC->isVisible());
    EXPECT_FALSE(reconnect->isWaiting());

    // A connection that lasted starts the waits afresh.
    QTest::qWait(3 * FirstWaitMs);
    // The pause before this, 600 ms, is longer than the two waits, 400 ms, that a connection must
    // hold to count as lasting. Clearing the spy makes entry 0 the wait for the second loss.
    scheduled.clear();
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduled.isEmpty(); }, 10000));
    EXPECT_EQ(scheduled.at(0).at(0).toInt(), FirstWaitMs);
}

TEST_F(ReconnectTest, ConnectTriesAtOnceAndEndsTheTries)
{
    pressConnect("ace");
    ASSERT_TRUE(statusIs(Welcomed));
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconnect->isWaiting(); }, 10000));

    // The player's own press: its failure is told as any press's, and no try follows.
    form->cmdIRCConnect->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !dialogs::shownMessages().isEmpty(); }, 10000));
    EXPECT_TRUE(
        dialogs::shownMessages().first().text.startsWith("Could not reach the chat server"));
    // The press took the place of the pending try. Looking again after four waits, and counting a
    // single message box, shows that its failure scheduled nothing.
    EXPECT_FALSE(reconnect->isWaiting());
    QTest::qWait(4 * FirstWaitMs);
    EXPECT_FALSE(reconnect->isWaiting());
    EXPECT_EQ(dialogs::shownMessages().size(), 1);

    // Waiting again, a press with the server back connects at once.
    ASSERT_TRUE(server->start()) << server->output().toStdString();
    pressConnect("ace");
    ASSERT_TRUE(statusIs(Welcomed));
}

TEST_F(ReconnectTest, RefusedNicknameIsNotTriedAgain)
{
    // Takes the nickname before the window connects, so the refusal meets the player's own press
    // and not a try after a loss.
    testsupport::IrcClient holder(server->clientAddress());
    ASSERT_TRUE(holder.connectTo(server->address()));
    ASSERT_TRUE(holder.registerAs("ace"));

    pressConnect("ace");
    ASSERT_TRUE(statusStartsWith("The chat server refused the nickname ace"));
    // 800 ms would be enough for the first wait to pass if one had been started.
    QTest::qWait(4 * FirstWaitMs);
    EXPECT_FALSE(reconnect->isWaiting());
    EXPECT_TRUE(form->fraIRC->isVisible());
}

TEST_F(ReconnectTest, NicknameStillHeldAfterALossIsTriedAgain)
{
    // Waits long enough for the nickname to be taken before the first try.
    ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                       "IRCServer=" + server->address().toUtf8() +
                                           "\r\nReconnectWait=3\r\n"));
    pressConnect("ace");
    ASSERT_TRUE(statusIs(Welcomed));
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconnect->isWaiting(); }, 10000));

    // Back, with the nickname held as a server holds a dropped player's until it notices.
    ASSERT_TRUE(server->start()) << server->output().toStdString();
    // Held by pointer so that the test can give the nickname back midway. It has to be registered
    // within the 3 s wait, or the first try would get the nickname and never be refused.
    auto holder = std::make_unique<testsupport::IrcClient>(server->clientAddress());
    ASSERT_TRUE(holder->connectTo(server->address()));
    ASSERT_TRUE(holder->registerAs("ace"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both parts are needed: the refusal alone is also what a press shows, and only the
            // second part tells that the lobby goes on trying.
            const QString status = form->lblStatus->text();
            return status.startsWith("The chat server refused the nickname ace") &&
                   status.contains(" Trying again at ");
        },
        15000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty()) << "a try of its own opens no message box";

    holder.reset();
    // The timeout is longer than elsewhere because the waits here start at 3 s and grow.
    ASSERT_TRUE(statusIs(Welcomed, 20000)) << form->lblStatus->text().toStdString();
}

// A server that welcomes the player and closes within 10 s (here 2 waits) each time: the waits go
// on growing instead of starting afresh after every welcome.
TEST_F(ReconnectTest, ServerThatClosesRightAfterTheWelcomeIsNotHammered)
{
    QTcpServer peer;
    // The settings name only an address, so the peer has to listen on the usual IRC port there.
    ASSERT_TRUE(peer.listen(QHostAddress(server->spareAddress()), IrcServer::Port));
    int welcomes = 0;
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
        while (QTcpSocket *socket = peer.nextPendingConnection()) {
            ++welcomes;
            socket->write(":srv 001 ace :Welcome to the AfterNET IRC Network ace\r\n");
            socket->flush();
            // 20 ms is far below the 400 ms that would count as lasting. With the socket as
            // context, the timer does nothing if the socket is deleted first.
            QTimer::singleShot(20, socket, [socket] { socket->disconnectFromHost(); });
        }
    });
    useServer(server->spareAddress());
    QSignalSpy scheduled(reconnect, &chat::Reconnect::scheduled);

    pressConnect("ace");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled.size() >= 4; }, 15000))
        << form->lblStatus->text().toStdString();
    // The press and three tries. The fourth wait is 1600 ms, so no fifth connection has come by
    // the time this is checked.
    EXPECT_EQ(welcomes, 4);
    // Shifting doubles the wait: 200, 400, 800 and 1600 ms.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scheduled.at(i).at(0).toInt(), FirstWaitMs << i) << i;
    // Ends the fourth wait, so that no further try starts while the peer and the window are taken
    // down.
    reconnect->stop();
}

} // namespace
