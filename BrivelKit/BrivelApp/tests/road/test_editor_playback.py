"""Playing a take in the editor as a user does: a chunked take (screen in 5 s chunks, camera,
microphone, system audio) is played from the start to its end again and again, and the picture the
preview shows must follow the clock through every chunk boundary, and stand at the end once the
play has stopped there."""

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
    for chunk in track["chunks"]:
        first = max(0, round(chunk["sessionStart"] * FPS))
        frames = max(1, round(chunk["mediaDuration"] * FPS))
        path = os.path.join(package, chunk["relativePath"])
        made = path + ".counter.mp4"
        roadkit.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"color=c=0x303030:s={width}x{height}:r={FPS}",
                     "-i", path, "-map", "0:v", "-map", "1:a?", "-c:a", "copy",
                     "-vf", "format=rgb24," + counter_filter(width, height, first), "-frames:v", str(frames),
                     "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", made], timeout=120)
        os.replace(made, path)
    return len(track["chunks"])


def grab(region=None):
    """The screen (or a region x, y, w, h of it) as (width, height, rgb bytes)."""
    command = ["import", "-window", "root"]
    if region:
        x, y, w, h = region
        command += ["-crop", f"{w}x{h}+{x}+{y}"]
    command += ["-depth", "8", "rgb:-"]
    raw = subprocess.run(command, capture_output=True, timeout=30, check=True).stdout
    width, height = (region[2], region[3]) if region else (1920, 1080)
    return width, height, raw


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
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", str(TAKE_SECONDS),
                     "--mic", "--system-audio", "--camera", "synthetic"], timeout=120)
        [package] = app.projects()
        self.assertGreaterEqual(counter_screen(package), 3, "the take has chunk boundaries to cross")

    def test_the_picture_follows_the_clock_across_chunk_boundaries_in_every_play(self):
        app = roadkit.Brivel(language="english")
        self.addCleanup(self._finish, app)
        self.record_take(app)
        app.start(args=["--open-latest"])
        play = app.find("push button", "Play", timeout=30)
        to_start = app.find("push button", "Go to start")
        box = app.wait_for(lambda: find_counter(grab()), "the preview shows the take's first picture", timeout=20)
        # The middle of the blocks' row, a little inside it.
        region = (box[0] + 1, box[1] + box[3] // 2 - 1, box[2] - 2, 3)
        app.screenshot("paused")
        readout = app.find(name=re.compile(r"^\d\d:\d\d / \d\d:\d\d$"))

        def clock():
            """The transport's time (whole seconds) on the editor's clock."""
            minutes, seconds = readout.name.split(" / ")[0].split(":")
            return int(minutes) * 60 + int(seconds)
        failures = []
        for attempt in range(PLAYS):
            app.click(to_start)

            def at_start():
                shown = read_counter(grab(region))
                return (shown,) if shown is not None and shown < FPS else None
            try:
                app.wait_for(at_start, "the picture at the start shows", timeout=10)
            except AssertionError:
                app.screenshot(f"no-start-{attempt + 1}")
                self.fail(f"play {attempt + 1}: Go to start shows frame {read_counter(grab(region))}, "
                          f"not the first\n" + "\n".join(app.log().splitlines()[-60:]))
            app.click(app.find("push button", "Play"))
            started = time.monotonic()
            samples = []  # (clock before, frame number, clock after)
            while time.monotonic() - started < TAKE_SECONDS + 1.5:
                before = clock()
                shown = read_counter(grab(region))
                samples.append((before, shown, clock()))
                time.sleep(0.2)
            app.wait_for(lambda: app.exists("push button", "Play"), "the play stops at the end", timeout=10)
            end = read_counter(grab(region))
            # Each picture shown while playing is the one of the clock's time: within a second of the
            # transport's whole seconds (which it floors), either way; a busy machine may drop a
            # few frames, a freeze holds one picture while the clock runs on.
            for before, shown, after in samples:
                if shown is None or not before - 1.0 <= shown / FPS <= after + 2.0:
                    failures.append(f"play {attempt + 1}: at {before}-{after} s on the clock the preview "
                                    f"showed frame {shown} ({(shown or 0) / FPS:.2f} s)")
                    break
            if end is None or end < (TAKE_SECONDS - 1) * FPS:
                failures.append(f"play {attempt + 1}: after the play the preview shows frame {end}, "
                                f"not the take's end (about {TAKE_SECONDS * FPS})")
        if failures:
            app.screenshot("failure")
        self.assertEqual(failures, [], "\n" + app.log()[-3000:])


if __name__ == "__main__":
    roadkit.main()
