// The list that follows the lobby on the real InspIRCd: players who come in hosting a game, change
// nickname and leave, while the player in the real window never presses "Scan for Games".
#include "support/irc_server.h"

#include "lobby_scenario.h"
#include "scan/server_list_model.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <vector>

// The chat server is inspircd on 127.0.0.55 (or the next free byte); the players and their game
// servers are on 127.0.14.x.
namespace {

using scantest::ScanningPlayer;
using testsupport::IrcClient;

constexpr int ServerByte = 55;
const QString Lobby = QStringLiteral("#skirmora");

class LobbyLiveTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(addresses.isLocked()) << "another copy of these tests kept 127.0.14.x";
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
    }

    IrcClient &join(const QString &nick, const QString &address)
    {
        players.push_back(std::make_unique<IrcClient>(address));
        IrcClient &player = *players.back();
        EXPECT_TRUE(player.connectTo(server->address())) << nick.toStdString();
        EXPECT_TRUE(player.registerAs(nick)) << nick.toStdString();
        EXPECT_TRUE(player.join(Lobby)) << nick.toStdString();
        return player;
    }

    scantest::AddressBlock addresses{14};
    std::vector<std::unique_ptr<IrcClient>> players;
};

TEST_F(LobbyLiveTest, GameOfAPlayerWhoComesInIsListedAndHostedByFollowsThem)
{
    // Owl was in the lobby before the player: that game waits for a press of "Scan for Games".
    const auto owlGame = scantest::hostedGame(addresses.address(0), QStringLiteral("Owl"));
    join(QStringLiteral("Owl"), addresses.address(0));
    ScanningPlayer pilot(server->address());
    ASSERT_TRUE(pilot.enterLobby(2));
    pilot.controls.TabStrip1->setCurrentIndex(1); // the list in view

    const QString falconHost = addresses.address(1);
    const auto falconGame = scantest::hostedGame(falconHost, QStringLiteral("Falcon"));
    IrcClient &falcon = join(QStringLiteral("Falcon"), falconHost);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pilot.gameAt(falconHost).isEmpty(); }, 15000));
    EXPECT_EQ(pilot.gameAt(falconHost), "Game of Falcon");
    EXPECT_EQ(pilot.gameAt(falconHost, scan::ServerListModel::HostedBy), "Falcon");
    EXPECT_EQ(pilot.rowAddresses(), QStringList{falconHost});
    EXPECT_EQ(falconGame->received().size(), 1);
    EXPECT_EQ(owlGame->received().size(), 0);
    // Told in the lobby, once, and marked on the list's tab until it is seen.
    const auto told = [&] {
        return pilot.controls.txtChat->toPlainText().count(
            QLatin1String("*** Falcon is hosting Game of Falcon: Dogfight on Canyon, 2 of 8 "
                          "players, ping "));
    };
    EXPECT_EQ(told(), 1);
    EXPECT_FALSE(pilot.controls.TabStrip1->tabIcon(1).isNull());
    EXPECT_TRUE(pilot.controls.TabStrip1->tabIcon(0).isNull());
    pilot.window.show();
    pilot.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pilot.window));
    EXPECT_TRUE(pilot.controls.TabStrip1->tabIcon(1).isNull());

    falcon.send(QStringLiteral("NICK Hawk"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pilot.gameAt(falconHost, scan::ServerListModel::HostedBy) == "Hawk"; }, 5000));
    falcon.send(QStringLiteral("PART ") + Lobby);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pilot.gameAt(falconHost, scan::ServerListModel::HostedBy).isEmpty(); }, 5000));
    // The game itself stays listed, as a game found by a scan does; coming back, it is not told
    // again.
    EXPECT_EQ(pilot.gameAt(falconHost), "Game of Falcon");
    ASSERT_TRUE(falcon.join(Lobby));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pilot.gameAt(falconHost, scan::ServerListModel::HostedBy) == "Hawk"; },
        15000));
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(pilot.isConnected());
}

TEST_F(LobbyLiveTest, HostingAlertsNoListsTheGameWithoutALineOrAMark)
{
    ScanningPlayer pilot(server->address());
    ASSERT_TRUE(testsupport::writeFile(QDir(pilot.folder.path()).filePath("settings.ini"),
                                       "IRCServer=" + server->address().toLatin1() +
                                           "\r\nHostingAlerts=no\r\n"));
    ASSERT_TRUE(pilot.enterLobby(1));
    pilot.controls.TabStrip1->setCurrentIndex(1);

    const QString host = addresses.address(2);
    const auto game = scantest::hostedGame(host, QStringLiteral("Kestrel"));
    join(QStringLiteral("Kestrel"), host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pilot.gameAt(host).isEmpty(); }, 15000));
    EXPECT_FALSE(pilot.controls.txtChat->toPlainText().contains(QLatin1String("is hosting")));
    EXPECT_TRUE(pilot.controls.TabStrip1->tabIcon(1).isNull());
}

} // namespace
