"""Devices as a user's machine has them, on the real application: a machine without a camera gets
a launcher that shows none, and Return records the screen and the microphone."""

import os
import time

import recording
import roadkit

CAMERA = {"english": "Camera", "russian": "Камера"}
NO_CAMERA = {"english": "No camera", "russian": "Нет камеры"}
# The launcher offers the machine's own cameras only (not the synthetic test camera).
NO_TEST_CAMERA = {"BRIVEL_SYNTHETIC_CAMERA": "0"}


def has_video_device():
    return any(name.startswith("video") for name in os.listdir("/dev"))


def tracks(package):
    """The roles of a package's media tracks, with their chunk files."""
    found = {}
    for track in recording.manifest(package)["mediaTracks"]:
        found.setdefault(track["role"], []).extend(os.path.join(package, c["relativePath"]) for c in track["chunks"])
    return found


class DevicesRoad(roadkit.RoadTest):

    def open_launcher(self, language, **options):
        app = self.launch(language=language, env=NO_TEST_CAMERA, **options)
        app.click(app.find("push button", recording.RECORD[language], timeout=20))
        recording.record_button(app)
        return app

    def test_without_a_camera_the_launcher_shows_none_and_return_records_screen_and_microphone(self):
        if has_video_device():
            self.skipTest("this machine has a video device")
        for language in ("russian", "english"):
            app = self.open_launcher(language)
            app.find("push button", f"{CAMERA[language]}, {NO_CAMERA[language]}", timeout=15)
            self.assertFalse(app.find("check box", CAMERA[language]).checked, "the camera switch is off")
            app.screenshot("no-camera")

        app.key("Return")
        app.wait_for(lambda: recording.LIVE in app.log(), "the take records", timeout=60)
        time.sleep(2.5)
        recording.stop_take(app)
        recording.wait_for_editor(app)
        project = app.projects()[-1]
        found = tracks(project)
        self.assertNotIn("camera", found)
        # The desktop stands still, so the screen track holds few pictures; they decode.
        self.assertGreater(recording.duration(project), 2.0)
        self.assertTrue(roadkit.decode_frames(found["screen"][0], size=(64, 36)), "the screen decodes")
        audio = roadkit.probe(found["microphone"][0], "stream=codec_type:format=duration")
        self.assertEqual([s["codec_type"] for s in audio["streams"]], ["audio"])
        self.assertGreater(float(audio["format"]["duration"]), 1.5)


if __name__ == "__main__":
    roadkit.main()
