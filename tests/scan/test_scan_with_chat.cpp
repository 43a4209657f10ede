#include "app/main_window.h"

#include "scan/game_scan.h"
#include "support/form_controls.h"
#include "support/irc_server.h"
#include "support/test_support.h"

#include "game_server_stub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The chat server of this test is 127.0.0.50; the other player, and the game server it hosts,
// are on 127.0.0.150.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;
using testsupport::IrcClient;
using testsupport::IrcServer;
using testsupport::ui;

TEST(ScanWithChat, EveryScanListsTheOtherPlayersServerOnce)
{
    IrcServer chatServer(50);
    ASSERT_TRUE(chatServer.start()) << chatServer.output().toStdString();
    GameServerStub gameServer(chatServer.clientAddress());
    ASSERT_TRUE(gameServer.isListening());
    gameServer.answerWith({makeReply("Wingman's game", "Dogfight", "Canyon", 1, 8)});

    IrcClient wingman(chatServer.clientAddress());
    ASSERT_TRUE(wingman.connectTo(chatServer.address()));
    ASSERT_TRUE(wingman.registerAs(QStringLiteral("wingman")));
    ASSERT_TRUE(wingman.join(QStringLiteral("#skirmora")));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("ips.txt"), ""));
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("settings.ini"),
                                       "IRCServer=" + chatServer.address().toLatin1() + "\r\n"));

    frmMain window{folder.path()};
    const testsupport::FormControls controls = ui(window);
    controls.txtIRCNick->setText(QStringLiteral("pilot"));
    controls.cmdIRCConnect->click();
    QTRY_COMPARE_WITH_TIMEOUT(controls.chatSocketState(), QAbstractSocket::ConnectedState, 5000);
    // The names reply after the join lists both players, the first to join marked "@".
    QTRY_VERIFY_WITH_TIMEOUT(
        !controls.lstChatUsers->findItems(QStringLiteral("wingman"), Qt::MatchEndsWith).isEmpty(),
        10000);

    // Each scan asks the chat server for the lobby's hosts, waits for the answer's end (not for the
    // limit of a wait for one that never ends) and probes the other player's host once: its game
    // server answers with a row, hosted by the other player.
    // The lobby stays the player's meanwhile: a message typed during the scan goes out.
    const QString host = chatServer.clientAddress();
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        const qsizetype probedBefore = gameServer.received().size();
        QElapsedTimer took;
        took.start();
        controls.cmdScan->click();
        ASSERT_EQ(controls.cmdScan->text(), "Stop Scan");
        const QString message = QStringLiteral("scanning now %1").arg(scan);
        controls.txtChatMsg->setText(message);
        QTest::keyClick(controls.txtChatMsg, Qt::Key_Return);
        EXPECT_FALSE(
            wingman.waitForLine(QStringLiteral("PRIVMSG #skirmora :") + message).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return controls.cmdScan->text() == QLatin1String("Scan for Games"); }, 20000));
        EXPECT_LT(took.elapsed(), scan::GameScan::ChatHostsWaitMs);
        EXPECT_EQ(controls.lblStatus->text(), "Finished Game Scan");
        EXPECT_TRUE(controls.chatHostList().split(u',').contains(host));
        EXPECT_EQ(gameServer.received().size() - probedBefore, 1);
        const qsizetype row = controls.gameAddresses().indexOf(host);
        ASSERT_GE(row, 0);
        EXPECT_EQ(controls.gameAddresses().count(host), 1);
        EXPECT_EQ(controls.gameCell(static_cast<int>(row), 1), "Wingman's game");
        EXPECT_EQ(controls.gameCell(static_cast<int>(row), 7), "wingman");
    }
    controls.WSChat->abort();
    wingman.disconnectNow();
    chatServer.stop();
}

} // namespace
