#include "scan/scan_engine.h"

#include "scan/server_list_model.h"
#include "support/form_controls.h"
#include "support/qt_printers.h"

#include "game_server_stub.h"
#include "scan_run.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

// Game servers of this test live on 127.0.0.20 to 127.0.0.29 and 127.0.0.60 to 127.0.0.69.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;
using scantest::ManualClock;

// A game server on the test's clock: it answers each query the set time after it came, the
// clock's time, so a ping comes out exact.
class TimedServer {
public:
    struct Habit {
        int delayMs = 0;
        bool silent = false;
        bool dropsFirst = false; // the first query of a scan never arrives
        int answers = 1;         // datagrams to each query
    };

    TimedServer(const QString &address, Habit habit, const ManualClock &clock)
        : m_address(address), m_habit(habit), m_clock(clock)
    {
        m_socket.bind(QHostAddress(address), probe::Port, QUdpSocket::DontShareAddress);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { read(); });
    }

    bool isListening() const { return m_socket.state() == QAbstractSocket::BoundState; }
    // Sends every answer due by now.
    void release()
    {
        const qint64 now = m_clock.nowUs();
        while (!m_due.empty() && m_due.front().atUs <= now) {
            for (int i = 0; i < m_habit.answers; ++i) {
                m_socket.writeDatagram(makeReply(m_address.toLatin1(), "m", "l", 1, 8),
                                       m_due.front().to, m_due.front().port);
                ++sent;
            }
            m_due.erase(m_due.begin());
        }
    }
    qint64 nextDueUs() const { return m_due.empty() ? -1 : m_due.front().atUs; }

    // The clock's time of every query, and the local port it came from.
    QList<qint64> queriedAtUs;
    QList<quint16> queriedFrom;
    int sent = 0;

private:
    struct Due {
        qint64 atUs;
        QHostAddress to;
        quint16 port;
    };

    void read()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram query = m_socket.receiveDatagram();
            queriedAtUs << m_clock.nowUs();
            queriedFrom << static_cast<quint16>(query.senderPort());
            if (m_habit.silent || (m_habit.dropsFirst && queriedAtUs.size() == 1))
                continue;
            m_due.push_back({m_clock.nowUs() + m_habit.delayMs * 1000LL, query.senderAddress(),
                             static_cast<quint16>(query.senderPort())});
        }
    }

    QString m_address;
    Habit m_habit;
    const ManualClock &m_clock;
    QUdpSocket m_socket;
    std::vector<Due> m_due;
};

struct Expected {
    const char *address;
    TimedServer::Habit habit;
    int queries;
    int pingMs; // -1: no row
};

// One scan of servers near and far, lossy, silent and talkative, on the test's clock.
class TimedScanTest : public ::testing::Test {
protected:
    TimedScanTest()
    {
        auto clockOwned = std::make_unique<ManualClock>();
        clock = clockOwned.get();
        engine = std::make_unique<scan::ScanEngine>(std::move(clockOwned));
        QObject::connect(engine.get(), &scan::ScanEngine::rowAdded, engine.get(),
                         [this](const probe::ServerRow &row) { rows << row; });
        QObject::connect(engine.get(), &scan::ScanEngine::probing, engine.get(),
                         [this](const QString &candidate) { probed << candidate; });
        QObject::connect(engine.get(), &scan::ScanEngine::finished, engine.get(),
                         [this] { finishedAtUs = clock->nowUs(); });
    }

    int received() const
    {
        int total = 0;
        for (const auto &server : servers)
            total += static_cast<int>(server->queriedAtUs.size());
        return total;
    }
    int answered() const
    {
        int total = extraDatagrams;
        for (const auto &server : servers)
            total += server->sent;
        return total;
    }

    // Every datagram sent so far has arrived, at the clock's present time.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return received() == engine->counts().queries &&
                       engine->counts().datagrams == answered();
            },
            5000))
            << received() << " of " << engine->counts().queries << " queries, "
            << engine->counts().datagrams << " of " << answered() << " answers";
    }

    // Runs the clock from one thing due to the next until the scan ends.
    void runToTheEnd()
    {
        for (int step = 0; step < 10000 && finishedAtUs < 0; ++step) {
            ASSERT_NO_FATAL_FAILURE(settle());
            for (const auto &server : servers)
                server->release();
            ASSERT_NO_FATAL_FAILURE(settle());
            if (finishedAtUs >= 0)
                break;
            qint64 next = clock->wakeUs();
            for (const auto &server : servers)
                if (server->nextDueUs() >= 0 && (next < 0 || server->nextDueUs() < next))
                    next = server->nextDueUs();
            ASSERT_GE(next, 0) << "nothing more to come, and the scan has not finished";
            clock->advanceTo(next);
        }
        ASSERT_GE(finishedAtUs, 0);
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<scan::ScanEngine> engine;
    std::vector<std::unique_ptr<TimedServer>> servers;
    int extraDatagrams = 0; // sent to the engine by others
    QList<probe::ServerRow> rows;
    QStringList probed; // the candidates, as their first queries went out
    qint64 finishedAtUs = -1;
};

