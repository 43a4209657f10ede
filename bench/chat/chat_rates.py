#!/usr/bin/python3
"""The chat lobby at chat rates, side by side with HexChat: the real program and HexChat, each in
a window of its own on an Xvfb of its own, and irssi in tmux as a terminal reference, all against
one loopback IRC server that sends channel lines at a steady rate to one client at a time. For
each rate, round and client it reads the processor time over the interval, when each line's
pixels changed (from the X server's DAMAGE reports on the client's window), how soon the server's
PING was answered and how soon the window answered a _NET_WM_PING.

Usage: bench/chat/chat_rates.py PROGRAM [--rates 10,100,1000] [--seconds 30] [--rounds 2]

PROGRAM is the built doodahrix executable; it is copied into a folder of its own beside a
settings.ini that points it at the loopback server. HexChat refuses to run as root: run as root,
the script starts it as the user doodahrix-bench, which it creates when missing. Run it inside a
network namespace of its own (see the README) so that no other loopback server is in the way.
"""

import argparse
import asyncio
import bisect
import os
import pwd
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display, protocol
from Xlib.ext import damage

# Above the test suite's chat servers (127.0.0.20 to .249) and the ingest benchmark's .251.
ADDRESS = "127.0.0.250"
PORT = 6667
CHANNEL = "#skirmora"
APP_NICK = "benchapp"
HEXCHAT_NICK = "benchhex"
IRSSI_NICK = "benchirc"
WINDOW_TITLE = "Velmora Falqueron - Multiplayer Doodahrix"
BENCH_USER = "doodahrix-bench"
# Lines sent at once after the join, so every client starts with a full transcript.
PREFILL_LINES = 200
# Seconds streamed before the measured interval, so it starts in the steady state.
WARMUP_SECONDS = 2.0
# At most twice a second: answering costs the measured program a wakeup of its own.
WM_PING_INTERVAL = 0.5
# The server's own PING to the measured client, as often.
IRC_PING_INTERVAL = 0.5
# A damaged rectangle this narrow is a blinking text caret, not a line.
CARET_WIDTH = 4
# A line whose pixels have not changed this long after it was sent counts as never shown.
SHOWN_WITHIN = 5.0
TICKS = os.sysconf("SC_CLK_TCK")
# The clock the X server stamps its reports with, in whole milliseconds: the coarse monotonic
# clock where that ticks at least every millisecond, the monotonic clock otherwise (Linux's ids).
CLOCK_MONOTONIC_COARSE = 6
X_CLOCK = (CLOCK_MONOTONIC_COARSE if time.clock_getres(CLOCK_MONOTONIC_COARSE) <= 0.001
           else time.CLOCK_MONOTONIC)


def letters(n):
    """A number spelled in letters: the lobby takes a line holding "353" or "352" anywhere for a
    names or WHO reply, as the game's own lobby did."""
    text = ""
    while True:
        text = chr(ord("a") + n % 26) + text
        n //= 26
        if n == 0:
            return text


async def millisecond_start():
    """Waits until the X server's clock begins a millisecond and returns its time then. A report
    stamped with a millisecond came in that millisecond or later, so one stamped with the
    millisecond a line went out in, at its start, came after the line; a line sent later in its
    millisecond and painted within it would seem painted before it was sent."""
    millisecond = int(time.clock_gettime(X_CLOCK) * 1000)
    while int(time.clock_gettime(X_CLOCK) * 1000) == millisecond:
        await asyncio.sleep(0)  # the loop meanwhile takes a PONG as it comes
    return time.clock_gettime(X_CLOCK)


def channel_line(k):
    return (":pilot%s!pilot@127.0.0.9 PRIVMSG %s :message %s, looking for a wingman tonight, "
            "anyone up for a dogfight over the canyon?\r\n"
            % (letters(k % 50), CHANNEL, letters(k))).encode()


