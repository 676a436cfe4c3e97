"""A part recorded again in the middle of a take, as a user does it: the record page says which part
and that the take stops by itself; after it the timeline still shows every zoom and privacy region
where they play, and the export's picture goes on moving after the replaced part."""

import glob
import json
import os
import subprocess

import recording
import roadkit

SEGMENT_2 = {"english": "Segment 2", "russian": "Фрагмент 2"}
REPLACE = {"english": "Re-record this part", "russian": "Перезаписать этот участок"}


def moving_picture():
    """A window whose picture changes every frame, over the top left of the screen; returns once
    its picture moves there (on a busy machine it shows a while after it starts)."""
    process = subprocess.Popen(["ffplay", "-loglevel", "quiet", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                                "-left", "0", "-top", "0", "-noborder", "-an"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    box = (0, 0, 160, 90)
    before = roadkit.grab_region(*box)

    def moved():
        nonlocal before
        now = roadkit.grab_region(*box)
        changed, before = now != before, now
        return changed
    # Twice: the window's first paint is a change too.
    for _ in range(2):
        roadkit.wait_for(moved, "the moving picture moves", timeout=30)
    return process


class ReplacePartRoad(roadkit.RoadTest):

    def prepare(self, app):
        """An 8 s take of the moving picture, split as a user splits it into 0..3, 3..5 and 5..8, with
        a zoom before, inside and after the middle part and a privacy region after it."""
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", "8", "--fps", "30",
                     "--quality", "p1080"], timeout=120)  # as the record page records: one format
        project = app.projects()[0]
        path = os.path.join(project, "edit.json")
        with open(path, encoding="utf-8") as file:
            edit = json.load(file)
        edit["segments"] = [dict(edit["segments"][0], id=f"s{i}", start=a, end=b)
                            for i, (a, b) in enumerate([(0, 3), (3, 5), (5, 8)])]
        zoom = {"zoom": 2, "x": 15, "y": 15, "easeIn": 0.3, "easeOut": 0.3}  # the moving picture stays in view
        # Two zooms in the head and one in the tail: the part 3..5 is recorded again, and what lay
        # in it plays nowhere after.
        edit["zoomRegions"] = [dict(zoom, id="z1", startTime=0.3, endTime=1.2),
                               dict(zoom, id="z2", startTime=1.6, endTime=2.7),
                               dict(zoom, id="z3", startTime=5.5, endTime=7.0)]
        edit["privacyRegions"] = [{"id": "p1", "x": 0.6, "y": 0.6, "width": 0.2, "height": 0.2, "mode": "solid",
                                   "strength": 24, "start": 6.0, "end": 7.5}]
        with open(path, "w", encoding="utf-8") as file:
            json.dump(edit, file)
        return project

    def test_a_middle_part_recorded_again_keeps_the_timeline_and_exports_a_moving_picture(self):
        mover = moving_picture()
        self.addCleanup(lambda: (os.killpg(mover.pid, 15), mover.wait()))
        app = roadkit.Brivel(language="english")
        project = self.prepare(app)
        app = self.launch(home=app.home, recordings=app.recordings, args=["--open-latest"])
        recording.wait_for_editor(app, timeout=60)

        def timeline_actions():
            return max(app.find_all("push button", recording.ACTIONS[app.language]), key=lambda c: c.extents()[1])
        for attempt in range(2):
            app.click(app.find(name=SEGMENT_2[app.language], timeout=30))
            try:
                app.wait_for(lambda: roadkit.pyatspi.STATE_ENABLED in timeline_actions().states(),
                             "the segment is chosen", timeout=10)
                break
            except AssertionError:
                if attempt == 1:
                    raise
        app.click(timeline_actions())
        app.click(app.find(name=REPLACE[app.language], timeout=10))
        # The record page, which says which part and that the take ends by itself (its texts are
        # checked by the launcher's screen test), looked at.
        recording.record_button(app)
        app.screenshot("re-record-page")
        recording.start_take(app)
        recording.wait_for_editor(app, timeout=120)
        app.wait_for(lambda: "replacement succeeded" in app.log(), "the take replaces the part", timeout=30)

        # Every zoom and the privacy region still stand on the timeline.
        zooms = app.wait_for(lambda: (lambda found: found if len(found) == 3 else None)(
            app.find_all("push button", lambda name: name.startswith("Zoom region"))),
            "three zoom badges", timeout=20)
        xs = sorted(z.extents()[0] for z in zooms)
        self.assertLess(xs[0], xs[1])
        self.assertLess(xs[1], xs[2])
        app.find("push button", "Privacy region 1", timeout=10)
        app.screenshot("timeline-after-replace")
        with open(os.path.join(project, "edit.json"), encoding="utf-8") as file:
            segments = json.load(file)["segments"]
        self.assertEqual(len(segments), 3, segments)
        self.assertGreater(segments[1]["start"], segments[2]["start"],
                           "the new take, recorded after the tail, plays in the middle")

        # The export: the picture keeps moving in the part played after the new take.
        app.click(min(app.find_all("push button", recording.ACTIONS[app.language]), key=lambda c: c.extents()[1]))
        app.click(app.find(name="Export…", timeout=10))
        main = app.window_id()
        dialog = app.wait_for(lambda: next((w for w in app.window_ids() if w != main), None),
                              "the save dialog opens", timeout=15)
        roadkit.accept_save_dialog(app, dialog)
        # The sheet stays open and says so; the file is where the save dialog proposed it.
        app.find("heading", "Your video is ready", timeout=300)
        outputs = [path for folder in {app.home, app.recordings}
                   for path in glob.glob(os.path.join(folder, "**", "*.mp4"), recursive=True)
                   if ".brivelproj" not in path]
        self.assertTrue(outputs, "the exported file is on disk")
        output = max(outputs, key=os.path.getmtime)
        frames = [raw for _, _, raw in roadkit.decode_frames(output, size=(160, 90))]
        self.assertGreater(len(frames), 200)

        def difference(a, b):
            """Mean difference over the top left of the frame, where the moving picture shows."""
            total = 0
            for y in range(30):
                row = slice(y * 160 * 3, (y * 160 + 50) * 3)
                total += sum(abs(p - q) for p, q in zip(a[row], b[row]))
            return total / (30 * 50 * 3)
        # Pictures half a second apart differ all along; the tail plays from 5 s of the edit on. The
        # moving picture's own player may stall half a second on a busy machine, and the take
        # records that; a frozen part stands still for the whole of it, a second or more.
        steps = [(i, difference(frames[i], frames[i + 15])) for i in range(0, len(frames) - 15, 15)]
        still = [(i / 30, round(d, 2)) for i, d in steps if d < 2]
        lasting = [(a, b) for a, b in zip(still, still[1:]) if abs(b[0] - a[0] - 0.5) < 1e-6]
        self.assertEqual(lasting, [], f"the picture stands still a second or more (still at {still})")
        self.assertTrue(any(i >= 5 * 30 for i, _ in steps), "the tail was looked at")


if __name__ == "__main__":
    roadkit.main()
