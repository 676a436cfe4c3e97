"""Devices as a user's machine has them, on the real application: a machine without a camera gets
a launcher that shows none, and Return records the screen and the microphone, with every click; a chosen microphone
unplugged while the launcher shows is named by the checks at the press, and the microphone track
never holds the system's sound; the screen menu's window list says when it is empty and offers a
window opened while it shows within 2 s."""

import json
import math
import os
import re
import subprocess
import time

import recording
import roadkit

CAMERA = {"english": "Camera", "russian": "Камера"}
NO_CAMERA = {"english": "No camera", "russian": "Нет камеры"}
CLOSE = {"english": "Close", "russian": "Закрыть"}
NO_WINDOWS = {"english": "No windows to record. A window you open shows up here.",
              "russian": "Нет окон для записи. Открытое окно появится здесь."}
SCREEN = {"english": "Screen", "russian": "Экран"}
WINDOW = {"english": "Window", "russian": "Окно"}
MICROPHONE = {"english": "Microphone", "russian": "Микрофон"}
GONE = {"english": "The microphone “RoadMic” is not connected.",
        "russian": "Микрофон «RoadMic» не подключён."}
# The launcher offers the machine's own cameras only (not the synthetic test camera).
NO_TEST_CAMERA = {"BRIVEL_SYNTHETIC_CAMERA": "0"}


def has_video_device():
    return any(name.startswith("video") for name in os.listdir("/dev"))


def tracks(package):
    """The roles of a package's media tracks, with their chunk files."""
    found = {}
    for track in recording.manifest(package)["mediaTracks"]:
        found.setdefault(track["role"], []).extend(os.path.join(package, c["relativePath"]) for c in track["chunks"])
    return found


def load_microphone(name):
    """A second microphone of the sound server, fed by a sink of its own; returns its modules."""
    feed = roadkit.run(["pactl", "load-module", "module-null-sink", f"sink_name={name}_feed", "rate=48000"]).strip()
    source = roadkit.run(["pactl", "load-module", "module-remap-source", f"master={name}_feed.monitor",
                          f"source_name={name}", f"source_properties=device.description={name}"]).strip()
    return [source, feed]


def play_tone(sink, frequency, seconds=90):
    """Plays a sine tone into a sink of the sound server until the test ends."""
    path = os.path.join(roadkit.artifacts_dir(), f"tone-{frequency}.wav")
    if not os.path.exists(path):
        roadkit.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate=48000",
                     "-t", str(seconds), path])
    player = subprocess.Popen(["paplay", f"--device={sink}", path])
    return player


def tone_levels(path, frequencies):
    """The share of a sound file's energy at each frequency (Goertzel, over its mono samples)."""
    rate = 8000
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-ar", str(rate), "-f", "s16le", "-"],
                         capture_output=True, check=True, timeout=60).stdout
    samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw) - 1, 2)]
    total = sum(x * x for x in samples) * len(samples) / 2 or 1
    levels = {}
    for frequency in frequencies:
        k = 2 * math.cos(2 * math.pi * frequency / rate)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + k * s1 - s2, s1
        levels[frequency] = (s1 * s1 + s2 * s2 - k * s1 * s2) / total
    return levels


