// Whole scans from the window, shown on its Game Scan panel so each row is painted as it comes:
// scans of 100 addresses of ips.txt (a fifth silent, round trips of 0, 300 and 700 ms, 5 % of
// queries lost), and a scan of 10,000 addresses, for the memory it takes over the idle window and
// for how long the window's thread is ever kept from its events meanwhile.
#include "app/main_window.h"
#include "scan/game_scan.h"
#include "scan/scan_engine.h"
#include "support/bench_controls.h"

#include "responder_farm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr double LossRate = 0.05;

// Processor time of the calling thread, the window's: the game servers have a thread of their own.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
double statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// The peak resident size starts again from the present one.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Runs the event loop for this long.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop from begin() until the signal or the deadline; onTick, when given, runs
// every tickMs meanwhile. False when the deadline came first.
template <class Sender, class Signal>
bool runUntil(Sender *sender, Signal signal, int deadlineMs, int tickMs,
              const std::function<void()> &onTick, const std::function<void()> &begin)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    if (onTick) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, onTick);
        ticks.start(tickMs);
    }
    deadline.start(deadlineMs);
    begin();
    loop.exec();
    return deadline.isActive();
}

// The window over a program folder whose ips.txt lists the farm's addresses.
struct ScanWindow {
    explicit ScanWindow(const scanbench::ResponderFarm &farm)
    {
        QByteArray ips;
        for (const scanbench::Responder &responder : farm.responders())
            ips += responder.address.toString().toLatin1() + "\r\n";
        QFile file(QDir(folder.path()).filePath(QStringLiteral("ips.txt")));
        written = file.open(QIODevice::WriteOnly) && file.write(ips) == ips.size();
        file.close();
        window = std::make_unique<frmMain>(folder.path());
        window->show();
        benchsupport::control<QTabWidget>(*window, "TabStrip1")->setCurrentIndex(1);
        scanButton = benchsupport::control<QPushButton>(*window, "cmdScan");
        games = benchsupport::control<QAbstractItemView>(*window, "lstGames");
        status = benchsupport::control<QLabel>(*window, "lblStatus");
        gameScan = window->findChild<scan::GameScan *>();
        settle(500);
    }

    // Presses "Scan for Games" and runs the event loop until the scan has finished.
    bool scan(int deadlineMs, int tickMs = 0, const std::function<void()> &onTick = {})
    {
        return runUntil(gameScan, &scan::GameScan::finished, deadlineMs, tickMs, onTick,
                        [this] { scanButton->click(); });
    }

    QTemporaryDir folder;
    bool written = false;
    std::unique_ptr<frmMain> window;
    QPushButton *scanButton = nullptr;
    QAbstractItemView *games = nullptr;
    QLabel *status = nullptr;
    scan::GameScan *gameScan = nullptr;
};

void BM_WindowScan(benchmark::State &state)
{
    // 127.0.24.x keeps clear of the schedules benchmark's servers.
    scanbench::ResponderFarm farm(scanbench::mixedResponders(100, 24), LossRate, 19424);
    if (!farm.isListening()) {
        state.SkipWithError("cannot bind the game servers on 127.0.24.x:19400");
        return;
    }
    ScanWindow view(farm);
    if (!view.written || !view.gameScan) {
        state.SkipWithError("no ips.txt, or no scan in the window");
        return;
    }
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        farm.reset();
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        const bool finished = view.scan(30000);
        cpuSeconds += threadCpuSeconds() - cpuStart;
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        wallSeconds += seconds;
        state.SetIterationTime(seconds);
        if (!finished) {
            state.SkipWithError("the scan did not finish in 30 s");
            return;
        }
    }
    state.counters["rows"] = view.games->model()->rowCount();
    state.counters["live"] = farm.liveCount(100);
    state.counters["queries"] = farm.queries();
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / wallSeconds;
}

BENCHMARK(BM_WindowScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 10,000 game servers, bound once for both runs: 127.0.40.1 to 127.0.79.250. Released in
// main(), while the application still runs their thread's events.
std::unique_ptr<scanbench::ResponderFarm> tenThousand;

scanbench::ResponderFarm &tenThousandServers()
{
    if (!tenThousand)
        tenThousand = std::make_unique<scanbench::ResponderFarm>(
            scanbench::mixedResponders(10000, 40), LossRate, 19440);
    return *tenThousand;
}

// Memory over the idle window, and the longest the window's thread went without running a
// 10 ms timer, while 10,000 addresses are scanned: from the window (1), or by the engine alone
// beside the same idle window (0), which tells the window's share of the time.
void BM_TenThousandAddresses(benchmark::State &state)
{
    constexpr int TickMs = 10;
    const bool fromWindow = state.range(0) == 1;
    scanbench::ResponderFarm &farm = tenThousandServers();
    if (!farm.isListening()) {
        state.SkipWithError("cannot bind 10,000 game servers on 127.0.40.x to 127.0.79.x:19400 "
                            "(open files limit?)");
        return;
    }
    ScanWindow view(farm);
    if (!view.written || !view.gameScan) {
        state.SkipWithError("no ips.txt, or no scan in the window");
        return;
    }
    QList<scan::ScanCandidate> candidates;
    for (const scanbench::Responder &responder : farm.responders())
        candidates.append({responder.address.toString(), {}});
    for (auto _ : state) {
        farm.reset();
        const double idleKiB = statusKiB("VmRSS");
        resetPeakMemory();
        double highestSampleKiB = idleKiB;
        qint64 worstGapNs = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        const auto tick = [&] {
            worstGapNs = std::max(worstGapNs, sinceTick.nsecsElapsed());
            sinceTick.start();
            highestSampleKiB = std::max(highestSampleKiB, statusKiB("VmRSS"));
        };
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        int rows = 0;
        bool finished = false;
        if (fromWindow) {
            finished = view.scan(120000, TickMs, tick);
            rows = view.games->model()->rowCount();
        } else {
            scan::ScanEngine engine;
            finished = runUntil(&engine, &scan::ScanEngine::finished, 120000, TickMs, tick,
                                [&] { engine.start(candidates); });
            rows = engine.counts().rows;
        }
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpuSeconds = threadCpuSeconds() - cpuStart;
        worstGapNs = std::max(worstGapNs, sinceTick.nsecsElapsed());
        state.SetIterationTime(seconds);
        if (!finished) {
            state.SkipWithError("the scan did not finish in 120 s");
            return;
        }
        const double peakKiB = std::max(statusKiB("VmHWM"), highestSampleKiB);
        settle(500);
        state.counters["idle_MiB"] = idleKiB / 1024.0;
        state.counters["peak_over_idle_MiB"] = (peakKiB - idleKiB) / 1024.0;
        state.counters["after_over_idle_MiB"] = (statusKiB("VmRSS") - idleKiB) / 1024.0;
        state.counters["worst_wait_ms"] = static_cast<double>(worstGapNs) / 1e6 - TickMs;
        state.counters["cpu_percent"] = 100.0 * cpuSeconds / seconds;
        state.counters["rows"] = rows;
        state.counters["live"] = farm.liveCount(static_cast<int>(farm.responders().size()));
        state.counters["queries"] = farm.queries();
    }
}

BENCHMARK(BM_TenThousandAddresses)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // A real window under an X server when there is one (DISPLAY set), else Qt's offscreen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    tenThousand.reset();
    benchmark::Shutdown();
    return 0;
}
