// The scan engine against the two peer schedules, on the same loopback game servers: 100 and 500
// candidates, a fifth of them silent, the rest answering at round trips of 0, 300 and 700 ms, 5 %
// of all queries lost at random. Each repetition is one scan; wall time, servers found and
// queries sent, the queries counted where the servers receive them.
#include "peer_schedule.h"
#include "responder_farm.h"

#include "scan/scan_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int MaxCandidates = 500;
constexpr double LossRate = 0.05;
constexpr int ScanDeadlineMs = 30000; // far beyond any schedule's end; a scan that hangs fails

scanbench::ResponderFarm *farm = nullptr;
QElapsedTimer *sinceLaunch = nullptr; // when each scan began, to show the schedules interleaved
QFile *timeline = nullptr;            // per-candidate lines of every engine scan, when asked for

enum Schedule { Engine, Doomseeker, Qstat };

struct Outcome {
    double seconds = 0;
    int found = 0;
    int queries = 0;
    bool finished = false;
};

// Runs the event loop until finished() or the deadline.
template <class Scanner> bool waitForFinish(Scanner *scanner)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(scanner, &Scanner::finished, &loop, &QEventLoop::quit);
    deadline.start(ScanDeadlineMs);
    loop.exec();
    return deadline.isActive();
}

QList<QHostAddress> candidateAddresses(int count)
{
    QList<QHostAddress> addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(farm->responders().at(i).address);
    return addresses;
}

// Where one engine scan spent its time: address, round trip or "silent", when its row came (-1
// for none), then each query as the server got it ("x" after one the server lost), in
// milliseconds from the start.
void writeTimeline(const char *label, int scan, const QHash<QString, double> &rowAtMs, int count)
{
    if (!timeline)
        return;
    for (int i = 0; i < count; ++i) {
        const scanbench::Responder &responder = farm->responders().at(i);
        QByteArray line = QByteArray(label) + ',' + QByteArray::number(scan) + ',' +
                          responder.address.toString().toLatin1() + ',' +
                          (responder.silent ? "silent" : QByteArray::number(responder.delayMs)) +
                          ',' + QByteArray::number(rowAtMs.value(responder.address.toString(), -1));
        for (const scanbench::ResponderFarm::Arrival &arrival : farm->arrivals(i))
            line += ',' + QByteArray::number(arrival.atMs) + (arrival.lost ? "x" : "");
        timeline->write(line + '\n');
    }
    timeline->flush();
}

Outcome engineScan(int count)
{
    static int scanNumber = 0;
    QList<scan::ScanCandidate> candidates;
    for (const QHostAddress &address : candidateAddresses(count))
        candidates.append({address.toString(), {}});
    scan::ScanEngine engine;
    QElapsedTimer wall;
    QHash<QString, double> rowAtMs;
    QObject::connect(
        &engine, &scan::ScanEngine::rowAdded, &engine, [&](const probe::ServerRow &row) {
            rowAtMs.insert(row.address, static_cast<double>(wall.nsecsElapsed()) / 1e6);
        });
    Outcome outcome;
    wall.start();
    engine.start(candidates);
    outcome.finished = waitForFinish(&engine);
    outcome.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    outcome.found = engine.counts().rows;
    writeTimeline(count == 100 ? "engine/100" : "engine/500", ++scanNumber, rowAtMs, count);
    return outcome;
}

Outcome peerScan(const scanbench::PeerTiming &timing, int count)
{
    scanbench::PeerScan peer(timing, candidateAddresses(count));
    Outcome outcome;
    QElapsedTimer wall;
    wall.start();
    peer.start();
    outcome.finished = waitForFinish(&peer);
    outcome.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    outcome.found = peer.found();
    return outcome;
}

void BM_Scan(benchmark::State &state)
{
    const auto schedule = static_cast<Schedule>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    if (!farm->isListening()) {
        state.SkipWithError("cannot bind the game servers on 127.0.20.x and 127.0.21.x:19400");
        return;
    }
    const int live = farm->liveCount(count);
    Outcome outcome;
    double startedSeconds = 0;
    for (auto _ : state) {
        farm->reset();
        startedSeconds = static_cast<double>(sinceLaunch->elapsed()) / 1000.0;
        switch (schedule) {
        case Engine:
            outcome = engineScan(count);
            break;
        case Doomseeker:
            outcome = peerScan(scanbench::doomseekerTiming(), count);
            break;
        case Qstat:
            outcome = peerScan(scanbench::qstatTiming(), count);
            break;
        }
        outcome.queries = farm->queries();
        state.SetIterationTime(outcome.seconds);
        if (!outcome.finished) {
            state.SkipWithError("the scan did not finish in 30 s");
            return;
        }
    }
    state.counters["found"] = outcome.found;
    state.counters["live"] = live;
    state.counters["all_found"] = outcome.found == live ? 1 : 0;
    state.counters["queries"] = outcome.queries;
    state.counters["lost"] = farm->lost();
    state.counters["started_s"] = startedSeconds;
}

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// One scan a repetition (--benchmark_repetitions=10 for ten), so that random interleaving mixes
// the schedules' scans in time; the wall time is the scan's own, start to finish.
BENCHMARK(BM_Scan)
    ->ArgNames({"schedule", "candidates"})
    ->ArgsProduct({{Engine, Doomseeker, Qstat}, {100, 500}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::unique_ptr<QFile> timelineFile;
    if (const QString path = qEnvironmentVariable("SCANBENCH_TIMELINE"); !path.isEmpty()) {
        timelineFile = std::make_unique<QFile>(path);
        if (timelineFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
            timeline = timelineFile.get();
    }
    scanbench::ResponderFarm responders(scanbench::mixedResponders(MaxCandidates), LossRate,
                                        qEnvironmentVariableIntValue("SCANBENCH_SEED") + 19400u,
                                        timeline != nullptr);
    farm = &responders;
    QElapsedTimer launch;
    launch.start();
    sinceLaunch = &launch;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    farm = nullptr;
    return 0;
}