class DevicesRoad(roadkit.RoadTest):

    def open_launcher(self, language, **options):
        app = self.launch(language=language, env=NO_TEST_CAMERA, **options)
        app.click(app.find("push button", recording.RECORD[language], timeout=20))
        recording.record_button(app)
        return app

    def play_tones(self):
        """The system plays one tone, the microphone hears another."""
        for player in (play_tone("sys_out", 1000), play_tone("mic_feed", 440)):
            self.addCleanup(lambda p=player: (p.kill(), p.wait()))

    def test_without_a_camera_return_records_screen_microphone_and_every_click(self):
        if has_video_device():
            self.skipTest("this machine has a video device")
        self.play_tones()
        app = self.open_launcher("english")
        self.assert_no_camera(app)
        app.key("Return")
        app.wait_for(lambda: recording.LIVE in app.log(), "the take records", timeout=60)
        # Twenty quick clicks on the desktop during the take, each timed on the host clock.
        roadkit.move_pointer(300, 900)
        clicks = []
        for i in range(20):
            before = time.clock_gettime(time.CLOCK_MONOTONIC)
            roadkit.run(["xdotool", "click", "1"])
            clicks.append((before, time.clock_gettime(time.CLOCK_MONOTONIC)))
            time.sleep(0.04 + 0.007 * i)  # clicks at a pace of their own, each kept
        time.sleep(0.5)  # the take's length after the last click
        recording.stop_take(app)
        recording.wait_for_editor(app)
        project = app.projects()[-1]
        found = tracks(project)
        self.assertNotIn("camera", found)
        # The desktop stands still, so the screen track holds few pictures; they decode.
        self.assertGreater(recording.duration(project), 2.0)
        self.assertTrue(roadkit.decode_frames(found["screen"][0], size=(64, 36)), "the screen decodes")
        # The microphone track holds what the microphone hears, never the system's sound.
        microphone = tone_levels(found["microphone"][0], (440, 1000))
        system = tone_levels(found["systemAudio"][0], (440, 1000))
        self.assertGreater(system[1000], 0.3, f"the system audio track holds the system's tone: {system}")
        self.assertGreater(microphone[440], 0.3, f"the microphone track holds what the microphone hears: {microphone}")
        self.assertLess(microphone[1000], 0.01, f"no system sound in the microphone track: {microphone}")
        # Every click is in the cursor track, within 20 ms of when it happened.
        with open(os.path.join(project, "cursor.json"), encoding="utf-8") as file:
            events = json.load(file)["events"]
        with open(os.path.join(project, "recording.json"), encoding="utf-8") as file:
            start = json.load(file)["sessionStartHostTime"]
        downs = [start + e["t"] for e in events if e["type"] == "down"]
        ups = [start + e["t"] for e in events if e["type"] == "up"]
        self.assertEqual((len(downs), len(ups)), (20, 20), events)
        for i, ((before, after), down, up) in enumerate(zip(clicks, downs, ups)):
            self.assertGreaterEqual(down, before - 0.02, f"click {i}")
            self.assertLessEqual(up, after + 0.02, f"click {i}")
            self.assertLessEqual(down, up, f"click {i}")

    def assert_no_camera(self, app):
        if has_video_device():
            return
        language = app.language
        app.find("push button", f"{CAMERA[language]}, {NO_CAMERA[language]}", timeout=15)
        self.assertFalse(app.find("check box", CAMERA[language]).checked, "the camera switch is off")
        app.screenshot("no-camera")

    def test_an_unplugged_microphone_is_named_and_a_window_opened_later_is_offered(self):
        modules = load_microphone("RoadMic")
        self.addCleanup(lambda: [roadkit.run(["pactl", "unload-module", m], check=False) for m in modules])
        language = "russian"
        app = self.open_launcher(language)
        self.assert_no_camera(app)
        app.click(app.find("push button", re.compile(f"^{MICROPHONE[language]}, "), timeout=15))
        app.click(app.find(name="RoadMic", timeout=10))
        app.find("push button", f"{MICROPHONE[language]}, RoadMic", timeout=10)
        for module in modules:
            roadkit.run(["pactl", "unload-module", module])
        modules.clear()

        app.key("Return")
        gone = re.compile(re.escape(GONE[language]))
        app.find(name=gone, timeout=20)
        app.screenshot("microphone-gone")

        # No take began; the checks close, and the row still names the missing microphone.
        close = max(app.find_all("push button", CLOSE[language]), key=lambda c: c.extents()[0])
        app.click(close)
        app.wait_for(lambda: not app.exists(name=gone), "the checks close")
        app.find("push button", f"{MICROPHONE[language]}, RoadMic (не подключено)", timeout=10)
        self.assertNotIn(recording.LIVE, app.log())
        self.assertEqual(app.projects(), [])

        # The screen menu's window list is empty (this application's own window is not offered)
        # and says so; a window opened while it shows is offered within 2 s, and can be chosen.
        app.click(app.find("push button", re.compile(f"^{SCREEN[language]}, "), timeout=10))
        app.click(app.find("radio button", WINDOW[language], timeout=10))
        app.find(name=NO_WINDOWS[language], timeout=10)
        app.screenshot("no-windows")
        window = subprocess.Popen(["zenity", "--info", "--title", "Road window", "--text", "road"])
        self.addCleanup(lambda: (window.kill(), window.wait()))
        shown = roadkit.wait_for(lambda: roadkit.run(["xdotool", "search", "--onlyvisible", "--pid", str(window.pid)],
                                                     check=False).split(), "the new window shows")
        opened = time.monotonic()
        roadkit.run(["xdotool", "windowmove", shown[0], "40", "40"], check=False)  # beside the menu
        row = app.find(name="Road window", timeout=3)
        self.assertLessEqual(time.monotonic() - opened, 2.0, "the window is offered within 2 s")
        app.screenshot("window-offered")
        app.click(row)
        app.find("push button", f"{SCREEN[language]}, Road window", timeout=10)


if __name__ == "__main__":
    roadkit.main()
