"""What the Windows build's window and installer tests share: a private X
server, nginx on loopback with demo-like content, a wine prefix of their own
whose programs show their windows on that server, and the screen's pixels."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

# Three games, each with a thumbnail of its own colour; one name in the
# content's single-byte code page (windows-1251), as the target audience's are.
GAMES = [
    ("Snake", "snake.html5 640 480", (200, 30, 30)),
    ("\u0417\u043c\u0435\u0439\u043a\u0430", "zmeika.html5", (30, 160, 40)),
    ("Pong", "games/pong.html 640 480", (40, 60, 210)),
]
VERSION_FILE = b"1.0\r\n"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(done, timeout, what):
    """Polls `done` until it gives a true value; fails the test after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.2)


class Workspace:
    """A temporary folder that goes with the test, and the processes it started."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="ostrel-wintest-")
        self.processes = []
        self.endings = []  # run first at the close, newest first

    def start(self, args, log, **kwargs):
        out = open(os.path.join(self.path, log), "wb")
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        # The last screen, for a look at what the test saw (kept on failure too).
        shot = os.path.join(self.path, "screen.png")
        if os.environ.get("OSTREL_KEEP_SCREEN") and os.path.exists(shot):
            shutil.copy(shot, os.environ["OSTREL_KEEP_SCREEN"])
        for ending in reversed(self.endings):
            ending()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.path, ignore_errors=True)


def start_display(work):
    """Xvfb on a display number of its own choosing, with openbox; returns ":N"."""
    read, write = os.pipe()
    work.processes.append(subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=[write]))
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
    display = ":" + number.decode().strip()
    # A window manager, as on a desktop: wine leaves maximizing and the
    # frame to it, and its windows are where wine believes them to be.
    work.start(["openbox", "--sm-disable"], "openbox.out", env=dict(os.environ, DISPLAY=display))

    def managing():
        out = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True).stdout
        return b"window id" in out

    wait_for(managing, 90, "the window manager")
    return display


def write_content(root):
    """The content server's files: catalog, thumbnails, version file, advertisement."""
    flashers = os.path.join(root, "_flashers_")
    os.makedirs(flashers)
    lines = b"".join(name.encode("cp1251") + b" - " + value.encode() + b"\r\n" for name, value, _ in GAMES)
    with open(os.path.join(flashers, "info.txt"), "wb") as f:
        f.write(lines)
    for _, value, colour in GAMES:
        thumbnail = os.path.join(flashers, value.split(" ")[0].rsplit(".", 1)[0] + ".jpg")
        os.makedirs(os.path.dirname(thumbnail), exist_ok=True)
        subprocess.run(["convert", "-size", "110x115", "xc:rgb(%d,%d,%d)" % colour, "-quality", "95", thumbnail],
                       check=True)
    with open(os.path.join(flashers, "version.txt"), "wb") as f:
        f.write(VERSION_FILE + b"http://127.0.0.1/_flashers_/OstrelGamePlayer.new\r\n")
    with open(os.path.join(flashers, "ad.html"), "wb") as f:
        f.write(b"<html><body>Advertisement</body></html>")


def start_nginx(work, root, port=None):
    """nginx serving `root` on 127.0.0.1 (a free port unless given), logging
    each request's path to access.log; returns the port."""
    folder = os.path.join(work.path, "nginx")
    os.makedirs(folder)
    for _ in range(20):
        chosen = port
        if chosen is None:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                chosen = probe.getsockname()[1]
        subprocess.run([os.environ["OSTREL_NGINX_CONF"], folder, str(chosen), root, "$request_uri"], check=True)
        server = work.start([os.environ["OSTREL_NGINX"], "-e", os.path.join(folder, "error.log"),
                             "-c", os.path.join(folder, "nginx.conf")], "nginx.out")

        def listening():
            if server.poll() is not None:
                return "ended"
            try:
                socket.create_connection(("127.0.0.1", chosen), 1).close()
                return "up"
            except OSError:
                return None

        if wait_for(listening, 60, "nginx") == "up":
            return chosen
        if port is not None:
            fail("nginx could not listen on 127.0.0.1:%d" % port)
    fail("nginx found no free port")


def requests(work):
    try:
        with open(os.path.join(work.path, "nginx", "access.log")) as log:
            return [line.strip() for line in log]
    except FileNotFoundError:
        return []


class Wine:
    """A wine prefix of the test's own, its programs on `display`."""

    def __init__(self, work, display):
        self.work = work
        # No .NET or HTML engine prompts, and no menu entries of the build
        # machine made for the installer's shortcut.
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work.path, "wine"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", DISPLAY=display, NO_AT_BRIDGE="1",
                        XDG_DATA_HOME=os.path.join(work.path, "data"), XDG_CONFIG_HOME=os.path.join(work.path, "config"))
        self.env.pop("WAYLAND_DISPLAY", None)
        os.makedirs(self.env["WINEPREFIX"])
        work.endings.append(self.end)
        # One server for the whole test; all its output away from the caller's pipes.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)

    def run(self, args, log, cwd=None, timeout=300):
        with open(os.path.join(self.work.path, log), "wb") as out:
            return subprocess.run(["wine"] + args, env=self.env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def start(self, args, log, cwd=None):
        return self.work.start(["wine"] + args, log, env=self.env, cwd=cwd)

    def unix_path(self, windows_path):
        out = subprocess.run(["winepath", "-u", windows_path], env=self.env, stdin=subprocess.DEVNULL,
                             capture_output=True, check=True)
        return out.stdout.decode().strip()

    def registry(self):
        """The user's registry as wine keeps it on disk: written once the server has ended."""
        with open(os.path.join(self.env["WINEPREFIX"], "user.reg"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def end(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


class Screen:
    """One picture of the whole X screen."""

    def __init__(self, display, path):
        subprocess.run(["import", "-display", display, "-window", "root", path], check=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i: i + 3])


def close_to(colour, wanted, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))
