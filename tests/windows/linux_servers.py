#!/usr/bin/env python3
"""Servers on the Linux side for the Windows build's tests under Wine.

Wine cannot start a Linux program and keep a handle on it, and a UDP socket bound inside Wine
takes the whole loopback device, so the chat server and the game servers that the Windows tests
meet run here, outside Wine, started and stopped by the test driver by their process ids.

    linux_servers.py start STATE --irc ADDRESS [--game ADDRESS[=NAME]]...
    linux_servers.py stop STATE
    linux_servers.py respond [--log FILE] [--loss P] [--seed N] ADDRESS[=NAME][@DELAY_MS]...

start returns once every server answers; their pids and output stay in the folder STATE.
respond runs game servers in the foreground until it is stopped: each answers the 9-byte query on
UDP port 19400 with a reply naming it, after DELAY_MS; an address given as ADDRESS@silent takes
queries and never answers. --log writes one line per datagram received: the kernel's time of its arrival in
nanoseconds and the address it was sent to.
"""

import argparse
import heapq
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

IRC_PORT = 6667
GAME_PORT = 19400
SO_TIMESTAMPNS = 35  # Linux's; Python names it not
QUERY = bytes([0x02, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00])
SERVER_NAME = "irc.test.local"
OPER = "tester"


def inspircd_config(address, folder, ping_seconds=120, network="AfterNET"):
    """inspircd 3 as the Linux tests run it: one open class, no flood limits, no DNS."""
    return f"""<server name="{SERVER_NAME}" description="Test server" network="{network}">
<admin name="Test" nick="Test" email="test@localhost">
<bind address="{address}" port="{IRC_PORT}" type="clients">
<connect allow="*" timeout="30" pingfreq="{ping_seconds}" threshold="100000"
         commandrate="10000000" fakelag="no" hardsendq="16777216"
         softsendq="1048576" recvq="1048576" localmax="1000" globalmax="1000"
         maxchans="100" resolvehostnames="no" useconnectban="no"
         useconnflood="no" limit="5000">
<dns server="127.0.0.1" timeout="1">
<pid file="{folder}/inspircd.pid">
<files motd="{folder}/motd.txt">
<performance clonesonconnect="no" quietbursts="yes" somaxconn="128">
<options syntaxhints="no" announcets="yes">
<class name="tests" commands="*" privs="*" usermodes="*" chanmodes="*">
<type name="Tester" classes="tests">
<oper name="{OPER}" password="{OPER}" host="*@*" type="Tester">
"""


def game_reply(name, mode="Dogfight", level="Canyon Run", players=3, max_players=8):
    """The 200-byte reply: three zero-padded 32-byte texts at 61, 93, 125; counts at 157, 161."""
    reply = bytearray(200)

    def text(offset, value):
        data = value.encode("cp1252")[:32]
        reply[offset:offset + len(data)] = data

    text(61, name)
    text(93, mode)
    text(125, level)
    reply[157] = players
    reply[161] = max_players
    return bytes(reply)


