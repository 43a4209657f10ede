// Runs two start-up harnesses (first_paint.h) in turn, many times, and compares them: the time
// from starting the process to its "painted" line, and its peak resident memory.
// Usage: bench_startup_runner RUNS BASELINE PROGRAM

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run's figures, filled in by runOnce only after the child has painted and exited with 0.
struct Sample {
    double milliseconds = 0;
    double peakMiB = 0;
};

// Ends the whole comparison, so a single failed run leaves no table.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup_runner: %s\n", what.c_str());
    std::exit(1);
}

// Forks the program with its standard output on a pipe, waits there for the "painted" line, then
// reaps the child for its exit status and memory use.
Sample runOnce(const char *program)
{
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe failed");
    // Taken before fork, so creating the process and loading the program count as start-up.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        execl(program, program, static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit skips the stdio buffers and exit handlers copied
        // from the parent.
        _exit(127);
    }
    // Without this the parent would itself hold the pipe open for writing, and read would never
    // report the end of a child that died early.
    close(fds[1]);

    // Read until the harness reports its first paint; give up after 30 s.
    std::string got;
    bool painted = false;
    const auto deadline = start + std::chrono::seconds(30);
    auto paintedAt = start;
    while (!painted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // anew.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Collected across reads, since the line may arrive in pieces, such as "pain" and then
        // "ted\n".
        got.append(buffer, static_cast<size_t>(n));
        if (got.find("painted\n") != std::string::npos) {
            painted = true;
            paintedAt = std::chrono::steady_clock::now();
        }
    }
    close(fds[0]);
    // A child that has not painted may still be running, and wait4 below would block on it.
    if (!painted)
        kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, so its peak is not mixed with that of earlier
    // runs.
    if (wait4(pid, &status, 0, &usage) != pid)
        fail("wait4 failed");
    if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(std::string(program) + " did not paint and exit cleanly");

    Sample sample;
    sample.milliseconds = std::chrono::duration<double, std::milli>(paintedAt - start).count();
    sample.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    return sample;
}

// Takes a copy, so sorting leaves the caller's order alone. 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
// The list must not be empty, which main ensures with at least one run.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
    void add(const Sample &s)
    {
        milliseconds.push_back(s.milliseconds);
        peakMiB.push_back(s.peakMiB);
    }
};

void printRow(const char *name, const Series &s)
{
    std::printf("%-22s %10.1f %10.1f %10.1f %12.1f\n", name, median(s.milliseconds),
                *std::min_element(s.milliseconds.begin(), s.milliseconds.end()),
                *std::max_element(s.milliseconds.begin(), s.milliseconds.end()), median(s.peakMiB));
}

// Returns a pointer into path, not a copy: "build/prog" has its slash at 5, so the result starts
// at 6, "prog".
const char *baseName(const char *path)
{
    const std::string p(path);
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? path : path + slash + 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        fail("usage: bench_startup_runner RUNS BASELINE PROGRAM");
    const int runs = std::atoi(argv[1]);
    // atoi gives 0 for text that is not a number, so that is refused here too.
    if (runs < 1 || runs > 1000)
        fail("RUNS must be 1 to 1000");
    const char *baseline = argv[2];
    const char *program = argv[3];

    // One discarded round first, so both start with the libraries and fonts in the page cache.
    runOnce(baseline);
    runOnce(program);

    Series base, prog;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always inherits the other's warm caches.
        if (i % 2 == 0) {
            base.add(runOnce(baseline));
            prog.add(runOnce(program));
        } else {
            prog.add(runOnce(program));
            base.add(runOnce(baseline));
        }
    }

    std::printf("%d runs each, interleaved\n", runs);
    std::printf("%-22s %10s %10s %10s %12s\n", "", "paint ms", "min ms", "max ms", "peak MiB");
    printRow(baseName(baseline), base);
    printRow(baseName(program), prog);
    // Program over baseline: medians of 220 ms and 200 ms give 1.10, within the 1.15 target.
    // Medians keep one slow run from shifting the result much.
    const double timeRatio = median(prog.milliseconds) / median(base.milliseconds);
    const double memoryRatio = median(prog.peakMiB) / median(base.peakMiB);
    std::printf("ratio (medians)        start-up %.2f, peak memory %.2f (targets <= 1.15 and "
                "<= 1.25: %s)\n",
                timeRatio, memoryRatio,
                timeRatio <= 1.15 && memoryRatio <= 1.25 ? "met" : "NOT met");
    return 0;
}
