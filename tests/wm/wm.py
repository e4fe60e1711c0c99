"""The program on a real X desktop: Xvfb with the openbox window manager,
driven by synthesised X input (xdotool, which sends through XTest, so the
window manager sees every click and key as a user's). Keyboard focus moves
between top-level windows here exactly as it does for an artist, which the
offscreen tests cannot show.

A session owns its display, its window manager, a fresh home folder (the
settings start empty unless a test keeps the folder between sessions) and
the program; leaving the `with` block ends them all."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1600, 1000


class Failure(Exception):
    pass


def wait_until(what, predicate, timeout=60.0, step=0.1):
    """Polls until predicate() gives a true value, which it returns; the
    program under a sanitizer on a loaded machine is slow, so waits are long
    (several times what a machine at twice the load needs) and polls are
    short: only a failing test waits the whole time."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def press_until(desktop, key, what, predicate, tries=3, timeout=20.0):
    """Types key until predicate() holds. On a loaded machine the window may
    still be busy with the last step when a shortcut comes, and a busy
    window's command is not available: as a user would, the key is pressed
    again (only once the last press has had its time)."""
    for attempt in range(tries):
        desktop.key(key)
        try:
            return wait_until(what, predicate, timeout=timeout)
        except Failure:
            if attempt == tries - 1:
                raise


