// The list between scans: servers on loopback addresses whose answers change, go silent and come
// back, on a refresh clock the test moves and the engine's own quick schedule.
#include "scan/server_refresh.h"

#include "scan/server_list_model.h"
#include "support/qt_printers.h"

#include "game_server_stub.h"
#include "scan_run.h"

#include <QHostAddress>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <memory>

// Game servers of this test live on 127.0.0.100 to 127.0.0.119.
namespace {

using scan::ServerListModel;
using scan::ServerRefresh;
using scantest::GameServerStub;
using scantest::makeReply;

probe::ServerRow listedRow(const QString &address, const QString &players)
{
    probe::ServerRow row;
    row.address = address;
    row.name = QStringLiteral("old");
    row.players = players;
    row.maxPlayers = QStringLiteral("8");
    row.pingMs = 5;
    return row;
}

QString shown(const ServerListModel &model, int row, int column)
{
    return model.index(row, column).data().toString();
}

struct RefreshFixture : ::testing::Test {
    RefreshFixture()
    {
        auto owned = std::make_unique<scantest::ManualClock>();
        clock = owned.get();
        refresh = std::make_unique<ServerRefresh>(model, std::move(owned));
        refresh->engine().setSchedule(scantest::quickSchedule());
        // The lobby's hosts here are on loopback, as a chat server on this machine names them.
        refresh->engine().setLobbyLoopback(true);
    }

    // The refresh falls due on the test's clock, and its round runs to its end.
    bool refreshOnce()
    {
        QSignalSpy ended(refresh.get(), &ServerRefresh::roundEnded);
        const qint64 at = clock->wakeUs();
        if (at < 0)
            return false;
        clock->advanceTo(at);
        return ended.wait(5000);
    }

    // Lobby hosts probed as they come: rounds until none is running.
    bool settle()
    {
        QSignalSpy ended(refresh.get(), &ServerRefresh::roundEnded);
        while (refresh->engine().isRunning())
            if (!ended.wait(5000))
                return false;
        return true;
    }

    ServerListModel model;
    scantest::ManualClock *clock = nullptr;
    std::unique_ptr<ServerRefresh> refresh;
};

TEST_F(RefreshFixture, RowsChangeInPlaceGreyAfterTwoMissesAndGoAfterFour)
{
    const QString a = QStringLiteral("127.0.0.100");
    const QString b = QStringLiteral("127.0.0.101");
    auto serverA = std::make_unique<GameServerStub>(a);
    GameServerStub serverB(b);
    ASSERT_TRUE(serverA->isListening() && serverB.isListening());
    serverA->answerWith({makeReply("Alpha", "Dogfight", "Canyon Run", 3, 8)});
    serverB.answerWith({makeReply("Bravo", "Teams", "Harbour", 1, 4)});

    // No timer while the list is empty.
    EXPECT_EQ(clock->wakeUs(), -1);
    model.append(listedRow(b, QStringLiteral("0")));
    model.append(listedRow(a, QStringLiteral("0")));
    model.flush();
    EXPECT_EQ(clock->wakeUs(), ServerRefresh::IntervalUs);

    // The player sorted by name and chose Bravo's row.
    QSortFilterProxyModel order;
    order.setSourceModel(&model);
    order.sort(ServerListModel::Name);
    QItemSelectionModel selection(&order);
    selection.select(order.index(0, 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    ASSERT_TRUE(refreshOnce());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(shown(model, 0, ServerListModel::Address), b); // in place, not re-listed
    EXPECT_EQ(shown(model, 0, ServerListModel::Name), "Bravo");
    EXPECT_EQ(shown(model, 1, ServerListModel::Players), "3");
    EXPECT_EQ(shown(model, 1, ServerListModel::GameMode), "Dogfight");
    EXPECT_FALSE(shown(model, 1, ServerListModel::Ping).isEmpty());
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().at(0).data(ServerListModel::TagRole).toString(), b);
    EXPECT_EQ(serverA->received().size(), 1);
    EXPECT_EQ(clock->wakeUs(), 2 * ServerRefresh::IntervalUs);

    // A player joins Alpha; then Alpha goes silent.
    serverA->answerWith({makeReply("Alpha", "Dogfight", "Canyon Run", 4, 8)});
    ASSERT_TRUE(refreshOnce());
    EXPECT_EQ(shown(model, 1, ServerListModel::Players), "4");
    serverA.reset();
    ASSERT_TRUE(refreshOnce());
    EXPECT_TRUE(model.index(1, 0).data(ServerListModel::AnsweringRole).toBool());
    ASSERT_TRUE(refreshOnce());
    EXPECT_FALSE(model.index(1, 0).data(ServerListModel::AnsweringRole).toBool());
    EXPECT_TRUE(shown(model, 1, ServerListModel::Ping).isEmpty());
    EXPECT_TRUE(model.index(1, ServerListModel::Name)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith("Not answering since "));
    EXPECT_TRUE(model.index(0, 0).data(ServerListModel::AnsweringRole).toBool());

    // Back before the fourth miss: answering again, its count anew.
    serverA = std::make_unique<GameServerStub>(a);
    serverA->answerWith({makeReply("Alpha", "Dogfight", "Canyon Run", 2, 8)});
    ASSERT_TRUE(refreshOnce());
    EXPECT_TRUE(model.index(1, 0).data(ServerListModel::AnsweringRole).toBool());
    EXPECT_EQ(shown(model, 1, ServerListModel::Players), "2");
    EXPECT_FALSE(shown(model, 1, ServerListModel::Ping).isEmpty());

    // Three queries to a silent server in a refresh; after four misses in a row it goes.
    serverA.reset();
    GameServerStub deaf(a);
    ASSERT_TRUE(deaf.isListening());
    deaf.answerWith({});
    for (int miss = 1; miss <= ServerRefresh::DropAfter; ++miss) {
        ASSERT_EQ(model.rowCount(), 2) << miss;
        ASSERT_TRUE(refreshOnce()) << miss;
        EXPECT_EQ(deaf.received().size(), 3 * miss);
    }
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(shown(model, 0, ServerListModel::Address), b);
    EXPECT_EQ(selection.selectedRows().at(0).data(ServerListModel::TagRole).toString(), b);
}

TEST_F(RefreshFixture, NothingAskedWhileHeldAndTheIntervalStartsAnewAfter)
{
    const QString a = QStringLiteral("127.0.0.102");
    GameServerStub server(a);
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("Alpha", "Dogfight", "Canyon Run", 3, 8)});
    model.append(listedRow(a, QStringLiteral("0")));
    model.flush();

