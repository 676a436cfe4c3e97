#!/usr/bin/python3
"""responsiveness_bench: how long a user waits on the real `brivel` at each step, against a
reference measured in the same run. Run it under scripts/test-env from the source folder:

    scripts/test-env /usr/bin/python3 bench/responsiveness_bench.py [--build build] [--load N] [--runs 5]
        [--take-seconds 60] [--playback] [--warm-sound] [--keep-log FILE]

With --load N, N busy processes (each a loop that never sleeps) run beside it the whole time;
load 2x the core count is --load $((2 * $(nproc))). Every figure is printed with the load
average of the moment. Figures:

- launch to the library's content: from starting the binary to the first frame swapped with the
  listed library in it (the application logs that moment), against the same for a bare Qt Quick
  window of the main window's size (bare_quick_window), warm (one run of each first is not
  counted); goal: at most 1.5x the reference; with the steps of both starts (the application's
  log and the reference's output mark them): to main(), the application object, the work before
  the window, the window's QML, to its graphics, to the first content frame;
- early input: a click on the library's Record button, and in another launch the Settings
  shortcut (Ctrl+,), sent as soon as the window is mapped; goal: the page changes;
- Record to the recording pill with the countdown off: the first press runs the probe recording
  (its time from the log, goal: at most 1 s), a later press with the approval fresh does not; from
  the click to the pill's window being mapped, against the engine's own start-to-live of the same
  take (the log's "live N ms after its start began"); goal: at most 1.2x;
- Stop to the editor's first picture, for a take of --take-seconds (60: a one-minute take);
  goal: at most 1 s; with its steps from the application's log: the stop's request (the hot
  key reaching the recorder), the take's stop (the tracks' last chunks and the manifest), the
  editor's page, opening the project, the first picture made, and the editor showing it (the
  frame swapped with the picture in the shown editor);
- the GUI thread's longest time without handling events around Record, Stop, the editor's opening
  and the library's (the application's own trace, BRIVEL_GUI_STALL_TRACE: the most it ran in one
  gap, and the longest gap beside that of a bare thread only sleeping); goal: at most 50 ms;
- with --playback: playback_bench under the same load (pictures per second, picture against sound);
- with --warm-sound: the sound devices run before the takes, as a sound card does: a low-latency
  recording of the default source and of the default output's monitor runs beside the application
  the whole time. Without it, an idle null sink (the test desktop's) hands its first sound to a new
  recording up to 2 s late, and the probe recording waits for it.
"""

import argparse
import multiprocessing
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "BrivelKit", "BrivelApp", "tests", "road"))

import roadkit  # noqa: E402
import recording  # noqa: E402

CONTENT = re.compile(r"AppDelegate: the window shows its content at monotonic (\d+) ms")
FIRST_PICTURE = re.compile(r"EditorScreenModel: the first picture is ready at monotonic (\d+) ms")
ON_SCREEN = re.compile(r"PreviewCanvas: the first picture is on screen at monotonic (\d+) ms")
# The steps from Stop to the first picture, in order.
STOP_STEPS = [
    ("the stop's request", re.compile(r"RecorderViewModel: the take's stop begins at monotonic (\d+) ms")),
    ("the take's stop", re.compile(r"RecorderViewModel: the take has stopped at monotonic (\d+) ms")),
    ("the editor's page", re.compile(r"EditorScreenModel: the project's loading begins at monotonic (\d+) ms")),
    ("opening the project", re.compile(r"EditorScreenModel: the project is loaded at monotonic (\d+) ms")),
    ("the first picture", FIRST_PICTURE),
    ("the editor showing it", ON_SCREEN),
]
PROBE_BEGINS = re.compile(r"LauncherAssembly: the probe recording begins at monotonic (\d+) ms")
PROBE_ENDED = re.compile(r"LauncherAssembly: the probe recording has ended at monotonic (\d+) ms")
ENGINE_LIVE = re.compile(r"SessionHandleLive\.start: live (\d+) ms after its start began")
SETTINGS_PAGE = ("push button", "Change…")  # the settings page's recordings folder button
BACK_TO_LIBRARY = "Back to Library"


def load_average():
    return os.getloadavg()[0]


def note(text):
    print(text, flush=True)