def write_rgb_png(path, width, height, raw):
    """An RGB picture from its filtered rows (each a 0 byte, then the
    pixels), written by hand so that the harness needs no image library."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 1)))
        f.write(chunk(b"IEND", b""))


def write_png(path, width, height, rgb):
    """A flat opaque picture of one colour."""
    write_rgb_png(path, width, height, (b"\x00" + bytes(rgb) * width) * height)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads what the screen shows straight from the server (the image of the
    root window with every window on it), through Xlib."""

    def __init__(self, display, size=(SCREEN_W, SCREEN_H)):
        self.size = size
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def grab(self):
        ZPIXMAP, ALL_PLANES = 2, 0xFFFFFFFF
        p = self.x11.XGetImage(self.dpy, self.root, 0, 0, self.size[0], self.size[1], ALL_PLANES, ZPIXMAP)
        if not p:
            raise Failure("the screen could not be read")
        im = p.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        shot = Shot(im.width, im.height, im.bytes_per_line, im.bits_per_pixel // 8, im.byte_order == 0, data)
        self.x11.XFree(im.data)
        self.x11.XFree(p)
        return shot


def read_png(path):
    """Width, height and the rows of an 8-bit RGB or RGBA picture as RGB
    triples: enough of PNG to read back what the program writes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(path + " is no PNG file")
    at, idat, head = 8, b"", None
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if tag == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        at += 12 + n
    width, height, depth, kind, _, _, interlace = head
    if depth != 8 or kind not in (2, 6) or interlace:
        raise Failure("%s: a PNG of depth %d, colour type %d" % (path, depth, kind))
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


class Shot:
    """One picture of the whole screen."""

    def __init__(self, width, height, stride, size, lsb, pixels):
        if size not in (3, 4):
            raise Failure("a screen of %d bytes a pixel" % size)
        self.width, self.height, self.stride, self.size, self.lsb = width, height, stride, size, lsb
        self.pixels = pixels

    def pixel(self, x, y):
        o = y * self.stride + x * self.size
        p = self.pixels[o:o + 4]
        return (p[2], p[1], p[0]) if self.lsb else (p[1], p[2], p[3])

    def _word(self, rgb):
        r, g, b = rgb
        return bytes((b, g, r)) if self.lsb else bytes((r, g, b))

    def find_box(self, rgb, min_run=1):
        """The bounding box (x0, y0, x1, y1, exclusive ends) of the rows'
        first runs of exactly this colour at least min_run pixels long (so a
        small thumbnail of the same colour elsewhere does not count), or
        None."""
        word = self._word(rgb)
        box = None
        for y in range(self.height):
            row = self.pixels[y * self.stride:y * self.stride + self.width * self.size]
            at = 0
            while True:
                first = self._scan(row[at * self.size:], word, self.size, 1)
                if first is None:
                    break
                first += at
                end = first
                while end < self.width and row[end * self.size:end * self.size + 3] == word:
                    end += 1
                if end - first >= min_run:
                    box = (first, y, end, y + 1) if box is None else (min(box[0], first), box[1],
                                                                        max(box[2], end), y + 1)
                    break
                at = end
        return box

    @staticmethod
    def _scan(row, word, size, step):
        """The first (step 1) or last (step -1) pixel of the row that holds
        the word, found by the byte search and kept only on pixel bounds."""
        if step > 0:
            at = 0
            while True:
                at = row.find(word, at)
                if at < 0:
                    return None
                if at % size == 0:
                    return at // size
                at += 1
        end = len(row)
        while True:
            at = row.rfind(word, 0, end)
            if at < 0:
                return None
            if at % size == 0:
                return at // size
            end = at + len(word) - 1

    def count_not(self, rgb, box):
        """How many pixels of the box are not exactly this colour."""
        x0, y0, x1, y1 = box
        word = self._word(rgb)
        n = 0
        for y in range(y0, y1):
            row = self.pixels[y * self.stride + x0 * self.size:y * self.stride + x1 * self.size]
            for i in range(0, len(row), self.size):
                if row[i:i + 3] != word:
                    n += 1
        return n

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            row = self.pixels[y * self.stride:y * self.stride + self.width * self.size]
            for i in range(0, len(row), self.size):
                if self.lsb:
                    raw += bytes((row[i + 2], row[i + 1], row[i]))
                else:
                    raw += row[i + 1:i + 4]

        write_rgb_png(path, self.width, self.height, raw)


class Desktop:
    """Xvfb and openbox on a display of their own, of the given screen size
    (width, height; the usual one when not given)."""

    def __init__(self, size=None):
        self.size = tuple(size) if size else (SCREEN_W, SCREEN_H)

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % self.size, "-nolisten",
             "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            got = os.read(read, 16)
            if not got:
                raise Failure("Xvfb did not start")
            number += got
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.screen = Screen(self.display, self.size)
        wait_until("the window manager", lambda: self._run_ok(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                               "window id"))
        # xdotool's first key on a new server changes the keyboard mapping,
        # and a program that is already running loses the key that comes
        # with that change; one key typed before any program starts takes
        # it, as a real keyboard never needs.
        self.xdo("key", "shift")
        return self

    def __exit__(self, *exc):
        self.screen.close()
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()

    def _run_ok(self, cmd, needle):
        r = subprocess.run(cmd, env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and needle in r.stdout

    def xdo(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True)
        if r.returncode != 0 and "search" not in args[:1]:
            raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    def shot(self):
        return self.screen.grab()

    # Input, as a user gives it: the pointer moves, then the button goes
    # down; keys are pressed in the window that has the focus.
    def move(self, x, y):
        self.xdo("mousemove", "--sync", x, y)

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self.xdo("click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, points, button=1):
        self.move(*points[0])
        self.xdo("mousedown", button)
        for x, y in points[1:]:
            time.sleep(0.03)
            self.move(x, y)
        time.sleep(0.05)
        self.xdo("mouseup", button)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--delay", 60, k)

    def keydown(self, k):
        self.xdo("keydown", k)

    def keyup(self, k):
        self.xdo("keyup", k)

    def active_window(self):
        return self.xdo("getactivewindow").strip()

    def activate(self, wid):
        self.xdo("windowactivate", "--sync", wid)

    def name(self, wid):
        return self.xdo("getwindowname", wid).rstrip("\n")

    def geometry(self, wid):
        """The window's client box on the screen: x, y, width, height (from
        xwininfo: xdotool's own answer counts the frame twice under a window
        manager that reparents)."""
        r = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise Failure("xwininfo: " + r.stderr.strip())
        v = {}
        for line in r.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            v[key] = value.strip()
        try:
            return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
                    int(v["Height"]))
        except (KeyError, ValueError):
            raise Failure("xwininfo gave no box for window %s" % wid)

    def has_icon(self, wid):
        r = subprocess.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_ICON"], env=self.env,
                           capture_output=True, text=True)
        return "_NET_WM_ICON" in r.stdout and "not found" not in r.stdout and "=" in r.stdout


class Program:
    """The program on a desktop, with a home folder of its own that a test
    may keep between starts."""

    def __init__(self, desktop, exe, home, args=()):
        self.desktop, self.exe, self.home, self.args = desktop, exe, home, list(args)

    def __enter__(self):
        env = dict(self.desktop.env)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"), TMPDIR=os.path.join(self.home, "tmp"),
                   QT_QPA_PLATFORM="xcb", QT_XCB_GL_INTEGRATION="none", LANG="C.UTF-8",
                   ASAN_OPTIONS="detect_leaks=0")
        os.makedirs(env["TMPDIR"], exist_ok=True)
        self.log = open(os.path.join(self.home, "zul.log"), "ab")
        self.proc = subprocess.Popen([self.exe] + self.args, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.main = wait_until("the main window", self._find_main, timeout=180)
        # The palette's windows come up with the first activation.
        wait_until("the pane windows", lambda: len(self.panes()) >= 7, timeout=120)
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        if exc[0] is not None and os.environ.get("ZUL_WM_FAILSHOT"):
            # What the screen showed when the test failed.
            try:
                self.desktop.shot().save_png(os.environ["ZUL_WM_FAILSHOT"])
            except Failure:
                pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.log.close()

    def windows(self):
        out = self.desktop.xdo("search", "--onlyvisible", "--pid", self.proc.pid)
        return [w for w in out.split()]

    def _find_main(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended at start (exit %s)" % self.proc.returncode)
        best, area = None, 0
        for w in self.windows():
            try:
                x, y, width, height = self.desktop.geometry(w)
            except Failure:
                continue
            if width * height > area:
                best, area = w, width * height
        return best if area >= 400 * 300 else None

    def panes(self):
        return [w for w in self.windows() if w != self.main]

    def pane_named(self, name):
        """The pane window whose title holds the name, once it shows."""
        def find():
            for w in self.panes():
                if name in self.desktop.name(w):
                    return w
            return None
        return wait_until("a pane window titled %r" % name, find)

    def close(self, timeout=120):
        """Closes the main window as the window manager's close does (Alt+F4)
        and waits for the program to end."""
        self.desktop.activate(self.main)
        self.desktop.key("alt+F4")
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its window was closed")
        if self.proc.returncode != 0:
            raise Failure("the program ended with %d" % self.proc.returncode)


class Home:
    """A home folder that lives as long as the test."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="zul-wm-")
        return self.path

    def __exit__(self, *exc):
        if exc[0] is None:
            shutil.rmtree(self.path, ignore_errors=True)
        else:
            print("kept the test's home folder: " + self.path)