TEST_F(TimedScanTest, EveryServerNearOrFarOrLossyFoundOnceWithItsPing)
{
    // Up to three queries, 0.5 s apart, each from its own port; given up 0.8 s after the last.
    const QList<Expected> expected = {
        {"127.0.0.60", {}, 1, 0},
        {"127.0.0.61", {300}, 1, 300},
        // Asked again before its answer comes: the answer is still the first query's.
        {"127.0.0.62", {700}, 2, 700},
        {"127.0.0.63", {0, false, true}, 2, 0},
        {"127.0.0.64", {0, true}, 3, -1},
        {"127.0.0.65", {0, false, false, 2}, 1, 0},
        {"127.0.0.66", {300, false, true}, 2, 300},
    };
    QList<scan::ScanCandidate> candidates;
    for (const Expected &e : expected) {
        servers.push_back(
            std::make_unique<TimedServer>(QString::fromLatin1(e.address), e.habit, *clock));
        ASSERT_TRUE(servers.back()->isListening()) << e.address;
        candidates.append({QString::fromLatin1(e.address), {}});
    }
    // Answers nobody asked for: a server not in the scan, and the near server's address from
    // another port, each as soon as the near server is asked.
    QUdpSocket stranger;
    QUdpSocket otherPort;
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.67")), probe::Port));
    ASSERT_TRUE(otherPort.bind(QHostAddress(QStringLiteral("127.0.0.60")), 0));
    engine->start(candidates);
    // Both come to the port the near server was asked from, before its own answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !servers.front()->queriedFrom.isEmpty(); }, 5000));
    const quint16 asked = servers.front()->queriedFrom.first();
    stranger.writeDatagram(makeReply("stranger", "m", "l", 1, 2), QHostAddress::LocalHost, asked);
    otherPort.writeDatagram(makeReply("other port", "m", "l", 1, 2), QHostAddress::LocalHost,
                            asked);
    extraDatagrams = 2;
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());

    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Expected &e = expected.at(i);
        SCOPED_TRACE(e.address);
        const TimedServer &server = *servers.at(static_cast<size_t>(i));
        EXPECT_EQ(server.queriedAtUs.size(), e.queries);
        // Each attempt from a port of its own.
        QList<quint16> ports = server.queriedFrom;
        std::sort(ports.begin(), ports.end());
        EXPECT_EQ(std::unique(ports.begin(), ports.end()) - ports.begin(), e.queries);
        for (qsizetype q = 1; q < server.queriedAtUs.size(); ++q)
            EXPECT_EQ(server.queriedAtUs.at(q) - server.queriedAtUs.at(q - 1), 500000);
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const probe::ServerRow &r) {
            return r.address == QLatin1String(e.address);
        });
        if (e.pingMs < 0) {
            EXPECT_EQ(row, rows.cend());
            continue;
        }
        ASSERT_NE(row, rows.cend());
        EXPECT_EQ(row->pingMs, e.pingMs);
        EXPECT_EQ(
            std::count_if(rows.cbegin(), rows.cend(),
                          [&](const probe::ServerRow &r) { return r.address == row->address; }),
            1);
    }
    EXPECT_EQ(rows.size(), 6);
    EXPECT_EQ(engine->rows()->rowCount(), 6);

    // First queries in the order given, then at least 2 ms between any two datagrams.
    QList<qint64> firsts;
    QList<qint64> all;
    for (const auto &server : servers) {
        firsts << server->queriedAtUs.first();
        all += server->queriedAtUs;
    }
    EXPECT_TRUE(std::is_sorted(firsts.cbegin(), firsts.cend()));
    std::sort(all.begin(), all.end());
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_GE(all.at(i) - all.at(i - 1), 2000) << i;
    QStringList addresses;
    for (const Expected &e : expected)
        addresses << QString::fromLatin1(e.address);
    EXPECT_EQ(probed, addresses);

    // The end comes as the silent server is given up, 0.8 s after its third query.
    EXPECT_EQ(finishedAtUs, servers.at(4)->queriedAtUs.last() + 800000);
    EXPECT_EQ(engine->counts().queries, 12);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(testsupport::control<QUdpSocket>(*engine, "WSProbe")->state(),
              QAbstractSocket::UnconnectedState);
}

