#!/usr/bin/python3
"""The chat lobby at chat rates: the real program in a real window under Xvfb, the lobby shown,
against a loopback IRC server that sends channel lines at a steady rate; and, when it is
installed, irssi in tmux against the same server in the same run. For each rate and round it
reads each process's utime + stime from /proc/PID/stat over the interval, and probes how soon the
window answers a _NET_WM_PING meanwhile.

Usage: bench/chat/chat_rates.py PROGRAM [--rates 10,100,1000] [--seconds 30] [--rounds 3]

PROGRAM is the built doodahrix executable; it is copied into a folder of its own beside a
settings.ini that points it at the loopback server. Both clients stay connected for the whole
run and the server streams to one of them at a time, alternating which goes first each round.
"""

import argparse
import asyncio
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display, protocol

# Above the test suite's chat servers (127.0.0.20 to .249) and the ingest benchmark's .251.
ADDRESS = "127.0.0.250"
PORT = 6667
CHANNEL = "#skirmora"
APP_NICK = "benchapp"
IRSSI_NICK = "benchirc"
WINDOW_TITLE = "Velmora Falqueron - Multiplayer Doodahrix"
# Lines sent at once after the join, so both clients start with a full transcript.
PREFILL_LINES = 200
# Seconds streamed before the measured interval, so it starts in the steady state.
WARMUP_SECONDS = 2.0
# One probe a second: each costs the window a wakeup, which is counted against it.
PING_INTERVAL = 1.0
TICKS = os.sysconf("SC_CLK_TCK")


def letters(n):
    """A number spelled in letters: the lobby takes a line holding "353" or "352" anywhere for a
    names or WHO reply, as the game's own lobby did."""
    text = ""
    while True:
        text = chr(ord("a") + n % 26) + text
        n //= 26
        if n == 0:
            return text


def channel_line(k):
    return (":pilot%s!pilot@127.0.0.9 PRIVMSG %s :message %s, looking for a wingman tonight, "
            "anyone up for a dogfight over the canyon?\r\n"
            % (letters(k % 50), CHANNEL, letters(k))).encode()


class Server:
    """The IRC server side, in a thread of its own: the welcome after NICK, the join's echo and
    names, and on request a steady stream of channel lines to one client."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.clients = {}
        self.joined = {}
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.server = None

    def start(self):
        self.thread.start()
        self.server = self.call(asyncio.start_server(self.handle, ADDRESS, PORT))

    def call(self, coroutine, timeout=None):
        return asyncio.run_coroutine_threadsafe(coroutine, self.loop).result(timeout)

    def stop(self):
        async def close():
            self.server.close()
            for writer in list(self.clients.values()):
                writer.close()
        self.call(close(), 10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)

    async def handle(self, reader, writer):
        nick = None
        welcomed = False
        while True:
            try:
                raw = await reader.readline()
            except (ConnectionError, asyncio.LimitOverrunError):
                break
            if not raw:
                break
            words = raw.decode("utf-8", "replace").strip().split(" ")
            command = words[0].upper()
            if command == "CAP" and len(words) > 1 and words[1].upper() == "LS":
                writer.write(b":srv CAP * LS :\r\n")
            elif command == "NICK" and len(words) > 1 and not welcomed:
                nick = words[1].lstrip(":")
                welcomed = True
                self.clients[nick] = writer
                writer.write((":srv 001 %s :Welcome to the AfterNET IRC Network %s\r\n"
                              % (nick, nick)).encode())
            elif command == "JOIN" and nick:
                writer.write((":%s!u@h JOIN :%s\r\n:srv 353 %s = %s :%s pilot0 pilot1\r\n"
                              ":srv 366 %s %s :End of /NAMES list.\r\n"
                              % (nick, CHANNEL, nick, CHANNEL, nick, nick, CHANNEL)).encode())
                writer.write(b"".join(channel_line(k) for k in range(PREFILL_LINES)))
                self.joined[nick] = True
            elif command == "PING":
                writer.write((":srv PONG srv :%s\r\n" % (words[-1].lstrip(":"),)).encode())
            elif command == "QUIT":
                break
            await writer.drain()
        writer.close()

    def stream(self, nick, rate, seconds):
        """Sends rate lines a second to nick for seconds, each when its time comes (a late one
        goes with the next due); returns the lines sent."""
        async def run():
            if rate == 0:  # the lobby open and quiet
                await asyncio.sleep(seconds)
                return 0
            writer = self.clients[nick]
            total = int(rate * seconds)
            start = time.monotonic()
            sent = 0
            while sent < total:
                due = min(total, int((time.monotonic() - start) * rate) + 1)
                if due > sent:
                    writer.write(b"".join(channel_line(k) for k in range(sent, due)))
                    await writer.drain()
                    sent = due
                next_time = start + sent / rate
                await asyncio.sleep(max(0.0, next_time - time.monotonic()))
                if time.monotonic() - start > seconds + 5:
                    break  # never stream past the interval, however late the loop runs
            return sent
        return self.call(run(), seconds + 30)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def run_seconds(pid):
    """Time on a processor by the scheduler's own count, every thread: finer than ticks."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