def figure(name, value, reference=None, goal=None, unit="s"):
    """One line: the figure, its reference and the ratio, the goal, the load average."""
    def show(v):
        return f"{v * 1000:.0f} ms" if unit == "s" else f"{v:.1f} {unit}"
    line = f"{name}: {show(value)}" if value is not None else f"{name}: not measured"
    if reference is not None and value is not None:
        line += f", reference {show(reference)}, ratio {value / reference:.2f}" if reference > 0 else ""
    if goal:
        line += f" (goal: {goal})"
    line += f"; load {load_average():.1f}"
    note(line)


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


class Load:
    """N busy processes beside the bench."""

    def __init__(self, count):
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True)
                          for _ in range(count)]

    def end(self):
        for process in self.processes:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class WarmSound:
    """Low-latency recordings of the default source and the default output's monitor, so that the
    sound devices are running (as a sound card is) rather than idle."""

    def __init__(self):
        self.processes = [subprocess.Popen(["parec", "--latency-msec=10", "-d", device], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, start_new_session=True)
                          for device in ("@DEFAULT_SOURCE@", "@DEFAULT_MONITOR@")]
        time.sleep(2.5)  # past the idle sinks' last long block

    def end(self):
        for process in self.processes:
            process.terminate()
            process.wait()


def wait_log(app, pattern, after=0, timeout=60):
    """The first match of `pattern` in the application's log at or beyond offset `after`."""
    found = roadkit.wait_for(lambda: pattern.search(app.log(), after), f"the log says {pattern.pattern}",
                             timeout=timeout, interval=0.01)
    return found


def mapped_windows(app):
    return set(app.window_ids())


class MapWatcher:
    """The display server's word that a top-level window was mapped, read from one xev beside the
    run. Waiting for a window this way costs nothing while nothing maps; a poll of xdotool every few
    milliseconds ran in the test desktop's scheduling group, beside the application, and under load
    took a quarter of that group's processor time from it."""

    def __init__(self):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.events = []  # (monotonic time read, window mapped)
        self.changed = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        mapped_at = None
        for line in self.process.stdout:
            if line.startswith("MapNotify event"):
                mapped_at = time.monotonic()
                continue
            found = re.search(r"window (0x[0-9a-f]+), override", line)
            if mapped_at is not None and found:
                with self.changed:
                    self.events.append((mapped_at, int(found.group(1), 16)))
                    self.changed.notify_all()
                mapped_at = None

    def mark(self):
        with self.changed:
            return len(self.events)

    def wait_for_windows(self, windows, after, what, timeout=60):
        """Waits for maps beyond the mark `after` until windows() names some; returns when the first of
        those (or the frame the window manager put it in) was mapped. After each map it looks for a
        moment only, so that waiting costs next to nothing while nothing maps."""
        deadline = time.monotonic() + timeout
        seen = after
        while True:
            with self.changed:
                if not self.changed.wait_for(lambda: len(self.events) > seen, deadline - time.monotonic()):
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting until {what}")
                seen = len(self.events)
                events = self.events[after:seen]
            # The window manager may map its frame before the window in it: look again for a moment.
            for _ in range(25):
                found = windows()
                if found:
                    tops = set(found) | {top_level(window) for window in found}
                    return next((at for at, window in events if window in tops), events[-1][0])
                if self.mark() > seen:
                    break
                time.sleep(0.02)

    def end(self):
        self.process.kill()
        self.process.wait()


