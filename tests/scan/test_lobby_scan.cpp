// Scans of a lobby on the real InspIRCd: other players, each chatting from a loopback address of
// its own and hosting a game server there, and the player who scans in the real window with the
// ips.txt the program ships.
#include "support/irc_server.h"

#include "lobby_scenario.h"
#include "scan/server_list_model.h"

#include <utility>
#include <vector>

// The chat server is inspircd on 127.0.0.52 (or the next free byte); the players and their game
// servers are on 127.0.12.x.
namespace {

using scantest::GameServerStub;
using scantest::ScanningPlayer;
using scantest::sorted;
using testsupport::IrcClient;

constexpr int ServerByte = 52;
const QString Lobby = QStringLiteral("#skirmora");

class LobbyScanTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(addresses.isLocked()) << "another copy of these tests kept 127.0.12.x";
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
    }

    // Players who join the lobby, each from its address, in the order given. The server
    // finishes a registration at its next one-second tick, so they register all at once.
    void join(const QList<std::pair<QString, QString>> &nicksAndAddresses)
    {
        const size_t first = players.size();
        for (const auto &[nick, address] : nicksAndAddresses) {
            players.push_back(std::make_unique<IrcClient>(address));
            EXPECT_TRUE(players.back()->connectTo(server->address())) << nick.toStdString();
            players.back()->send(QStringLiteral("NICK ") + nick);
            players.back()->send(QStringLiteral("USER %1 0 * :%1").arg(nick));
        }
        for (size_t i = first; i < players.size(); ++i)
            EXPECT_FALSE(players.at(i)->waitForLine(QStringLiteral(" 001 ")).isEmpty()) << i;
        for (size_t i = first; i < players.size(); ++i)
            EXPECT_TRUE(players.at(i)->join(Lobby)) << i;
    }

    // Players "wing0" to "wing<count - 1>", each from its own address and hosting a game there.
    QStringList hostingPlayers(int count)
    {
        QList<std::pair<QString, QString>> joining;
        QStringList hosts;
        for (int i = 0; i < count; ++i) {
            const QString nick = QStringLiteral("wing%1").arg(i);
            joining.append({nick, addresses.address(i)});
            games.push_back(scantest::hostedGame(addresses.address(i), nick));
            hosts << addresses.address(i);
        }
        join(joining);
        return hosts;
    }

    scantest::AddressBlock addresses{12};
    std::vector<std::unique_ptr<IrcClient>> players;
    std::vector<std::unique_ptr<GameServerStub>> games;
};

TEST_F(LobbyScanTest, FirstScanWithTheShippedIpsListsEveryPlayersGame)
{
    constexpr int Players = 20;
    const QStringList hosts = hostingPlayers(Players);
    ScanningPlayer pilot(server->address());
    ASSERT_EQ(testsupport::readFile(pilot.ipsPath()), QByteArray());
    ASSERT_TRUE(pilot.enterLobby(Players + 1));

    const double seconds = pilot.scan();

    EXPECT_EQ(pilot.status(), "Finished Game Scan");
    EXPECT_EQ(sorted(pilot.rowAddresses()), sorted(hosts));
    QStringList listed;
    QStringList hosted;
    QList<qsizetype> probes;
    for (int i = 0; i < Players; ++i) {
        listed << pilot.gameAt(hosts.at(i));
        hosted << QStringLiteral("Game of wing%1").arg(i);
        probes << games.at(i)->received().size();
    }
    EXPECT_EQ(listed, hosted);
    EXPECT_EQ(probes, QList<qsizetype>(Players, 1));
    // All at once: the window's own address, where no game answers, is what the scan waits for.
    EXPECT_LT(seconds, 4.0);
    EXPECT_TRUE(pilot.isConnected());
}

