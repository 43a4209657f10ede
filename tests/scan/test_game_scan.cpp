#include "scan/game_scan.h"

#include "app/main_window.h"
#include "scan/scan_engine.h"
#include "scan/server_list_model.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/test_support.h"

#include "fake_scan_context.h"
#include "game_server_stub.h"
#include "scan_run.h"
#include "support/qt_printers.h"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>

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
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(writeIps("")); // as the program comes
        engine.setSchedule(scantest::quickSchedule());
        context.follow(engine, gameScan);
    }

    // Runs a scan to its end.
    void scan(int timeoutMs = 10000)
    {
        QSignalSpy finished(&gameScan, &scan::GameScan::finished);
        gameScan.start();
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(timeoutMs));
    }

    // The scan's last words, and after them, when no server answered, that none did.
    void expectFinished()
    {
        const QStringList last =
            context.rows.isEmpty()
                ? QStringList{"Finished Game Scan", "Finished Game Scan: no servers answered."}
                : QStringList{"Finished Game Scan"};
        EXPECT_EQ(context.statuses.mid(context.statuses.size() - last.size()), last);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(testsupport::control<QUdpSocket>(engine, "WSProbe")->state(),
                  QAbstractSocket::UnconnectedState);
    }

    scan::ScanEngine engine;
    scantest::FakeScanContext context;
    scan::GameScan gameScan{engine, context, folder.path()};
};

QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

struct FileCase {
    const char *name;
    QByteArray content;
    QStringList probed;
    QString status;
};

void PrintTo(const FileCase &c, std::ostream *os)
{
    *os << c.name;
}

class IpsFile : public GameScanTest, public ::testing::WithParamInterface<FileCase> {};

// ips.txt as players save it: from any editor, with comments, and with lines that are no address.
TEST_P(IpsFile, ProbesEveryAddressItHolds)
{
    auto first = answeringServer("127.0.0.30");
    auto second = answeringServer("127.0.0.31");
    writeIps(GetParam().content);

    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(context.probed(), GetParam().probed);
    EXPECT_EQ(context.rowAddresses(), GetParam().probed);
    EXPECT_EQ(context.lastStatus(), GetParam().status);
    EXPECT_FALSE(engine.isRunning());
}

const char *const Finished = "Finished Game Scan";

