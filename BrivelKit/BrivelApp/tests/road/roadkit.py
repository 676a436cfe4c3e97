"""Driving the real `brivel` as a user does.

A road test starts the application through its production start-up (the installed binary's own
main(), nothing set by the test) inside a private desktop made by scripts/test-env, and reaches
its controls the two ways a user can: the accessibility bus (what a screen reader reads and
presses) and the pointer and keys (xdotool). It then checks what the user would see: the screen
shown, files on disk, decoded frames.

Each road test file is run by CTest as its own `scripts/test-env python3 FILE` (see
CMakeLists.txt beside this file), so every file has its own X display, sound server, session bus
and folders, and one application may run per file at a time.

    with Brivel.launch() as app:
        app.press("Record")                      # the accessibility bus's press action
        app.click(app.find(name="Settings"))     # the pointer, at the control's place
        app.key("ctrl+z")                        # keys to the application's window
        app.wait_for(lambda: app.exists(name="Editor"), "the editor opens")
"""

import atexit
import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

import pyatspi

ROLE_NAMES = {name[5:].lower(): value for name, value in vars(pyatspi).items()
              if name.startswith("ROLE_") and isinstance(value, pyatspi.Role)}


def brivel_binary():
    return os.environ["BRIVEL_APP"]


def brivel_tool():
    return os.environ["BRIVEL_TOOL"]


def artifacts_dir():
    """Where screenshots and logs of a run are kept (the build folder's road-artifacts/)."""
    path = os.environ.get("BRIVEL_ROAD_ARTIFACTS") or tempfile.gettempdir()
    os.makedirs(path, exist_ok=True)
    return path


def run(command, timeout=60, check=True, **kwargs):
    """Runs a command and returns its standard output as text."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{command!r} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def wait_for(predicate, what, timeout=15.0, interval=0.1):
    """Waits until predicate() is truthy and returns its value; fails saying `what` did not happen."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except AssertionError:
            raise
        except Exception as error:  # a control gone from the bus while it was read
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise AssertionError(f"timed out after {timeout:.0f} s waiting until {what}{detail}")
        time.sleep(interval)


def move_pointer(x, y):
    """Moves the pointer to the desktop point (x, y) and returns once it is there. xdotool's --sync
    waits for the pointer to move, which it never does when it stands there already: xdotool then
    gives up only after 15 s (a click where the last one was, a drag's step of no pixel)."""
    x, y = int(x), int(y)
    where = run(["xdotool", "getmouselocation", "--shell"], check=False)
    values = dict(line.split("=", 1) for line in where.split() if "=" in line)
    if values.get("X") == str(x) and values.get("Y") == str(y):
        return
    run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def _end_process_group(process):
    """Ends a helper started in a session of its own, with whatever it started."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass


def _start_accessibility_bus():
    """Starts the accessibility bus launcher on this desktop's session bus, once."""
    if getattr(_start_accessibility_bus, "process", None):
        return
    launcher = "/usr/libexec/at-spi-bus-launcher"
    process = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    _start_accessibility_bus.process = process
    atexit.register(_end_process_group, process)  # the launcher and the bus daemon it started
    wait_for(lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0,
        "the accessibility bus answers", timeout=10)


def _matches(value, wanted):
    if wanted is None:
        return True
    if callable(wanted):
        return bool(wanted(value))
    if isinstance(wanted, re.Pattern):
        return wanted.search(value or "") is not None
    return value == wanted


def _role(role):
    if role is None or isinstance(role, pyatspi.Role):
        return role
    return ROLE_NAMES[role.replace(" ", "_").lower()]


