// A whole scan of 50 loopback candidates, half of them answering: the scan's own cost on top of
// its 0.2 s a candidate, and the processor time it burns while it waits.
#include "app/main_window.h"
#include "common/program_folder.h"
#include "support/bench_controls.h"

#include "game_server_stub.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int Candidates = 50;
constexpr double ProbeSeconds = 0.2;

// 127.0.1.x keeps clear of the test suite's game servers on 127.0.0.x.
QString candidate(int i)
{
    return QStringLiteral("127.0.1.%1").arg(i + 1);
}

// Runs the event loop until the condition holds or the time is up.
template <class Condition> bool waitFor(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BM_WholeScan(benchmark::State &state)
{
    QTemporaryDir folder;
    const programfolder::ScopedOverride programFolder(folder.path());
    QByteArray ips;
    std::vector<std::unique_ptr<scantest::GameServerStub>> servers;
    for (int i = 0; i < Candidates; ++i) {
        ips += candidate(i).toLatin1() + "\r\n";
        if (i % 2 == 0) {
            servers.push_back(std::make_unique<scantest::GameServerStub>(candidate(i)));
            if (!servers.back()->isListening()) {
                state.SkipWithError("cannot bind a game server on 127.0.1.x:19400");
                return;
            }
            servers.back()->answerWith({scantest::makeReply("bench", "mode", "level", 4, 16)});
        }
    }
    QFile file(QDir(folder.path()).filePath(QStringLiteral("ips.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(ips) != ips.size()) {
        state.SkipWithError("cannot write ips.txt");
        return;
    }
    file.close();

    frmMain window;
    window.setEndProcess([](int) {});
    // The window is shown on the Game Scan panel, so the scan's rows are painted as they come.
    window.show();
    benchsupport::control<QTabWidget>(window, "TabStrip1")->setCurrentIndex(1);
    QApplication::processEvents();
    auto *scan = benchsupport::control<QPushButton>(window, "cmdScan");
    auto *games = benchsupport::control<QTreeView>(window, "lstGames");
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        // Processor time of the whole process (std::clock measures that on Linux, where we bench).
        const std::clock_t cpuStart = std::clock();
        scan->click();
        waitFor([&] { return scan->isEnabled(); }, 120000);
        cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        wallSeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
        rows = games->model()->rowCount();
    }
    const double scans = static_cast<double>(state.iterations());
    state.counters["wall_per_design"] = wallSeconds / scans / (ProbeSeconds * Candidates);
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / wallSeconds;
    state.counters["rows"] = rows;
}

BENCHMARK(BM_WholeScan)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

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
    benchmark::Shutdown();
    return 0;
}