INSTANTIATE_TEST_SUITE_P(
    Contents, IpsFile,
    ::testing::Values(
        // Lines end at CR LF, CR or LF; blank lines, tabs and comments are no address.
        FileCase{"LinesAndComments",
                 "127.0.0.30\n\r\n   \r\t\r\n  127.0.0.31  # mine\r\n# 127.0.0.32 retired\r\n"
                 "#127.0.0.32\r\n",
                 {"127.0.0.30", "127.0.0.31"},
                 Finished},
        FileCase{"TabBeforeTheComment", "127.0.0.30\t#mine", {"127.0.0.30"}, Finished},
        FileCase{"Utf8WithItsMark",
                 "\xef\xbb\xbf"
                 "127.0.0.30\r\n127.0.0.31",
                 {"127.0.0.30", "127.0.0.31"},
                 Finished},
        FileCase{"Utf16LittleEndian",
                 utf16(QStringLiteral("127.0.0.30\r\n127.0.0.31 # second\r\n"),
                       QStringConverter::Utf16LE),
                 {"127.0.0.30", "127.0.0.31"},
                 Finished},
        FileCase{"Utf16BigEndian",
                 utf16(QStringLiteral("127.0.0.31\r\n"), QStringConverter::Utf16BE),
                 {"127.0.0.31"},
                 Finished},
        // "#" inside a word is no comment: that line is no address, and the end says so.
        FileCase{"LinesThatAreNoAddress",
                 "127.0.0.30\r\nnot an address!\r\n::1\r\n127.0.0.31#x\r\n",
                 {"127.0.0.30"},
                 "Finished Game Scan. 3 lines of ips.txt could not be read as addresses."},
        FileCase{"OnlyALineThatIsNoAddress",
                 "10.0.0.1:19400\r\n",
                 {},
                 "Finished Game Scan: no servers answered. 1 line of ips.txt could not be read as "
                 "an address."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GameScanTest, ProbesTheLobbysHostsAfterTheFileHostedByTheirPlayers)
{
    auto fromFile = answeringServer("127.0.0.32");
    auto alpha = answeringServer("127.0.0.33");
    auto beta = answeringServer("127.0.0.34");
    writeIps("127.0.0.32\r\n");
    context.lobby = {{"ace", "127.0.0.33"}, {"bob", "127.0.0.34"}, {"carl", "127.0.0.33"}};

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished();
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.32", "127.0.0.33", "127.0.0.34"}));
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.32", "127.0.0.33", "127.0.0.34"}));
    ASSERT_EQ(context.rows.size(), 3);
    EXPECT_EQ(context.rows.at(0).hostedBy, QStringList{});
    EXPECT_EQ(context.rows.at(1).hostedBy, (QStringList{"ace", "carl"}));
    EXPECT_EQ(context.rows.at(2).hostedBy, QStringList{"bob"});
    EXPECT_EQ(alpha->received().size(), 1);
}

TEST_F(GameScanTest, EachDistinctAddressProbedOnceInTheOrderFirstMet)
{
    auto named = answeringServer("127.0.0.35");
    auto retired = answeringServer("127.0.0.36");
    auto host = answeringServer("127.0.0.41");
    // Repeats in the file, in the lobby and across the two; nothing listens on 127.0.0.40.
    writeIps("127.0.0.35\r\n 127.0.0.35 \r\n# 127.0.0.36 retired\r\n127.0.0.40\r\n");
    context.lobby = scantest::FakeScanContext::hostsOf(
        {"127.0.0.41", "", "127.0.0.35", "127.0.0.41", "127.0.0.40"});

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished();
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.35", "127.0.0.40", "127.0.0.41"}));
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.35", "127.0.0.41"}));
    EXPECT_EQ(named->received().size(), 1);
    EXPECT_EQ(host->received().size(), 1);
    EXPECT_EQ(retired->received().size(), 0);
    // The file's address hosted by the player the lobby names on it.
    EXPECT_EQ(context.rows.at(0).hostedBy, QStringList{"player2"});
}

// Two spellings of one server's address: it is one server, asked once, with one row.
TEST_F(GameScanTest, OneServerUnderTwoSpellingsHasOneRow)
{
    auto server = answeringServer("127.0.0.49");
    writeIps("127.0.0.49\r\n::ffff:127.0.0.49\r\n");

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished();
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.49"});
}

// A scan whose sockets cannot be opened (here no descriptor is left to the process) ends at once,
// without waiting for the chat server, saying why; the scans before and after it go ahead.
TEST_F(GameScanTest, WithoutSocketsTheScanEndsSayingWhy)
{
    auto server = answeringServer("127.0.0.42");
    writeIps("127.0.0.42\r\n");
    const auto scanFinds = [&] {
        context.answerWith({{"ace", "127.0.0.42"}}, 100);
        context.statuses.clear();
        context.rows.clear();
        ASSERT_NO_FATAL_FAILURE(scan());
        expectFinished();
        EXPECT_TRUE(engine.trouble().isEmpty());
        EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.42"});
    };
    // The first scan also runs, before the descriptors are gone, the checks the sanitizers make
    // with one of their own.
    ASSERT_NO_FATAL_FAILURE(scanFinds());
    const qsizetype queried = server->received().size();

    context.answerWith({{"ace", "127.0.0.42"}}, 100, false);
    context.probedCandidates.clear();
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit none = files;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    auto restore = qScopeGuard([&files] { ::setrlimit(RLIMIT_NOFILE, &files); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(scan());
    restore.dismiss();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(context.lastStatus().startsWith(
        "Game Scan could not start: no port could be opened for its queries ("))
        << context.lastStatus().toStdString();
    EXPECT_TRUE(context.probed().isEmpty());
    EXPECT_FALSE(engine.isRunning());
    QTest::qWait(100);
    EXPECT_EQ(server->received().size(), queried);

    ASSERT_NO_FATAL_FAILURE(scanFinds());
}

// No ips.txt to read: the lobby's hosts are probed all the same, and the player is told where the
// file was looked for.
TEST_F(GameScanTest, FileThatIsNotThereIsToldAndTheLobbysHostsProbed)
{
    auto server = answeringServer("127.0.0.36");
    const QString missing = "Finished Game Scan: ips.txt was not found in " +
                            QDir::toNativeSeparators(folder.path()) + ".";
    for (const char *form : {"a folder", "nothing", "a broken link"}) {
        SCOPED_TRACE(form);
        QDir(ipsPath()).removeRecursively();
        QFile::remove(ipsPath());
        ASSERT_FALSE(QFileInfo(ipsPath()).exists() || QFileInfo(ipsPath()).isSymLink());
        if (form == std::string("a folder")) {
            ASSERT_TRUE(QDir().mkpath(ipsPath()));
        } else if (form == std::string("a broken link")) {
            ASSERT_TRUE(QFile::link(ipsPath() + ".gone", ipsPath()));
        }
        for (const bool lobbyHosts : {true, false}) {
            context.lobby = {};
            if (lobbyHosts)
                context.lobby = {{"ace", "127.0.0.36"}};
            context.rows.clear();
            context.statuses.clear();

            ASSERT_NO_FATAL_FAILURE(scan());

            EXPECT_EQ(context.rowAddresses(),
                      lobbyHosts ? QStringList{"127.0.0.36"} : QStringList{});
            EXPECT_EQ(context.statuses.mid(context.statuses.size() - 2),
                      (QStringList{"Finished Game Scan", missing}));
        }
    }
}

// The status line shows the candidate being probed, the latest of it at most once a frame rather
// than for every datagram, and the last one probed just before the scan's end.
TEST_F(GameScanTest, ShowsTheCandidateProbedAtMostOnceAFrame)
{
    QByteArray ips;
    for (int i = 1; i <= 60; ++i)
        ips += "127.0.17." + QByteArray::number(i) + "\r\n"; // no one there
    writeIps(ips);

    ASSERT_NO_FATAL_FAILURE(scan());

    const QStringList probed = context.probed();
    ASSERT_EQ(probed.size(), 60);
    const QStringList shown = context.probedStatuses();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), probed.size() / 2) << shown.join(u' ').toStdString();
    qsizetype at = -1; // each shown once at most, in the order probed
    for (const QString &candidate : shown) {
        const qsizetype next = probed.indexOf(candidate, at + 1);
        EXPECT_GT(next, at) << candidate.toStdString();
        at = next;
    }
    EXPECT_EQ(context.statuses.mid(context.statuses.size() - 3),
              (QStringList{"Probeing... " + probed.last() + " (60 of 60)", "Finished Game Scan",
                           "Finished Game Scan: no servers answered."}));
}

TEST_F(GameScanTest, WalksTheUserListThenAsksOnceBeforeTheFilesProbes)
{
    context.users = {"@ace", "  bob  ", "+carl", "", "dan"};
    context.answerWith({}, 0);
    writeIps("127.0.0.42\r\n");

    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(context.hostRequests, 1);
    EXPECT_EQ(context.selectedAtRequest, 4);
    EXPECT_EQ(context.selectedUser, 4);
    EXPECT_EQ(context.statusesAtRequest, 0);
    EXPECT_EQ(context.probed(), QStringList{"127.0.0.42"});
    expectFinished();
}

// The answer comes after the file's probe, which does not wait for it; then what the answer
// gave is probed, each host once, and none of the hosts earlier answers gave.
TEST_F(GameScanTest, AnswerAwaitedAndOnlyItsHostsProbed)
{
    auto earlier = answeringServer("127.0.0.43");
    auto lobby = answeringServer("127.0.0.44");
    auto fromFile = answeringServer("127.0.0.45");
    writeIps("127.0.0.45\r\n");
    context.lobby = {{"old", "127.0.0.43"}};
    context.answerWith({{"ace", "127.0.0.44"}, {"bob", "127.0.0.44"}}, 500);
    QElapsedTimer clock;
    clock.start();

    ASSERT_NO_FATAL_FAILURE(scan());

    const qint64 took = clock.elapsed();
    expectFinished();
    EXPECT_EQ(context.probed(), (QStringList{"127.0.0.45", "127.0.0.44"}));
    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.45", "127.0.0.44"}));
    EXPECT_EQ(earlier->received().size(), 0);
    ASSERT_EQ(lobby->received().size(), 1);
    ASSERT_EQ(fromFile->received().size(), 1);
    EXPECT_LT(fromFile->received().first().atMs, lobby->received().first().atMs - 400);
    EXPECT_GE(context.answeredAtMs, 500);
    // The wait ends with the answer, not at its limit.
    EXPECT_GE(took, 500);
    EXPECT_LT(took, 3000);
    EXPECT_FALSE(context.pending);
}

// A server that never ends its answer: the scan goes on 3 s after its request with what came.
TEST_F(GameScanTest, AnswerThatNeverEndsAwaitedThreeSeconds)
{
    auto server = answeringServer("127.0.0.46");
    context.answerWith({{"ace", "127.0.0.46"}}, 100, false);
    const qint64 startMs = scantest::nowMs();

    ASSERT_NO_FATAL_FAILURE(scan(20000));

    const qint64 took = context.requestClock.elapsed();
    expectFinished();
    EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.46"});
    // The host was asked as its reply came, not once the wait was over.
    ASSERT_EQ(server->received().size(), 1);
    EXPECT_LT(server->received().first().atMs - startMs, 1000);
    EXPECT_GE(took, scan::GameScan::ChatHostsWaitMs);
    EXPECT_LT(took, scan::GameScan::ChatHostsWaitMs + 2000);
}

// Hosts only of players in the chat user list: an answer that names others names none.
TEST_F(GameScanTest, OnlyHostsOfPlayersInTheUserListProbed)
{
    auto listed = answeringServer("127.0.0.30");
    auto unlisted = answeringServer("127.0.0.31");
    context.membersListed = false;
    context.users = {"@Ace", "bob"};
    context.answerWith({{"ace", "127.0.0.30"}, {"mallory", "127.0.0.31"}}, 50);

    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(context.rowAddresses(), QStringList{"127.0.0.30"});
    EXPECT_EQ(unlisted->received().size(), 0);
}

// What the window adds to the scan: the list it clears and fills, the input it keeps taking
// meanwhile, and the chat connection that carries the request for hosts.
class GameScanWindowTest : public ::testing::Test, public ScanFolder {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(writeIps("")); // as the program comes
        // Where a player scans from.
        controls.TabStrip1->setCurrentIndex(1);
    }

    void scan() { ASSERT_TRUE(controls.scanAndWait()); }

    void expectFinished(const char *status = "Finished Game Scan")
    {
        EXPECT_EQ(controls.lblStatus->text(), status);
        EXPECT_EQ(controls.cmdScan->text(), "Scan for Games");
        EXPECT_TRUE(controls.cmdScan->isEnabled());
        EXPECT_TRUE(controls.cmdUserINI->isEnabled());
        EXPECT_EQ(controls.WSProbe->state(), QAbstractSocket::UnconnectedState);
    }

    // The window's chat connection, made by Connect, to a server of the test's own, which says
    // nothing by itself: the player is never welcomed.
    void connectChat(QTcpServer &chatServer, QTcpSocket *&peer)
    {
        ASSERT_TRUE(chatServer.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(testsupport::writeFile(
            QDir(folder.path()).filePath("settings.ini"),
            "IRCServer=127.0.0.1\r\nIRCPort=" + QByteArray::number(chatServer.serverPort()) +
                "\r\n"));
        controls.txtIRCNick->setText(QStringLiteral("pilot"));
        controls.cmdIRCConnect->click();
        ASSERT_TRUE(chatServer.waitForNewConnection(5000));
        peer = chatServer.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(controls.chatSocketState(), QAbstractSocket::ConnectedState,
                                  5000);
    }

    dialogs::ScopedHeadless headless;
    frmMain window{folder.path()};
    testsupport::FormControls controls{window};
};

TEST_F(GameScanWindowTest, ServerListShowsTheRow)
{
    GameServerStub server(QStringLiteral("127.0.0.39"));
    ASSERT_TRUE(server.isListening());
    // The game's code page: the euro sign, a trade mark and curly quotes in a name.
    server.answerWith({makeReply("Abc \x80\x99 \x93"
                                 "de\x94",
                                 "Team <b>CTF</b>", "Can\xe9yon", 0xFF, 0x00)});
    writeIps("127.0.0.39\r\n");

    ASSERT_NO_FATAL_FAILURE(scan());

    ASSERT_EQ(controls.gameRows(), 1);
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.39"});
    const QString name = QString::fromUtf8("Abc \u20ac\u2122 \u201cde\u201d");
    // Stored whole, shown up to the padding, markup as the characters it is.
    EXPECT_EQ(controls.gameField(0, 1), name + QString(32 - name.size(), QChar(0)));
    const QStringList shown = {
        "127.0.0.39", name, "Team <b>CTF</b>", QString::fromUtf8("Can\u00e9yon"), "255", "0"};
    for (int column = 0; column < shown.size(); ++column)
        EXPECT_EQ(controls.gameCell(0, column), shown.at(column)) << column;
    bool isNumber = false;
    const int ping = controls.gameCell(0, scan::ServerListModel::Ping).toInt(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_GE(ping, 0);
    EXPECT_LT(ping, 1000);
    EXPECT_EQ(controls.gameCell(0, scan::ServerListModel::HostedBy), "");
}

TEST_F(GameScanWindowTest, ClearsTheListAndFinishesWithNothingToProbe)
{
    controls.addGameRows({"10.9.9.9"});
    ASSERT_EQ(controls.gameRows(), 1);

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished("Finished Game Scan: no servers answered.");
    EXPECT_EQ(controls.gameRows(), 0);
}

// Each column as wide as its longest text after a scan, and never narrower than designed.
TEST_F(GameScanWindowTest, ColumnsWidenToTheirTextsAndNeverShrinkBelowTheDesign)
{
    const int columns = controls.lstGames->model()->columnCount();
    QList<int> designed;
    for (int i = 0; i < columns; ++i)
        designed << controls.lstGames->columnWidth(i);
    GameServerStub server(QStringLiteral("127.0.0.48"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(
        {makeReply("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "Capture the flag, no respawns!!",
                   "Canyon of the Seven Winds, night", 12, 16)});
    writeIps("127.0.0.48\r\n");

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished();
    ASSERT_EQ(controls.gameRows(), 1);
    // Through the base class, where the hint is public: the width the texts need.
    const QAbstractItemView *view = controls.lstGames;
    for (int i = 0; i < columns; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(controls.lstGames->columnWidth(i), designed.at(i));
        EXPECT_GE(controls.lstGames->columnWidth(i), view->sizeHintForColumn(i));
    }
    for (int i : {1, 2, 3})
        EXPECT_GT(controls.lstGames->columnWidth(i), designed.at(i)) << i;

    // A scan that finds nothing gives the designed widths back.
    writeIps("");
    ASSERT_NO_FATAL_FAILURE(scan());
    for (int i = 0; i < columns; ++i)
        EXPECT_EQ(controls.lstGames->columnWidth(i), designed.at(i)) << i;
}

// Only a user.ini of half a scan waits: the tabs and the game do not, and the scan's button
// offers to stop it.
TEST_F(GameScanWindowTest, OnlyTheUserIniButtonWaitsForTheScan)
{
    auto server = answeringServer("127.0.0.37");
    writeIps("127.0.0.37\r\n");
    struct During {
        QString scan;
        bool userIni, window, runGame, tabs;
    } during{QString(), true, false, false, false};
    server->onQuery([&](const GameServerStub::Received &) {
        during = {controls.cmdScan->text(), controls.cmdUserINI->isEnabled(), window.isEnabled(),
                  controls.cmdRunGame->isEnabled(), controls.TabStrip1->isEnabled()};
    });

    ASSERT_TRUE(controls.scanAndWait());

    EXPECT_EQ(during.scan, "Stop Scan");
    EXPECT_FALSE(during.userIni);
    EXPECT_TRUE(during.window);
    EXPECT_TRUE(during.runGame);
    EXPECT_TRUE(during.tabs);
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.37"});
    expectFinished();
}

// The scan's button stops it: the rows found stay, and the status says how far it came.
TEST_F(GameScanWindowTest, StopScanEndsItKeepingWhatItFound)
{
    auto server = answeringServer("127.0.0.30");
    QByteArray ips = "127.0.0.30\r\n";
    for (int i = 1; i <= 200; ++i)
        ips += "127.0.19." + QByteArray::number(i) + "\r\n"; // no one there
    writeIps(ips);

    controls.cmdScan->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controls.gameRows() == 1 &&
                   controls.lblStatus->text().startsWith(QLatin1String("Probeing... "));
        },
        5000));
    const QString progress = controls.lblStatus->text();
    EXPECT_TRUE(QRegularExpression(R"(^Probeing\.\.\. 127\.0\.(0\.30|19\.\d+) \(\d+ of 201\)$)")
                    .match(progress)
                    .hasMatch())
        << progress.toStdString();
    EXPECT_EQ(controls.cmdScan->text(), "Stop Scan");
    EXPECT_FALSE(controls.cmdUserINI->isEnabled());

    controls.cmdScan->click();

    EXPECT_EQ(controls.cmdScan->text(), "Scan for Games");
    EXPECT_TRUE(controls.cmdUserINI->isEnabled());
    const QRegularExpressionMatch stopped =
        QRegularExpression(R"(^Stopped Game Scan: (\d+) of 201 candidates asked\.$)")
            .match(controls.lblStatus->text());
    ASSERT_TRUE(stopped.hasMatch()) << controls.lblStatus->text().toStdString();
    EXPECT_GE(stopped.captured(1).toInt(), 1);
    EXPECT_LT(stopped.captured(1).toInt(), 201);
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.30"});
    QTest::qWait(600); // past the first repeat the scan would have sent
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.30"});
}

// Closed in the middle of a scan: the scan ends at once, with nothing left behind.
TEST_F(GameScanWindowTest, ClosingTheWindowEndsTheScanAtOnce)
{
    GameServerStub server(QStringLiteral("127.0.0.47"));
    ASSERT_TRUE(server.isListening());
    writeIps("127.0.0.47\r\n");
    window.show();

    controls.cmdScan->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
    EXPECT_EQ(testsupport::closeInEventLoop(window), 0);

    for (const char *name : {"WSProbe", "WSProbe2", "WSProbe3"})
        EXPECT_EQ(testsupport::control<QUdpSocket>(window, name)->state(),
                  QAbstractSocket::UnconnectedState);
    QTest::qWait(700); // past the first repeat the scan would have sent
    EXPECT_EQ(server.received().size(), 1);
}

// Sorted by ping, the list is written to user.ini in the order the player sees.
TEST_F(GameScanWindowTest, UserIniGetsTheRowsInTheOrderShown)
{
    std::vector<std::unique_ptr<GameServerStub>> servers;
    const char *const addresses[] = {"127.0.0.30", "127.0.0.31", "127.0.0.32"};
    for (int i = 0; i < 3; ++i) {
        servers.push_back(answeringServer(addresses[i]));
        servers.back()->answerWith({makeReply(addresses[i], "m", "l", 1, 8)}, 100 * (2 - i));
    }
    writeIps("127.0.0.30\r\n127.0.0.31\r\n127.0.0.32\r\n");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString userIni = QDir(folder.path()).filePath("User.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "[Net]\r\nsets address_0 10.0.0.1\r\n"));
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("settings.ini"),
                                       "User.ini=" + userIni.toUtf8() + "\r\n"));

    ASSERT_NO_FATAL_FAILURE(scan());
    // As they answered: the nearest first.
    ASSERT_EQ(controls.gameAddresses(), (QStringList{"127.0.0.32", "127.0.0.31", "127.0.0.30"}));
    // Two clicks on "Ping": the farthest first.
    const QHeaderView *header = controls.lstGames->header();
    const QPoint ping(header->sectionViewportPosition(scan::ServerListModel::Ping) + 5,
                      header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ping);
    EXPECT_EQ(controls.gameAddresses(), (QStringList{"127.0.0.32", "127.0.0.31", "127.0.0.30"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ping);
    ASSERT_EQ(controls.gameAddresses(), (QStringList{"127.0.0.30", "127.0.0.31", "127.0.0.32"}));

    controls.cmdUserINI->click();

    EXPECT_EQ(testsupport::readFile(userIni),
              "[Net]\r\nsets address_0 127.0.0.30\r\nsets address_1 127.0.0.31\r\n"
              "sets address_2 127.0.0.32\r\n\r\n");
    EXPECT_EQ(controls.lblStatus->text(), "User.ini updated.");
}

// A server that stopped answering stays listed, greyed, and is no game to write down.
TEST_F(GameScanWindowTest, UserIniLeavesOutServersThatStoppedAnswering)
{
    std::vector<std::unique_ptr<GameServerStub>> servers;
    for (const char *address : {"127.0.0.105", "127.0.0.106"}) {
        servers.push_back(answeringServer(address));
        servers.back()->answerWith({makeReply(address, "m", "l", 1, 8)});
    }
    writeIps("127.0.0.105\r\n127.0.0.106\r\n");
    const QString userIni = QDir(folder.path()).filePath("User.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "[Net]\r\n"));
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("settings.ini"),
                                       "User.ini=" + userIni.toUtf8() + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(scan());
    ASSERT_EQ(controls.gameRows(), 2);

    QAbstractItemModel *shown = controls.lstGames->model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(shown))
        shown = proxy->sourceModel();
    auto *rows = qobject_cast<scan::ServerListModel *>(shown);
    ASSERT_NE(rows, nullptr);
    rows->setNotAnswering(QStringLiteral("127.0.0.105"));
    EXPECT_EQ(controls.gameCell(0, scan::ServerListModel::Ping), "");
    controls.cmdUserINI->click();

    EXPECT_EQ(testsupport::readFile(userIni), "[Net]\r\nsets address_0 127.0.0.106\r\n\r\n");
}

// The filters decide what the list shows, and user.ini gets what it shows.
TEST_F(GameScanWindowTest, FiltersHideRowsAndUserIniGetsTheRowsShown)
{
    std::vector<std::unique_ptr<GameServerStub>> servers;
    const struct {
        const char *address;
        const char *name;
        quint8 players;
    } games[] = {{"127.0.0.107", "Empty Sky", 0},
                 {"127.0.0.108", "Busy Sky", 3},
                 {"127.0.0.109", "Full Sky", 8}};
    for (const auto &game : games) {
        servers.push_back(answeringServer(game.address));
        servers.back()->answerWith({makeReply(game.name, "m", "l", game.players, 8)});
    }
    writeIps("127.0.0.107\r\n127.0.0.108\r\n127.0.0.109\r\n");
    const QString userIni = QDir(folder.path()).filePath("User.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "[Net]\r\n"));
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("settings.ini"),
                                       "User.ini=" + userIni.toUtf8() + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(scan());
    ASSERT_EQ(controls.gameRows(), 3);

    auto *hideEmpty = testsupport::control<QCheckBox>(window, "chkHideEmpty");
    auto *hideFull = testsupport::control<QCheckBox>(window, "chkHideFull");
    auto *filter = testsupport::control<QLineEdit>(window, "txtFilter");
    ASSERT_TRUE(hideEmpty && hideFull && filter);
    hideEmpty->click();
    EXPECT_EQ(controls.gameAddresses(), (QStringList{"127.0.0.108", "127.0.0.109"}));
    hideFull->click();
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.108"});
    hideEmpty->click();
    hideFull->click();
    QTest::keyClicks(filter, "SKY");
    EXPECT_EQ(controls.gameRows(), 3);
    filter->clear();
    QTest::keyClicks(filter, "y s");
    EXPECT_EQ(controls.gameAddresses(), (QStringList{"127.0.0.107", "127.0.0.108"}));

    controls.cmdUserINI->click();
    EXPECT_EQ(testsupport::readFile(userIni),
              "[Net]\r\nsets address_0 127.0.0.107\r\nsets address_1 127.0.0.108\r\n\r\n");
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

    ASSERT_NO_FATAL_FAILURE(scan());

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
    QTRY_COMPARE_WITH_TIMEOUT(controls.chatSocketState(), QAbstractSocket::UnconnectedState, 5000);

    ASSERT_NO_FATAL_FAILURE(scan());

    expectFinished();
    EXPECT_EQ(controls.gameAddresses(), QStringList{"127.0.0.38"});
    EXPECT_EQ(controls.gameCell(0, scan::ServerListModel::HostedBy), "ace");
    controls.WSChat->abort();
    chatServer.close();
}

} // namespace