class KeySender:
    """One xdotool beside the run that sends keys as each line reaches it: the time of a key press
    then holds no process start (under load, starting xdotool took up to a second)."""

    def __init__(self):
        self.process = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        text=True)

    def press(self, keys):
        self.process.stdin.write(f"key --clearmodifiers {keys}\n")
        self.process.stdin.flush()

    def end(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def top_level(window):
    """The window's ancestor that is a child of the root: the window itself or its manager's frame."""
    while True:
        tree = roadkit.run(["xwininfo", "-tree", "-id", str(window)], check=False)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        if not root or not parent or parent.group(1) == root.group(1):
            return window
        window = int(parent.group(1), 16)


class StallTrace:
    """The application's GUI stall trace (one line every 100 ms, whole microseconds)."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path) as file:
                rows = [line.split() for line in file]
        except FileNotFoundError:
            return []
        return [tuple(int(v) / 1e6 for v in row) for row in rows if len(row) == 5]

    def window(self, start, end):
        """Over the 100 ms rows that end in [start, end + 0.1]: (most running in a gap, longest gap,
        the bare thread's longest gap), in seconds."""
        rows = [r for r in self.lines() if start <= r[0] <= end + 0.1]
        if not rows:
            return None
        return (max(r[2] for r in rows), max(r[1] for r in rows), max(r[4] for r in rows))


def stall_figure(name, trace, start, end):
    measured = trace.window(start, end)
    if measured is None:
        note(f"GUI thread {name}: no trace")
        return
    running, longest, bare = measured
    note(f"GUI thread {name}: most running without handling events {running * 1000:.0f} ms (goal: <= 50 ms); "
         f"longest without handling events {longest * 1000:.0f} ms, a bare sleeping thread meanwhile "
         f"{bare * 1000:.0f} ms; load {load_average():.1f}")


# The steps of a start, as the application logs them and bare_quick_window prints them: each
# step's name and the mark that ends it (the last is the first frame with content).
LAUNCH_STEPS = [
    ("to main()", "main() begins"),
    ("the application object", "the application object is made"),
    ("the work before the window", "the main window's loading begins"),
    ("the window's QML", "the main window is made"),
    ("to the window's graphics", "the window's graphics are ready"),
    ("to the first content frame", None),
]


def launch_steps(text, start, last):
    """The seconds each step of LAUNCH_STEPS took in `text` (a log or the reference's output),
    measured from `start`; `last` is the moment of the first content frame. None when a mark is
    missing."""
    steps, before = [], start
    for _, mark in LAUNCH_STEPS:
        if mark is None:
            at = last
        else:
            found = re.search(re.escape(mark) + r" at monotonic (\d+) ms", text)
            if not found:
                return None
            at = int(found.group(1)) / 1000
        steps.append(at - before)
        before = at
    return steps


def bare_window_seconds(env, binary):
    """Runs the reference; (seconds to its first frame, its steps), or (None, None)."""
    start = time.monotonic()
    out = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=120).stdout
    found = re.search(r"first frame at monotonic (\d+) ms", out)
    if not found:
        return None, None
    frame = int(found.group(1)) / 1000
    return frame - start, launch_steps(out, start, frame)


def brivel_content_seconds(app):
    """Starts the application; (seconds to its first frame with the library's content, its steps)."""
    offset = len(app.log())
    start = time.monotonic()
    app.start(wait=False)
    found = wait_log(app, CONTENT, offset)
    app.stop()
    frame = int(found.group(1)) / 1000
    return frame - start, launch_steps(app.log()[offset:], start, frame)


def launch_figures(args, bare, home_options):
    app = roadkit.Brivel(**home_options)
    env = app.environment()
    reference, ours, reference_steps, our_steps = [], [], [], []
    for run in range(args.runs + 1):
        r, r_steps = bare_window_seconds(env, bare)
        o, o_steps = brivel_content_seconds(app)
        if run > 0:  # the first of each warms the caches
            reference.append(r)
            ours.append(o)
            if r_steps and o_steps:
                reference_steps.append(r_steps)
                our_steps.append(o_steps)
    figure(f"launch to the library's content, median of {args.runs} warm", median(ours), median(reference),
           "<= 1.5x a bare Qt Quick window")
    figure("  the slowest of them", max(ours), max(reference))
    if our_steps:
        for index, (name, _) in enumerate(LAUNCH_STEPS):
            mine = median([steps[index] for steps in our_steps])
            theirs = median([steps[index] for steps in reference_steps])
            note(f"  step {index + 1}, {name}: median {mine * 1000:.0f} ms, the bare window's {theirs * 1000:.0f} ms "
                 f"({(mine - theirs) * 1000:+.0f} ms)")


def early_input_figures(home_options, record_place):
    """A click on Record and the Settings shortcut, each sent as soon as the window is mapped."""
    for how in ("click on Record", "Ctrl+, (Settings)"):
        app = roadkit.Brivel(**home_options)
        start = time.monotonic()
        app.start(wait=False)
        window = roadkit.wait_for(lambda: app.window_id(), "the window is mapped", timeout=60, interval=0.005)
        mapped = time.monotonic()
        if how.startswith("click"):
            geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(window)])
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            point = (int(values["X"]) + record_place[0], int(values["Y"]) + record_place[1])
            roadkit.move_pointer(*point)
            roadkit.run(["xdotool", "click", "1"])
            wanted = ("heading", recording.NEW_RECORDING["english"])
        else:
            roadkit.run(["xdotool", "key", "ctrl+comma"])  # to the window that has the focus, as a keyboard does
            wanted = SETTINGS_PAGE
        sent = time.monotonic()
        try:
            app.wait_for(lambda: app.application() is not None, "the application is on the bus", timeout=60)
            app.find(*wanted, timeout=20)
            changed = time.monotonic()
            note(f"early input, {how} sent {(sent - start) * 1000:.0f} ms after the launch "
                 f"({(sent - mapped) * 1000:.0f} ms after the window was mapped): the page changed "
                 f"{(changed - sent) * 1000:.0f} ms later (goal: it changes); load {load_average():.1f}")
        except AssertionError:
            note(f"early input, {how} sent {(sent - start) * 1000:.0f} ms after the launch: LOST, the page did "
                 f"not change (goal: it changes); load {load_average():.1f}")
        app.stop()


