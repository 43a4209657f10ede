#include "scan/game_scan.h"

#include "app/main_window.h"
#include "common/program_folder.h"
#include "scan/server_probe.h"
#include "support/form_controls.h"
#include "support/test_support.h"

#include "fake_scan_context.h"
#include "game_server_stub.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

// Game servers of this test live on 127.0.0.30 to 127.0.0.49.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;
using testsupport::ui;

// The program's folder, where the scan reads ips.txt, is a fresh one for each test.
class ScanFolder {
public:
    void writeIps(const QByteArray &content)
    {
        ASSERT_TRUE(testsupport::writeFile(ipsPath(), content));
    }

    QString ipsPath() const { return QDir(folder.path()).filePath("ips.txt"); }

    QTemporaryDir folder;
    programfolder::ScopedOverride programFolder{folder.path()};
};

// A server that answers every query with a row named after its address.
std::unique_ptr<GameServerStub> answeringServer(const char *address)
{
    auto server = std::make_unique<GameServerStub>(QString::fromLatin1(address));
    EXPECT_TRUE(server->isListening()) << address;
    server->answerWith({makeReply(address, "mode", "level", 3, 8)});
    return server;
}

class GameScanTest : public ::testing::Test, public ScanFolder {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The scan's last words, and after them, when no server answered, that none did.
    void expectFinished()
    {
        const QStringList last =
            context.rows.isEmpty()
                ? QStringList{"Finished Game Scan", "Finished Game Scan: no servers answered."}
                : QStringList{"Finished Game Scan"};
        EXPECT_EQ(context.statuses.mid(context.statuses.size() - last.size()), last);
        EXPECT_EQ(testsupport::control<QUdpSocket>(probe, "WSProbe")->state(),
                  QAbstractSocket::UnconnectedState);
    }

    scan::ServerProbe probe;
    scantest::FakeScanContext context;
    scan::GameScan gameScan{probe, context};
};

TEST_F(GameScanTest, ProbesEveryLineOfTheFileThatIsNotBlank)
{
    auto first = answeringServer("127.0.0.30");
    auto second = answeringServer("127.0.0.31");
    // Lines end at CR LF, CR or LF; the tab line is probed (it reaches no server) in between.
    writeIps("127.0.0.30\n\r\n   \r\t\r\n  127.0.0.31  ");
    QStringList rowsBeforeSecond;
    second->onQuery(
        [&](const GameServerStub::Received &) { rowsBeforeSecond = context.rowAddresses(); });

    gameScan.run();

    expectFinished();
    // Rows come as servers answer, not at the end of the scan.
    EXPECT_EQ(rowsBeforeSecond, QStringList{"127.0.0.30"});
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.30", "127.0.0.31"}));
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
    context.hosts = QStringLiteral(",127.0.0.33,127.0.0.34");

    gameScan.run();

    expectFinished();
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.32", "127.0.0.33", "127.0.0.34"}));
    ASSERT_EQ(alpha->received().size(), 1);
    // The leading empty piece is no address and costs no wait: one probe's wait in between.
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.32", "127.0.0.33", "127.0.0.34"}));
    EXPECT_GE(alpha->received().first().atMs - fromFile->received().first().atMs, 180);
    EXPECT_EQ(context.hosts, ",127.0.0.33,127.0.0.34");
}

TEST_F(GameScanTest, EachDistinctAddressProbedOnceInTheOrderFirstMet)
{
    auto named = answeringServer("127.0.0.35");
    auto retired = answeringServer("127.0.0.36");
    auto host = answeringServer("127.0.0.41");
    // Repeats in the file, in the host list and across the two; "#" lines are comments; nothing
    // listens on 127.0.0.40.
    writeIps("127.0.0.35\r\n 127.0.0.35 \r\n# 127.0.0.36 retired\r\n#127.0.0.36\r\n127.0.0.40\r\n");
    context.hosts = QStringLiteral(",127.0.0.41,,127.0.0.35,127.0.0.41,127.0.0.40");

    gameScan.run();

    expectFinished();
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.35", "127.0.0.40", "127.0.0.41"}));
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.35", "127.0.0.41"}));
    EXPECT_EQ(named->received().size(), 1);
    EXPECT_EQ(host->received().size(), 1);
    EXPECT_EQ(retired->received().size(), 0);
}

// Two spellings of one server's address: it is one server, with one row.
TEST_F(GameScanTest, OneServerUnderTwoSpellingsHasOneRow)
{
    auto server = answeringServer("127.0.0.49");
    writeIps("127.0.0.49\r\n::ffff:127.0.0.49\r\n");

    gameScan.run();

    expectFinished();
    EXPECT_EQ(server->received().size(), 2);
    EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.49"});
}

TEST_F(GameScanTest, FileThatCannotBeReadLeavesTheChatHosts)
{
    auto server = answeringServer("127.0.0.36");
    context.hosts = QStringLiteral(",127.0.0.36");
    for (bool asFolder : {true, false}) {
        SCOPED_TRACE(asFolder ? "a folder named ips.txt" : "no ips.txt");
        if (asFolder)
            ASSERT_TRUE(QDir().mkpath(ipsPath()));
        else
            ASSERT_TRUE(QDir(ipsPath()).removeRecursively());
        context.rows.clear();

        gameScan.run();

        expectFinished();
        EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.36"});
    }
    EXPECT_FALSE(QFileInfo::exists(ipsPath()));
}

