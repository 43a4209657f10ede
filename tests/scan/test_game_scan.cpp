#include "app/main_window.h"

#include "game/settings_file.h"
#include "support/test_support.h"

#include "game_server_stub.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Game servers of this test live on 127.0.0.30 to 127.0.0.49.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;

class GameScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings::setProgramFolderForTesting(folder.path());
        window.setEndProcess([](int) {});
    }

    void TearDown() override { settings::setProgramFolderForTesting(QString()); }

    void writeIps(const QByteArray &content)
    {
        ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("ips.txt"), content));
    }

    // A server that answers every query with a row named after its address.
    std::unique_ptr<GameServerStub> answeringServer(const char *address)
    {
        auto server = std::make_unique<GameServerStub>(QString::fromLatin1(address));
        EXPECT_TRUE(server->isListening()) << address;
        server->answerWith({makeReply(address, "mode", "level", 3, 8)});
        return server;
    }

    QStringList rowAddresses() const
    {
        QStringList texts;
        for (int i = 0; i < window.lstGames->topLevelItemCount(); ++i)
            texts << window.lstGames->topLevelItem(i)->text(0);
        return texts;
    }

    void expectFinished()
    {
        EXPECT_EQ(window.lblStatus->text(), "Finished Game Scan");
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(window.WSProbe->state(), QAbstractSocket::UnconnectedState);
    }

    QTemporaryDir folder;
    frmMain window;
};

TEST_F(GameScanTest, ProbesEveryLineOfTheFileThatIsNotBlank)
{
    auto first = answeringServer("127.0.0.30");
    auto second = answeringServer("127.0.0.31");
    // Lines end at CR LF, CR or LF; the tab line is probed (it reaches no server) in between.
    writeIps("127.0.0.30\n\r\n   \r\t\r\n  127.0.0.31  ");
    QStringList rowsBeforeSecond;
    second->onQuery([&](const GameServerStub::Received &) { rowsBeforeSecond = rowAddresses(); });

    window.cmdScan->click();

    expectFinished();
    // Rows come as servers answer, not at the end of the scan.
    EXPECT_EQ(rowsBeforeSecond, QStringList{"127.0.0.30"});
    EXPECT_EQ(rowAddresses(), (QStringList{"127.0.0.30", "127.0.0.31"}));
    ASSERT_EQ(first->received().size(), 1);
    ASSERT_EQ(second->received().size(), 1);
    // Two probes' waits between the two queries: the first address's and the tab line's.
    EXPECT_GE(second->received().first().atMs - first->received().first().atMs, 380);
}

TEST_F(GameScanTest, ProbesTheChatHostsAfterTheFileInOrder)
{
    auto fromFile = answeringServer("127.0.0.32");
    auto alpha = answeringServer("127.0.0.33");
    auto beta = answeringServer("127.0.0.34");
    writeIps("127.0.0.32\r\n");
    window.ChatHostList = QStringLiteral(",127.0.0.33,127.0.0.34");

    window.cmdScan->click();

    expectFinished();
    EXPECT_EQ(rowAddresses(), (QStringList{"127.0.0.32", "127.0.0.33", "127.0.0.34"}));
    ASSERT_EQ(alpha->received().size(), 1);
    // The leading empty piece costs its wait too.
    EXPECT_GE(alpha->received().first().atMs - fromFile->received().first().atMs, 380);
    EXPECT_EQ(window.ChatHostList, ",127.0.0.33,127.0.0.34");
}

TEST_F(GameScanTest, HostNamedTwiceIsProbedTwice)
{
    auto server = answeringServer("127.0.0.35");
    window.ChatHostList = QStringLiteral(",127.0.0.35,127.0.0.35");

    window.cmdScan->click();

    expectFinished();
    EXPECT_EQ(server->received().size(), 2);
    ASSERT_EQ(rowAddresses(), (QStringList{"127.0.0.35", "127.0.0.35"}));
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(window.lstGames->topLevelItem(0)->text(column),
                  window.lstGames->topLevelItem(1)->text(column));
}

TEST_F(GameScanTest, ClearsTheListAndFinishesWithNothingToProbe)
{
    new QTreeWidgetItem(window.lstGames, QStringList{"10.9.9.9"});

    window.cmdScan->click();

    expectFinished();
    EXPECT_EQ(window.lstGames->topLevelItemCount(), 0);
}

