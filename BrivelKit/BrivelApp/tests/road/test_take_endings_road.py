"""Takes that end the way the user asked, on the real application: a take deleted from its pill
brings the launcher back, with a camera and without; a restarted take leaves only the new take;
the stop key ends a camera-only take; the take being recorded is not listed in the library as a
damaged recording, and its stop opens it in the editor; the bubble shows the camera in the shape
the take records; a take in which the system's sound brought nothing is not said to have lost a part;
a take stopped opens in the editor even when the editor showed another before; the main window
steps aside as the take starts and comes back showing its editor."""

import ctypes
import os
import re
import time

import recording
import roadkit

NO_CAMERA = {"BRIVEL_SYNTHETIC_CAMERA": "0"}
TEXTS = {
    "english": {"lost": "part of the recording was lost", "delete": "Cancel", "confirmDelete": "Delete", "restart": "Restart", "library": "My recordings",
                "cameraOnly": "Camera only"},
    "russian": {"lost": "часть записи потеряна", "delete": "Отмена", "confirmDelete": "Удалить", "restart": "Начать заново", "library": "Мои записи",
                "cameraOnly": "Только камера"},
}


def press_in_pill(app, name):
    """Presses a button of the recording pill (the bubble's or the panel's) through the bus; returns
    its place on the screen."""
    control = app.find(name=name, timeout=20, predicate=lambda c: c.role in ("push button", "button"))
    place = control.extents()
    app.press(control)
    return place


def answer_question(app, name, pill_button=None):
    """Presses the answer of the pill's question (delete or restart) through the bus: the button of
    that name that is not the pill's own (`pill_button`, its place)."""
    app.press(app.find("push button", name, timeout=20, predicate=lambda c: c.extents() != pill_button))


def main_window_shown(app, main):
    return main in app.window_ids()


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


def shape_contains(window, x, y):
    """Whether the point (x, y) of an X window lies inside its bounding shape."""
    x11, display, _ = roadkit._x_display()
    xext = ctypes.CDLL("libXext.so.6")
    xext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    count, ordering = ctypes.c_int(), ctypes.c_int()
    rects = xext.XShapeGetRectangles(display, window, 0, ctypes.byref(count), ctypes.byref(ordering))
    found = any(rects[i].x <= x < rects[i].x + rects[i].width and rects[i].y <= y < rects[i].y + rects[i].height
                for i in range(count.value))
    x11.XFree.argtypes = [ctypes.c_void_p]
    if rects:
        x11.XFree(rects)
    return found


def default_sink():
    return roadkit.run(["pactl", "get-default-sink"]).strip()