class PingProbe:
    """Sends _NET_WM_PING to the window every PING_INTERVAL and times the answer, which the
    toolkit sends back to the root window. Started and stopped around each measured interval."""

    def __init__(self, window_id):
        self.display = display.Display()
        self.root = self.display.screen().root
        # The toolkit sends its answer to the root window for structure-notify listeners.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.window = self.display.create_resource_object("window", window_id)
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.samples = []
        self.lost = 0
        self.running = False
        self.thread = None

    def once(self, serial):
        event = protocol.event.ClientMessage(
            window=self.window, client_type=self.protocols,
            data=(32, [self.ping, serial, self.window.id, 0, 0]))
        sent = time.monotonic()
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()
        deadline = sent + 2.0
        while time.monotonic() < deadline:
            while self.display.pending_events():
                answer = self.display.next_event()
                if (answer.type == X.ClientMessage and answer.client_type == self.protocols
                        and answer.data[1][0] == self.ping and answer.data[1][1] == serial):
                    return time.monotonic() - sent
            time.sleep(0.0005)
        return None

    def run(self):
        serial = 1
        while self.running:
            latency = self.once(serial)
            serial += 1
            if latency is None:
                self.lost += 1
            else:
                self.samples.append(latency * 1000)
            time.sleep(PING_INTERVAL)

    def start(self):
        self.samples = []
        self.lost = 0
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.running = False
        self.thread.join(5)
        return self.samples, self.lost


def run_tool(*arguments, env):
    return subprocess.run(arguments, env=env, check=True, capture_output=True, text=True,
                          timeout=30).stdout


def wait_for(what, condition, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    sys.exit("chat_rates: %s did not happen within %d s" % (what, seconds))


def start_xvfb(work):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    number = os.read(read_end, 32).decode().strip()
    os.close(read_end)
    if not number:
        sys.exit("chat_rates: Xvfb did not start")
    return xvfb, ":" + number


def start_program(program, work, env, server):
    folder = os.path.join(work, "program")
    os.mkdir(folder)
    copy = os.path.join(folder, "doodahrix")
    shutil.copy(program, copy)
    with open(os.path.join(folder, "settings.ini"), "w", newline="") as ini:
        ini.write("IRCServer=%s\r\n" % ADDRESS)
    app = subprocess.Popen([copy], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "program.log"), "w"))
    found = []

    def window_shown():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                              "^%s$" % WINDOW_TITLE], env=env, capture_output=True, text=True)
        found[:] = out.stdout.split()
        return bool(found)
    wait_for("the program's window", window_shown)
    window = int(found[0])
    time.sleep(0.5)
    geometry = dict(line.split("=") for line in
                    run_tool("xdotool", "getwindowgeometry", "--shell", str(window),
                             env=env).split())
    left, top = int(geometry["X"]), int(geometry["Y"])
    # The nickname box and the Connect button where the layout puts them in the window's first
    # size, in pixels from its top-left corner.
    run_tool("xdotool", "mousemove", str(left + 159), str(top + 83), "click", "1", env=env)
    run_tool("xdotool", "type", "--delay", "15", "--", APP_NICK, env=env)
    run_tool("xdotool", "mousemove", str(left + 179), str(top + 115), "click", "1", env=env)
    wait_for("the program's join", lambda: server.joined.get(APP_NICK))
    return app, window


def start_irssi(work, env):
    home = os.path.join(work, "irssi")
    os.mkdir(home)
    socket = "doodahrix-bench-%d" % os.getpid()
    command = "exec irssi --home=%s -n %s -c %s -p %d" % (home, IRSSI_NICK, ADDRESS, PORT)
    run_tool("tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "120", "-y", "40",
             command, env=env)
    irssi = int(run_tool("tmux", "-L", socket, "display", "-p", "#{pane_pid}", env=env))
    tmux = int(run_tool("tmux", "-L", socket, "display", "-p", "#{pid}", env=env))
    return socket, irssi, tmux


