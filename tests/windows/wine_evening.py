#!/usr/bin/env python3
"""A player's evening with the Windows program from the zip, under Wine in a real X window.

The zip is unpacked as a player would; the program starts in an Xvfb display and a Wine session
of its own, joins the chat server that runs on the Linux side (a scripted player is there
already), scans the game server of its ips.txt on the Linux side, writes the game's user.ini
through the Windows file dialog on a Z:\\ path, launches a Windows stand-in for the game from the
game's own folder, and closes with status 0. Screenshots of the three panels are left in
--screenshots.

Wine offers no accessibility bus, so controls are found where the window's layout puts them (in
twips, 15 to a pixel at Wine's 96 dots per inch) and outcomes are read from what the program
wrote and what the servers heard.
"""

import argparse
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

TITLE = "Velmora Falqueron - Multiplayer Doodahrix"
STEP = 20.0  # the longest one step may take under Wine, in seconds
GAME_LENGTH = 290816
SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_session.sh")


class Failure(Exception):
    pass


def wait_until(condition, what, timeout=STEP):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def windows_path(path):
    """The path as a Windows program sees it: Wine's drive Z: is the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Display:
    """An Xvfb display of its own and the desktop tools that act on it."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.name = ":" + number
        self.environment = dict(os.environ, DISPLAY=self.name)

    def run(self, *command, check=True):
        result = subprocess.run(command, env=self.environment, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=STEP)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(command)}: {result.stderr.strip()}")
        return result.stdout

    def find_window(self, title):
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                         check=False).split()
        return found[0] if found else None

    def windows(self):
        return set(self.run("xdotool", "search", "--onlyvisible", "--name", ".*",
                            check=False).split())

    def geometry(self, window):
        values = dict(line.split("=", 1) for line in
                      self.run("xdotool", "getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "10", text)

    def key(self, *names):
        self.run("xdotool", "key", *names)

    def screenshot(self, path, area):
        x, y, width, height = area
        self.run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                 path)

    def stop(self):
        self.server.terminate()
        self.server.wait(10)


class IrcPlayer:
    """A scripted player in the lobby: a few protocol lines over its own socket."""

    def __init__(self, server, nick):
        self.socket = socket.create_connection((server, 6667), timeout=STEP)
        self.buffer = b""
        self.lines = []
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :{nick}")
        self.wait_for(f" 001 {nick} ")
        self.send("JOIN #skirmora")
        self.wait_for(" 366 ")

    def send(self, line):
        self.socket.sendall(line.encode() + b"\r\n")

    def read(self, timeout):
        ready, _, _ = select.select([self.socket], [], [], timeout)
        if not ready:
            return
        data = self.socket.recv(65536)
        if not data:
            raise Failure("the chat server closed the scripted player's connection")
        self.buffer += data
        while b"\r\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            text = line.decode("utf-8", "replace")
            if text.startswith("PING "):
                self.send("PONG " + text[5:])
            self.lines.append(text)

    def wait_for(self, contains, timeout=STEP):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for index, line in enumerate(self.lines):
                if contains in line:
                    del self.lines[:index + 1]
                    return line
            self.read(0.1)
        raise Failure(f"the scripted player never heard {contains!r}")

    def close(self):
        self.socket.close()


def pixels(png, x, y, width, height):
    """The colours of an area of a PNG, row by row, as ImageMagick names them."""
    text = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "txt:-"], capture_output=True, text=True, check=True).stdout
    return [line.split()[2] for line in text.splitlines()[1:]]


def dark(colour):
    """Whether an ImageMagick colour (#RRGGBB) is one of the grey edges a style draws."""
    return all(int(colour[i:i + 2], 16) < 200 for i in (1, 3, 5))


class Layout:
    """Where the window's layout pass puts the controls the evening uses, in client twips."""

    def __init__(self, outer, client_height):
        width, height = outer
        frame_width = width - 350 - 250
        frame_height = height - 1150 - 450
        frame = (220, 470)  # each panel, inside the tab strip at 120, 120
        irc = (frame[0] + 120, frame[1] + 240)
        chat_width = frame_width - 1875 - 400
        chat_height = frame_height - 700
        self.nickname = (irc[0] + 960 + 2175 / 2, irc[1] + 360 + 375 / 2)
        self.connect = (irc[0] + 1560 + 1575 / 2, irc[1] + 840 + 375 / 2)
        self.message = (frame[0] + 120 + (chat_width - 15) / 2, frame[1] + chat_height + 300 + 150)
        buttons_top = frame[1] + frame_height - 620 + 495 / 2
        self.scan = (frame[0] + frame_width - 1500 + 1335 / 2, buttons_top)
        self.user_ini = (frame[0] + frame_width - 3000 + 1335 / 2, buttons_top)
        # In the bar docked to the bottom of the client area.
        self.launch = (width - 1700 + 1455 / 2, client_height - 615 + 120 + 435 / 2)