class Control:
    """One accessible object of the application, with what a test needs of it."""

    def __init__(self, accessible):
        self.accessible = accessible

    @property
    def name(self):
        return self.accessible.name or ""

    @property
    def role(self):
        return self.accessible.getRoleName()

    @property
    def description(self):
        return self.accessible.description or ""

    def states(self):
        return set(self.accessible.getState().getStates())

    @property
    def showing(self):
        return pyatspi.STATE_SHOWING in self.states()

    @property
    def focused(self):
        return pyatspi.STATE_FOCUSED in self.states()

    @property
    def checked(self):
        return pyatspi.STATE_CHECKED in self.states()

    def extents(self):
        """(x, y, width, height) on the desktop."""
        box = self.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def center(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def actions(self):
        try:
            action = self.accessible.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def press(self):
        """The press action a screen reader uses; fails where the control has none."""
        action = self.accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("press", "Press", "click", "toggle", "Toggle", "activate", "SetFocus"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        if names:
            action.doAction(0)
            return
        raise AssertionError(f"{self} has no action to press")

    def focus(self):
        """Gives the control the keyboard focus through the bus (a screen reader's focus action)."""
        names = self.actions()
        if "SetFocus" not in names:
            raise AssertionError(f"{self} cannot take the focus")
        self.accessible.queryAction().doAction(names.index("SetFocus"))

    def text(self):
        try:
            text = self.accessible.queryText()
        except NotImplementedError:
            return ""
        return text.getText(0, text.characterCount)

    def value(self):
        try:
            return self.accessible.queryValue().currentValue
        except NotImplementedError:
            return None

    def children(self):
        return [Control(child) for child in self.accessible if child is not None]

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


class Brivel:
    """The running application in its own folders, on the current (private) desktop."""

    def __init__(self, language="english", onboarded=True, settings=None, env=None, args=(),
                 home=None, recordings=None):
        self.home = home or tempfile.mkdtemp(prefix="brivel-road-home-")
        self.recordings = recordings or os.path.join(self.home, "Videos", "Brivel")
        self.language = language
        self.process = None
        self._log = None
        self._env = dict(env or {})
        self._args = list(args)
        values = {"settings.appLanguage.v1": language,
                  "settings.recordingsDirectory": self.recordings,
                  "settings.countdownSeconds": 0}
        if onboarded:
            values["onboarding.hasCompletedOnce"] = True
        values.update(settings or {})
        self.write_settings(values)

    # -- Settings and folders ------------------------------------------------------------

    @property
    def config_dir(self):
        return os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.join(self.home, ".config")),
                            "Brivel")

    @property
    def log_path(self):
        state = os.environ.get("XDG_STATE_HOME", os.path.join(self.home, ".local", "state"))
        return os.path.join(state, "Brivel", "brivel.log")

    def write_settings(self, values):
        """Writes settings the application reads at start (its QSettings file, INI format)."""
        os.makedirs(self.config_dir, exist_ok=True)
        path = os.path.join(self.config_dir, "Brivel.conf")
        lines = ["[General]"]
        for key, value in values.items():
            if isinstance(value, bool):
                text = "true" if value else "false"
            elif isinstance(value, (dict, list)):
                text = json.dumps(value, separators=(",", ":"))
            else:
                text = str(value)
            text = text.replace("\\", "\\\\").replace('"', '\\"')
            lines.append(f'{key}="{text}"')
        with open(path, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        os.makedirs(self.recordings, exist_ok=True)

    def log(self):
        """The application's log file as text ('' before it exists)."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def projects(self):
        """The project packages in the recordings folder, oldest first."""
        if not os.path.isdir(self.recordings):
            return []
        names = sorted(n for n in os.listdir(self.recordings) if n.endswith(".brivelproj"))
        return [os.path.join(self.recordings, n) for n in names]

    # -- Start and stop ------------------------------------------------------------------

    @classmethod
    def launch(cls, **options):
        app = cls(**options)
        app.start()
        return app

    def environment(self):
        env = dict(os.environ)
        env.update({"HOME": self.home, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1", "BRIVEL_SYNTHETIC_CAMERA": "1"})
        if self.language == "russian":
            env.update({"LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"})
        env.update(self._env)
        return env

    def start(self, args=None, wait=True):
        """Starts the application; with wait, returns once its window shows a screen on the bus."""
        _start_accessibility_bus()
        log_name = os.path.join(artifacts_dir(), f"brivel-{os.getpid()}-{int(time.time() * 1000)}.out")
        self._log = open(log_name, "w")
        command = [brivel_binary()] + list(self._args if args is None else args)
        self.process = subprocess.Popen(command, env=self.environment(), stdout=self._log,
                                        stderr=subprocess.STDOUT, cwd=self.home)
        if wait:
            self.wait_for(lambda: self.window_id(), "the main window is mapped", timeout=30)
            self.wait_for(lambda: self.application() is not None,
                          "the application is on the accessibility bus", timeout=30)
        return self

    def launch_again(self, args=()):
        """A second start of the binary (the running instance should come forward); its exit code."""
        result = subprocess.run([brivel_binary()] + list(args), env=self.environment(),
                                capture_output=True, text=True, timeout=30, cwd=self.home)
        return result.returncode

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self, timeout=15):
        """Ends the application: SIGTERM, then SIGKILL. Returns its exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        if self._log:
            self._log.close()
            self._log = None
        return self.process.returncode

    def wait_exit(self, timeout=30):
        """Waits for the application to end by itself; returns its exit code."""
        return self.process.wait(timeout)

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if error is not None:
            try:
                self.screenshot("failure")
            except Exception:  # the screenshot is a courtesy; the test's own error matters
                pass
        self.stop()
        return False

    # -- Windows ---------------------------------------------------------------------------

    def window_ids(self, visible=True):
        """The X windows of the process (mapped ones with visible)."""
        if not self.running:
            return []
        command = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + [
            "--pid", str(self.process.pid)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=10)
        return [int(w) for w in result.stdout.split()]

    def window_id(self, title=None):
        """The application's main window (the largest mapped one, or the one with `title`)."""
        best, best_area = None, 0
        for window in self.window_ids():
            geometry = run(["xdotool", "getwindowgeometry", "--shell", str(window)], check=False)
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if title is not None:
                name = run(["xdotool", "getwindowname", str(window)], check=False).strip()
                if not _matches(name, title):
                    continue
            area = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
            if area > best_area:
                best, best_area = window, area
        return best

    def activate(self, window=None):
        window = window or self.window_id()
        run(["xdotool", "windowactivate", "--sync", str(window)], check=False, timeout=10)
        return window

    # -- The accessibility bus -------------------------------------------------------------

    def application(self):
        """The application's root on the accessibility bus, or None."""
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def root(self):
        app = self.application()
        if app is None:
            raise LookupError("the application is not on the accessibility bus")
        return Control(app)

    def walk(self, within=None, showing=True):
        """Every accessible object under `within` (default: the application), depth first.

        With showing, hidden subtrees (not showing on screen) are left out."""
        start = within.accessible if isinstance(within, Control) else (within or self.root().accessible)
        stack = [start]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                if showing and node is not start:
                    if not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                yield Control(node)
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except Exception:
                continue
            stack.extend(reversed(children))

    def find_all(self, role=None, name=None, within=None, showing=True, predicate=None):
        wanted_role = _role(role)
        found = []
        for control in self.walk(within, showing):
            try:
                if wanted_role is not None and control.accessible.getRole() != wanted_role:
                    continue
                if not _matches(control.name, name):
                    continue
                if predicate is not None and not predicate(control):
                    continue
            except Exception:
                continue
            found.append(control)
        return found

    def exists(self, role=None, name=None, within=None):
        return bool(self.find_all(role, name, within))

    def find(self, role=None, name=None, within=None, timeout=10.0, predicate=None):
        """The first showing control with that role and name, waiting up to `timeout`."""
        def look():
            found = self.find_all(role, name, within, predicate=predicate)
            return found[0] if found else None
        return self.wait_for(look, f"a control {role or ''} named {name!r} shows", timeout=timeout)

    def press(self, name=None, role=None, within=None, timeout=10.0):
        """Presses a showing control through the accessibility bus, as a screen reader does."""
        control = name if isinstance(name, Control) else self.find(role, name, within, timeout)
        control.press()
        return control

    def names(self, within=None):
        """Every name, description and text the showing interface holds (for language checks)."""
        texts = []
        for control in self.walk(within):
            for text in (control.name, control.description):
                if text:
                    texts.append(text)
            try:
                body = control.text()
            except Exception:
                body = ""
            if body:
                texts.append(body)
        return texts

    def dump(self, within=None):
        """The showing tree as indented lines (for failure messages)."""
        lines = []

        def visit(node, depth):
            try:
                lines.append("  " * depth + f"{node.getRoleName()} {node.name!r}")
                for i in range(node.childCount):
                    child = node.getChildAtIndex(i)
                    if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
                        visit(child, depth + 1)
            except Exception:
                pass
        visit((within or self.root()).accessible if isinstance(within, Control) or within is None
              else within, 0)
        return "\n".join(lines)

    # -- Pointer and keys ------------------------------------------------------------------

    def click(self, target, button=1, repeat=1):
        """Moves the pointer to a control's centre (or an (x, y) point) and clicks."""
        x, y = target.center() if isinstance(target, Control) else target
        move_pointer(x, y)
        run(["xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button)])

    def drag(self, start, end, steps=12, hold=0.05):
        """Presses at start, moves in steps, releases at end (controls or (x, y) points)."""
        (x0, y0) = start.center() if isinstance(start, Control) else start
        (x1, y1) = end.center() if isinstance(end, Control) else end
        move_pointer(x0, y0)
        run(["xdotool", "mousedown", "1"])
        for i in range(1, steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            move_pointer(x, y)
            time.sleep(hold)  # the drag's pace, as a hand moves
        run(["xdotool", "mouseup", "1"])

    def key(self, *keys, window=None):
        """Types key chords (xdotool names: "ctrl+z", "Return", "Tab") into the active window."""
        self.activate(window)
        run(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + list(keys))

    def type(self, text, window=None):
        self.activate(window)
        run(["xdotool", "type", "--delay", "40", text])

    # -- Looking ---------------------------------------------------------------------------

    def screenshot(self, label):
        """Saves the whole screen as <artifacts>/<test>-<label>.png and returns its path."""
        test = os.environ.get("BRIVEL_ROAD_TEST", "road")
        path = os.path.join(artifacts_dir(), f"{test}-{label}-{self.language}.png")
        run(["import", "-window", "root", path], timeout=30)
        return path

    def grab(self):
        """The whole screen now, as a Picture (for comparing a place between two moments)."""
        width, height = (int(v) for v in run(["xdotool", "getdisplaygeometry"]).split())
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True,
                             timeout=30, check=True).stdout
        return Picture(width, height, raw)

    def wait_for(self, predicate, what, timeout=15.0, interval=0.1):
        """wait_for(), failing early (with the log's tail) if the application ended."""
        def checked():
            if self.process is not None and self.process.poll() is not None:
                raise AssertionError(
                    f"brivel ended with {self.process.returncode} while waiting until {what}\n"
                    + self.log()[-3000:])
            return predicate()
        return wait_for(checked, what, timeout, interval)


class FocusFollower:
    """Follows the keyboard focus as the accessibility bus announces it, as a screen reader does: the
    control that gained the focus is read from the announcement, without walking the whole tree.

        follower = FocusFollower()
        app.key("Tab")
        control = follower.next()      # the control Tab moved to (None if nothing was announced)
        follower.close()
    """

    EVENT = "object:state-changed:focused"

    def __init__(self):
        from gi.repository import GLib
        self._context = GLib.MainContext.default()
        self._gained = []
        pyatspi.Registry.registerEventListener(self._changed, self.EVENT)
        time.sleep(0.2)  # the application hears of the listener before the first announcement
        self._pump()
        self._gained.clear()

    def _changed(self, event):
        if event.detail1:
            self._gained.append(event.source)

    def _pump(self):
        while self._context.pending():
            self._context.iteration(False)

    def next(self, timeout=2.0):
        """The control that last gained the focus since the previous call, or None after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            self._pump()
            if self._gained:
                time.sleep(0.05)  # an item gaining the focus inside it comes right after
                self._pump()
                gained, self._gained = self._gained, []
                return Control(gained[-1])
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.01)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._changed, self.EVENT)


class Picture:
    """A screen grab: raw 8-bit RGB rows."""

    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.raw[i], self.raw[i + 1], self.raw[i + 2]

    def changed_pixels(self, other, box, threshold=40):
        """How many pixels of box (x, y, width, height) differ between two grabs by more than
        threshold in some channel."""
        x0, y0, w, h = box
        count = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                a, b = self.pixel(x, y), other.pixel(x, y)
                if max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2])) > threshold:
                    count += 1
        return count


def start_tray_host():
    """Starts a tray (an XEmbed system tray at the screen's top edge) on this desktop, once, so
    that the application's tray icon shows."""
    if getattr(start_tray_host, "process", None):
        return
    process = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                "--height", "24", "--SetDockType", "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    start_tray_host.process = process
    atexit.register(_end_process_group, process)
    wait_for(lambda: run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], check=False).strip(),
             "the tray is mapped", timeout=10)


def _icon_geometry(window):
    """A window's place and size when it is icon-sized (at most 64 pixels each way), else None."""
    geometry = run(["xdotool", "getwindowgeometry", "--shell", str(window)], check=False)
    values = {k: int(v) for k, v in (line.split("=", 1) for line in geometry.split() if "=" in line)
              if k in ("X", "Y", "WIDTH", "HEIGHT")}
    if len(values) < 4 or values["WIDTH"] > 64 or values["HEIGHT"] > 64:
        return None
    return values


def tray_icon_window(app, window):
    """Whether a window of the application is its tray icon."""
    return _icon_geometry(window) is not None


def tray_icon(app):
    """The application's icon in the tray as an (x, y) point at its centre, or None: the smallest
    icon-sized mapped window of the process."""
    best = None
    for window in app.window_ids():
        values = _icon_geometry(window)
        if values is None:
            continue
        point = (values["X"] + values["WIDTH"] // 2, values["Y"] + values["HEIGHT"] // 2)
        if best is None or values["WIDTH"] * values["HEIGHT"] < best[1]:
            best = (point, values["WIDTH"] * values["HEIGHT"])
    return best[0] if best else None


def accept_save_dialog(app, dialog):
    """Accepts the file a save dialog (the X window `dialog`) proposes with Return, once the dialog
    holds the keyboard focus (a Return sent earlier, on a busy machine, is lost)."""
    app.wait_for(lambda: run(["xdotool", "getwindowfocus"], check=False).strip() == str(dialog),
                 "the save dialog takes the keyboard", timeout=15)
    time.sleep(0.3)  # the focus arrives before the dialog's field takes keys: nothing tells when
    app.key("Return", window=dialog)


def open_tray_menu(app, icon):
    """Opens the tray icon's menu with a right click and returns once the menu's window is mapped:
    it holds the keyboard then (keys sent earlier, on a busy machine, reach the window below)."""
    before = set(app.window_ids())
    app.click(icon, button=3)
    app.wait_for(lambda: set(app.window_ids()) - before, "the tray's menu opens", timeout=10)
    time.sleep(0.3)  # the menu's window is mapped before it grabs the keyboard: nothing tells when


def probe(path, entries="stream=codec_type,width,height,nb_read_frames:format=duration"):
    """ffprobe's JSON of a media file (frames counted)."""
    return json.loads(run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", entries,
                           "-of", "json", path], timeout=120))


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _x_display():
    """This desktop's X connection for grabbing, opened once."""
    if getattr(_x_display, "value", None) is None:
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        display = x11.XOpenDisplay(None)
        if not display:
            raise AssertionError("cannot open the X display")
        _x_display.value = (x11, display, x11.XDefaultRootWindow(display))
    return _x_display.value


def grab_region(x, y, width, height):
    """The screen's pixels in a box as (width, height, rgb bytes), read straight from the X server
    (a few milliseconds for a small box, where `import` reads the whole screen)."""
    x11, display, root = _x_display()
    image = x11.XGetImage(display, root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        raise AssertionError(f"cannot read the screen at {x},{y} {width}x{height}")
    try:
        info = image.contents
        if info.bits_per_pixel != 32:
            raise AssertionError(f"a screen of {info.bits_per_pixel} bits per pixel")
        stride = info.bytes_per_line  # read before the image (and `info` with it) is freed
        raw = ctypes.string_at(info.data, stride * height)
    finally:
        x11.XDestroyImage(image)
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = raw[row * stride:row * stride + width * 4]
        rgb[row * width * 3 + 0:(row + 1) * width * 3:3] = line[2::4]
        rgb[row * width * 3 + 1:(row + 1) * width * 3:3] = line[1::4]
        rgb[row * width * 3 + 2:(row + 1) * width * 3:3] = line[0::4]
    return width, height, bytes(rgb)


def write_png(path, picture):
    """Writes a grab (width, height, rgb bytes) as a PNG file (a moment `import` is too slow for)."""
    width, height, raw = picture
    rows = b"".join(b"\x00" + raw[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
    return path


def decode_frames(path, every=1, size=None):
    """Decodes the video of a file into raw RGB frames: a list of (width, height, bytes)."""
    info = probe(path, "stream=width,height")
    stream = next(s for s in info["streams"] if "width" in s)
    width, height = size or (stream["width"], stream["height"])
    filters = [f"select=not(mod(n\\,{every}))"] if every > 1 else []
    filters.append(f"scale={width}:{height}")
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", ",".join(filters),
                          "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, timeout=300, check=True).stdout
    frame = width * height * 3
    return [(width, height, raw[i:i + frame]) for i in range(0, len(raw) - frame + 1, frame)]


class RoadTest(unittest.TestCase):
    """A road test case: names its screenshots after the test, keeps a failed run's log."""

    def setUp(self):
        os.environ["BRIVEL_ROAD_TEST"] = self.id().split(".")[-1]

    def launch(self, **options):
        """Starts the application (ending one this test started before: one instance a desktop)."""
        previous = getattr(self, "_app", None)
        if previous is not None and previous.running:
            previous.stop()
        app = Brivel.launch(**options)
        self._app = app
        self.addCleanup(self._finish, app)
        return app

    def _finish(self, app):
        # Whether the test this cleanup follows failed: the result's lists name it (Python 3.11 no
        # longer keeps the outcome's own list of errors, and runs each cleanup as a part of its own).
        outcome = self._outcome
        result = getattr(outcome, "result", None)
        reported = (getattr(result, "errors", []) + getattr(result, "failures", [])) if result else []
        failed = any(test is self for test, _ in reported) or \
            any(error for _, error in getattr(outcome, "errors", []) if error)
        if app.running and failed:
            try:
                app.screenshot("failure")
            except Exception:
                pass
        app.stop()
        if failed:
            print("--- brivel.log (tail) ---\n" + app.log()[-4000:])
        shutil.rmtree(app.home, ignore_errors=True) if not failed else None


def main():
    unittest.main(verbosity=2)