def median_spread(values, digits=2):
    if not values:
        return "-"
    return "%.*f (%.*f to %.*f)" % (digits, statistics.median(values), digits, min(values),
                                    digits, max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--rates", default="10,100,1000")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--no-irssi", action="store_true", help="measure the program alone")
    parser.add_argument("--scheduler", action="store_true",
                        help="count processor time from /proc/PID/task/*/schedstat instead")
    parser.add_argument("--screens", help="folder for a screenshot of the window and irssi's "
                        "screen at the end")
    args = parser.parse_args()
    rates = [int(r) for r in args.rates.split(",")]
    if not 1 <= args.rounds <= 20 or not 1 <= args.seconds <= 600 or any(
            not 0 <= r <= 20000 for r in rates):
        sys.exit("chat_rates: rounds 1..20, seconds 1..600, rates 0..20000")

    processor_seconds = run_seconds if args.scheduler else cpu_seconds
    with_irssi = not args.no_irssi and shutil.which("irssi") and shutil.which("tmux")
    work = tempfile.mkdtemp(prefix="doodahrix-chat-rates-")
    xvfb = app = None
    socket = None
    server = Server()
    try:
        xvfb, display_name = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display_name, XDG_RUNTIME_DIR=work, HOME=work,
                   TERM="screen-256color")
        env.pop("QT_QPA_PLATFORM", None)
        os.environ["DISPLAY"] = display_name
        server.start()
        app, window = start_program(args.program, work, env, server)
        clients = [("doodahrix", APP_NICK, app.pid)]
        tmux = None
        if with_irssi:
            socket, irssi, tmux = start_irssi(work, env)
            wait_for("irssi's welcome", lambda: IRSSI_NICK in server.clients)
            run_tool("tmux", "-L", socket, "send-keys", "/join %s" % CHANNEL, "Enter", env=env)
            wait_for("irssi's join", lambda: server.joined.get(IRSSI_NICK))
            clients.append(("irssi", IRSSI_NICK, irssi))
        else:
            print("irssi or tmux is not installed: the program is measured alone")
        time.sleep(2)
        probe = PingProbe(window)

        print("platform: xcb on Xvfb %s; %s s a run after %.0f s of warm-up, %d rounds"
              % (display_name, args.seconds, WARMUP_SECONDS, args.rounds))
        results = {(rate, name): [] for rate in rates for name, _, _ in clients}
        for round_number in range(args.rounds):
            for rate in rates:
                order = clients if round_number % 2 == 0 else list(reversed(clients))
                for name, nick, pid in order:
                    watched = {"client": pid, "xvfb": xvfb.pid}
                    if tmux:
                        watched["tmux"] = tmux
                    done = {}

                    def measure():
                        time.sleep(WARMUP_SECONDS)
                        if name == "doodahrix":
                            probe.start()
                        before = {key: processor_seconds(p) for key, p in watched.items()}
                        start = time.monotonic()
                        time.sleep(args.seconds)
                        wall = time.monotonic() - start
                        done.update({key: 100 * (processor_seconds(p) - before[key]) / wall
                                     for key, p in watched.items()})
                        if name == "doodahrix":
                            done["pings"], done["lost"] = probe.stop()
                    timer = threading.Thread(target=measure)
                    timer.start()
                    sent = server.stream(nick, rate, WARMUP_SECONDS + args.seconds)
                    timer.join()
                    done["sent"] = sent
                    results[(rate, name)].append(done)
                    pings = done.get("pings") or []
                    print("round %d, %5d lines/s, %-9s: %6.2f %% of a core (Xvfb %.2f %%, "
                          "tmux %.2f %%)%s" % (
                              round_number + 1, rate, name, done["client"], done["xvfb"],
                              done.get("tmux", 0),
                              ", ping median %.1f ms, worst %.1f ms, %d lost" % (
                                  statistics.median(pings), max(pings), done["lost"])
                              if pings else ""), flush=True)
                    time.sleep(1)

        if args.screens:
            os.makedirs(args.screens, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(args.screens, "window.png")],
                           env=env, check=False)
            if socket:
                with open(os.path.join(args.screens, "irssi.txt"), "w") as screen:
                    screen.write(run_tool("tmux", "-L", socket, "capture-pane", "-p", env=env))

        print()
        print("| lines/s | doodahrix % of a core | irssi % of a core | ratio (medians) | "
              "per-round ratios | doodahrix + Xvfb % | irssi + tmux % | window ping median / "
              "worst ms |")
        print("|---|---|---|---|---|---|---|---|")
        verdicts = []
        for rate in rates:
            ours = [r["client"] for r in results[(rate, "doodahrix")]]
            ours_x = [r["client"] + r["xvfb"] for r in results[(rate, "doodahrix")]]
            pings = [p for r in results[(rate, "doodahrix")] for p in r["pings"]]
            lost = sum(r["lost"] for r in results[(rate, "doodahrix")])
            worst = max(pings) if pings else float("inf")
            row = ["%d" % rate, median_spread(ours)]
            if with_irssi:
                theirs = [r["client"] for r in results[(rate, "irssi")]]
                theirs_t = [r["client"] + r["tmux"] for r in results[(rate, "irssi")]]
                ratio = statistics.median(ours) / max(statistics.median(theirs), 1e-9)
                rounds = [a / max(b, 1e-9) for a, b in zip(ours, theirs)]
                row += [median_spread(theirs), "%.2f" % ratio, median_spread(rounds),
                        median_spread(ours_x), median_spread(theirs_t)]
                verdicts.append(ratio <= 1.0)
            else:
                row += ["-", "-", "-", median_spread(ours_x), "-"]
            row.append("%.1f / %.1f%s" % (statistics.median(pings) if pings else 0, worst,
                                          ", %d lost" % lost if lost else ""))
            verdicts.append(worst <= 50 and lost == 0)
            print("| " + " | ".join(row) + " |")
        print()
        print("targets (CPU at most 1.0x irssi's%s, window answering within 50 ms): %s"
              % ("" if with_irssi else ": not compared, irssi is not installed",
                 "met" if all(verdicts) else "NOT met"))
    finally:
        if socket:
            subprocess.run(["tmux", "-L", socket, "kill-server"], env=env, capture_output=True)
        if app:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
        server.stop() if server.server else None
        if xvfb:
            xvfb.terminate()
            xvfb.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
