"""Dragging on the editor's preview as a user does, with the pointer: a privacy region drawn,
moved and resized on the preview lands in edit.json with the dragged geometry."""

import json
import os
import time

import roadkit


def edit_json(package):
    with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
        return json.load(file)


def press_at(x, y):
    roadkit.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"])


def move_to(x, y, hold=0.05):
    roadkit.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
    time.sleep(hold)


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

    def test_a_privacy_region_drawn_moved_and_resized_lands_in_edit_json_as_dragged(self):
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


if __name__ == "__main__":
    roadkit.main()