// "@wing0" and "+wing1" in the user list: the marks are no part of anyone's host.
TEST_F(LobbyScanTest, OperatorAndVoicedPlayersFoundInEveryScan)
{
    const QStringList hosts = hostingPlayers(6);
    // The first to join holds the channel's operator mark and gives two others a voice.
    players.front()->send(QStringLiteral("MODE #skirmora +vv wing1 wing2"));
    ASSERT_FALSE(players.front()->waitForLine(QStringLiteral("MODE #skirmora +vv")).isEmpty());
    ScanningPlayer pilot(server->address());
    ASSERT_TRUE(pilot.enterLobby(7));
    for (const char *entry : {"@wing0", "+wing1", "+wing2", "wing3"})
        ASSERT_FALSE(pilot.controls.lstChatUsers->findItems(entry, Qt::MatchExactly).isEmpty())
            << entry;

    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        pilot.scan();
        EXPECT_EQ(sorted(pilot.rowAddresses()), sorted(hosts));
        EXPECT_EQ(pilot.gameAt(hosts.at(1)), "Game of wing1");
    }
}

// However long the evening, a scan probes the lobby as it is: the same rows, in the same time.
TEST_F(LobbyScanTest, TenScansListTheSameRowsInTheSameTime)
{
    constexpr int Players = 10;
    constexpr int Scans = 10;
    const QStringList hosts = hostingPlayers(Players);
    ScanningPlayer pilot(server->address());
    ASSERT_TRUE(pilot.enterLobby(Players + 1));

    QList<double> seconds;
    QStringList firstRows;
    for (int scan = 0; scan < Scans; ++scan) {
        SCOPED_TRACE(scan);
        seconds << pilot.scan();
        const QStringList rows = pilot.rowAddresses();
        if (scan == 0)
            firstRows = rows;
        EXPECT_EQ(rows, firstRows);
        EXPECT_EQ(sorted(rows), sorted(hosts));
    }
    for (int scan = 1; scan < Scans; ++scan)
        EXPECT_NEAR(seconds.at(scan), seconds.first(), 0.1 * seconds.first())
            << "scan " << scan << " of " << seconds.size();
    QList<qsizetype> probes;
    for (const auto &game : games)
        probes << game->received().size();
    EXPECT_EQ(probes, QList<qsizetype>(Players, Scans));
    EXPECT_TRUE(pilot.isConnected());
}

TEST_F(LobbyScanTest, DuplicatesInTheFileAndTheHostListProbedOnce)
{
    const QString first = addresses.address(0);
    const QString shared = addresses.address(1);
    const QString last = addresses.address(3);
    // Two players behind one address: the answer names that host twice.
    join({{"wing0", first}, {"wing1", shared}, {"wing2", shared}, {"wing3", last}});
    for (const QString &address : {first, shared, last})
        games.push_back(scantest::hostedGame(address, address));
    ScanningPlayer pilot(server->address());
    ASSERT_TRUE(testsupport::writeFile(
        pilot.ipsPath(),
        (first + "\r\n" + last + "\r\n " + first + " \r\n# " + shared + "\r\n" + last).toLatin1()));
    ASSERT_TRUE(pilot.enterLobby(5));

    pilot.scan();

    EXPECT_EQ(pilot.controls.chatHostList().split(u',').count(shared), 2);
    // The file's addresses first, then the one only the lobby's answer gave.
    EXPECT_EQ(pilot.rowAddresses(), (QStringList{first, last, shared}));
    QList<qsizetype> probes;
    for (const auto &game : games)
        probes << game->received().size();
    EXPECT_EQ(probes, (QList<qsizetype>{1, 1, 1}));
    EXPECT_EQ(pilot.gameAt(first, scan::ServerListModel::HostedBy), "wing0");
    // Both players behind the shared address, in the order the server's answer gave them.
    EXPECT_EQ(sorted(pilot.gameAt(shared, scan::ServerListModel::HostedBy).split(", ")),
              (QStringList{"wing1", "wing2"}));
}

} // namespace
