#!/usr/bin/python3
"""Start-up of the program players run, side by side with HexChat, timed from outside: from the
exec of the binary to the first pixels of its window reaching the X server, read from the
server's DAMAGE reports on that window, and the process's memory high-water mark (VmHWM) 1.5 s
after those pixels. Runs each program in turn, alternating which goes first, on an Xvfb of its
own, and prints medians, spreads and the ratios of each program's medians against those of every
program before it.

Usage: bench/app/startup.py [--runs N] [NAME=]PROGRAM...
  default: hexchat bare=build-bench/bench/app/bench_bare_window
           label=build-bench/bench/app/bench_label_window doodahrix=build-bench/src/doodahrix

The program named hexchat is Debian's HexChat, started as bench/chat/chat_rates.py starts it: a
fresh config folder for every run, no plugins, no network list, and as the user doodahrix-bench
when run as root (HexChat refuses root; the user is made when missing).

Run it in a network namespace of its own (the program's owners open sockets), e.g.
  unshare -n bash -c 'ip link set lo up && bench/app/startup.py --runs 30'
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from Xlib.ext import damage

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "chat"))
import chat_rates  # noqa: E402  (HexChat's launch, shared with the chat benchmark)

HEXCHAT = "hexchat"
PAINT_TIMEOUT_S = 10.0


def start_xvfb(work):
    """An Xvfb on a display number no other server holds. The number is picked here, far from the
    low ones other tools take, since an X server started in another network namespace that holds
    no lock file can share a low number, and clients then reach one server or the other."""
    first = 200 + os.getpid() % 400
    for number in range(first, first + 50):
        if os.path.exists("/tmp/.X%d-lock" % number) or \
                os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        xvfb = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and xvfb.poll() is None:
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                return xvfb, ":%d" % number
            time.sleep(0.02)
        xvfb.kill()
        xvfb.wait()
    sys.exit("Xvfb did not start")


class Watcher:
    """Sees every top-level window made on the display and reports its first damage."""

    def __init__(self, name):
        self.d = display.Display(name)
        if not self.d.has_extension(damage.extname):
            sys.exit("the X server has no DAMAGE extension")
        self.d.damage_query_version()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.damage_event = self.d.extension_event.DamageNotify

    def drain(self):
        while self.d.pending_events():
            self.d.next_event()

    def wait_first_paint(self, process):
        """Monotonic time of the first damage to a window made since the last drain."""
        deadline = time.monotonic() + PAINT_TIMEOUT_S
        watched = set()
        fd = self.d.fileno()
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("ended before its first paint, status %s" % process.returncode)
            if not self.d.pending_events():
                select.select([fd], [], [], 0.05)
            while self.d.pending_events():
                event = self.d.next_event()
                if event.type == X.CreateNotify:
                    # Made at once, before the window can be mapped and exposed; a missed first
                    # paint would show as no damage at all, the time-out below.
                    event.window.damage_create(damage.DamageReportNonEmpty)
                    self.d.flush()
                    watched.add(event.window.id)
                elif event.type == self.damage_event and event.drawable.id in watched:
                    return time.monotonic()
        raise RuntimeError("no damage within %.0f s" % PAINT_TIMEOUT_S)


def high_water_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError("no VmHWM for pid %d" % pid)


def run_once(watcher, program, env, work, hwm_delay):
    watcher.drain()
    command, run_env, extra, home = [program], env, {"cwd": work}, None
    if program == HEXCHAT:
        command, run_env, extra, home = chat_rates.hexchat_launch(env)
    start = time.monotonic()
    process = subprocess.Popen(command, env=run_env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **extra)
    try:
        painted = watcher.wait_first_paint(process)
        time.sleep(max(0.0, painted + hwm_delay - time.monotonic()))
        if process.poll() is not None:
            raise RuntimeError("ended after its first paint, status %s" % process.returncode)
        peak = high_water_mib(process.pid)
    except RuntimeError as error:
        sys.exit("%s: %s" % (program, error))
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
        if home:
            shutil.rmtree(home, ignore_errors=True)
    return (painted - start) * 1000.0, peak


def spread(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return statistics.median(values), min(values), q[0], q[2], max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--hwm-delay", type=float, default=1.5,
                        help="seconds after the first paint to read the high-water mark")
    parser.add_argument("programs", nargs="*", metavar="[NAME=]PROGRAM")
    args = parser.parse_args()
    named = args.programs or [
        HEXCHAT,
        "bare=" + os.path.join(ROOT, "build-bench/bench/app/bench_bare_window"),
        "label=" + os.path.join(ROOT, "build-bench/bench/app/bench_label_window"),
        "doodahrix=" + os.path.join(ROOT, "build-bench/src/doodahrix")]
    programs = []
    for entry in named:
        if entry == HEXCHAT:
            if not shutil.which(HEXCHAT):
                sys.exit("HexChat is not installed: bash scripts/deps.sh bench")
            programs.append((HEXCHAT, HEXCHAT))
            continue
        name, _, path = entry.rpartition("=")
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            sys.exit("not a program: " + path)
        programs.append((name or os.path.basename(path), path))
    if len(programs) < 2:
        sys.exit("give the yardstick and at least one program")

    work = tempfile.mkdtemp(prefix="startup-")
    xvfb, name = start_xvfb(work)
    try:
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env.update(DISPLAY=name, XDG_RUNTIME_DIR=work, QT_QPA_PLATFORM="xcb")
        watcher = Watcher(name)
        for _, path in programs:  # a discarded round: libraries and fonts into the page cache
            run_once(watcher, path, env, work, 0.2)
        samples = {path: ([], []) for _, path in programs}
        for i in range(args.runs):
            order = programs if i % 2 == 0 else programs[::-1]
            for _, path in order:
                ms, mib = run_once(watcher, path, env, work, args.hwm_delay)
                samples[path][0].append(ms)
                samples[path][1].append(mib)
    finally:
        xvfb.kill()
        xvfb.wait()

    load = os.getloadavg()
    print("%d runs each, interleaved; xcb on Xvfb %s; load average %.1f %.1f %.1f" %
          (args.runs, name, *load))
    print("%-14s %-44s %s" % ("", "first paint ms: median (min, p25-p75, max)",
                              "VmHWM MiB: median (min to max)"))
    medians = []
    for label, path in programs:
        ms, mib = samples[path]
        m = spread(ms)
        p = spread(mib)
        line = "%-14s %6.1f (%.1f, %.1f-%.1f, %.1f)" % (label, *m)
        print("%-59s %5.1f (%.1f to %.1f)" % (line, p[0], p[1], p[4]))
        medians.append((label, m[0], p[0]))
    print("ratios of the medians:")
    for i, (label, ms, mib) in enumerate(medians):
        for base, base_ms, base_mib in medians[:i]:
            print("  %s / %s: start-up %.2f, memory %.2f" % (label, base, ms / base_ms,
                                                          mib / base_mib))
    by_name = {label: (ms, mib) for label, ms, mib in medians}
    if HEXCHAT in by_name and "doodahrix" in by_name:
        (ms, mib), (hex_ms, hex_mib) = by_name["doodahrix"], by_name[HEXCHAT]
        print("targets (first paint no later than HexChat's, memory at most 1.4 times its): "
              "start-up %.2f, memory %.2f: %s" % (
                  ms / hex_ms, mib / hex_mib,
                  "met" if ms <= hex_ms and mib <= 1.4 * hex_mib else "NOT met"))


if __name__ == "__main__":
    main()
