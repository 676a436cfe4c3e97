"""The desktop around a take, on the real application: the tray icon is filled exactly while a take
records; launching Brivel again during a take brings the take's panel forward and leaves the main
window aside; a take whose microphone fails as it starts leaves no floating bubble behind."""

import re
import subprocess
import time

import recording
import roadkit


def accent_pixels(window):
    """How many strongly coloured pixels an X window shows (the tray icon's tinted symbol)."""
    size = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(window)])
    values = dict(line.split("=", 1) for line in size.split() if "=" in line)
    width, height = int(values["WIDTH"]), int(values["HEIGHT"])
    raw = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=30, check=True).stdout
    count = 0
    for i in range(0, min(len(raw), width * height * 3) - 2, 3):
        r, g, b = raw[i], raw[i + 1], raw[i + 2]
        if max(r, g, b) - min(r, g, b) > 90:
            count += 1
    return count


BACK_TO_LIBRARY = "Back to Library"


class RecordingShellRoad(roadkit.RoadTest):

    def start_tray(self):
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", "48", "--SetDockType", "true", "--transparent", "false",
                                 "--tint", "0xffffff"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (tray.terminate(), tray.wait(10)))
        roadkit.wait_for(lambda: roadkit.run(["xdotool", "search", "--pid", str(tray.pid)], check=False).strip(),
                         "the tray is up", timeout=10)
        return tray

    def tray_icon(self, app):
        """The application's window inside the tray: its only small mapped window."""
        def small():
            found = [w for w, width, height in recording.visible_windows(app) if 0 < width <= 64 and 0 < height <= 64]
            return found[0] if found else None
        return app.wait_for(small, "the status icon shows in the tray", timeout=20)

    def test_the_tray_icon_is_filled_exactly_while_a_take_records(self):
        self.start_tray()
        app = self.launch()
        icon = self.tray_icon(app)
        # The icon window maps before the tray has it painted.
        idle = app.wait_for(lambda: accent_pixels(icon), "the outline shows", timeout=10)
        app.click(app.find("push button", "Record"))
        recording.start_take(app)
        app.wait_for(lambda: accent_pixels(icon) > idle * 1.25, "the icon fills while recording", timeout=10)
        recording_pixels = accent_pixels(icon)
        app.screenshot("recording")
        recording.stop_take(app)
        recording.wait_for_editor(app)
        app.wait_for(lambda: accent_pixels(icon) < recording_pixels / 1.25, "the icon is an outline again", timeout=10)
        # A click on the icon with no take brings the main window forward.
        main = app.window_id()
        roadkit.run(["xdotool", "windowminimize", "--sync", str(main)], check=False)
        app.wait_for(lambda: app.window_id() != main, "the main window is minimised")
        app.click(_center(icon))
        app.wait_for(lambda: app.window_id() == main, "the tray brings the main window back")

    def test_a_second_launch_during_a_take_brings_the_recording_panel_forward(self):
        app = self.launch()
        main = app.window_id()
        app.click(app.find("push button", "Record"))
        recording.start_take(app)
        app.wait_for(lambda: main not in app.window_ids(), "the main window steps aside")
        panels = app.window_ids()
        self.assertTrue(panels, "the take's panel shows")
        # Another application's window over the panel.
        cover = subprocess.Popen(["xmessage", "-geometry", "1920x1080+0+0", "over the panel"])
        self.addCleanup(lambda: (cover.terminate(), cover.wait(10)))
        roadkit.wait_for(lambda: roadkit.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                             check=False).strip(), "the covering window shows")
        self.assertEqual(app.launch_again(), 0, "the second launch hands over to the running one")
        app.wait_for(lambda: "AppDelegate.reopen: a take is recording" in app.log(), "the running one answers")
        time.sleep(1)  # room for the main window to come back, which it must not: nothing to wait for
        self.assertNotIn(main, app.window_ids(), "the main window stays aside during the take")
        covering = [int(w) for w in roadkit.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"]).split()]
        order = recording.stacking_order()
        ours = [w for w in order if w in app.window_ids()]
        if ours and covering and covering[0] in order:
            self.assertGreater(order.index(ours[-1]), order.index(covering[0]), "the panel is in front")
        app.screenshot("panel-forward")
        recording.stop_take(app)
        recording.wait_for_editor(app)

    def test_a_take_whose_microphone_fails_as_it_starts_leaves_no_bubble(self):
        app = self.launch()
        app.click(app.find("push button", "Record"))
        # The virtual microphone, chosen by name; a first take passes the probe with it.
        app.click(app.find(name=re.compile(r"^Microphone, "), timeout=20))
        app.click(app.find(name="VirtualMic", timeout=10))
        recording.record_take(app, seconds=2)
        recording.wait_for_editor(app)
        # The microphone stays listed but delivers nothing (the sound server holds it suspended):
        # the next start (its approval still fresh) fails on it. (A microphone that is gone
        # altogether is named by the checks at the press, before any start.)
        roadkit.run(["pactl", "suspend-sink", "mic_feed", "1"])
        roadkit.run(["pactl", "suspend-source", "virt_mic", "1"])
        # The desktop is shared with the tests after this one: they record with the microphone.
        self.addCleanup(roadkit.run, ["pactl", "suspend-source", "virt_mic", "0"])
        self.addCleanup(roadkit.run, ["pactl", "suspend-sink", "mic_feed", "0"])
        app.click(app.find("push button", BACK_TO_LIBRARY, timeout=10))
        app.click(app.find("push button", "Record", timeout=20))
        app.click(recording.record_button(app))
        app.wait_for(lambda: "RecorderViewModel.startRecording: failed:" in app.log(), "the start fails", timeout=60)
        time.sleep(2)  # a late camera picture would bring the bubble up now
        main = app.window_id()
        windows = recording.visible_windows(app)
        self.assertEqual([w for w, _, _ in windows if w != main], [],
                         f"nothing floats beside the main window: {windows}")
        app.screenshot("failed-start")


def _center(window):
    geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(window)])
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    return int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + int(values["HEIGHT"]) // 2


if __name__ == "__main__":
    roadkit.main()
