#include "common/program_folder.h"
#include "common/text_lines.h"
#include "scan/fake_scan_context.h"
#include "scan/game_scan.h"
#include "scan/game_server_stub.h"
#include "scan/probe_reply.h"
#include "scan/scan_engine.h"
#include "scan/scan_run.h"
#include "support/form_controls.h"
#include "support/test_support.h"

#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <string>

// Hostile game servers live on 127.0.0.80 to 127.0.0.89 and 127.0.0.180 to 127.0.0.189.
namespace {

using probe::ServerRow;
using scantest::GameServerStub;
using scantest::makeReply;

// The servers' addresses are fixed: a copy of these tests in another build folder waits for this
// one to end instead of meeting its servers on them.
class AddressLock : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_lock.setStaleLockTime(0); // stale only when its process is gone
        ASSERT_TRUE(m_lock.tryLock(120000)) << "another copy of these tests kept the addresses";
    }
    void TearDown() override { m_lock.unlock(); }

private:
    QLockFile m_lock{QDir::temp().filePath(QStringLiteral("doodahrix-test-hostile-servers.lock"))};
};

const ::testing::Environment *const addressLock =
    ::testing::AddGlobalTestEnvironment(new AddressLock);

// A datagram of the length whose every byte differs from its neighbours, zero and high bytes
// included, so a field taken one byte off or cut short shows.
QByteArray patterned(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + length) & 0xff);
    return bytes;
}

TEST(HostileReplyParser, EveryLengthUpTo2000GivesARowOnlyWhenItHoldsEveryField)
{
    const QString sender = QStringLiteral("127.0.0.80");
    for (int length = 0; length <= 2000; ++length) {
        SCOPED_TRACE(length);
        const QByteArray datagram = patterned(length);
        const auto row = probe::parseReply(datagram, sender);
        ASSERT_EQ(row.has_value(), length >= 162);
        if (!row)
            continue;
        EXPECT_EQ(row->address, sender);
        EXPECT_EQ(row->name, textlines::fromWindows1252(datagram.mid(61, 32)));
        EXPECT_EQ(row->gameMode, textlines::fromWindows1252(datagram.mid(93, 32)));
        EXPECT_EQ(row->level, textlines::fromWindows1252(datagram.mid(125, 32)));
        EXPECT_EQ(row->players, QString::number(static_cast<quint8>(datagram.at(157))));
        EXPECT_EQ(row->maxPlayers, QString::number(static_cast<quint8>(datagram.at(161))));
    }
}

class HostileServerTest : public ::testing::Test {
protected:
    // One field of every row received, without its zero padding.
    QStringList rowTexts(QString ServerRow::*field = &ServerRow::address) const
    {
        return run.field(field);
    }

    scantest::EngineRun run;
};