def record_to_pill(app, maps):
    """Clicks the record page's Record button; returns (seconds to the pill, log offset before)."""
    main = app.window_id()
    before = mapped_windows(app)
    offset = len(app.log())
    button = recording.record_button(app)
    x, y = button.center()
    roadkit.move_pointer(x, y)
    mark = maps.mark()
    clicked = time.monotonic()
    roadkit.run(["xdotool", "click", "1"])
    try:
        shown = maps.wait_for_windows(lambda: mapped_windows(app) - before - {main}, mark,
                                      "the recording pill shows")
    except AssertionError:
        return None, clicked, offset
    return shown - clicked, clicked, offset


def no_pill(app, offset, what):
    """Says why a press on Record showed no pill within a minute (the probe's verdict, if it ran)."""
    verdict = re.findall(r"ActivePreflight: (?:completed|failed) .*", app.log()[offset:])
    note(f"{what}: NO PILL within 60 s" + (f"; the probe said: {verdict[-1]}" if verdict else "") +
         f"; load {load_average():.1f}")


def stop_to_editor(app, trace, label, keys):
    offset = len(app.log())
    stopped = time.monotonic()
    keys.press(recording.STOP_HOT_KEY)
    found = wait_log(app, ON_SCREEN, offset, timeout=120)
    shown = int(found.group(1)) / 1000
    figure(f"Stop to the editor's first picture, {label}", shown - stopped, None, "<= 1 s")
    steps, before = [], stopped
    for name, pattern in STOP_STEPS:
        mark = pattern.search(app.log(), offset)
        if mark:
            at = int(mark.group(1)) / 1000
            steps.append(f"{name} {(at - before) * 1000:.0f} ms")
            before = at
    note("  of which: " + ", ".join(steps))
    stall_figure(f"from Stop to the editor's first picture ({label})", trace, stopped, shown + 0.5)
    recording.wait_for_editor(app)
    return shown


def take_figures(args, home_options, trace_path):
    trace = StallTrace(trace_path)
    options = dict(home_options)
    options["env"] = {"BRIVEL_GUI_STALL_TRACE": trace_path}
    app = roadkit.Brivel(**options)
    # The log is the desktop's, shared with the launches before this one (learn_record_place's):
    # only this launch's mark says that the library shows.
    launched = len(app.log())
    maps, keys = MapWatcher(), KeySender()
    with app.start():
        try:
            record_and_stop(args, app, trace, launched, maps, keys)
        finally:
            maps.end()
            keys.end()
            if args.keep_log:
                with open(args.keep_log, "w") as kept:
                    kept.write(app.log()[launched:])