    refresh->setHeld(true);
    EXPECT_EQ(clock->wakeUs(), -1);
    clock->advanceTo(5 * ServerRefresh::IntervalUs);
    refresh->setHeld(false);
    EXPECT_EQ(clock->wakeUs(), 6 * ServerRefresh::IntervalUs);
    ASSERT_TRUE(refreshOnce());
    EXPECT_EQ(server.received().size(), 1);
    EXPECT_EQ(shown(model, 0, ServerListModel::Players), "3");
}

TEST_F(RefreshFixture, LobbyHostsGameListedAndToldOnceHostedByFollows)
{
    const QString a = QStringLiteral("127.0.0.103");
    const QString listed = QStringLiteral("127.0.0.104");
    GameServerStub server(a);
    GameServerStub alreadyListed(listed);
    ASSERT_TRUE(server.isListening() && alreadyListed.isListening());
    server.answerWith({makeReply("Falcon's Lair", "Dogfight", "Canyon Run", 3, 8)});
    alreadyListed.answerWith({makeReply("Old Haunt", "Teams", "Harbour", 1, 4)});
    model.append(listedRow(listed, QStringLiteral("1")));
    model.flush();

    QSignalSpy told(refresh.get(), &ServerRefresh::hostingFound);
    refresh->probeLobbyHost(QStringLiteral("Falcon"), a);
    refresh->probeLobbyHost(QStringLiteral("Owl"), listed);
    ASSERT_TRUE(settle());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(shown(model, 1, ServerListModel::Address), a);
    EXPECT_EQ(shown(model, 1, ServerListModel::HostedBy), "Falcon");
    EXPECT_EQ(shown(model, 0, ServerListModel::HostedBy), "Owl");
    ASSERT_EQ(told.size(), 1); // the game listed before is not told
    EXPECT_EQ(told.at(0).at(0).toString(), "Falcon");

    // Learned again, or refreshed: told no more.
    refresh->probeLobbyHost(QStringLiteral("Falcon"), a);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(refreshOnce());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(server.received().size(), 3);

    refresh->lobbyMemberRenamed(QStringLiteral("falcon"), QStringLiteral("Hawk"));
    EXPECT_EQ(shown(model, 1, ServerListModel::HostedBy), "Hawk");
    refresh->lobbyMemberLeft(QStringLiteral("OWL"));
    EXPECT_EQ(shown(model, 0, ServerListModel::HostedBy), "");
}

TEST(HostingLine, NamesTheHostThenTheRowAsShown)
{
    probe::ServerRow row;
    row.name = QStringLiteral("Falcon's Lair") + QString(19, QChar(0));
    row.gameMode = QStringLiteral("Dogfight");
    row.level = QStringLiteral("Canyon Run") + QChar(0) + QStringLiteral("old");
    row.players = QStringLiteral("3");
    row.maxPlayers = QStringLiteral("8");
    row.pingMs = 42;
    EXPECT_EQ(scan::hostingLine(QStringLiteral("Falcon"), row),
              "*** Falcon is hosting Falcon's Lair: Dogfight on Canyon Run, 3 of 8 players, "
              "ping 42 ms.");
}

// Not one host's address, whichever way it came: never queried.
TEST(ProbeTargets, OnlyOneHostsAddressesAreProbed)
{
    scantest::EngineRun run;
    ASSERT_TRUE(run.scan({"224.0.0.1", "255.255.255.255", "0.0.0.0", "239.1.2.3"}));
    EXPECT_EQ(run.engine.counts().queries, 0);
    EXPECT_EQ(run.engine.counts().refused, 4);
}

} // namespace
