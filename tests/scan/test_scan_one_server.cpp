// The scan on the program's own clock against one game server and one address where nothing
// listens: the shape of scan that runs in the Windows build under Wine too. There the server is the
// one the test driver runs on the Linux side (DOODAHRIX_LINUX_GAME_SERVER), since a UDP socket
// bound inside Wine takes the whole loopback device; on Linux it is a stub of the test's own.
#include "game_server_stub.h"
#include "scan_run.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(OneServerScan, ServerListedAndTheAddressWithoutOneGivenUp)
{
    QString server = qEnvironmentVariable("DOODAHRIX_LINUX_GAME_SERVER");
    std::unique_ptr<scantest::GameServerStub> stub;
    if (server.isEmpty()) {
        server = QStringLiteral("127.0.0.27");
        stub = std::make_unique<scantest::GameServerStub>(server);
        ASSERT_TRUE(stub->isListening());
        stub->answerWith({scantest::makeReply("Linux Skies", "Dogfight", "Canyon Run", 3, 8)});
    }
    scantest::EngineRun run{scan::ScanSchedule{}};

    // The empty address first: its refusals (ICMP port unreachable, which Windows hands a UDP
    // socket as a reset) come back on the sockets that then carry the server's answers.
    ASSERT_TRUE(run.scan({QStringLiteral("127.0.0.28"), server}));

    ASSERT_EQ(run.rows.size(), 1);
    const probe::ServerRow &row = run.rows.at(0);
    EXPECT_EQ(row.address, server);
    EXPECT_EQ(QString(row.name).remove(QChar(0)), "Linux Skies");
    EXPECT_EQ(QString(row.gameMode).remove(QChar(0)), "Dogfight");
    EXPECT_EQ(QString(row.level).remove(QChar(0)), "Canyon Run");
    EXPECT_EQ(row.players, "3");
    EXPECT_EQ(row.maxPlayers, "8");
    EXPECT_GE(row.pingMs, 0);
    EXPECT_LT(row.pingMs, 500);
    // One query to the server, three to the address that never answers.
    EXPECT_EQ(run.engine.counts().queries, 4);
    if (stub) {
        EXPECT_EQ(stub->received().size(), 1);
    }
}

} // namespace
