// Processor time the process uses while the shown main window idles for 5 s in the event loop,
// against the wall time. Nothing polls, so this stays well under 1 %.
// Usage: bench_idle_cpu [ROUNDS]   (default 3)

#include "app/main_window.h"
#include "common/program_folder.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SettleMs = 500; // the first paint and layout
constexpr int RoundMs = 5000;

// Sums user and system time of all the process's threads since it started, so only the difference
// between two calls measures a round.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text that is no number gives 0 from atoi and so ends in the usage message.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1 || rounds > 100) {
        std::fprintf(stderr, "usage: bench_idle_cpu [ROUNDS 1..100]\n");
        return 2;
    }

    QApplication app(argc, argv);
    frmMain window(programfolder::path());
    window.show();

    bool met = true;
    int done = 0;
    double cpuBefore = 0;
    auto wallBefore = std::chrono::steady_clock::now();
    QTimer round;
    round.setTimerType(Qt::PreciseTimer);
    // Takes both readings before restarting the timer, so the previous round's printing falls
    // outside the new round.
    const auto startRound = [&] {
        cpuBefore = processCpuSeconds();
        wallBefore = std::chrono::steady_clock::now();
        round.start(RoundMs);
    };
    QObject::connect(&round, &QTimer::timeout, &app, [&] {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double percent = 100.0 * cpu / wall;
        // One round at or over the limit settles the verdict: 0.05 s of processor time in 5 s of
        // wall time is 1 % and already misses it.
        met = met && percent < 1.0;
        std::printf("idle 5 s: wall %.3f s, processor %.4f s, %.3f %% of wall time\n", wall, cpu,
                    percent);
        // With 3 rounds, done becomes 1 and 2, each starting another round, then 3, which ends the
        // event loop.
        if (++done < rounds)
            startRound();
        else
            QCoreApplication::exit(0);
    });
    QTimer::singleShot(SettleMs, &app, startRound);
    QApplication::exec();
    std::printf("target < 1 %%: %s\n", met ? "met" : "NOT met");
    return 0;
}