class TakeEndingsRoad(roadkit.RoadTest):

    def open_record_page(self, app):
        app.click(app.find("push button", "Record your first video" if app.language == "english"
                           else "Записать первое видео", timeout=30))
        return recording.record_button(app)

    def test_a_deleted_take_brings_the_launcher_back(self):
        for language, env in (("english", {}), ("russian", NO_CAMERA)):
            with self.subTest(language=language, camera=not env):
                texts = TEXTS[language]
                app = self.launch(language=language, env=env)
                self.open_record_page(app)
                main = app.window_id()
                recording.start_take(app)
                app.wait_for(lambda: not main_window_shown(app, main), "the main window steps aside")
                press_in_pill(app, texts["delete"])
                app.screenshot(f"delete-question-{'camera' if not env else 'no-camera'}")
                answer_question(app, texts["confirmDelete"])
                # The main window comes back on the record page, the launcher ready for a take.
                app.wait_for(lambda: main_window_shown(app, main), "the main window comes back", timeout=20)
                recording.record_button(app)
                app.screenshot(f"after-delete-{'camera' if not env else 'no-camera'}")
                self.assertEqual(app.projects(), [], "nothing of the deleted take is kept")
                # And it records the next take.
                recording.start_take(app)
                recording.stop_take(app)
                recording.wait_for_editor(app)
                self.assertEqual(len(app.projects()), 1)
                app.stop()

    def test_a_restarted_take_leaves_only_the_new_take(self):
        app = self.launch()
        self.open_record_page(app)
        recording.start_take(app)
        first = app.log().count(recording.LIVE)
        time.sleep(1)  # the take's length
        pill_button = press_in_pill(app, TEXTS["english"]["restart"])
        app.screenshot("restart-question")
        answer_question(app, TEXTS["english"]["restart"], pill_button)
        app.wait_for(lambda: app.log().count(recording.LIVE) > first, "the new take records", timeout=60)
        time.sleep(1)  # the take's length
        recording.stop_take(app)
        recording.wait_for_editor(app)
        projects = app.projects()
        self.assertEqual(len(projects), 1, projects)
        with open(os.path.join(projects[0], "recording.json"), encoding="utf-8") as file:
            self.assertIn('"finalized"', file.read())

    def test_the_stop_key_ends_a_camera_only_take(self):
        app = self.launch()
        self.open_record_page(app)
        app.click(app.find(name=TEXTS["english"]["cameraOnly"], timeout=20))
        recording.start_take(app)
        time.sleep(1)  # the take's length
        recording.stop_take(app)
        recording.wait_for_editor(app)
        self.assertEqual(recording.manifest(app.projects()[0])["recordingMode"], "cameraOnly")

    def test_the_take_being_recorded_is_not_listed_as_damaged(self):
        roadkit.start_tray_host()
        app = self.launch(language="russian")
        self.open_record_page(app)
        recording.start_take(app)
        icon = app.wait_for(lambda: roadkit.tray_icon(app), "the tray icon shows", timeout=10)
        roadkit.open_tray_menu(app, icon)
        roadkit.run(["xdotool", "key", "--delay", "150", "Down", "Return"])  # My recordings
        app.find("heading", TEXTS["russian"]["library"], timeout=20)
        app.screenshot("library-during-take")
        names = app.names()
        self.assertFalse([n for n in names if "Прервано" in n or "couldn" in n], names)
        recording.stop_take(app)
        recording.wait_for_editor(app)
        app.screenshot("editor-after-stop")

    def test_the_bubble_shows_the_shape_the_take_records(self):
        app = self.launch(settings={"launcherSelfViewShape": "rectangle"})
        self.open_record_page(app)
        main = app.window_id()
        recording.start_take(app)
        app.wait_for(lambda: [w for w in app.window_ids() if w != main], "the bubble shows")
        bubble = max((w for w in recording.visible_windows(app) if w[0] != main), key=lambda w: w[1] * w[2])
        window, width, _ = bubble
        app.screenshot("square-bubble")
        # The picture is 180 wide, centred over the pill: its top-left corner is inside the window.
        corner = ((width - 180) // 2 + 2, 2)
        self.assertTrue(shape_contains(window, *corner), "a square camera has square corners")
        recording.stop_take(app)
        recording.wait_for_editor(app)
        with open(os.path.join(app.projects()[0], "edit.json"), encoding="utf-8") as file:
            self.assertIn('"shape":"square"', file.read().replace(" ", ""))

    def test_a_take_without_system_sound_is_whole(self):
        # A sink that plays nothing and is suspended gives its monitor no sound: the system sound
        # track ends before its first sample, as in a take stopped at once. Nothing was lost.
        sink = default_sink()
        roadkit.run(["pactl", "suspend-sink", sink, "1"])
        self.addCleanup(roadkit.run, ["pactl", "suspend-sink", sink, "0"], check=False)
        for language in ("english", "russian"):
            with self.subTest(language=language):
                app = self.launch(language=language)
                self.open_record_page(app)
                recording.record_take(app, seconds=1.0)
                recording.wait_for_editor(app)
                app.wait_for(lambda: "RecordingSession.stop: verdict" in app.log().split(recording.LIVE)[-1],
                             "the take's verdict is logged")
                app.screenshot("take-without-system-sound")
                said = [n for n in app.names() if TEXTS[language]["lost"] in n.lower()]
                self.assertEqual(said, [], "nothing of the take was lost")
                package = app.projects()[-1]
                verdict = roadkit.run([roadkit.brivel_tool(), "check", package], check=False)
                self.assertIn("verdict: OK", verdict)
                app.stop()

    def test_a_stopped_take_opens_in_the_editor_that_showed_another(self):
        app = self.launch()
        self.open_record_page(app)
        recording.record_take(app, seconds=1.0)
        recording.wait_for_editor(app)
        first = app.projects()
        app.click(app.find("push button", "Back to Library", timeout=10))
        app.click(app.find("push button", "Record", timeout=20))
        recording.record_take(app, seconds=5.0)
        app.wait_for(lambda: len(app.projects()) == 2 and os.path.exists(
            os.path.join([p for p in app.projects() if p not in first][0], "project.json")),
            "the second take is saved", timeout=60)
        second = [p for p in app.projects() if p not in first][0]
        total = int(recording.duration(second))

        def shown_total():
            for name in app.names():
                match = re.fullmatch(r"\d\d:\d\d / (\d\d):(\d\d)", name)
                if match:
                    return int(match.group(1)) * 60 + int(match.group(2))
            return None
        app.wait_for(lambda: shown_total() in (total, total + 1), f"the editor shows the {total} s take",
                     timeout=60)
        app.screenshot("editor-after-second-take")

    def test_the_main_window_steps_aside_as_the_take_starts_and_comes_back_drawn(self):
        app = self.launch()
        self.open_record_page(app)
        main = app.window_id()
        geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(main)])
        box = {k: int(v) for k, v in (line.split("=", 1) for line in geometry.split() if "=" in line)
               if k in ("X", "Y", "WIDTH", "HEIGHT")}
        takes = app.log().count(recording.LIVE)
        app.click(recording.record_button(app))
        # From the press until the take records: never the main window beside the pill and bubble
        # (a blank page in the main window while the take starts).
        beside = []
        while app.log().count(recording.LIVE) == takes:
            shown = app.window_ids()
            if main in shown and len(shown) > 1:
                beside.append(len(shown))
            self.assertTrue(app.running)
        self.assertEqual(beside, [], "the main window showed beside the take's windows")
        time.sleep(1)  # the take's length: a second of pictures for the editor to open
        recording.stop_take(app)
        # Once back, the window's body is drawn: never mostly black.
        deadline = time.time() + 60
        blank = []
        while time.time() < deadline and not app.exists("push button", "Actions"):
            if main in app.window_ids():
                width, height, raw = roadkit.grab_region(box["X"] + box["WIDTH"] // 4, box["Y"] + box["HEIGHT"] // 4,
                                                         box["WIDTH"] // 2, box["HEIGHT"] // 2)
                dark = sum(1 for i in range(0, len(raw), 3 * 7) if max(raw[i:i + 3]) < 16) * 7 * 3 / len(raw)
                if dark > 0.5:
                    blank.append(round(dark, 2))
                    roadkit.write_png(os.path.join(roadkit.artifacts_dir(), "blank-main-window.png"),
                                      (width, height, raw))
        recording.wait_for_editor(app)
        self.assertEqual(blank, [], "the main window came back with a black body")


if __name__ == "__main__":
    roadkit.main()
