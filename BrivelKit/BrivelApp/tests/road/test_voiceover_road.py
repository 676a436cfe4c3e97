"""A voice-over over a segment played at double speed, as a user records it in the real editor:
the sheet asks for as long as the segment plays in the edit, the take runs that long and is saved
over the segment, and the export plays it at its own pace over the segment's edited time: beeps
spoken one a second are one a second in the exported sound. The editor's one-file microphone
(its waveform and transcript) has them two seconds apart on the recording's own time, which the
segment plays twice as fast."""

import array
import glob
import json
import math
import os
import subprocess

import roadkit
import screens

SECONDS = 6  # the take; at double speed it plays about 3 s
RATE = 8000  # the exported sound is read back at this rate


def beeps_file(folder):
    """A WAV of 1 kHz beeps, half a second each, one a second."""
    path = os.path.join(folder, "beeps.wav")
    roadkit.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.5):s=48000:c=mono:d=30", path])
    return path


def sound_of(movie):
    """The file's sound, mono at RATE, as floats."""
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", movie, "-vn", "-ac", "1", "-ar", str(RATE),
                          "-f", "f32le", "-"], capture_output=True, check=True, timeout=60).stdout
    return array.array("f", raw)


def beep_starts(samples):
    """Seconds at which a beep begins: the 10 ms level rises above a third of the loudest."""
    window = RATE // 100
    levels = [math.sqrt(sum(s * s for s in samples[i:i + window]) / window)
              for i in range(0, len(samples) - window + 1, window)]
    threshold = max(levels) / 3
    return [i / 100 for i in range(1, len(levels)) if levels[i] > threshold >= levels[i - 1]]


class VoiceoverRoad(roadkit.RoadTest):

    def test_a_voice_over_over_a_double_speed_segment_lasts_and_plays_as_the_segment_plays(self):
        home = roadkit.Brivel(language="english")
        package = screens.add_recording(home.recordings, seconds=SECONDS)
        edit_path = os.path.join(package, "edit.json")
        with open(edit_path, encoding="utf-8") as file:
            edit = json.load(file)
        self.assertEqual(len(edit["segments"]), 1)
        segment = edit["segments"][0]
        segment["speed"] = 2
        with open(edit_path, "w", encoding="utf-8") as file:
            json.dump(edit, file, sort_keys=True, separators=(",", ":"))
        played = (segment["end"] - segment["start"]) / 2
        shown = f"{played:.1f}"

        user = screens.Walker(self.launch, "english")
        app = user.app = self.launch(home=home.home, recordings=home.recordings, args=["--open-latest"])
        user.shows("editor.backToLibrary", "push button", timeout=30)
        app.find("push button", user.app_format("timeline.segment", "1")).press()
        app.find_all("push button", user.t("transport.fragmentActions"))[-1].press()
        user.press("transport.recordVoice")
        user.shows("voiceover.title")
        app.find(name=f"0.0 / {shown} s")
        app.screenshot("voiceover-double-speed")

        speaker = subprocess.Popen(["pacat", "-d", "mic_feed", "--latency-msec=100", "--file-format",
                                    beeps_file(home.home)])
        self.addCleanup(speaker.wait)
        self.addCleanup(speaker.kill)
        roadkit.time.sleep(0.5)  # the beeps reach the microphone
        user.press("voiceover.start")
        # The take ends by itself when it has run as long as the segment plays.
        user.shows("voiceover.save", "push button", timeout=played + 10)
        app.find(name=f"{shown} / {shown} s")
        saved_at = roadkit.time.time()
        user.press("voiceover.save")
        user.gone("voiceover.title")

        user.export()
        user.shows("export.done", "heading", timeout=60)

        def microphone_file():
            made = [path for path in glob.glob(os.path.join(package, "derived", "microphone-timeline-*.m4a"))
                    if os.path.getmtime(path) >= saved_at - 1]
            return made[0] if made else None
        heard = beep_starts(sound_of(app.wait_for(microphone_file, "the microphone file with the voice-over",
                                                  timeout=30)))
        self.assertGreaterEqual(len(heard), 2, heard)
        for gap in [b - a for a, b in zip(heard, heard[1:])]:
            self.assertAlmostEqual(gap, 2.0, delta=0.06, msg=f"beeps at {heard} in the microphone file")
        movies = glob.glob(os.path.join(home.home, "Videos", "*.mp4"))
        self.assertEqual(len(movies), 1, movies)
        user.press("export.close")
        user.press("editor.backToLibrary")
        app.find("heading", user.t("library.myRecordings"), timeout=15)

        with open(edit_path, encoding="utf-8") as file:
            voice = json.load(file)["trackMediaEdits"][0]
        self.assertTrue(voice.get("atEditedSpeed"), voice)
        self.assertEqual((voice["range"]["start"], voice["range"]["end"]), (segment["start"], segment["end"]))
        recorded = float(roadkit.probe(os.path.join(package, voice["relativeFile"]),
                                       "format=duration")["format"]["duration"])
        self.assertAlmostEqual(recorded, played, delta=0.15)

        sound = sound_of(movies[0])
        self.assertAlmostEqual(len(sound) / RATE, played, delta=0.1)
        starts = beep_starts(sound)
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        self.assertGreaterEqual(len(gaps), 1, starts)
        for gap in gaps:
            self.assertAlmostEqual(gap, 1.0, delta=0.05, msg=f"beeps at {starts}: not at their own pace")


if __name__ == "__main__":
    roadkit.main()
