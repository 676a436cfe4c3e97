"""Drawing during a take on the real application, on a desktop without a compositing manager (the
test desktop has none): Ctrl+Alt+D brings the pen and the toolbar, a stroke drawn with the pointer
shows on the screen, Done clicked twice ends the pen without stopping the take (Stop stays where
it was), Ctrl+Alt+S stops, and the stroke is in the take's last recorded picture.

BRIVEL_ROAD_LANGUAGE=russian runs it in Russian (for the screenshots)."""

import os
import subprocess
import time

import recording
import roadkit

TOOLBAR = {"english": "Drawing tools", "russian": "Инструменты рисования"}
DONE = {"english": "Done", "russian": "Готово"}
STOP = {"english": "Stop recording", "russian": "Остановить запись"}
INK = (0xF4, 0x3F, 0x5E)  # the palette's first colour, the pen's ink at the start
# The stroke: across the middle of the display, from left to right, in desktop pixels.
STROKE_Y = 540
STROKE_FROM, STROKE_TO = 500, 1400


def near_ink(pixel, tolerance=90):
    return sum(abs(a - b) for a, b in zip(pixel, INK)) <= tolerance


class DrawingRoad(roadkit.RoadTest):

    def test_a_stroke_drawn_during_a_take_is_recorded_and_done_leaves_the_take_running(self):
        app = self.launch(language=os.environ.get("BRIVEL_ROAD_LANGUAGE", "english"))
        language = app.language
        app.click(app.find("push button", recording.RECORD[language]))
        main = app.window_id()
        recording.start_take(app)
        app.wait_for(lambda: main not in app.window_ids(), "the main window steps aside")

        # The pen by its hot key: the toolbar comes with its Done button.
        roadkit.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+d"])
        toolbar = app.find("tool bar", TOOLBAR[language], timeout=10)
        done = app.find("push button", DONE[language], within=toolbar)
        stop = app.find("push button", STOP[language], within=toolbar)
        stop_place = stop.extents()

        # A stroke, the pointer moving as a hand moves it; it shows on the live desktop at once.
        app.drag((STROKE_FROM, STROKE_Y), (STROKE_TO, STROKE_Y), steps=30, hold=0.016)
        app.wait_for(lambda: near_ink(app.grab().pixel((STROKE_FROM + STROKE_TO) // 2, STROKE_Y)),
                     "the stroke shows on the screen", timeout=5)
        app.screenshot("pen")

        # Done twice, as a hurried double click: the pen ends, the take goes on, Stop has not moved.
        app.click(done, repeat=2)
        app.wait_for(lambda: not app.exists("push button", DONE[language], within=toolbar), "Done goes away")
        time.sleep(0.5)  # room for a stop that must not come: nothing to wait for
        self.assertNotIn(main, app.window_ids(), "the double click on Done stopped the take")
        self.assertEqual(app.find("push button", STOP[language], within=toolbar).extents(), stop_place)
        app.screenshot("done")

        recording.stop_take(app)
        recording.wait_for_editor(app)
        projects = app.projects()
        self.assertEqual(len(projects), 1, projects)
        screen = [t for t in recording.manifest(projects[0])["mediaTracks"] if t["role"] == "screen"]
        self.assertTrue(screen and screen[0]["chunks"], os.listdir(projects[0]))
        newest = max(screen[0]["chunks"], key=lambda c: float(c["sessionStart"]))
        chunk = os.path.join(projects[0], newest["relativePath"])
        # The last recorded picture, at the display's size: the stroke is burned in.
        raw = subprocess.run(["ffmpeg", "-v", "error", "-sseof", "-0.3", "-i", chunk, "-frames:v", "1", "-vf",
                              "scale=1920:1080", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, timeout=60, check=True).stdout
        picture = roadkit.Picture(1920, 1080, raw)
        for x in range(STROKE_FROM + 50, STROKE_TO - 50, 150):
            found = any(near_ink(picture.pixel(x, STROKE_Y + dy)) for dy in range(-3, 4))
            self.assertTrue(found, f"the stroke at x {x} of the last recorded picture")


if __name__ == "__main__":
    roadkit.main()
