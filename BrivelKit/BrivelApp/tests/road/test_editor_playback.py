"""Playing a take in the editor as a user does: in a chunked take (screen in 5 s chunks, camera,
microphone, system audio) the user clicks the ruler a little before a chunk boundary and plays across
it, again and again, and the picture the preview shows must follow the playhead through every
boundary, and stand where the play stopped (paused by the user, or at the take's end)."""

import json
import os
import re
import subprocess
import time

import roadkit

FPS = 30
BITS = 12
TAKE_SECONDS = 11  # chunk boundaries at 5 s and 10 s
PLAYS = int(os.environ.get("BRIVEL_ROAD_PLAYS", "20"))
BOUNDARIES = (5.0, 10.0)
LEAD_IN = 0.5  # a play starts this long before its boundary
RUN_ON = 1.4   # and goes on this long after it (to the take's end after the last boundary)
# How far the picture may trail or lead the playhead while playing (a busy machine drops frames;
# a frozen picture falls behind for good) and once stopped.
PLAYING_TOLERANCE = 1.0
STOPPED_TOLERANCE = 0.2
# The colours of a frame number's bits on the recorded screen: nothing else on the desktop or in
# the editor has them.
ONE = (0, 255, 0)
ZERO = (255, 0, 255)


def counter_filter(width, height, first):
    """ffmpeg filters drawing the frame number (counted from `first`) as BITS blocks, low bit first."""
    block = width // (BITS + 4)
    filters = [f"drawbox=x={block * 2}:y={block}:w={block * BITS}:h={block}:color=0xff00ff:t=fill"]
    for bit in range(BITS):
        filters.append(f"drawbox=x={block * (2 + bit)}:y={block}:w={block}:h={block}:color=0x00ff00:t=fill:"
                       f"enable='eq(mod(floor((n+{first})/{1 << bit}),2),1)'")
    return ",".join(filters)


def counter_screen(package):
    """Replaces the take's screen chunks with pictures of their frame numbers on the take's clock
    (frame n shows at n / 30 s), of the same length, keeping each chunk's system audio."""
    with open(os.path.join(package, "project.json"), encoding="utf-8") as file:
        manifest = json.load(file)
    width, height = manifest["width"], manifest["height"]
    track = next(t for t in manifest["mediaTracks"] if t["role"] == "screen")
    made = []
    for chunk in track["chunks"]:
        first = max(0, round(chunk["sessionStart"] * FPS))
        frames = max(1, round(chunk["mediaDuration"] * FPS))
        path = os.path.join(package, chunk["relativePath"])
        command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi",
                   "-i", f"color=c=0x303030:s={width}x{height}:r={FPS}", "-i", path, "-map", "0:v", "-map", "1:a?",
                   "-c:a", "copy", "-vf", "format=yuv420p," + counter_filter(width, height, first),
                   "-frames:v", str(frames), "-c:v", "libx264", "-preset", "ultrafast", "-g", "30",
                   "-pix_fmt", "yuv420p", path + ".counter.mp4"]
        made.append((path, subprocess.Popen(command, stderr=subprocess.PIPE, text=True)))
    for path, process in made:  # the chunks are numbered side by side
        _, errors = process.communicate(timeout=120)
        if process.returncode != 0:
            raise AssertionError(f"numbering {path} failed: {errors.strip()}")
        os.replace(path + ".counter.mp4", path)
    return len(track["chunks"])


def grab(region=None):
    """The screen (or a region x, y, w, h of it) as (width, height, rgb bytes)."""
    return roadkit.grab_region(*(region or (0, 0, 1920, 1080)))


