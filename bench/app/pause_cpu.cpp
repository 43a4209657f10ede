// Processor time the process uses while the shown main window waits in coop::pause(5), against
// the wall time of the wait. The wait sleeps on the event queue, so this stays well under 1 %.
// Usage: bench_pause_cpu [ROUNDS]   (default 3)

#include "app/main_window.h"
#include "common/cooperative_wait.h"

#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1 || rounds > 100) {
        std::fprintf(stderr, "usage: bench_pause_cpu [ROUNDS 1..100]\n");
        return 2;
    }

    QApplication app(argc, argv);
    frmMain window;
    window.show();
    coop::pause(0.5f); // let the window settle: first paint, layout

    bool met = true;
    for (int i = 0; i < rounds; ++i) {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        coop::pause(5.0f);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double percent = 100.0 * cpu / wall;
        met = met && percent < 1.0;
        std::printf("pause(5): wall %.3f s, processor %.4f s, %.3f %% of wall time\n", wall, cpu,
                    percent);
    }
    std::printf("target < 1 %%: %s\n", met ? "met" : "NOT met");
    std::fflush(stdout);
    // Leave without closing the window: closing ends the process through its shutdown path.
    std::_Exit(0);
}