// Through the real socket: every length near the edges (nothing, the first byte, the player
// fields, the last byte read) and a sample between, each followed by a full reply. A datagram too
// short to hold every field is no answer, and the full one after it is; a full one is the answer
// and nothing after it counts.
class ReplyLength : public HostileServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReplyLength, DatagramTooShortIsNoAnswerAndAFullOneIsTheOnly)
{
    const int length = GetParam();
    GameServerStub server(QStringLiteral("127.0.0.81"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(
        {makeReply("first", "m", "l", 3, 4, length), makeReply("second", "m", "l", 1, 2)});

    ASSERT_TRUE(run.scan({"127.0.0.81"}));

    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(testsupport::control<QUdpSocket>(run.engine, "WSProbe")->state(),
              QAbstractSocket::UnconnectedState);
    EXPECT_EQ(rowTexts(), QStringList{"127.0.0.81"});
    if (length >= 162) {
        EXPECT_EQ(rowTexts(&ServerRow::name), QStringList{"first"});
        EXPECT_EQ(rowTexts(&ServerRow::players), QStringList{"3"});
        EXPECT_EQ(rowTexts(&ServerRow::maxPlayers), QStringList{"4"});
    } else {
        EXPECT_EQ(rowTexts(&ServerRow::name), QStringList{"second"});
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLength,
                         ::testing::Values(0, 1, 2, 9, 60, 61, 62, 100, 157, 158, 159, 160, 161,
                                           162, 163, 164, 255, 256, 1024, 1472, 1473, 1999, 2000),
                         [](const auto &info) { return "Bytes" + std::to_string(info.param); });

// Datagrams from anyone but the probed address and port: another loopback address, and the
// probed address from another port. Short ones must not end the wait for the answer, full ones
// would make a row of a server nobody asked.
struct SpoofCase {
    const char *name;
    bool shortSpoofs;
    bool serverAnswers;
};

class SpoofedReplies : public HostileServerTest, public ::testing::WithParamInterface<SpoofCase> {};

TEST_P(SpoofedReplies, OnlyTheProbedServerMakesARow)
{
    GameServerStub server(QStringLiteral("127.0.0.82"));
    GameServerStub stranger(QStringLiteral("127.0.0.83"));
    QUdpSocket otherPort;
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(stranger.isListening());
    ASSERT_TRUE(otherPort.bind(QHostAddress(QStringLiteral("127.0.0.82")), 0));
    const qsizetype size = GetParam().shortSpoofs ? 10 : 162;
    server.onQuery([&](const GameServerStub::Received &query) {
        for (int i = 0; i < 3; ++i) {
            stranger.send(makeReply("stranger", "m", "l", 1, 2, size), query.from, query.fromPort);
            otherPort.writeDatagram(makeReply("other port", "m", "l", 1, 2, size), query.from,
                                    query.fromPort);
        }
    });
    if (GetParam().serverAnswers)
        server.answerWith({makeReply("server", "m", "l", 1, 2)});

    ASSERT_TRUE(run.scan({"127.0.0.82"}));

    // Asked again while only strangers answered.
    ASSERT_EQ(server.received().size(), GetParam().serverAnswers ? 1 : 3);
    if (GetParam().serverAnswers) {
        EXPECT_EQ(rowTexts(), QStringList{"127.0.0.82"});
        EXPECT_EQ(rowTexts(&ServerRow::name), QStringList{"server"});
    } else {
        EXPECT_EQ(rowTexts(), QStringList{});
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SpoofedReplies,
                         ::testing::Values(SpoofCase{"FullSpoofsAlone", false, false},
                                           SpoofCase{"FullSpoofsThenServer", false, true},
                                           SpoofCase{"ShortSpoofsThenServer", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The address named twice in the file is probed once, so it has one row, however often it answers.
TEST_F(HostileServerTest, AServerAnsweringEveryProbeTwiceGetsOneRowAProbe)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("ips.txt"),
                                       "127.0.0.84\r\n127.0.0.85\r\n127.0.0.84\r\n"));
    GameServerStub twice(QStringLiteral("127.0.0.84"));
    GameServerStub flood(QStringLiteral("127.0.0.85"));
    ASSERT_TRUE(twice.isListening());
    ASSERT_TRUE(flood.isListening());
    twice.answerWith({makeReply("twice", "m", "l", 1, 2), makeReply("twice", "m", "l", 1, 2)});
    // Every sending loop bounded: 200 full replies to the one query.
    flood.answerWith(QList<QByteArray>(200, makeReply("flood", "m", "l", 1, 2)));

    scantest::FakeScanContext context;
    scan::GameScan gameScan(run.engine, context, folder.path());
    QSignalSpy finished(&gameScan, &scan::GameScan::finished);
    gameScan.start();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));

    EXPECT_EQ(twice.received().size(), 1);
    EXPECT_EQ(twice.repliesSent(), 2);
    EXPECT_EQ(flood.repliesSent(), 200);
    EXPECT_EQ(rowTexts(), (QStringList{"127.0.0.84", "127.0.0.85"}));
    EXPECT_EQ(rowTexts(&ServerRow::name), (QStringList{"twice", "flood"}));
    EXPECT_EQ(context.lastStatus(), "Finished Game Scan");
}

// Replies after the scan gave the server up, arriving while nothing listens, or while the next
// scan, of another server, listens.
TEST_F(HostileServerTest, RepliesAfterTheServerWasGivenUpNeverMakeARow)
{
    GameServerStub late(QStringLiteral("127.0.0.180"));
    GameServerStub prompt(QStringLiteral("127.0.0.181"));
    ASSERT_TRUE(late.isListening());
    ASSERT_TRUE(prompt.isListening());
    // Given up 0.4 s after the first query.
    late.answerWith({makeReply("late", "m", "l", 1, 2)}, 500);
    prompt.answerWith({makeReply("prompt", "m", "l", 1, 2)}, 300);

    ASSERT_TRUE(run.scan({"127.0.0.180"}));
    EXPECT_EQ(rowTexts(), QStringList{});
    // The late replies land in the middle of the next scan.
    ASSERT_TRUE(run.scan({"127.0.0.181"}));
    // The last of them after every scan, while nothing listens any more.
    QTRY_COMPARE_WITH_TIMEOUT(late.repliesSent(), 3, 5000);
    QTest::qWait(100);
    EXPECT_EQ(late.received().size(), 3);
    EXPECT_EQ(rowTexts(), QStringList{"127.0.0.181"});
    EXPECT_EQ(rowTexts(&ServerRow::name), QStringList{"prompt"});
}

// Nothing bound at the first address: the refusal that comes back must not spoil the next probe.
TEST_F(HostileServerTest, RefusedProbeLeavesTheNextOneWorking)
{
    GameServerStub server(QStringLiteral("127.0.0.87"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("after", "m", "l", 1, 2)});

    ASSERT_TRUE(run.scan({"127.0.0.86", "127.0.0.87"}));

    EXPECT_EQ(rowTexts(), QStringList{"127.0.0.87"});
}

} // namespace