TEST_F(GameScanTest, WalksTheUserListThenAsksOnceBeforeTheFilesProbes)
{
    context.users = {"@ace", "  bob  ", "+carl", "", "dan"};
    context.answerWith(QString(), 0);
    writeIps("127.0.0.42\r\n");

    gameScan.run();

    EXPECT_EQ(context.hostRequests, 1);
    EXPECT_EQ(context.selectedAtRequest, 4);
    EXPECT_EQ(context.selectedUser, 4);
    EXPECT_EQ(context.statusesAtRequest, 0);
    EXPECT_EQ(context.probed(), QStringList{"127.0.0.42"});
    expectFinished();
}

TEST_F(GameScanTest, UserListRebuiltShorterEndsTheWalk)
{
    context.users = {"ace", "bob", "carl"};
    context.answerWith(QString(), 0);
    // A names reply that lands inside the loop's first event step.
    QTimer::singleShot(0, &probe, [this] { context.users = {"zed"}; });

    gameScan.run();

    EXPECT_EQ(context.selectedUser, 0);
    EXPECT_EQ(context.hostRequests, 1);
    expectFinished();
}

// The answer comes after the file's probe: the scan waits for it, then probes what it added, each
// host once, and none of the hosts earlier answers gave.
TEST_F(GameScanTest, AnswerAwaitedAndOnlyItsHostsProbed)
{
    auto earlier = answeringServer("127.0.0.43");
    auto lobby = answeringServer("127.0.0.44");
    auto fromFile = answeringServer("127.0.0.45");
    writeIps("127.0.0.45\r\n");
    context.hosts = QStringLiteral(",127.0.0.43");
    context.answerWith(QStringLiteral(",127.0.0.44,127.0.0.44"), 500);
    QElapsedTimer clock;
    clock.start();

    gameScan.run();

    const qint64 took = clock.elapsed();
    expectFinished();
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.45", "127.0.0.44"}));
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.45", "127.0.0.44"}));
    EXPECT_EQ(earlier->received().size(), 0);
    ASSERT_EQ(lobby->received().size(), 1);
    EXPECT_GE(context.answeredAtMs, 500);
    // The wait ends with the answer, not at its limit.
    EXPECT_GE(took, 680);
    EXPECT_LT(took, 3000);
    EXPECT_FALSE(context.pending);
}

// A server that never ends its answer: the scan goes on 12 s after its request with what came.
TEST_F(GameScanTest, AnswerThatNeverEndsAwaitedTwelveSeconds)
{
    auto server = answeringServer("127.0.0.46");
    context.answerWith(QStringLiteral(",127.0.0.46"), 100, false);

    gameScan.run();

    const qint64 took = context.requestClock.elapsed();
    expectFinished();
    EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.46"});
    EXPECT_GE(took, scan::GameScan::ChatHostsWaitMs + 180);
    EXPECT_LT(took, scan::GameScan::ChatHostsWaitMs + 2000);
}

// What the window adds to the scan: the list it clears and fills, the input it refuses meanwhile,
// and the chat connection that carries the request for hosts.
class GameScanWindowTest : public ::testing::Test, public ScanFolder {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window.setEndProcess([](int) {});
        // Where a player scans from.
        controls.TabStrip1->setCurrentIndex(1);
    }

    QStringList rowAddresses() const
    {
        QStringList texts;
        for (int i = 0; i < controls.lstGames->topLevelItemCount(); ++i)
            texts << controls.lstGames->topLevelItem(i)->text(0);
        return texts;
    }

    void expectFinished(const char *status = "Finished Game Scan")
    {
        EXPECT_EQ(controls.lblStatus->text(), status);
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(controls.WSProbe->state(), QAbstractSocket::UnconnectedState);
    }

    // The window's chat connection to a server of the test's own, which says nothing by itself.
    void connectChat(QTcpServer &chatServer, QTcpSocket *&peer)
    {
        ASSERT_TRUE(chatServer.listen(QHostAddress::LocalHost));
        controls.WSChat->connectToHost(QHostAddress::LocalHost, chatServer.serverPort());
        ASSERT_TRUE(chatServer.waitForNewConnection(5000));
        peer = chatServer.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(controls.WSChat->state(), QAbstractSocket::ConnectedState, 5000);
    }

    frmMain window;
    testsupport::FormControls controls{window};
};