def close(pixel, colour, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def find_counter(picture):
    """The box (x, y, w, h) of the frame number's blocks in the preview, or None: the topmost band
    of their colours (the timeline's thumbnails below show them too)."""
    width, height, raw = picture
    rows = {}
    for y in range(0, height, 2):
        row = y * width * 3
        xs = [x for x in range(0, width, 2)
              if close(raw[row + x * 3:row + x * 3 + 3], ONE) or close(raw[row + x * 3:row + x * 3 + 3], ZERO)]
        if len(xs) >= BITS * 4:
            rows[y] = (min(xs), max(xs))
    if not rows:
        return None
    top = min(rows)
    band = [y for y in sorted(rows) if y - top < 200]
    band = [y for i, y in enumerate(band) if i == 0 or y - band[i - 1] <= 2]
    x0 = min(rows[y][0] for y in band)
    x1 = max(rows[y][1] for y in band)
    return x0, top, x1 - x0 + 2, band[-1] - top + 2


def read_counter(picture):
    """The frame number the blocks of a grabbed region show; None when a block is unclear."""
    width, height, raw = picture
    y = height // 2
    value = 0
    for bit in range(BITS):
        x = int((bit + 0.5) * width / BITS)
        i = (y * width + x) * 3
        p = raw[i:i + 3]
        if close(p, ONE, 90):
            value |= 1 << bit
        elif not close(p, ZERO, 90):
            return None
    return value


class EditorPlaybackRoad(roadkit.RoadTest):

    def record_take(self, app):
        began = time.monotonic()
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", str(TAKE_SECONDS),
                     "--mic", "--system-audio", "--camera", "synthetic"], timeout=120)
        [package] = app.projects()
        recorded = time.monotonic()
        self.assertGreaterEqual(counter_screen(package), 3, "the take has chunk boundaries to cross")
        print(f"take recorded in {recorded - began:.1f} s, numbered in {time.monotonic() - recorded:.1f} s")

    def test_the_picture_follows_the_playhead_across_chunk_boundaries_in_every_play(self):
        self.maxDiff = None
        app = roadkit.Brivel(language="english")
        self.addCleanup(self._finish, app)
        self.record_take(app)
        app.start(args=["--open-latest"])
        app.find("push button", "Play", timeout=30)
        box = app.wait_for(lambda: find_counter(grab()), "the preview shows the take's first picture", timeout=45)
        app.screenshot("paused")
        ruler = app.find("slider", "Timeline ruler")
        button = app.find("push button", "Play")
        playhead = app.find(name="Playhead")

        def middle_row(box):
            """The middle of the blocks' row, a little inside it."""
            return box[0] + 1, box[1] + box[3] // 2 - 1, box[2] - 2, 3
        region = [middle_row(box)]

        def shown():
            """The frame number the preview shows; the blocks are looked for again when the preview
            has moved (a panel beside it opened or closed)."""
            number = read_counter(grab(region[0]))
            if number is None:
                box = find_counter(grab())
                if box is not None:
                    region[0] = middle_row(box)
                    number = read_counter(grab(region[0]))
            return number

        def playhead_x():
            x, _, w, _ = playhead.extents()
            return x + w / 2

        def settled(what, wanted=None):
            """The frame number once the picture holds still (and, with wanted, is that one)."""
            last = [None]

            def still():
                now = shown()
                same = now is not None and now == last[0] and (wanted is None or wanted(now))
                last[0] = now
                return (now,) if same else None
            return app.wait_for(still, what, timeout=10, interval=0.15)[0]

        # The playhead's place along the ruler tells the editor's time; the ruler is read anew each
        # time, as a panel opening beside the timeline narrows it. The ruler spans the take: where
        # the end's picture stands on it gives the take's length.
        def along():
            x, _, w, _ = ruler.extents()
            return (playhead_x() - x) / w

        app.click(app.find("push button", "Go to end"))
        last_frame = settled("the picture at the end shows", lambda n: n > (TAKE_SECONDS - 1) * FPS)
        lengths = [None]

        def steady_length():
            """The take's length once the layout holds still (the same twice in a row)."""
            now = last_frame / FPS / along()
            steady = lengths[0] is not None and abs(now - lengths[0]) < 0.02 and abs(now - TAKE_SECONDS) < 1.0
            lengths[0] = now
            return now if steady else None
        length = app.wait_for(steady_length, "the ruler holds still with the playhead at the take's end",
                              timeout=20, interval=0.3)

        def clock():
            return along() * length

        failures = []
        counts = []
        plays_began = time.monotonic()
        for attempt in range(PLAYS):
            boundary = BOUNDARIES[attempt % len(BOUNDARIES)]
            target = boundary - LEAD_IN
            x, y, w, h = ruler.extents()
            app.click((round(x + w * target / length), y + h // 2))
            try:
                settled("the picture at the clicked time shows", lambda n: abs(n / FPS - target) < 0.25)
            except AssertionError:
                app.screenshot(f"no-seek-{attempt + 1}")
                self.fail(f"play {attempt + 1}: a click on the ruler at {target:.2f} s shows frame {shown()}\n"
                          + "\n".join(app.log().splitlines()[-60:]))
            app.click(button)
            started = time.monotonic()
            samples = []  # (playhead before, frame number, playhead after)
            while time.monotonic() - started < LEAD_IN + RUN_ON + 3:
                before = clock()
                if before >= boundary + RUN_ON or (before > boundary and button.name == "Play"):
                    break
                samples.append((before, shown(), clock()))
                time.sleep(0.1)  # the pace of the samples taken while the play runs on the real clock
            if button.name == "Pause":
                app.click(button)
            app.wait_for(lambda: button.name == "Play", "the play stops", timeout=10)
            counts.append(len(samples))
            if not any(before > boundary for before, _, _ in samples):
                failures.append(f"play {attempt + 1}: the playhead did not run on across {boundary:.0f} s "
                                f"({len(samples)} pictures, the last at {samples[-1][0] if samples else 0:.2f} s)")
            for before, number, after in samples:
                if number is None or not (before - PLAYING_TOLERANCE <= number / FPS <= after + PLAYING_TOLERANCE):
                    failures.append(f"play {attempt + 1}: at {before:.2f}-{after:.2f} s on the playhead the preview "
                                    f"showed frame {number} ({(number or 0) / FPS:.2f} s); the play's pictures: "
                                    + ", ".join(f"{b:.2f} s: {n}" for b, n, _ in samples))
                    break
            try:
                settled("the picture holds still where the play stopped",
                        lambda n: abs(n / FPS - clock()) <= STOPPED_TOLERANCE + 1 / FPS)
            except AssertionError:
                failures.append(f"play {attempt + 1}: stopped at {clock():.2f} s the preview shows frame "
                                f"{shown()}")
        print(f"{PLAYS} plays in {time.monotonic() - plays_began:.1f} s, {sum(counts)} pictures read while playing ({min(counts)} to {max(counts)} a play)")
        if failures:
            app.screenshot("failure")
            with open(os.path.join(roadkit.artifacts_dir(), "editor-playback-brivel.log"), "w") as file:
                file.write(app.log())
        self.assertEqual(failures, [], "\n" + app.log()[-3000:])


if __name__ == "__main__":
    roadkit.main()