// The scan ends as soon as every server has answered: no waiting out a schedule.
TEST_F(TimedScanTest, EndsWithTheLastAnswer)
{
    for (const char *address : {"127.0.0.60", "127.0.0.61"}) {
        servers.push_back(std::make_unique<TimedServer>(QString::fromLatin1(address),
                                                        TimedServer::Habit{250}, *clock));
        ASSERT_TRUE(servers.back()->isListening());
    }
    engine->start({{"127.0.0.60", {}}, {"127.0.0.61", {}}});
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    EXPECT_EQ(finishedAtUs, 252000);
    EXPECT_EQ(rows.size(), 2);
}

// A host name the resolver takes its time over is given up on the scan's clock, and never holds
// the addresses after it.
TEST_F(TimedScanTest, SlowHostNameGivenUpInItsTime)
{
    servers.push_back(
        std::make_unique<TimedServer>(QStringLiteral("127.0.0.60"), TimedServer::Habit{}, *clock));
    ASSERT_TRUE(servers.back()->isListening());

    scan::ScanSchedule patient;
    patient.resendUs = 2 * patient.lookupUs; // the address waits for its answer meanwhile
    engine->setSchedule(patient);

    engine->start({{"slow.example.invalid", {}}, {"127.0.0.60", {}}});
    // The address goes out at once, while the name is still with the resolver, whose answer
    // cannot come before the event loop runs.
    EXPECT_EQ(engine->counts().queries, 1);
    clock->advanceTo(patient.lookupUs);
    EXPECT_EQ(engine->counts().unresolved, 1);
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());

    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(engine->counts().queries, 1);
    EXPECT_EQ(finishedAtUs, patient.lookupUs);
    // The resolver's late answer to the scan is dropped once it comes: a look-up of our own,
    // asked after it, tells when the resolver is done with both.
    bool answered = false;
    QObject context;
    QHostInfo::lookupHost(QStringLiteral("slow.example.invalid"), &context,
                          [&](const QHostInfo &) { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
}

// A name that could not be looked up is not asked again for ten minutes of the scan's clock: a
// lobby of names that never answer cannot hold the look-ups of every scan after.
TEST_F(TimedScanTest, NameThatFailedNotLookedUpAgainForTenMinutes)
{
    const auto scanOnce = [&] {
        finishedAtUs = -1;
        QSignalSpy finished(engine.get(), &scan::ScanEngine::finished);
        engine->start({{"nowhere.invalid", {}}});
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));
        EXPECT_EQ(engine->counts().unresolved, 1);
    };
    ASSERT_NO_FATAL_FAILURE(scanOnce());
    EXPECT_EQ(engine->counts().lookups, 1);

    clock->advanceTo(clock->nowUs() + scan::ScanEngine::FailedNameUs - 1000000);
    ASSERT_NO_FATAL_FAILURE(scanOnce());
    EXPECT_EQ(engine->counts().lookups, 0);

    clock->advanceTo(clock->nowUs() + 1000000);
    ASSERT_NO_FATAL_FAILURE(scanOnce());
    EXPECT_EQ(engine->counts().lookups, 1);

    // A name given up before the resolver was free to take it has not failed.
    scan::ScanSchedule busy;
    busy.lookupsAtOnce = 0;
    engine->setSchedule(busy);
    engine->start({{"later.invalid", {}}});
    clock->advanceTo(clock->nowUs() + busy.lookupUs);
    EXPECT_EQ(engine->counts().unresolved, 1);
    EXPECT_FALSE(engine->isRunning());
    engine->setSchedule({});
    engine->start({{"later.invalid", {}}});
    EXPECT_EQ(engine->counts().lookups, 1);
    engine->stop();
    // Qt answers look-ups of one name in turn: once a second one is answered, the look-up the
    // engine gave up on has ended too, and holds nothing past the test.
    bool answered = false;
    QHostInfo::lookupHost(QStringLiteral("later.invalid"), engine.get(),
                          [&answered](const QHostInfo &) { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 10000));
}