class Server:
    """The IRC server side, in a thread of its own: the welcome after NICK, the join's echo and
    names, and on request a steady stream of channel lines to one client, with the time each was
    sent, and the server's PING to it, timed until its PONG."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.clients = {}
        self.joined = {}
        self.pings = {}  # token: time sent
        self.ping_interval = IRC_PING_INTERVAL
        self.pongs = []  # answer delays in ms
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
                # HexChat joins its channels once the message of the day is over.
                writer.write((":srv 001 %s :Welcome to the AfterNET IRC Network %s\r\n"
                              ":srv 422 %s :MOTD File is missing\r\n" % (nick, nick, nick)).encode())
            elif command == "JOIN" and nick:
                writer.write((":%s!u@h JOIN :%s\r\n:srv 353 %s = %s :%s pilot0 pilot1\r\n"
                              ":srv 366 %s %s :End of /NAMES list.\r\n"
                              % (nick, CHANNEL, nick, CHANNEL, nick, nick, CHANNEL)).encode())
                writer.write(b"".join(channel_line(k) for k in range(PREFILL_LINES)))
                self.joined[nick] = True
            elif command == "PING":
                writer.write((":srv PONG srv :%s\r\n" % (words[-1].lstrip(":"),)).encode())
            elif command == "PONG":
                sent = self.pings.pop(words[-1].lstrip(":"), None)
                if sent is not None:
                    self.pongs.append(1000 * (time.monotonic() - sent))
            elif command == "QUIT":
                break
            await writer.drain()
        writer.close()

    def stream(self, nick, rate, seconds, measured_from):
        """Sends rate lines a second to nick for seconds, each when its time comes (a late one
        goes with the next due), and a PING every ping_interval from measured_from (seconds
        after the start) on. Returns the send time of each line, on the X server's clock."""
        async def run():
            writer = self.clients[nick]
            start = time.monotonic()
            sent_at = []
            next_ping = start + measured_from
            serial = 0
            total = int(rate * seconds)
            while True:
                now = time.monotonic()
                if now - start >= seconds or now - start > seconds + 5:
                    break
                due = min(total, int((now - start) * rate) + 1) if rate else 0
                data = b"".join(channel_line(k) for k in range(len(sent_at), due))
                # A PING due with lines still goes just before them.
                sent = await millisecond_start() if data else None
                if now >= next_ping:
                    serial += 1
                    token = "bench%d" % serial
                    self.pings[token] = time.monotonic()
                    writer.write(("PING :%s\r\n" % token).encode())
                    next_ping += self.ping_interval
                if data:
                    writer.write(data)
                    sent_at.extend([sent] * (due - len(sent_at)))
                await writer.drain()
                next_line = start + len(sent_at) / rate if rate and len(sent_at) < total \
                    else start + seconds
                await asyncio.sleep(max(0.0, min(next_line, next_ping, start + seconds)
                                        - time.monotonic()))
            return sent_at
        self.pings.clear()
        self.pongs = []
        sent_at = self.call(run(), seconds + 30)
        return sent_at, self.pongs, len(self.pings)