class Evening:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.program_dir = os.path.join(work, "Multiplayer Doodahrix")
        self.game_dir = os.path.join(work, "Games", "Velmora Falqueron")
        self.user_ini = os.path.join(self.game_dir, "user.ini")
        self.game = os.path.join(self.game_dir, "Falqueron.exe")
        self.display = None
        self.session = False
        self.program = None
        self.player = None
        self.window = None
        self.origin = (0, 0)

    # --- the player's files -------------------------------------------------------------

    def unpack(self):
        with zipfile.ZipFile(self.args.zip) as archive:
            archive.extractall(self.work)
        if not os.path.isfile(os.path.join(self.program_dir, "doodahrix.exe")):
            raise Failure("the zip holds no Multiplayer Doodahrix/doodahrix.exe")
        settings = os.path.join(self.program_dir, "settings.ini")
        with open(settings, "rb") as shipped:
            lines = shipped.read().split(b"\r\n")
        lines = [b"IRCServer=" + self.args.irc.encode() if line.lower().startswith(b"ircserver=")
                 else line for line in lines]
        with open(settings, "wb") as changed:
            changed.write(b"\r\n".join(lines))
        with open(os.path.join(self.program_dir, "ips.txt"), "wb") as ips:
            ips.write(self.args.game_server.encode() + b"   # the Linux side\r\n")
        os.makedirs(self.game_dir)
        shutil.copyfile(self.args.game, self.game)
        if os.path.getsize(self.game) != GAME_LENGTH:
            raise Failure(f"the stand-in game is not {GAME_LENGTH} bytes")
        with open(self.user_ini, "wb") as user_ini:
            user_ini.write(b"[Player]\r\nsets name Night Owl\r\nsets address_0 192.0.2.200\r\n"
                           b"sets detail high\r\n")

    # --- the window -----------------------------------------------------------------------

    def start(self):
        self.display = Display()
        # A Wine session of its own on this display: Wine's desktop process takes the display of
        # the program that starts it, and the tests beside this one run with none.
        self.display.environment["WINEPREFIX"] = os.path.join(self.work, "wine-prefix")
        subprocess.run(["bash", SESSION, "start", self.display.environment["WINEPREFIX"]],
                       env=self.display.environment, check=True, timeout=120)
        self.session = True
        self.program_log = open(os.path.join(self.work, "program.log"), "wb")
        started = time.monotonic()
        # Started from another folder: the program finds its files beside itself.
        self.program = subprocess.Popen(
            ["wine", os.path.join(self.program_dir, "doodahrix.exe")], cwd=self.work,
            env=self.display.environment, stdin=subprocess.DEVNULL, stdout=self.program_log,
            stderr=subprocess.STDOUT)
        try:
            self.window = wait_until(lambda: self.display.find_window(TITLE), "the window")
        except Failure:
            names = [self.display.run("xdotool", "getwindowname", w, check=False).strip()
                     for w in self.display.windows()]
            state = "running" if self.program.poll() is None else f"ended, {self.program.returncode}"
            raise Failure(f"no window titled {TITLE!r} (the program {state}; windows: {names})")
        print(f"window shown {time.monotonic() - started:.2f} s after the start under Wine")
        x, y, width, height = self.display.geometry(self.window)
        if (width, height) != (11535 // 15, 8025 // 15):
            raise Failure(f"the window is {width}x{height}, not 769x535")
        self.origin = (x, y)
        self.area = (x, y, width, height)
        time.sleep(1)  # its first paint

    def click(self, point):
        """A click at a point of the window's client area given in twips."""
        self.display.click(self.origin[0] + round(point[0] / 15),
                           self.origin[1] + round(point[1] / 15))

    def shot(self, name):
        path = os.path.join(self.args.screenshots, name)
        self.display.screenshot(path, self.area)
        print("screenshot", path)

    def choose_in_file_dialog(self, path, before):
        """Types a path into the Windows file dialog that opens and accepts it."""
        wait_until(lambda: self.display.windows() - before, "the file dialog")
        time.sleep(0.5)
        self.display.type(windows_path(path))
        self.display.key("Return")

    def measure_layout(self):
        """The window's outer size as the program sees it, read off the tab strip's page.

        The layout works from the outer size, and what Windows adds around the client area
        (here, what Wine says it adds) is not visible from the Linux side; the tab strip's page
        ends 230 twips short of the outer width and 1030 twips short of the outer height.
        """
        width, height = self.area[2], self.area[3]
        path = os.path.join(self.work, "layout.png")
        self.display.screenshot(path, self.area)
        row = pixels(path, 0, 300, width, 1)
        column = pixels(path, 300, 0, 1, height - 41)
        right = next(x for x in range(width - 1, 0, -1) if row[x] != row[width - 1])
        bottom = next(y for y in range(len(column) - 1, 0, -1) if column[y] != column[-1])
        outer = (right * 15 + 230, bottom * 15 + 1030)
        print(f"outer size as the program lays it out: {outer[0]} x {outer[1]} twips "
              f"(client {width * 15} x {height * 15})")
        self.layout = Layout(outer, height * 15)

    def show_tab(self, index):
        """Clicks the tab, found where the tab strip draws its edges: their width is the text's."""
        path = os.path.join(self.work, "tabs.png")
        self.display.screenshot(path, self.area)
        row = pixels(path, 0, 13, 400, 1)  # below the tabs' tops, above their captions
        edges = [x for x in range(1, len(row)) if dark(row[x]) and not dark(row[x - 1])]
        if len(edges) < 4:
            raise Failure(f"the tab strip shows {len(edges)} tab edges, not 4")
        self.display.click(self.origin[0] + (edges[index] + edges[index + 1]) // 2,
                           self.origin[1] + 18)
        time.sleep(0.5)

    # --- the evening ----------------------------------------------------------------------

    def run(self):
        self.unpack()
        self.player = IrcPlayer(self.args.irc, "Falcon")
        self.start()
        self.measure_layout()
        self.shot("wine-lobby-settings.png")

        self.click(self.layout.nickname)
        self.display.type("WineAce")
        self.click(self.layout.connect)
        self.player.wait_for(":WineAce!")  # its JOIN
        self.player.send("PRIVMSG #skirmora :Evening, WineAce! Anyone flying tonight?")
        time.sleep(1)
        self.click(self.layout.message)
        self.display.key("ctrl+a")
        self.display.type("Hello from Windows")
        self.display.key("Return")
        self.player.wait_for("PRIVMSG #skirmora :Hello from Windows")
        time.sleep(0.5)
        self.shot("wine-chat-lobby.png")

        self.show_tab(1)
        self.click(self.layout.scan)
        time.sleep(3)  # three queries 0.5 s apart, then 0.8 s
        self.shot("wine-game-scan.png")

        before = self.display.windows()
        self.click(self.layout.user_ini)
        self.choose_in_file_dialog(self.user_ini, before)

        def updated():
            with open(self.user_ini, "rb") as user_ini:
                return re.search(rb"sets address_\d+ " + re.escape(self.args.game_server.encode()),
                                 user_ini.read())
        wait_until(updated, "user.ini to name the Linux-side game server")
        with open(self.user_ini, "rb") as user_ini:
            text = user_ini.read()
        if b"192.0.2.200" in text or b"sets detail high\r\n" not in text:
            raise Failure(f"user.ini was not updated as it should be: {text!r}")
        time.sleep(1)
        self.shot("wine-user-ini-updated.png")
        self.display.key("Return")  # the box that confirms it

        before = self.display.windows()
        self.click(self.layout.launch)
        self.choose_in_file_dialog(self.game, before)
        record = os.path.join(self.game_dir, "launched.txt")
        wait_until(lambda: os.path.exists(record) and os.path.getsize(record) > 0,
                   "the stand-in game to start")
        with open(record, encoding="utf-8") as launched:
            folder, path = launched.read().splitlines()[:2]
        if folder.lower() != windows_path(self.game_dir).lower() or \
                path.lower() != windows_path(self.game).lower():
            raise Failure(f"the game ran in {folder} as {path}, not from its own folder")

        # Both choices remembered as Windows writes paths.
        with open(os.path.join(self.program_dir, "settings.ini"), "rb") as settings:
            remembered = settings.read()
        for key, path in ((b"Falqueron.exe=", self.game), (b"user.ini=", self.user_ini)):
            line = key + windows_path(path).encode("utf-8") + b"\r\n"
            if line not in remembered:
                raise Failure(f"settings.ini lacks {line!r}: {remembered!r}")

        self.show_tab(2)
        self.shot("wine-help.png")

        self.display.run("xdotool", "windowfocus", self.window)
        self.display.key("alt+F4")
        status = self.program.wait(STEP)
        if status != 0:
            raise Failure(f"the program ended with status {status}")
        print("evening under Wine: window, lobby, scan, user.ini on", windows_path(self.user_ini),
              "and the game launched from its own folder; closed with status 0")

    def close(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(10)
        if self.player:
            self.player.close()
        if self.session:
            subprocess.run(["bash", SESSION, "stop", self.display.environment["WINEPREFIX"]],
                           env=self.display.environment, timeout=60)
        if self.display:
            self.display.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zip", required=True)
    parser.add_argument("--game", required=True, help="the Windows stand-in for Falqueron.exe")
    parser.add_argument("--irc", required=True, help="the Linux-side chat server's address")
    parser.add_argument("--game-server", required=True,
                        help="the Linux-side game server's address")
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="wine-evening-")
    evening = Evening(args, work)
    try:
        evening.run()
    except Failure as failure:
        if evening.display and hasattr(evening, "area"):
            evening.shot("wine-failure.png")
        print("FAILED:", failure, file=sys.stderr)
        log = os.path.join(work, "program.log")
        if os.path.exists(log):
            with open(log, errors="replace") as output:
                sys.stderr.write(output.read()[-4000:])
        return 1
    finally:
        evening.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
