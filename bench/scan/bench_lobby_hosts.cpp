// What a hostile chat server's answer to the scan's WHO costs: a hundred thousand members on one
// host (the window's thread taking their 352s in), and a hundred thousand hosts (the datagrams
// the scan sends for them). Without the window: GameScan over the tests' stand-in context.
#include "scan/game_scan.h"
#include "scan/scan_engine.h"

#include "fake_scan_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Members = 100000;

// One scan whose WHO answer names these members, fed as the chat session feeds them; the time
// the feeding took, in milliseconds.
double scanOver(const QList<scan::LobbyHost> &members, scan::ScanEngine &engine)
{
    QTemporaryDir folder;
    QFile ips(QDir(folder.path()).filePath(QStringLiteral("ips.txt")));
    ips.open(QIODevice::WriteOnly);
    ips.close();
    scantest::FakeScanContext context;
    scan::GameScan gameScan(engine, context, folder.path());
    context.follow(engine, gameScan);
    context.connected = true;
    for (const scan::LobbyHost &member : members)
        context.users << member.nickname;
    context.membersListed = false;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&gameScan, &scan::GameScan::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });

    gameScan.start();
    QElapsedTimer feeding;
    feeding.start();
    for (const scan::LobbyHost &member : members)
        gameScan.chatHostSeen(member.nickname, member.host);
    context.pending = false;
    gameScan.chatHostsAnswered();
    const double fedMs = static_cast<double>(feeding.nsecsElapsed()) / 1e6;
    if (!finished)
        loop.exec();
    return fedMs;
}

// One scan a run over the answer: how long feeding it took, and what the scan sent.
void runScans(benchmark::State &state, const QList<scan::LobbyHost> &members)
{
    scan::ScanEngine engine;
    double fedMs = 0;
    for (auto _ : state)
        fedMs = scanOver(members, engine);
    state.counters["answer_ms"] = fedMs;
    state.counters["queries"] = engine.counts().queries;
    state.counters["left_out"] = engine.counts().leftOut;
}

void BM_MembersOnOneHost(benchmark::State &state)
{
    QList<scan::LobbyHost> members;
    for (int i = 0; i < Members; ++i)
        members.append({QStringLiteral("pilot%1").arg(i), QStringLiteral("127.0.30.1")});
    runScans(state, members);
}

void BM_HostsOfOneAnswer(benchmark::State &state)
{
    QList<scan::LobbyHost> members;
    for (int i = 0; i < Members; ++i)
        members.append({QStringLiteral("pilot%1").arg(i),
                        QStringLiteral("127.31.%1.%2").arg(i / 250).arg(i % 250 + 1)});
    runScans(state, members);
}

BENCHMARK(BM_MembersOnOneHost)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HostsOfOneAnswer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
