"""Placing the camera in the editor as a user does: a corner chosen in the layout panel, its undo
with Ctrl+Z and the switch to a column beside the screen each move the camera across the preview
through the places in between, over about half a second, instead of at one step; edit.json holds
the new placement. Then the camera's background blurred in the camera panel softens the camera's
picture (the test camera's pattern has no person in it): the picture work loads only after start."""

import json
import os
import subprocess
import time

import roadkit

FOLLOW = 0.9  # seconds the preview is watched after a change: the camera rests after about 0.6 s


def edit_json(package):
    with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
        return json.load(file)


def changed(a, b, step=3, threshold=40):
    """How many pixels (of every step-th row and column) differ between two grabs of one region."""
    width, height, x, y = a[0], a[1], a[2], b[2]
    count = 0
    for row in range(0, height, step):
        base = row * width * 3
        for column in range(0, width, step):
            i = base + column * 3
            if max(abs(x[i] - y[i]), abs(x[i + 1] - y[i + 1]), abs(x[i + 2] - y[i + 2])) > threshold:
                count += 1
    return count


def still(region):
    """The preview's picture when it holds still for a moment; None while it moves."""
    first = roadkit.grab_region(*region)
    time.sleep(0.15)  # the moment the picture must hold still for
    return first if changed(first, roadkit.grab_region(*region)) == 0 else None


def detail(grab, step=2):
    """The mean difference between horizontally neighbouring pixels (every step-th row): what a blur
    takes away."""
    width, height, raw = grab
    total, count = 0, 0
    for row in range(0, height, step):
        base = row * width * 3
        for i in range(base, base + (width - 1) * 3, 3):
            total += abs(raw[i] - raw[i + 3]) + abs(raw[i + 1] - raw[i + 4]) + abs(raw[i + 2] - raw[i + 5])
            count += 1
    return total / max(count, 1)


class CameraSpringRoad(roadkit.RoadTest):

    def follow(self, app, press, region, label):
        """Presses (a control by the pointer, or a key chord), then grabs the preview as fast as
        the display gives it; returns the picture before, the grabs and the picture at rest."""
        before = roadkit.grab_region(*region)
        if isinstance(press, str):
            app.activate()
            command = ["xdotool", "key", "--clearmodifiers", press]
        else:
            x, y = press.center()
            roadkit.move_pointer(x, y)
            command = ["xdotool", "click", "1"]
        began = time.monotonic()
        subprocess.run(command, check=True, timeout=10)
        grabs = []
        while time.monotonic() - began < FOLLOW:
            grabs.append(roadkit.grab_region(*region))
            time.sleep(0.015)  # the processor is left to the application between grabs
        after = app.wait_for(lambda: still(region), f"the preview holds still after {label}", timeout=5,
                             interval=0.05)
        if label != "undo":
            app.screenshot(f"{label}-at-rest")
        return before, grabs, after

    def assertMoved(self, before, grabs, after, what, label):
        """Some grabs show the camera on its way: unlike where it was and where it rests. The one
        farthest from both is kept as <label>-moving."""
        distance = changed(before, after)
        self.assertGreater(distance, 100, f"{what}: the picture changes")
        away = [min(changed(g, before), changed(g, after)) for g in grabs]
        between = [a for a in away if a > distance * 0.2]
        print(f"{what}: {len(grabs)} grabs, {len(between)} on the way")
        test = os.environ.get("BRIVEL_ROAD_TEST", "road")
        roadkit.write_png(os.path.join(roadkit.artifacts_dir(), f"{test}-{label}-moving.png"),
                          grabs[away.index(max(away))])
        self.assertGreaterEqual(len(between), 3, f"{what}: the camera jumped")

    def test_the_camera_moves_to_a_corner_back_on_undo_and_into_a_column_then_its_background_blurs(self):
        app = roadkit.Brivel(language="english")
        self.addCleanup(self._finish, app)
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", "2",
                     "--camera", "synthetic"], timeout=120)
        [package] = app.projects()
        camera = edit_json(package)["cameraLayer"]
        self.assertEqual((camera["layout"], camera["x"], camera["y"]), ("overlay", 85, 85))
        app.start(args=["--open-latest"])
        app.find("push button", "Play", timeout=30)
        app.click(app.find("push button", "Layout"))
        region = app.find(name="Video preview").extents()
        app.find(name="Camera bubble")

        def drawn():
            """The picture with its camera, once it holds still (the take's screen is black)."""
            picture = still(region)
            return picture if picture and sum(1 for v in picture[2][::30] if v > 80) > 100 else None
        app.wait_for(drawn, "the preview shows the take with its camera", timeout=20)

        def stored(wanted):
            def holds():
                camera = edit_json(package)["cameraLayer"]
                return (camera["layout"], camera["x"], camera["y"]) == wanted
            return holds

        first, grabs, after = self.follow(app, app.find("push button", "Top left corner"), region, "corner")
        self.assertMoved(first, grabs, after, "to the top left corner", "corner")
        app.wait_for(stored(("overlay", 15, 15)), "edit.json holds the corner", timeout=10)

        before, grabs, after = self.follow(app, "ctrl+z", region, "undo")
        self.assertMoved(before, grabs, after, "back on undo", "undo")
        app.wait_for(lambda: changed(roadkit.grab_region(*region), first) <= changed(first, before) * 0.02,
                     "the camera rests where it was", timeout=5)

        before, grabs, after = self.follow(app, app.find("radio button", "Left"), region, "column")
        self.assertMoved(before, grabs, after, "into the left column", "column")
        app.wait_for(stored(("left", 85, 85)), "edit.json holds the column", timeout=10)

        # The test camera's frame number squares along its top edge are what a blur shows on: they
        # change, softer (the rest of the preview is plain or keeps its edges).
        sharp = app.wait_for(lambda: still(region), "the preview holds still", timeout=5, interval=0.05)
        app.click(app.find("push button", "Camera"))
        app.click(app.find("radio button", "Blur"))
        app.wait_for(lambda: (edit_json(package)["cameraLayer"].get("background") or {}).get("kind") == "blur",
                     "edit.json holds the blurred background", timeout=10)

        least = detail(sharp)

        def softened():
            picture = still(region)
            return picture if picture and changed(sharp, picture) > 30 and detail(picture) < least else None
        blurred = app.wait_for(softened, "the camera's background blurs", timeout=20)
        print(f"camera background blur: detail {detail(sharp):.2f} -> {detail(blurred):.2f}, "
              f"{changed(sharp, blurred)} places changed")
        app.screenshot("camera-background-blur")


if __name__ == "__main__":
    roadkit.main()