TEST_F(GameScanTest, FileThatCannotBeReadLeavesTheChatHosts)
{
    auto server = answeringServer("127.0.0.36");
    window.ChatHostList = QStringLiteral(",127.0.0.36");
    for (bool asFolder : {true, false}) {
        SCOPED_TRACE(asFolder ? "a folder named ips.txt" : "no ips.txt");
        const QString path = QDir(folder.path()).filePath("ips.txt");
        if (asFolder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QDir(path).removeRecursively());

        window.cmdScan->click();

        expectFinished();
        EXPECT_EQ(rowAddresses(), QStringList{"127.0.0.36"});
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath("ips.txt")));
}

TEST_F(GameScanTest, WindowTakesNoInputWhileScanning)
{
    auto server = answeringServer("127.0.0.37");
    writeIps("127.0.0.37\r\n");
    bool enabledDuringProbe = true;
    server->onQuery([&](const GameServerStub::Received &) {
        enabledDuringProbe = window.isEnabled() || window.cmdScan->isEnabled();
        window.cmdScan->click(); // a second press must not start a second scan
    });

    window.cmdScan->click();

    EXPECT_FALSE(enabledDuringProbe);
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(rowAddresses(), QStringList{"127.0.0.37"});
    expectFinished();
}

// The chat server's side of the chat connection, which the test makes itself.
class WhoRequestTest : public GameScanTest {
protected:
    void SetUp() override
    {
        GameScanTest::SetUp();
        ASSERT_TRUE(chatServer.listen(QHostAddress::LocalHost));
        window.WSChat->connectToHost(QHostAddress::LocalHost, chatServer.serverPort());
        ASSERT_TRUE(chatServer.waitForNewConnection(5000));
        peer = chatServer.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(window.WSChat->state(), QAbstractSocket::ConnectedState, 5000);
    }

    void TearDown() override
    {
        window.WSChat->abort();
        chatServer.close();
        GameScanTest::TearDown();
    }

    void setUsers(const QStringList &entries)
    {
        window.lstChatUsers->clear();
        window.lstChatUsers->addItems(entries);
    }

    // The WHO lines the chat server has got so far, each with its line end.
    QStringList whoLinesReceived()
    {
        received += peer->readAll();
        QStringList lines;
        for (const QByteArray &line : received.split('\n'))
            if (line.startsWith("WHO"))
                lines << QString::fromUtf8(line + '\n');
        return lines;
    }

    QTcpServer chatServer;
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

TEST_F(WhoRequestTest, AsksForEveryUserByTheBareName)
{
    setUsers({"@ace", "  bob  ", "+carl", "", "dan"});

    window.cmdScan->click();

    const QStringList expected = {"WHO ace\r\n", "WHO bob\r\n", "WHO +carl\r\n", "WHO \r\n",
                                  "WHO dan\r\n"};
    QTRY_COMPARE_WITH_TIMEOUT(whoLinesReceived().size(), expected.size(), 5000);
    EXPECT_EQ(whoLinesReceived(), expected);
    EXPECT_EQ(window.lstChatUsers->currentRow(), 4);
    EXPECT_TRUE(window.lstChatUsers->item(4)->isSelected());
    expectFinished();
}

TEST_F(WhoRequestTest, UserListRebuiltShorterEndsTheRequests)
{
    setUsers({"ace", "bob", "carl"});
    // A names reply that lands inside the loop's first event step.
    QTimer::singleShot(0, &window, [this] { setUsers({"zed"}); });

    window.cmdScan->click();

    QTRY_COMPARE_WITH_TIMEOUT(whoLinesReceived().size(), 1, 5000);
    EXPECT_EQ(whoLinesReceived(), QStringList{"WHO zed\r\n"});
    expectFinished();
}

TEST_F(WhoRequestTest, LostChatConnectionSendsNoRequests)
{
    auto server = answeringServer("127.0.0.38");
    window.ChatHostList = QStringLiteral(",127.0.0.38");
    setUsers({"ace", "bob"});
    peer->abort();
    QTRY_COMPARE_WITH_TIMEOUT(window.WSChat->state(), QAbstractSocket::UnconnectedState, 5000);

    window.cmdScan->click();

    expectFinished();
    EXPECT_EQ(rowAddresses(), QStringList{"127.0.0.38"});
}

} // namespace