// On the real clock: what the program runs with.
TEST(SteadyScan, FarServerFoundWithItsPingAndTheRestGivenUp)
{
    GameServerStub far(QStringLiteral("127.0.0.20"));
    GameServerStub near(QStringLiteral("127.0.0.21"));
    ASSERT_TRUE(far.isListening());
    ASSERT_TRUE(near.isListening());
    far.answerWith({makeReply("far", "m", "l", 1, 2)}, 300);
    near.answerWith({makeReply("near", "m", "l", 1, 2)});
    scantest::EngineRun run{scan::ScanSchedule{}};

    ASSERT_TRUE(run.scan({"127.0.0.20", "127.0.0.21", "127.0.0.22"}));

    EXPECT_EQ(run.field(), (QStringList{"127.0.0.21", "127.0.0.20"}));
    ASSERT_EQ(run.rows.size(), 2);
    EXPECT_GE(run.rows.at(1).pingMs, 300);
    EXPECT_LT(run.rows.at(1).pingMs, 450);
    EXPECT_LT(run.rows.at(0).pingMs, 100);
    EXPECT_EQ(far.received().size(), 1);
    EXPECT_EQ(near.received().size(), 1);
    EXPECT_EQ(run.engine.counts().queries, 5);
}

TEST(SteadyScan, TextsThatAreNoAddressAreNeverQueried)
{
    GameServerStub local(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(local.isListening());
    local.answerWith({makeReply("local", "m", "l", 1, 2)});
    scantest::EngineRun run;

    // One server under three spellings, a name that cannot resolve, and texts that are no
    // address at all: a tab, an inner space, IPv6 (the game speaks IPv4), the last again.
    ASSERT_TRUE(run.scan({"localhost", "127.0.0.1", "LOCALHOST", "no-such-host.invalid", "\t",
                          "127.0.0.26 x", "::1", "", "::1"}));

    EXPECT_EQ(run.field(), QStringList{"127.0.0.1"});
    EXPECT_EQ(local.received().size(), 1);
    const scan::ScanCounts &counts = run.engine.counts();
    EXPECT_EQ(counts.skipped, 3);
    EXPECT_EQ(counts.unresolved, 1);
    EXPECT_EQ(counts.queries, 1);
    EXPECT_EQ(run.probed.size(), 1);
}

// A short datagram is no answer, and a datagram that is one comes in its place; from anyone but
// the server asked, neither counts.
struct RepliesCase {
    const char *name;
    QList<QByteArray> replies;
    QStringList names;
};

void PrintTo(const RepliesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScanReplies : public ::testing::TestWithParam<RepliesCase> {};

TEST_P(ScanReplies, FirstFullReplyMakesTheOneRow)
{
    GameServerStub server(QStringLiteral("127.0.0.22"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(GetParam().replies);
    scantest::EngineRun run;

    ASSERT_TRUE(run.scan({"127.0.0.22"}));

    EXPECT_EQ(run.field(&probe::ServerRow::name), GetParam().names);
    // Asked again only while no full reply came.
    EXPECT_EQ(server.received().size(), GetParam().names.isEmpty() ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ScanReplies,
    ::testing::Values(
        RepliesCase{"Short160", {makeReply("one", "m", "l", 1, 2, 160)}, {}},
        RepliesCase{"Exactly161", {makeReply("one", "m", "l", 1, 2, 161)}, {}},
        RepliesCase{"TwoFull",
                    {makeReply("one", "m", "l", 1, 2), makeReply("two", "m", "l", 1, 2)},
                    {"one"}},
        RepliesCase{"ShortThenFull",
                    {makeReply("one", "m", "l", 1, 2, 160), makeReply("two", "m", "l", 1, 2)},
                    {"two"}},
        RepliesCase{"EmptyThenFull", {QByteArray(), makeReply("two", "m", "l", 1, 2)}, {"two"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The program's clock calls back never before the time asked, only the last call arranged, and
// none after cancel().
TEST(SteadyClock, WakesOnTimeNeverEarly)
{
    const std::unique_ptr<scan::ScanClock> clock = scan::steadyClock();
    QList<qint64> lateUs;
    int replaced = 0;
    for (const qint64 inUs : {0, 300, 1500, 2000, 2700}) {
        const qint64 atUs = clock->nowUs() + inUs;
        clock->wakeAt(atUs + 100000, [&replaced] { ++replaced; });
        clock->wakeAt(atUs, [&, atUs] { lateUs << clock->nowUs() - atUs; });
        const qsizetype before = lateUs.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lateUs.size() > before; }, 1000));
        EXPECT_GE(lateUs.last(), 0) << "asked for " << inUs << " us from now";
    }
    clock->wakeAt(clock->nowUs() + 1000, [&replaced] { ++replaced; });
    clock->cancel();
    QTest::qWait(150);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(lateUs.size(), 5);
}

// Stopped in the middle, the scan holds nothing: its sockets closed, no end to report, and an
// answer that comes afterwards is no row.
TEST(SteadyScan, StopEndsAtOnce)
{
    GameServerStub server(QStringLiteral("127.0.0.23"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("late", "m", "l", 1, 2)}, 100);
    scantest::EngineRun run;
    QSignalSpy finished(&run.engine, &scan::ScanEngine::finished);

    run.engine.start({{"127.0.0.23", {}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
    run.engine.stop();

    EXPECT_FALSE(run.engine.isRunning());
    for (const char *name : {"WSProbe", "WSProbe2", "WSProbe3"})
        EXPECT_EQ(testsupport::control<QUdpSocket>(run.engine, name)->state(),
                  QAbstractSocket::UnconnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(server.repliesSent(), 1, 5000);
    QTest::qWait(50);
    EXPECT_TRUE(run.rows.isEmpty());
    EXPECT_TRUE(finished.isEmpty());
}

// The rows of one frame come into the list in one insertion, a host added to a row still held
// included, never inside the call that appended them; a row cleared before its frame never comes.
TEST(ServerList, TakesAFramesRowsInOneInsertion)
{
    scan::ServerListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const auto row = [](const char *address) {
        probe::ServerRow r;
        r.address = QString::fromLatin1(address);
        r.hostedBy = {QStringLiteral("ace")};
        return r;
    };

    model.append(row("127.0.0.1"));
    model.clear();
    QTest::qWait(2 * scan::ServerListModel::FrameMs);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(inserted.isEmpty());

    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        model.append(row(address));
    model.addHosts(QStringLiteral("127.0.0.3"), {QStringLiteral("bee")});
    EXPECT_EQ(model.rowCount(), 0); // not before the event loop's next turn
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 1000);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(model.index(1, scan::ServerListModel::HostedBy).data().toString(), "ace, bee");

    model.append(row("127.0.0.5"));
    model.flush();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(inserted.size(), 2);
}

// A click on a heading: addresses by their numbers, names as the player's language orders them,
// ping and counts as numbers.
TEST(ServerList, SortsAddressesAsNumbersAndNamesByLanguage)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    scan::ServerListModel model;
    scan::ServerListOrder order;
    QLocale::setDefault(previous);
    order.setSourceModel(&model);
    const struct {
        const char *address, *name, *players;
        int ping;
    } rows[] = {{"10.0.0.100", "zulu", "10", 100},
                {"10.0.0.5",
                 "\xc3\x89"
                 "clair",
                 "9", 7},
                {"10.0.0.10", "alpha", "100", 42}};
    for (const auto &r : rows) {
        probe::ServerRow row;
        row.address = QString::fromLatin1(r.address);
        row.name = QString::fromUtf8(r.name);
        row.players = QString::fromLatin1(r.players);
        row.pingMs = r.ping;
        model.append(row);
    }
    model.flush();
    const auto column = [&order](int column, Qt::SortOrder direction = Qt::AscendingOrder) {
        order.sort(column, direction);
        QStringList shown;
        for (int row = 0; row < order.rowCount(); ++row)
            shown << order.index(row, column).data().toString();
        return shown;
    };

    EXPECT_EQ(column(scan::ServerListModel::Address),
              (QStringList{"10.0.0.5", "10.0.0.10", "10.0.0.100"}));
    EXPECT_EQ(column(scan::ServerListModel::Address, Qt::DescendingOrder),
              (QStringList{"10.0.0.100", "10.0.0.10", "10.0.0.5"}));
    EXPECT_EQ(column(scan::ServerListModel::Name), (QStringList{"alpha",
                                                                QString::fromUtf8("\xc3\x89"
                                                                                  "clair"),
                                                                "zulu"}));
    EXPECT_EQ(column(scan::ServerListModel::Players), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(column(scan::ServerListModel::Ping), (QStringList{"7", "42", "100"}));
}

} // namespace