def cpu_seconds(pid):
    """Time on a processor by the scheduler's own count, every thread: finer than ticks."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def memory_kib(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.split()[0] if value.split() else ""
    return int(fields.get("VmRSS", 0)), int(fields.get("VmHWM", 0))


class DamageWatch:
    """When a window's pixels changed, from the X server's DAMAGE reports on it (its inferiors
    included), read in a thread of its own: the server's timestamp of each report whose rectangle
    is wider than a text caret."""

    def __init__(self, display_name, window_id):
        self.display = display.Display(display_name)
        if not self.display.has_extension("DAMAGE"):
            sys.exit("chat_rates: the X server has no DAMAGE extension")
        self.display.damage_query_version()
        # The display registers a class of its own for the event: known by its code.
        self.notify = self.display.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        window = self.display.create_resource_object("window", window_id)
        window.damage_create(damage.DamageReportRawRectangles)
        self.display.sync()
        self.times = []  # seconds on the monotonic clock, ascending
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        import select
        last = None
        while self.running:
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], 0.2)
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != self.notify or event.area.width <= CARET_WIDTH:
                    continue
                # The server's clock is the monotonic clock in milliseconds, wrapped at 2^32.
                now_ms = int(time.monotonic() * 1000)
                at = (now_ms - ((now_ms - event.timestamp) & 0xFFFFFFFF)) / 1000
                if at != last:
                    with self.lock:
                        self.times.append(at)
                    last = at

    def latencies(self, sent_at):
        """For each line, whole ms from the millisecond it was sent in (at its start) to the stamp
        of the first change of pixels in that millisecond or a later one."""
        with self.lock:
            times = list(self.times)
        result = []
        for sent in sent_at:
            sent_ms = int(sent * 1000)
            i = bisect.bisect_left(times, sent_ms / 1000)
            shown = times[i] if i < len(times) else None
            result.append(round(shown * 1000) - sent_ms if shown is not None and
                          shown - sent <= SHOWN_WITHIN else None)
        return result

    def stop(self):
        self.running = False
        self.thread.join(5)


class WmPing:
    """Sends _NET_WM_PING to a window every WM_PING_INTERVAL and times the answer, which the
    toolkit sends back to the root window. Started and stopped around each measured interval."""

    def __init__(self, display_name, window_id):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.window = self.display.create_resource_object("window", window_id)
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.samples = []
        self.lost = 0
        self.running = False
        self.thread = None
        self.serial = 1

    def once(self):
        serial = self.serial
        self.serial += 1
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
        while self.running:
            latency = self.once()
            if latency is None:
                self.lost += 1
            else:
                self.samples.append(latency * 1000)
            time.sleep(WM_PING_INTERVAL)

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


def start_xvfb(work, name):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "xvfb-%s.log" % name), "w"))
    os.close(write_end)
    number = os.read(read_end, 32).decode().strip()
    os.close(read_end)
    if not number:
        sys.exit("chat_rates: Xvfb did not start")
    return xvfb, ":" + number


def find_window(env, *search):
    found = []

    def shown():
        out = subprocess.run(["xdotool", "search", "--onlyvisible"] + list(search), env=env,
                             capture_output=True, text=True)
        found[:] = out.stdout.split()
        return bool(found)
    wait_for("the window %s" % " ".join(search), shown)
    return int(found[0])


def start_program(program, work, env, server):
    folder = os.path.join(work, "program")
    os.mkdir(folder)
    copy = os.path.join(folder, "doodahrix")
    shutil.copy(program, copy)
    with open(os.path.join(folder, "settings.ini"), "w", newline="") as ini:
        ini.write("IRCServer=%s\r\n" % ADDRESS)
    app = subprocess.Popen([copy], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "program.log"), "w"))
    window = find_window(env, "--name", "^%s$" % WINDOW_TITLE)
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


def bench_user():
    """The unprivileged user HexChat runs as when the script runs as root: (uid, gid) or None."""
    if os.getuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(BENCH_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        BENCH_USER], check=True)
        entry = pwd.getpwnam(BENCH_USER)
    return entry.pw_uid, entry.pw_gid


def hexchat_launch(env, url=None):
    """How HexChat starts for a benchmark: a fresh config folder of its own (no network list, no
    plugins, its send throttle and its lag and throttle meters off) and, run as root, the user
    BENCH_USER. Returns the command, its environment, the Popen keywords and the home folder,
    which the caller removes."""
    user = bench_user()
    home = tempfile.mkdtemp(prefix="doodahrix-hexchat-")
    config = os.path.join(home, "config")
    os.mkdir(config)
    with open(os.path.join(config, "hexchat.conf"), "w") as conf:
        conf.write("".join("%s = %s\n" % item for item in [
            ("irc_nick1", HEXCHAT_NICK), ("irc_nick2", HEXCHAT_NICK + "_"),
            ("irc_nick3", HEXCHAT_NICK + "__"), ("irc_user_name", "bench"),
            ("irc_real_name", "bench"), ("net_throttle", "0"), ("gui_slist_skip", "1"),
            ("gui_lagometer", "0"), ("gui_throttlemeter", "0"), ("gui_tray", "0"),
            ("gui_join_dialog", "0"), ("gui_quit_dialog", "0"), ("irc_who_join", "0"),
            ("text_replay", "0"), ("irc_logging", "0"), ("gui_input_spell", "0"),
            ("gui_win_width", "640"), ("gui_win_height", "480"), ("gui_win_state", "0")]))
    if user:
        for root, folders, files in os.walk(home):
            for name in [root] + [os.path.join(root, f) for f in folders + files]:
                os.chown(name, *user)
    hex_env = dict(env, HOME=home, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home,
                   DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
    extra = {"user": user[0], "group": user[1], "extra_groups": []} if user else {}
    command = ["hexchat", "--no-plugins", "--cfgdir=" + config] + (["--url=" + url] if url else [])
    return command, hex_env, dict(extra, cwd=home), home


def start_hexchat(env, server):
    """HexChat joining the channel on the loopback server."""
    command, hex_env, extra, home = hexchat_launch(
        env, "irc://%s:%d/%s" % (ADDRESS, PORT, CHANNEL.lstrip("#")))
    log = open(os.path.join(home, "hexchat.log"), "w")
    hexchat = subprocess.Popen(command, env=hex_env, stdout=log, stderr=log, **extra)
    window = find_window(env, "--class", "hexchat")
    wait_for("HexChat's join", lambda: server.joined.get(HEXCHAT_NICK))
    return hexchat, window, home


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


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--rates", default="10,100,1000")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--no-hexchat", action="store_true", help="leave HexChat out")
    parser.add_argument("--no-irssi", action="store_true", help="leave irssi out")
    parser.add_argument("--screens", help="folder for screenshots of the windows and irssi's "
                        "screen at the end")
    parser.add_argument("--ping-interval", type=float, default=IRC_PING_INTERVAL,
                        help="seconds between the server's PINGs (ircu's budget takes one line "
                        "every 2 s)")
    args = parser.parse_args()
    rates = [int(r) for r in args.rates.split(",")]
    if not 1 <= args.rounds <= 20 or not 1 <= args.seconds <= 600 or any(
            not 1 <= r <= 20000 for r in rates):
        sys.exit("chat_rates: rounds 1..20, seconds 1..600, rates 1..20000")

    with_hexchat = not args.no_hexchat and shutil.which("hexchat")
    with_irssi = not args.no_irssi and shutil.which("irssi") and shutil.which("tmux")
    work = tempfile.mkdtemp(prefix="doodahrix-chat-rates-")
    xvfbs = []
    app = hexchat = None
    hexchat_home = socket = None
    watches = []
    server = Server()
    server.ping_interval = args.ping_interval
    env = dict(os.environ)
    try:
        xvfb, app_display = start_xvfb(work, "program")
        xvfbs.append(xvfb)
        env = dict(os.environ, DISPLAY=app_display, XDG_RUNTIME_DIR=work, HOME=work,
                   TERM="screen-256color")
        env.pop("QT_QPA_PLATFORM", None)
        server.start()
        app, window = start_program(args.program, work, env, server)
        # name: nick, pid, Xvfb pid, display, window
        clients = {"doodahrix": (APP_NICK, app.pid, xvfb.pid, app_display, window)}
        if with_hexchat:
            hex_xvfb, hex_display = start_xvfb(work, "hexchat")
            xvfbs.append(hex_xvfb)
            hexchat, hex_window, hexchat_home = start_hexchat(dict(env, DISPLAY=hex_display),
                                                              server)
            clients["hexchat"] = (HEXCHAT_NICK, hexchat.pid, hex_xvfb.pid, hex_display,
                                  hex_window)
        else:
            print("HexChat is not installed or left out: no side-by-side peer")
        tmux = None
        if with_irssi:
            socket, irssi, tmux = start_irssi(work, env)
            wait_for("irssi's welcome", lambda: IRSSI_NICK in server.clients)
            run_tool("tmux", "-L", socket, "send-keys", "/join %s" % CHANNEL, "Enter", env=env)
            wait_for("irssi's join", lambda: server.joined.get(IRSSI_NICK))
            clients["irssi"] = (IRSSI_NICK, irssi, tmux, None, None)
        time.sleep(2)
        probes = {}
        for name, (_, _, _, display_name, window_id) in clients.items():
            if window_id:
                watches.append(DamageWatch(display_name, window_id))
                probes[name] = (watches[-1], WmPing(display_name, window_id))

        print("xcb on Xvfb, a server of its own for each window; %s s a run after %.0f s of "
              "warm-up, %d rounds" % (args.seconds, WARMUP_SECONDS, args.rounds))
        results = {(rate, name): [] for rate in rates for name in clients}
        names = list(clients)
        for round_number in range(args.rounds):
            for rate in rates:
                shift = round_number % len(names)
                order = names[shift:] + names[:shift]
                if round_number % 2:
                    order.reverse()
                for name in order:
                    nick, pid, helper, _, _ = clients[name]
                    watched = {"client": pid, "helper": helper}
                    done = {}
                    start_at = time.monotonic()

                    def measure():
                        time.sleep(WARMUP_SECONDS)
                        if name in probes:
                            probes[name][1].start()
                        before = {key: cpu_seconds(p) for key, p in watched.items()}
                        start = time.monotonic()
                        done["from"] = start
                        time.sleep(args.seconds)
                        wall = time.monotonic() - start
                        done["to"] = time.monotonic()
                        done.update({key: 100 * (cpu_seconds(p) - before[key]) / wall
                                     for key, p in watched.items()})
                        if name in probes:
                            done["wm"], done["wm_lost"] = probes[name][1].stop()
                    timer = threading.Thread(target=measure)
                    timer.start()
                    sent_at, pongs, unanswered = server.stream(
                        nick, rate, WARMUP_SECONDS + args.seconds, WARMUP_SECONDS)
                    timer.join()
                    time.sleep(0.5)  # the last lines' paints
                    measured = [t for t in sent_at if done["from"] <= t < done["to"]]
                    done["sent"] = len(measured)
                    done["pongs"], done["pong_lost"] = pongs, unanswered
                    if name in probes:
                        shown = probes[name][0].latencies(measured)
                        done["shown"] = [s for s in shown if s is not None]
                        done["unshown"] = len(shown) - len(done["shown"])
                    if name == "doodahrix":
                        done["rss"], done["hwm"] = memory_kib(pid)
                    results[(rate, name)].append(done)
                    line = "round %d, %5d lines/s, %-9s: %6.2f %% of a core (%s %.2f %%)" % (
                        round_number + 1, rate, name, done["client"],
                        "tmux" if name == "irssi" else "Xvfb", done["helper"])
                    if done.get("shown"):
                        line += ", on screen median %.1f / p99 %.1f ms%s" % (
                            statistics.median(done["shown"]), percentile(done["shown"], 99),
                            " (%d never)" % done["unshown"] if done["unshown"] else "")
                    if pongs:
                        line += ", PING %.1f / %.1f ms" % (statistics.median(pongs),
                                                           percentile(pongs, 99))
                    if done.get("wm"):
                        line += ", window ping worst %.1f ms" % max(done["wm"])
                    print(line, flush=True)
                    time.sleep(1)

        if args.screens:
            os.makedirs(args.screens, exist_ok=True)
            for name, (_, _, _, display_name, window_id) in clients.items():
                if window_id:
                    subprocess.run(["import", "-window", "root",
                                    os.path.join(args.screens, "%s.png" % name)],
                                   env=dict(env, DISPLAY=display_name), check=False)
            if socket:
                with open(os.path.join(args.screens, "irssi.txt"), "w") as screen:
                    screen.write(run_tool("tmux", "-L", socket, "capture-pane", "-p", env=env))

        report(rates, results, clients)
    finally:
        for watch in watches:
            watch.stop()
        if socket:
            subprocess.run(["tmux", "-L", socket, "kill-server"], env=env, capture_output=True)
        for process in (app, hexchat):
            if process:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        if server.server:
            server.stop()
        for xvfb in xvfbs:
            xvfb.terminate()
            xvfb.wait(10)
        shutil.rmtree(work, ignore_errors=True)
        if hexchat_home:
            shutil.rmtree(hexchat_home, ignore_errors=True)


def pooled(rounds, key):
    return [v for r in rounds for v in r.get(key, [])]


def report(rates, results, clients):
    print()
    print("Processor time, % of a core: median of the rounds (lowest to highest)")
    print()
    head = ["lines/s", "doodahrix", "+ Xvfb"]
    if "hexchat" in clients:
        head += ["HexChat", "+ Xvfb", "doodahrix / HexChat (per round)"]
    if "irssi" in clients:
        head += ["irssi", "+ tmux"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    verdicts = []
    for rate in rates:
        ours = [r["client"] for r in results[(rate, "doodahrix")]]
        row = ["%d" % rate, median_spread(ours),
               median_spread([r["client"] + r["helper"] for r in results[(rate, "doodahrix")]])]
        if "hexchat" in clients:
            theirs = [r["client"] for r in results[(rate, "hexchat")]]
            ratios = [a / max(b, 1e-9) for a, b in zip(ours, theirs)]
            row += [median_spread(theirs), median_spread(
                [r["client"] + r["helper"] for r in results[(rate, "hexchat")]]),
                median_spread(ratios)]
            verdicts.append(statistics.median(ours) < statistics.median(theirs))
        if "irssi" in clients:
            row += [median_spread([r["client"] for r in results[(rate, "irssi")]]),
                    median_spread([r["client"] + r["helper"] for r in results[(rate, "irssi")]])]
        print("| " + " | ".join(row) + " |")

    print()
    print("Each line on screen after it was sent (ms, all rounds pooled: median / p99 / worst), "
          "the server's PING answered (median / p99 / worst), the window manager's ping "
          "(median / worst)")
    print()
    names = [n for n in ("doodahrix", "hexchat", "irssi") if n in clients]
    head = ["lines/s"]
    for name in names:
        head += ["%s on screen" % name] if clients[name][4] else []
        head += ["%s PING" % name]
        head += ["%s window ping" % name] if clients[name][4] else []
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for rate in rates:
        row = ["%d" % rate]
        for name in names:
            rounds = results[(rate, name)]
            if clients[name][4]:
                shown = pooled(rounds, "shown")
                never = sum(r["unshown"] for r in rounds)
                row.append("%.1f / %.1f / %.1f%s" % (
                    statistics.median(shown), percentile(shown, 99), max(shown),
                    ", %d never" % never if never else "") if shown else "-")
                if name == "doodahrix":
                    verdicts.append(bool(shown) and never == 0 and percentile(shown, 99) <= 50)
                    if rate == 10:
                        verdicts.append(bool(shown) and statistics.median(shown) <= 20)
            pongs = pooled(rounds, "pongs")
            lost = sum(r["pong_lost"] for r in rounds)
            row.append("%.1f / %.1f / %.1f%s" % (
                statistics.median(pongs), percentile(pongs, 99), max(pongs),
                ", %d lost" % lost if lost else "") if pongs else "-")
            if name == "doodahrix":
                verdicts.append(bool(pongs) and lost == 0 and percentile(pongs, 99) <= 50)
            if clients[name][4]:
                wm = pooled(rounds, "wm")
                lost = sum(r["wm_lost"] for r in rounds)
                row.append("%.1f / %.1f%s" % (statistics.median(wm), max(wm),
                                              ", %d lost" % lost if lost else "")
                           if wm else "-")
                if name == "doodahrix":
                    verdicts.append(bool(wm) and lost == 0 and max(wm) <= 50)
        print("| " + " | ".join(row) + " |")
    rss = [r["rss"] / 1024 for rate in rates for r in results[(rate, "doodahrix")]]
    hwm = [r["hwm"] / 1024 for rate in rates for r in results[(rate, "doodahrix")]]
    print()
    print("doodahrix memory after each run: resident %s MiB, peak %s MiB"
          % (median_spread(rss, 1), median_spread(hwm, 1)))
    print()
    print("targets (processor time below HexChat's%s; each line on screen within 50 ms "
          "p99, 20 ms median at 10 lines/s; PING and window ping answered within 50 ms): %s"
          % ("" if "hexchat" in clients else ": not compared, HexChat left out",
             "met" if all(verdicts) else "NOT met"))


if __name__ == "__main__":
    main()
