// Scans of a lobby on a chat server that keeps ircu's flood rule (FloodLimitedIrcServer), the
// rule of the AfterNET network: five lines at once, then one every 2 s, and the player thrown off
// when more than 1024 bytes wait. The lobby's simulated players host their games on their hosts.
#include "flood_limited_irc_server.h"
#include "lobby_scenario.h"
#include "scan/server_list_model.h"

#include <QPlainTextEdit>

#include <vector>

// The chat server listens on 127.0.0.53 (or the next free byte); the simulated players' hosts,
// and their game servers, are 127.0.13.x.
namespace {

using scantest::FloodLimitedIrcServer;
using scantest::GameServerStub;
using scantest::ScanningPlayer;
using scantest::sorted;

constexpr int ServerByte = 53;

class FloodLimitedLobbyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(addresses.isLocked()) << "another copy of these tests kept 127.0.13.x";
        ASSERT_TRUE(server.start()) << "no free 127.0.0.x:6667 for the chat server";
    }

    // Simulated players "wing0" and on, each with a host of its own and a game there; the first
    // holds the operator mark and every fourth a voice, as in a lobby that has been up a while.
    QStringList simulatedPlayers(int count)
    {
        QList<FloodLimitedIrcServer::Member> members;
        QStringList hosts;
        for (int i = 0; i < count; ++i) {
            const QString nick = QStringLiteral("wing%1").arg(i);
            const QString mark = i == 0       ? QStringLiteral("@")
                                 : i % 4 == 0 ? QStringLiteral("+")
                                              : QString();
            members.append({nick, addresses.address(i), mark});
            games.push_back(scantest::hostedGame(addresses.address(i), nick));
            hosts << addresses.address(i);
        }
        server.setMembers(members);
        return hosts;
    }

    // The WHO lines the server parsed from any client.
    QStringList whoLines() const
    {
        QStringList lines;
        for (const QString &line : server.parsedLines())
            if (line.startsWith(QLatin1String("WHO")))
                lines << line;
        return lines;
    }

    scantest::AddressBlock addresses{13};
    FloodLimitedIrcServer server{ServerByte};
    std::vector<std::unique_ptr<GameServerStub>> games;
};

TEST_F(FloodLimitedLobbyTest, HundredPlayersFoundInTheFirstScanAndThePlayerStaysConnected)
{
    constexpr int Players = 100;
    const QStringList hosts = simulatedPlayers(Players);
    ScanningPlayer pilot(server.address());
    ASSERT_TRUE(pilot.enterLobby(Players + 1));

    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        pilot.scan();
        EXPECT_EQ(pilot.status(), "Finished Game Scan");
        EXPECT_EQ(sorted(pilot.rowAddresses()), sorted(hosts));
        EXPECT_EQ(server.floodDrops(), 0);
        EXPECT_TRUE(pilot.isConnected());
        EXPECT_TRUE(server.isConnected(QStringLiteral("pilot")));
    }
    EXPECT_EQ(whoLines(), (QStringList{"WHO #skirmora", "WHO #skirmora"}));
    EXPECT_FALSE(pilot.controls.txtChat->toPlainText().contains(QLatin1String("Excess Flood")));
    QList<qsizetype> probes;
    for (const auto &game : games)
        probes << game->received().size();
    EXPECT_EQ(probes, QList<qsizetype>(Players, 2));
}

