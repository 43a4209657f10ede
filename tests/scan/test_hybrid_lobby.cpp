// A lobby of 100 players on Debian's ircd-hybrid, each chatting from a loopback address of its own
// and hosting a game there: the server's flood control parses a burst of a client's lines and
// queues the rest, so only a scan that asks once for the whole lobby learns every host in time.
// Skipped where ircd-hybrid is not installed.
#include "support/irc_server.h"

#include "hybrid_irc_server.h"
#include "lobby_scenario.h"

#include <utility>
#include <vector>

// The chat server listens on 127.0.0.57 (or the next free byte); the players, and their game
// servers, are on 127.0.16.x.
namespace {

using scantest::GameServerStub;
using scantest::HybridIrcServer;
using scantest::ScanningPlayer;
using scantest::sorted;
using testsupport::IrcClient;

constexpr int ServerByte = 57;

TEST(HybridLobby, HundredPlayersFoundInTheFirstScanAndThePlayerStaysConnected)
{
    if (HybridIrcServer::program().isEmpty())
        GTEST_SKIP() << "ircd-hybrid is not installed";
    constexpr int Players = 100;
    scantest::AddressBlock addresses(16);
    ASSERT_TRUE(addresses.isLocked()) << "another copy of this test kept 127.0.16.x";
    HybridIrcServer server(ServerByte);
    ASSERT_TRUE(server.start()) << server.output().toStdString();

    // The server finishes registrations as its lookups end: everyone registers at once.
    std::vector<std::unique_ptr<IrcClient>> players;
    std::vector<std::unique_ptr<GameServerStub>> games;
    QStringList hosts;
    for (int i = 0; i < Players; ++i) {
        const QString nick = QStringLiteral("wing%1").arg(i);
        players.push_back(std::make_unique<IrcClient>(addresses.address(i)));
        ASSERT_TRUE(players.back()->connectTo(server.address())) << i;
        players.back()->send(QStringLiteral("NICK ") + nick);
        players.back()->send(QStringLiteral("USER %1 0 * :%1").arg(nick));
        games.push_back(scantest::hostedGame(addresses.address(i), nick));
        hosts << addresses.address(i);
    }
    for (int i = 0; i < Players; ++i)
        ASSERT_FALSE(players.at(i)->waitForLine(QStringLiteral(" 001 "), 15000).isEmpty()) << i;
    for (int i = 0; i < Players; ++i)
        ASSERT_TRUE(players.at(i)->join(QStringLiteral("#skirmora"))) << i;

    ScanningPlayer pilot(server.address());
    ASSERT_TRUE(pilot.enterLobby(Players + 1, 30000)) << server.output().toStdString();

    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        pilot.scan();
        EXPECT_EQ(pilot.status(), "Finished Game Scan");
        EXPECT_EQ(sorted(pilot.rowAddresses()), sorted(hosts));
        EXPECT_TRUE(pilot.isConnected());
    }
    QList<qsizetype> probes;
    for (const auto &game : games)
        probes << game->received().size();
    EXPECT_EQ(probes, QList<qsizetype>(Players, 2));

    for (const auto &player : players)
        player->disconnectNow();
    server.stop();
}

} // namespace