TEST_F(GameScanWindowTest, ServerListShowsTheRow)
{
    GameServerStub server(QStringLiteral("127.0.0.39"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("Abcde", "Team <b>CTF</b>", "Can\xe9yon", 0xFF, 0x00)});
    writeIps("127.0.0.39\r\n");

    controls.cmdScan->click();

    ASSERT_EQ(controls.lstGames->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = controls.lstGames->topLevelItem(0);
    EXPECT_EQ(row->text(0), "127.0.0.39");
    EXPECT_EQ(row->data(0, frmMain::TagRole).toString(), "127.0.0.39");
    EXPECT_EQ(row->text(1), QStringLiteral("Abcde") + QString(27, QChar(0)));
    EXPECT_EQ(row->text(2), QStringLiteral("Team <b>CTF</b>") + QString(17, QChar(0)));
    EXPECT_EQ(row->text(3), QString::fromUtf8("Can\u00e9yon") + QString(25, QChar(0)));
    EXPECT_EQ(row->text(4), "255");
    EXPECT_EQ(row->text(5), "0");

    // The list shows the texts without their padding, and markup as the characters it is.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(controls.lstGames->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(row->data(1, Qt::DisplayRole), QLocale()), "Abcde");
    EXPECT_EQ(delegate->displayText(row->data(2, Qt::DisplayRole), QLocale()), "Team <b>CTF</b>");
    EXPECT_EQ(delegate->displayText(row->data(4, Qt::DisplayRole), QLocale()), "255");
}

TEST_F(GameScanWindowTest, ClearsTheListAndFinishesWithNothingToProbe)
{
    new QTreeWidgetItem(controls.lstGames, QStringList{"10.9.9.9"});

    controls.cmdScan->click();

    expectFinished("Finished Game Scan: no servers answered.");
    EXPECT_EQ(controls.lstGames->topLevelItemCount(), 0);
}

// Each column as wide as its longest text after a scan, and never narrower than designed.
TEST_F(GameScanWindowTest, ColumnsWidenToTheirTextsAndNeverShrinkBelowTheDesign)
{
    QList<int> designed;
    for (int i = 0; i < controls.lstGames->columnCount(); ++i)
        designed << controls.lstGames->columnWidth(i);
    GameServerStub server(QStringLiteral("127.0.0.48"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(
        {makeReply("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "Capture the flag, no respawns!!",
                   "Canyon of the Seven Winds, night", 12, 16)});
    writeIps("127.0.0.48\r\n");

    controls.cmdScan->click();

    expectFinished();
    ASSERT_EQ(controls.lstGames->topLevelItemCount(), 1);
    // Through the base class, where the hint is public: the width the texts need.
    const QAbstractItemView *view = controls.lstGames;
    for (int i = 0; i < controls.lstGames->columnCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(controls.lstGames->columnWidth(i), designed.at(i));
        EXPECT_GE(controls.lstGames->columnWidth(i), view->sizeHintForColumn(i));
    }
    for (int i : {1, 2, 3})
        EXPECT_GT(controls.lstGames->columnWidth(i), designed.at(i)) << i;

    // A scan that finds nothing gives the designed widths back.
    writeIps("");
    controls.cmdScan->click();
    for (int i = 0; i < controls.lstGames->columnCount(); ++i)
        EXPECT_EQ(controls.lstGames->columnWidth(i), designed.at(i)) << i;
}

TEST_F(GameScanWindowTest, WindowTakesNoInputWhileScanning)
{
    auto server = answeringServer("127.0.0.37");
    writeIps("127.0.0.37\r\n");
    bool enabledDuringProbe = true;
    server->onQuery([&](const GameServerStub::Received &) {
        enabledDuringProbe = window.isEnabled() || controls.cmdScan->isEnabled();
        controls.cmdScan->click(); // a second press must not start a second scan
    });

    controls.cmdScan->click();

    EXPECT_FALSE(enabledDuringProbe);
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(rowAddresses(), QStringList{"127.0.0.37"});
    expectFinished();
}

// Connected, but the server has not welcomed the player yet: it would answer no request, so the
// scan asks none and does not wait for one.
TEST_F(GameScanWindowTest, ChatConnectionBeforeTheWelcomeIsNotAsked)
{
    QTcpServer chatServer;
    QTcpSocket *peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectChat(chatServer, peer));
    QElapsedTimer clock;
    clock.start();

    controls.cmdScan->click();

    EXPECT_LT(clock.elapsed(), 3000);
    expectFinished("Finished Game Scan: no servers answered.");
    QTest::qWait(50);
    EXPECT_FALSE(peer->readAll().contains("WHO"));
    controls.WSChat->abort();
    chatServer.close();
}

TEST_F(GameScanWindowTest, LostChatConnectionSendsNoRequests)
{
    QTcpServer chatServer;
    QTcpSocket *peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectChat(chatServer, peer));

    auto server = answeringServer("127.0.0.38");
    // The host the scan will probe comes, as it would, from a WHO reply.
    peer->write(":chat.test 352 pilot #skirmora ace 127.0.0.38 chat.test ace H :0 Ace\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(controls.chatHostList(), ",127.0.0.38", 5000);
    controls.lstChatUsers->addItems({"ace", "bob"});
    peer->abort();
    QTRY_COMPARE_WITH_TIMEOUT(controls.WSChat->state(), QAbstractSocket::UnconnectedState, 5000);

    controls.cmdScan->click();

    expectFinished();
    EXPECT_EQ(rowAddresses(), QStringList{"127.0.0.38"});
    controls.WSChat->abort();
    chatServer.close();
}

} // namespace