def record_and_stop(args, app, trace, launched, maps, keys):
    app.wait_for(lambda: CONTENT.search(app.log(), launched), "the library shows")
    # To the record page, and the first press: the probe recording runs first.
    opened = time.monotonic()
    app.click(app.find("push button", recording.RECORD["english"]))
    app.find("heading", recording.NEW_RECORDING["english"], timeout=30)
    stall_figure("opening the record page", trace, opened, time.monotonic() + 0.3)
    seconds, clicked, offset = record_to_pill(app, maps)
    if seconds is None:
        return no_pill(app, offset, "Record with the probe recording to the pill")
    began = wait_log(app, PROBE_BEGINS, offset)
    ended = wait_log(app, PROBE_ENDED, offset)
    live = wait_log(app, ENGINE_LIVE, ended.end())
    probe = (int(ended.group(1)) - int(began.group(1))) / 1000
    figure("Record with the probe recording to the pill", seconds, int(live.group(1)) / 1000 + probe,
           "the probe as short as its tracks allow")
    figure("  its probe recording" + (" (sound devices warm)" if args.warm_sound else " (sound devices idle)"),
           probe, None, "<= 1 s with warm devices")
    figure("  from the click to the probe's start", int(began.group(1)) / 1000 - clicked, None, "at once")
    stall_figure("around Record with the probe", trace, clicked, clicked + seconds + 0.5)
    time.sleep(2)
    stop_to_editor(app, trace, "a 2 s take", keys)

    # Again, with the approval fresh: no probe.
    back = time.monotonic()
    app.click(app.find("push button", BACK_TO_LIBRARY, timeout=30))
    app.find("push button", recording.RECORD["english"], timeout=30)
    stall_figure("leaving the editor for the library", trace, back, time.monotonic() + 0.5)
    app.click(app.find("push button", recording.RECORD["english"]))
    seconds, clicked, offset = record_to_pill(app, maps)
    if seconds is None:
        return no_pill(app, offset, "Record (countdown off, no probe) to the pill")
    live = wait_log(app, ENGINE_LIVE, offset)
    engine = int(live.group(1)) / 1000
    if PROBE_BEGINS.search(app.log(), offset):
        note("  (the approval was not fresh: a probe ran)")
    figure("Record (countdown off, no probe) to the pill", seconds, engine,
           "<= 1.2x the engine's own start-to-live")
    stall_figure("around Record", trace, clicked, clicked + seconds + 0.5)
    time.sleep(args.take_seconds)
    stop_to_editor(app, trace, f"a {args.take_seconds:.0f} s take", keys)


def learn_record_place(home_options):
    """Where the library's Record button lies in the window (run once, quietly)."""
    with roadkit.Brivel.launch(**home_options) as app:
        button = app.find("push button", recording.RECORD["english"], timeout=30)
        x, y = button.center()
        geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(app.window_id())])
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return x - int(values["X"]), y - int(values["Y"])


def playback_figures(args):
    binary = os.path.join(args.build, "bench", "playback_bench")
    if not os.path.exists(binary):
        note("playback: playback_bench is not built")
        return
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=1800)
    figures = [line.strip() for line in run.stdout.splitlines()
               if re.search(r"pictures shown|per second|per picture|offset|drift|GUI thread: most", line)]
    for line in figures:
        note(f"playback_bench: {line}")
    if run.returncode != 0 or not figures:
        # No figure is not a figure: say what the run left, rather than nothing.
        note(f"playback: playback_bench ended with status {run.returncode} and printed {len(figures)} figures")
        for line in (run.stderr.strip().splitlines() or ["(nothing on its error output)"])[-15:]:
            note(f"  {line}")
    note(f"playback: load {load_average():.1f} at its end")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--load", type=int, default=0, help="busy processes beside the bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--take-seconds", type=float, default=60)
    parser.add_argument("--playback", action="store_true", help="run playback_bench under the same load")
    parser.add_argument("--warm-sound", action="store_true", help="the sound devices run before the takes")
    parser.add_argument("--skip-launch", action="store_true")
    parser.add_argument("--skip-take", action="store_true")
    parser.add_argument("--keep-log", metavar="FILE", help="copy the takes' launch's log to FILE at its end "
                        "(its monotonic marks line up with a profiler's samples taken on CLOCK_MONOTONIC)")
    args = parser.parse_args()
    os.environ.setdefault("BRIVEL_APP", os.path.join(args.build, "BrivelKit", "BrivelApp", "app", "brivel"))
    os.environ.setdefault("BRIVEL_TOOL", os.path.join(args.build, "tools", "brivel-tool", "brivel-tool"))
    bare = os.path.join(args.build, "bench", "bare_quick_window")
    home = tempfile.mkdtemp(prefix="responsiveness-bench-")
    home_options = {"home": home}
    record_place = learn_record_place(home_options) if not args.skip_launch else None

    note(f"responsiveness_bench: {multiprocessing.cpu_count()} cores, {args.load} busy processes beside it")
    load = Load(args.load)
    warm = WarmSound() if args.warm_sound else None
    try:
        time.sleep(1 if args.load else 0)
        # The takes first: the launches then list a library with recordings in it.
        if not args.skip_take:
            take_figures(args, home_options, os.path.join(home, "gui-stalls.txt"))
        if not args.skip_launch:
            launch_figures(args, bare, home_options)
            early_input_figures(home_options, record_place)
        if args.playback:
            playback_figures(args)
    finally:
        if warm:
            warm.end()
        load.end()


if __name__ == "__main__":
    main()
