"""A voice-over over a segment played at double speed, as a user records it in the real editor:
the sheet asks for as long as the segment plays in the edit (in Russian and in English), the take
runs that long and is saved over the segment, and the export plays it at its own pace over the
segment's edited time: beeps spoken one a second are one a second in the exported sound."""

import array
import glob
import json
import math
import os
import shutil
import subprocess
import tempfile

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
    """The movie's sound, mono at RATE, as floats."""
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
        takes = tempfile.mkdtemp(prefix="brivel-road-takes-")
        self.addCleanup(shutil.rmtree, takes, True)
        take = screens.add_recording(takes, seconds=SECONDS)
        edit_path = os.path.join(take, "edit.json")
        with open(edit_path, encoding="utf-8") as file:
            edit = json.load(file)
        self.assertEqual(len(edit["segments"]), 1)
        segment = edit["segments"][0]
        segment["speed"] = 2
        with open(edit_path, "w", encoding="utf-8") as file:
            json.dump(edit, file, sort_keys=True, separators=(",", ":"))
        played = (segment["end"] - segment["start"]) / 2
        shown = f"{played:.1f}"

        russian, _ = self.open_sheet(take, "russian")
        russian.app.find(name=f"0,0 / {shown} с".replace(".", ","))  # the interface language's decimal comma
        russian.app.screenshot("voiceover-double-speed-russian")
        russian.press("voiceover.cancel")
        russian.gone("voiceover.title")
        russian.app.stop()

        english, package = self.open_sheet(take, "english")
        app = english.app
        app.find(name=f"0.0 / {shown} s")
        app.screenshot("voiceover-double-speed-english")
        speaker = subprocess.Popen(["pacat", "-d", "mic_feed", "--latency-msec=100", "--file-format",
                                    beeps_file(takes)])
        self.addCleanup(speaker.wait)
        self.addCleanup(speaker.kill)
        roadkit.time.sleep(0.5)  # the beeps reach the microphone
        english.press("voiceover.start")
        # The take ends by itself when it has run as long as the segment plays.
        english.shows("voiceover.save", "push button", timeout=played + 10)
        app.find(name=f"{shown} / {shown} s")
        english.press("voiceover.save")
        english.gone("voiceover.title")

        english.export()
        english.shows("export.done", "heading", timeout=60)
        movies = glob.glob(os.path.join(app.home, "Videos", "*.mp4"))
        self.assertEqual(len(movies), 1, movies)
        english.press("export.close")
        english.press("editor.backToLibrary")
        app.find("heading", english.t("library.myRecordings"), timeout=15)

        with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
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

    def open_sheet(self, take, language):
        """The editor of a copy of `take`, its first segment chosen and the voice-over sheet open."""
        walker = screens.Walker(self.launch, language)
        app = roadkit.Brivel(language=language)
        package = os.path.join(app.recordings, os.path.basename(take))
        shutil.copytree(take, package)
        walker.app = self.launch(home=app.home, recordings=app.recordings, language=language,
                                 args=["--open-latest"])
        walker.shows("editor.backToLibrary", "push button", timeout=30)
        walker.app.find("push button", walker.app_format("timeline.segment", "1")).press()
        walker.app.find_all("push button", walker.t("transport.fragmentActions"))[-1].press()
        walker.press("transport.recordVoice")
        walker.shows("voiceover.title")
        return walker, package


if __name__ == "__main__":
    roadkit.main()
