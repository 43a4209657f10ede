/*
 * Runs a real scan::ServerProbe over loopback UDP against stub game servers and checks what it
 * reports: the status text, the rows and the state of its socket. The fixture holds one probe with
 * a record attached to it, so each test sets up a stub with its answers, calls Probe() and then
 * reads both sides. Probe() returns only after its wait, so the query has been sent and timely
 * replies handled by the time the expectations run. Each stub must be listening before the call,
 * which is why the tests assert that first.
 */
#include "scan/server_probe.h"

#include "game_server_stub.h"
#include "probe_record.h"
#include "support/form_controls.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <ostream>

// Game servers of this test live on 127.0.0.1 and 127.0.0.20 to 127.0.0.29.
namespace {

using probe::ServerRow;
using scantest::fields;
using scantest::GameServerStub;
using scantest::makeReply;

class ServerProbeTest : public ::testing::Test {
protected:
    // Measures the whole blocking call on a monotonic timer; 200,000,000 ns comes back as 0.2.
    double secondsToProbe(const QString &address)
    {
        QElapsedTimer clock;
        clock.start();
        probe.Probe(address);
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }

    // Found by object name among the probe's children, so a missing or renamed socket fails the
    // test through control().
    QUdpSocket *socket() const { return testsupport::control<QUdpSocket>(probe, "WSProbe"); }

