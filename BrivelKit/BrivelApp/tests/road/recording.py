"""What the recording road tests share: a take recorded as a user records one, and what a take
leaves on disk."""

import json
import os
import time

import roadkit

RECORD = {"english": "Record", "russian": "Записать"}
# The log line of a take that has begun to record.
LIVE = "RecorderViewModel.startRecording: from the start request to a live session"
ACTIONS = {"english": "Actions", "russian": "Действия"}
# The record page's heading.
NEW_RECORDING = {"english": "New recording", "russian": "Новая запись"}


def install_speech_model():
    """Puts the generated test speech model where the application looks for its model."""
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "Brivel", "Models")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "ggml-base.bin")
    if not os.path.exists(path):
        roadkit.run([os.environ["BRIVEL_WHISPER_TEST_MODEL"], path])
    return path


def record_button(app):
    """The record page's Record button, once the page shows (the library's has gone by then)."""
    app.find("heading", NEW_RECORDING[app.language], timeout=20)
    return app.find("push button", RECORD[app.language], timeout=20)


def start_take(app):
    """Clicks the record page's Record button; returns once the take records (the probe recording,
    up to 4 s, runs first unless an approval is fresh)."""
    takes = app.log().count(LIVE)
    app.click(record_button(app))
    app.wait_for(lambda: app.log().count(LIVE) > takes, "the take records", timeout=60)


# The stop hot key, grabbed while a screen take records.
STOP_HOT_KEY = "ctrl+alt+s"


def stop_take(app):
    """Stops the take with the stop hot key."""
    roadkit.run(["xdotool", "key", "--clearmodifiers", STOP_HOT_KEY])


def record_take(app, seconds=3.0):
    """Records a take of about `seconds` from the record page and stops it."""
    start_take(app)
    time.sleep(seconds)  # the take's length
    stop_take(app)


def wait_for_editor(app, timeout=90):
    """Waits until the editor shows (its Actions button)."""
    return app.find("push button", ACTIONS[app.language], timeout=timeout)


def manifest(package):
    with open(os.path.join(package, "project.json"), encoding="utf-8") as file:
        return json.load(file)


def transcript(package):
    """The package's transcript as JSON, or None."""
    path = os.path.join(package, "transcript.json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def segment_starts(document):
    return sorted(float(s["start"]) for s in document.get("segments", []))


def duration(package):
    return float(manifest(package)["durationSeconds"])


def screen_chunks(package):
    """The screen track's chunk files of a package, in order (an appended take's under takes/)."""
    tracks = [t for t in manifest(package)["mediaTracks"] if t["role"] == "screen"]
    return [os.path.join(package, c["relativePath"]) for t in tracks for c in t["chunks"]]


def screen_frames(package, size=(192, 108)):
    """Every frame of every screen chunk of a take, in order, as (host time, rgb bytes): the host time
    is when the picture was grabbed, in CLOCK_MONOTONIC seconds, as time.clock_gettime gives them."""
    with open(os.path.join(package, "recording.json"), encoding="utf-8") as file:
        start = float(json.load(file)["sessionStartHostTime"])
    tracks = [t for t in manifest(package)["mediaTracks"] if t["role"] == "screen"]
    frames = []
    for chunk in (c for t in tracks for c in t["chunks"]):
        path = os.path.join(package, chunk["relativePath"])
        times = [float(f["best_effort_timestamp_time"])
                 for f in roadkit.probe(path, "frame=best_effort_timestamp_time").get("frames", [])]
        pictures = roadkit.decode_frames(path, size=size)
        assert len(times) == len(pictures), f"{path}: {len(times)} frame times for {len(pictures)} pictures"
        frames += [(start + float(chunk["sessionStart"]) + t, raw) for t, (_, _, raw) in zip(times, pictures)]
    return frames


def visible_windows(app):
    """The application's mapped windows with their size: [(id, width, height)]."""
    found = []
    for window in app.window_ids():
        geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(window)], check=False)
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        found.append((window, int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))))
    return found


def stacking_order():
    """The root window's client stacking order, bottom to top (window ids)."""
    text = roadkit.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
    return [int(w, 16) for w in text.split("#", 1)[-1].replace(",", " ").split() if w.startswith("0x")]