def wait_for_port(address, port, process, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection((address, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def spawn(command, log_path, state):
    log = open(log_path, "wb")
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    with open(os.path.join(state, "pids"), "a") as pids:
        pids.write(f"{process.pid}\n")
    return process


def inspircd_program():
    return shutil.which("inspircd") or shutil.which("inspircd", path="/usr/sbin:/usr/local/sbin")


def start_irc(state, address):
    folder = os.path.join(state, "irc")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "inspircd.conf"), "w") as config:
        config.write(inspircd_config(address, folder))
    with open(os.path.join(folder, "motd.txt"), "w") as motd:
        motd.write("Test server of the Windows tests.\n")
    program = inspircd_program()
    if not program:
        sys.exit("inspircd is not installed (scripts/deps.sh windows installs it)")
    process = spawn([program, "--config", os.path.join(folder, "inspircd.conf"), "--nofork",
                     "--nopid", "--runasroot"], os.path.join(folder, "output.log"), state)
    if not wait_for_port(address, IRC_PORT, process, 15):
        with open(os.path.join(folder, "output.log"), errors="replace") as log:
            sys.stderr.write(log.read())
        sys.exit(f"inspircd did not come up on {address}:{IRC_PORT}")


def start_games(state, games):
    ready = os.path.join(state, "games.ready")
    process = spawn([sys.executable, os.path.abspath(__file__), "respond", "--ready", ready,
                     *games], os.path.join(state, "games.log"), state)
    deadline = time.monotonic() + 10
    while not os.path.exists(ready):
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit("the game servers did not start: see " + os.path.join(state, "games.log"))
        time.sleep(0.02)


def gone(pid):
    """Whether the process has ended, reaping it when it is a child of this one."""
    try:
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            return True
    except ChildProcessError:
        pass
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # An ended process whose parent has not collected it yet is gone too.
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def stop(state):
    path = os.path.join(state, "pids")
    if not os.path.exists(path):
        return
    with open(path) as pids:
        for pid in (int(line) for line in pids if line.strip()):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            for _ in range(100):
                if gone(pid):
                    break
                time.sleep(0.02)
            else:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
    os.remove(path)


def parse_game(game):
    """ADDRESS[=NAME][@DELAY_MS|@silent] -> (address, name, delay in s or None for silent)."""
    delay = 0.0
    if "@" in game:
        game, when = game.split("@", 1)
        delay = None if when == "silent" else int(when) / 1000
    address, _, name = game.partition("=")
    return address, name or f"Server {address}", delay


def respond(games, log_path, loss, seed, ready):
    rng = random.Random(seed)
    sockets = {}
    for game in games:
        address, name, delay = parse_game(game)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((address, GAME_PORT))
        sock.setblocking(False)
        if log_path:
            # The kernel's time of arrival, not the time this loop got round to the datagram.
            sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        sockets[sock.fileno()] = (sock, address, game_reply(name), delay)
    log = open(log_path, "w", buffering=1) if log_path else None
    if ready:
        open(ready, "w").close()
    def stop_now(*_):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop_now)
    pending = []  # (due, sequence, socket, reply, to)
    sequence = 0
    poller = select.poll()
    for fd in sockets:
        poller.register(fd, select.POLLIN)
    while True:
        timeout = None
        if pending:
            timeout = max(0, (pending[0][0] - time.monotonic()) * 1000)
        events = poller.poll(timeout if timeout is None else int(timeout) + 1)
        for fd, _ in events:
            sock, address, reply, delay = sockets[fd]
            while True:
                try:
                    data, ancillary, _, sender = sock.recvmsg(2048, socket.CMSG_SPACE(16))
                except BlockingIOError:
                    break
                if log:
                    arrived = time.time_ns()
                    for level, kind, value in ancillary:
                        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                            seconds, nanoseconds = struct.unpack("qq", value[:16])
                            arrived = seconds * 1_000_000_000 + nanoseconds
                    log.write(f"{arrived} {address}\n")
                if data != QUERY or delay is None or rng.random() < loss:
                    continue
                sequence += 1
                heapq.heappush(pending, (time.monotonic() + delay, sequence, sock, reply, sender))
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, sock, reply, to = heapq.heappop(pending)
            try:
                sock.sendto(reply, to)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    start_parser = commands.add_parser("start")
    start_parser.add_argument("state")
    start_parser.add_argument("--irc")
    start_parser.add_argument("--game", action="append", default=[])
    stop_parser = commands.add_parser("stop")
    stop_parser.add_argument("state")
    respond_parser = commands.add_parser("respond")
    respond_parser.add_argument("games", nargs="+")
    respond_parser.add_argument("--log")
    respond_parser.add_argument("--loss", type=float, default=0.0)
    respond_parser.add_argument("--seed", type=int, default=0)
    respond_parser.add_argument("--ready")
    args = parser.parse_args()

    if args.command == "start":
        os.makedirs(args.state, exist_ok=True)
        stop(args.state)
        try:
            if args.game:
                start_games(args.state, args.game)
            if args.irc:
                start_irc(args.state, args.irc)
        except BaseException:
            stop(args.state)
            raise
    elif args.command == "stop":
        stop(args.state)
    else:
        respond(args.games, args.log, args.loss, args.seed, args.ready)


if __name__ == "__main__":
    main()