    // Declared before the record, which is built from a reference to it; members are destroyed in
    // reverse order, so the probe also outlives the record.
    scan::ServerProbe probe;
    scantest::ProbeRecord record{probe};
};

TEST_F(ServerProbeTest, SendsTheNineByteQueryAsOneDatagram)
{
    GameServerStub server(QStringLiteral("127.0.0.20"));
    ASSERT_TRUE(server.isListening());

    const double seconds = secondsToProbe(QStringLiteral("127.0.0.20"));

    // The size is asserted before first() is used, and it also shows that the query was neither
    // split nor repeated.
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received().first().data, QByteArray::fromHex("020000200000000000"));
    EXPECT_EQ(record.lastStatus(), "Probeing...127.0.0.20");
    // No reply was queued, so this is the full wait: the probe must not return early just because
    // the query has gone out.
    EXPECT_GE(seconds, 0.2f);
    EXPECT_EQ(socket()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(record.rows.size(), 0);
}

TEST_F(ServerProbeTest, ReplyBecomesARowWithEveryColumn)
{
    GameServerStub server(QStringLiteral("127.0.0.21"));
    ASSERT_TRUE(server.isListening());
    // The byte limits 0xFF and 0x00 show that the counts are read as unsigned: 255, not -1. The
    // level holds a single byte 0xE9, which has to come out as the one character U+00E9; the
    // escape ends there because "y" is no hex digit.
    server.answerWith({makeReply("Abcde", "Team <b>CTF</b>", "Can\xe9yon", 0xFF, 0x00)});

    probe.Probe(QStringLiteral("127.0.0.21"));

    // How the list shows it is the window's: GameScanWindowTest.ServerListShowsTheRow.
    ASSERT_EQ(record.rows.size(), 1);
    const ServerRow &row = record.rows.first();
    EXPECT_EQ(row.address, "127.0.0.21");
    // Text fields keep their NUL padding in the row, 32 characters in total: 5 + 27 here, 15 + 17
    // for the mode and 7 + 25 for the level.
    EXPECT_EQ(row.name, QStringLiteral("Abcde") + QString(27, QChar(0)));
    EXPECT_EQ(row.gameMode, QStringLiteral("Team <b>CTF</b>") + QString(17, QChar(0)));
    EXPECT_EQ(row.level, QString::fromUtf8("Can\u00e9yon") + QString(25, QChar(0)));
    EXPECT_EQ(row.players, "255");
    EXPECT_EQ(row.maxPlayers, "0");
}

// One sequence of datagrams that the stub sends for a single query, with the names expected in the
// rows afterwards. The name also becomes the test's suffix, so it has to stay alphanumeric and
// unique.
struct RepliesCase {
    const char *name;
    QList<QByteArray> replies;
    QStringList names; // of the rows that come of them
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const RepliesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeReplies : public ServerProbeTest, public ::testing::WithParamInterface<RepliesCase> {};

TEST_P(ProbeReplies, FirstDatagramDecides)
{
    GameServerStub server(QStringLiteral("127.0.0.22"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(GetParam().replies);

    probe.Probe(QStringLiteral("127.0.0.22"));

    // Without this check, an empty list of rows could simply mean that a datagram was never sent.
    ASSERT_EQ(server.repliesSent(), GetParam().replies.size());
    EXPECT_EQ(fields(record.rows, &ServerRow::name), GetParam().names);
}

// A reply of 161 bytes still gives no row, so the two sizes pin the boundary from below. The mixed
// cases show that an unusable first datagram, even an empty one, uses up the probe: the full reply
// behind it is not taken. With two full replies only "one" becomes a row.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ProbeReplies,
    ::testing::Values(
        RepliesCase{"Short160", {makeReply("one", "m", "l", 1, 2, 160)}, {}},
        RepliesCase{"Exactly161", {makeReply("one", "m", "l", 1, 2, 161)}, {}},
        RepliesCase{"TwoFull",
                    {makeReply("one", "m", "l", 1, 2), makeReply("two", "m", "l", 1, 2)},
                    {"one"}},
        RepliesCase{"ShortThenFull",
                    {makeReply("one", "m", "l", 1, 2, 160), makeReply("two", "m", "l", 1, 2)},
                    {}},
        RepliesCase{"EmptyThenFull", {QByteArray(), makeReply("two", "m", "l", 1, 2)}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerProbeTest, OnlyRepliesWithinTheWaitAreShown)
{
    GameServerStub server(QStringLiteral("127.0.0.23"));
    ASSERT_TRUE(server.isListening());
    // A delay of 20 falls well inside the wait of at least 0.2 seconds, and 350 below falls after
    // it.
    server.answerWith({makeReply("in time", "m", "l", 1, 2)}, 20);
    probe.Probe(QStringLiteral("127.0.0.23"));
    ASSERT_EQ(fields(record.rows, &ServerRow::address), QStringList{"127.0.0.23"});

    server.answerWith({makeReply("late", "m", "l", 1, 2)}, 350);
    probe.Probe(QStringLiteral("127.0.0.23"));
    // The stub's count runs over both probes, so 2 means that the late reply has gone out. Waiting
    // for it matters, because checking sooner would pass without the late datagram ever existing.
    QTRY_COMPARE_WITH_TIMEOUT(server.repliesSent(), 2, 5000);
    // Nothing listens for it any more; give a datagram that got through every chance to show.
    QTest::qWait(100);
    // The single address is the row from the first probe; a late reply that got through would add
    // a second one.
    EXPECT_EQ(fields(record.rows, &ServerRow::address), QStringList{"127.0.0.23"});
}

TEST_F(ServerProbeTest, DatagramsFromAnyoneButTheServerAreIgnored)
{
    GameServerStub server(QStringLiteral("127.0.0.24"));
    GameServerStub stranger(QStringLiteral("127.0.0.25"));
    QUdpSocket otherPort;
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(stranger.isListening());
    // Port 0 lets the system pick a free port, so this socket shares the server's address but not
    // its port.
    ASSERT_TRUE(otherPort.bind(QHostAddress(QStringLiteral("127.0.0.24")), 0));
    // Both answer the probe's socket before the server does: another address, the server's
    // address from another port.
    server.onQuery([&](const GameServerStub::Received &query) {
        // Both strays are full, valid replies, so only their sender can be the reason for
        // rejecting them. Since the first accepted datagram decides, a stray taken by mistake
        // would also show up as the wrong name below.
        stranger.send(makeReply("stranger", "m", "l", 1, 2), query.from, query.fromPort);
        otherPort.writeDatagram(makeReply("other port", "m", "l", 1, 2), query.from,
                                query.fromPort);
    });
    server.answerWith({makeReply("server", "m", "l", 1, 2)});

    probe.Probe(QStringLiteral("127.0.0.24"));

    ASSERT_EQ(server.repliesSent(), 1);
    ASSERT_EQ(fields(record.rows, &ServerRow::address), QStringList{"127.0.0.24"});
    EXPECT_EQ(fields(record.rows, &ServerRow::name).first(), "server");
}

// The status keeps the name as it was given, while the row carries the address it resolved to.
// This relies on the machine resolving localhost to 127.0.0.1.
TEST_F(ServerProbeTest, HostNameGivesItsDottedAddress)
{
    GameServerStub server(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("local", "m", "l", 1, 2)});

    probe.Probe(QStringLiteral("localhost"));

    EXPECT_EQ(record.lastStatus(), "Probeing...localhost");
    ASSERT_EQ(fields(record.rows, &ServerRow::address), QStringList{"127.0.0.1"});
}

struct NothingToSendCase {
    const char *name;
    QString address;
};

void PrintTo(const NothingToSendCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeWithoutAddress : public ServerProbeTest,
                            public ::testing::WithParamInterface<NothingToSendCase> {};

// With no usable address the probe still takes its full wait, announces the text unchanged and
// leaves its socket unconnected, just as it does for a silent server.
TEST_P(ProbeWithoutAddress, SendsNothingAndStillWaits)
{
    const double seconds = secondsToProbe(GetParam().address);

    EXPECT_GE(seconds, 0.2f);
    EXPECT_EQ(record.lastStatus(), QStringLiteral("Probeing...") + GetParam().address);
    EXPECT_EQ(socket()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(record.rows.size(), 0);
}

// None of these reaches the resolver: the game speaks IPv4, and a tab is no host name.
INSTANTIATE_TEST_SUITE_P(Addresses, ProbeWithoutAddress,
                         ::testing::Values(NothingToSendCase{"Empty", QString()},
                                           NothingToSendCase{"Tab", QStringLiteral("\t")},
                                           NothingToSendCase{"InnerSpace",
                                                             QStringLiteral("127.0.0.26 x")},
                                           NothingToSendCase{"IPv6Only", QStringLiteral("::1")}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