// A long line the player sent just before the scan holds its request back by seconds, as the
// rule wants: the scan waits for the answer, and lists every game all the same.
TEST_F(FloodLimitedLobbyTest, AnswerHeldBackByTheFloodRuleIsAwaited)
{
    constexpr int Players = 10;
    const QStringList hosts = simulatedPlayers(Players);
    ScanningPlayer pilot(server.address());
    ASSERT_TRUE(pilot.enterLobby(Players + 1));
    pilot.controls.txtChatMsg->setText(
        QStringLiteral("anyone up for a dogfight over the ridge tonight? ").repeated(8));
    QTest::keyClick(pilot.controls.txtChatMsg, Qt::Key_Return);
    const qint64 scanStartMs = server.now();

    pilot.scan();

    EXPECT_EQ(sorted(pilot.rowAddresses()), sorted(hosts));
    const qsizetype who = server.parsedLines().indexOf(QStringLiteral("WHO #skirmora"));
    ASSERT_GE(who, 0);
    // Held back behind the player's own line for a second or more, yet awaited.
    EXPECT_GE(server.parsedAtMs().at(who) - scanStartMs, 1000);
    EXPECT_EQ(server.floodDrops(), 0);
    EXPECT_TRUE(pilot.isConnected());
}

// A long paste goes out in long lines, which the rule charges more: the player is not thrown off
// for it, and every piece arrives in order.
TEST_F(FloodLimitedLobbyTest, LongPasteArrivesWithoutExcessFlood)
{
    simulatedPlayers(2);
    ScanningPlayer pilot(server.address());
    ASSERT_TRUE(pilot.enterLobby(3));
    QStringList words;
    for (int i = 0; words.join(u' ').size() < 1700; ++i)
        words << QStringLiteral("bandit%1 at angels twelve, closing fast").arg(i);
    const QString text = words.join(u' ');
    pilot.controls.txtChatMsg->setText(text);
    QTest::keyClick(pilot.controls.txtChatMsg, Qt::Key_Return);

    const auto heard = [&] {
        QStringList pieces;
        for (const QString &line : server.parsedLines())
            if (line.startsWith(QLatin1String("PRIVMSG #skirmora :")))
                pieces << line.mid(19);
        return pieces;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return heard().join(u' ') == text || server.floodDrops() > 0; }, 40000))
        << heard().join(u'|').toStdString();
    EXPECT_GE(heard().size(), 4);
    EXPECT_EQ(server.floodDrops(), 0);
    EXPECT_TRUE(pilot.isConnected());
}

} // namespace

// A hundred players come in within seconds: the lobby asks for their hosts within the budget,
// the player's own line never waits behind those requests, and every game they host is listed
// without a press of "Scan for Games".
TEST_F(FloodLimitedLobbyTest, PlayersComingInAreFoundWithoutExcessFloodAndTheirWordsGoFirst)
{
    simulatedPlayers(2);
    ScanningPlayer pilot(server.address());
    ASSERT_TRUE(pilot.enterLobby(3));
    pilot.controls.TabStrip1->setCurrentIndex(1);

    constexpr int Players = 100;
    QStringList hosts;
    qint64 typedAtMs = -1;
    for (int i = 2; i < Players + 2; ++i) {
        const QString nick = QStringLiteral("wing%1").arg(i);
        games.push_back(scantest::hostedGame(addresses.address(i), nick));
        hosts << addresses.address(i);
        server.memberJoins({nick, addresses.address(i), QString()});
        QTest::qWait(50);
        if (i == Players / 2) {
            pilot.controls.txtChatMsg->setText(QStringLiteral("welcome, all of you"));
            QTest::keyClick(pilot.controls.txtChatMsg, Qt::Key_Return);
            typedAtMs = server.now();
        }
    }
    const auto listed = [&] {
        QStringList found;
        for (const QString &host : hosts)
            if (!pilot.gameAt(host).isEmpty())
                found << host;
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() == Players; }, 40000))
        << listed().size();
    const qsizetype said =
        server.parsedLines().indexOf(QStringLiteral("PRIVMSG #skirmora :welcome, all of you"));
    ASSERT_GE(said, 0);
    EXPECT_LT(server.parsedAtMs().at(said) - typedAtMs, 1000);
    EXPECT_EQ(server.floodDrops(), 0);
    EXPECT_TRUE(pilot.isConnected());
    EXPECT_FALSE(pilot.controls.txtChat->toPlainText().contains(QLatin1String("Excess Flood")));
    EXPECT_EQ(pilot.gameAt(hosts.at(7), scan::ServerListModel::HostedBy), "wing9");
}
