"""Dragging in the editor as a user does, with the pointer: a privacy region drawn, moved and
resized on the preview lands in edit.json with the dragged geometry, and a later "Black" is not
hidden by it; a trim of the end held while an autosave runs stays where the pointer holds it,
keeps edit.json free of it until the release, and is then one step of the undo history."""

import json
import os
import re
import time

import roadkit


def edit_json(package):
    with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
        return json.load(file)


def clock(seconds):
    """The editor's readout of a length: whole seconds, rounded."""
    whole = int(seconds + 0.5)
    return f"{whole // 60:02d}:{whole % 60:02d}"


def press_at(x, y):
    roadkit.move_pointer(x, y)
    roadkit.run(["xdotool", "mousedown", "1"])


def move_to(x, y, hold=0.05):
    roadkit.move_pointer(x, y)
    time.sleep(hold)  # the drag's pace, as a hand moves


def release():
    roadkit.run(["xdotool", "mouseup", "1"])


class EditorDragsRoad(roadkit.RoadTest):

    def open_take(self, seconds):
        app = roadkit.Brivel(language="english")
        self.addCleanup(self._finish, app)
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", str(seconds)], timeout=120)
        [package] = app.projects()
        app.start(args=["--open-latest"])
        app.find("push button", "Play", timeout=30)
        return app, package

    def test_drags_on_the_preview_and_the_timeline_land_in_edit_json_as_dragged(self):
        app, package = self.open_take(4)
        app.click(app.find("push button", "Privacy"))
        app.click(app.find("push button", "Draw a privacy region"))
        # The picture's drawing layer (the button beside it bears the same name while drawing).
        video = app.find(name="Stop drawing", predicate=lambda c: c.role != "push button")
        vx, vy, vw, vh = video.extents()
        # Draw from a quarter to the middle of the picture.
        x0, y0 = vx + vw // 4, vy + vh // 4
        x1, y1 = vx + vw // 2, vy + vh // 2
        app.drag((x0, y0), (x1, y1), steps=8)
        # The region on the picture (the privacy panel lists it under the same name).
        def on_picture(control):
            x, y = control.center()
            return vx <= x <= vx + vw and vy <= y <= vy + vh
        region = app.find("push button", "Region 1", timeout=10, predicate=on_picture)
        # Move it by a tenth of the picture each way, in many small steps.
        dx, dy = vw // 10, vh // 10
        cx, cy = region.center()
        press_at(cx, cy)
        for i in range(1, 21):
            move_to(cx + dx * i // 20, cy + dy * i // 20)
        release()
        # Resize it from its bottom-right corner by a twentieth each way.
        handles = app.wait_for(
            lambda: len(app.find_all("push button", "Region", predicate=on_picture)) == 4
            and app.find_all("push button", "Region", predicate=on_picture),
            "the selected region shows its four handles")
        corner = max(handles, key=lambda h: sum(h.center()))
        hx, hy = corner.center()
        ex, ey = vw // 20, vh // 20
        press_at(hx, hy)
        for i in range(1, 21):
            move_to(hx + ex * i // 20, hy + ey * i // 20)
        release()
        app.screenshot("privacy-dragged")
        expected = {"x": (x0 - vx + dx) / vw, "y": (y0 - vy + dy) / vh,
                    "width": (x1 - x0 + ex) / vw, "height": (y1 - y0 + ey) / vh}

        def stored():
            regions = edit_json(package).get("privacyRegions") or []
            return regions[0] if len(regions) == 1 else None
        tolerance = 4 / vw  # a few points of pointer placement
        app.wait_for(lambda: stored() and all(abs(stored()[k] - v) <= tolerance for k, v in expected.items()),
                     f"edit.json holds the region as dragged ({expected})", timeout=10)
        self.assertEqual(stored()["mode"], "blur")
        self.trim_the_end_while_an_autosave_runs(app, package, stored)

    def trim_the_end_while_an_autosave_runs(self, app, package, stored):
        def last_end():
            return edit_json(package)["segments"][-1]["end"]
        segments = edit_json(package)["segments"]
        full_end, length = segments[-1]["end"], segments[-1]["end"] - segments[0]["start"]
        rw = app.find("slider", "Timeline ruler").extents()[2]
        tx, ty = app.find("slider", "Trim the end").center()
        target = tx - rw // 4
        expected_end = full_end - length * (tx - target) / rw
        self.assertNotEqual(clock(length), clock(length - (full_end - expected_end)), "the trim shows in the readout")
        # The black choice makes the project dirty; the drag begins at once, so that the autosave
        # runs while the trim is held. Should the save win the race, the trim starts over.
        for mode in ("solid", "blur", "solid"):
            app.press(app.find("push button", "Black" if mode == "solid" else "Blur"))
            pressed_at = time.time()
            press_at(tx, ty)
            for i in range(1, 11):
                move_to(tx + (target - tx) * i // 10, ty)
            app.wait_for(lambda: stored()["mode"] == mode, "an autosave writes the change of mode", timeout=10)
            if os.path.getmtime(os.path.join(package, "edit.json")) > pressed_at:
                break
            move_to(tx, ty)
            release()
        else:
            self.fail("no autosave ran during the trim")
        self.assertAlmostEqual(last_end(), full_end, delta=1e-6, msg="the held trim stays out of edit.json")
        # The timeline fits the edit being trimmed to its width; the readout's total says which
        # edit is on show.
        readout = app.find(predicate=lambda c: re.fullmatch(r"\d\d:\d\d / \d\d:\d\d", c.name or ""))
        app.wait_for(lambda: readout.name.split(" / ")[1] == clock(length - (full_end - expected_end)),
                     f"the readout's total shows the trimmed edit, not the autosaved one ({readout.name})")
        app.screenshot("trim-held-through-autosave")
        release()
        app.wait_for(lambda: abs(last_end() - expected_end) <= 0.1,
                     f"edit.json ends the edit at {expected_end:.2f} s, where the trim was let go", timeout=10)
        app.key("ctrl+z")
        app.wait_for(lambda: abs(last_end() - full_end) <= 1e-6, "one undo takes the whole trim back", timeout=10)
        self.assertEqual(stored()["mode"], mode, "the change before the trim stays")


if __name__ == "__main__":
    roadkit.main()
