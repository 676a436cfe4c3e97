"""Privacy as a user meets it, on the real application: an application hidden on the settings page is
left out of the very next take, without a restart; its window is absent from the recorded frames."""

import os
import re
import subprocess

import recording
import roadkit

BACK_TO_LIBRARY = "Back to Library"


def magenta_pixels(package):
    """Strongly magenta pixels over the take's screen frames (a fifth of them, scaled down)."""
    chunks = recording.screen_chunks(package)
    assert chunks, f"no screen chunks in {package}"
    count = 0
    for _, _, frame in roadkit.decode_frames(chunks[0], every=5, size=(192, 108)):
        for i in range(0, len(frame) - 2, 3):
            r, g, b = frame[i], frame[i + 1], frame[i + 2]
            if r > 170 and b > 170 and g < 90:
                count += 1
    return count


def stored_policy(app):
    """The capture privacy policy as the settings file holds it (text)."""
    with open(os.path.join(app.config_dir, "Brivel.conf"), encoding="utf-8") as file:
        return file.read().split("capturePrivacyPolicy", 1)[-1].split("\n", 1)[0]


class CapturePrivacyRoad(roadkit.RoadTest):

    def test_an_application_hidden_in_settings_is_absent_from_the_next_take(self):
        # Another application's window, all magenta (a GTK dialog under a theme of that colour).
        theme = os.path.join(os.environ["XDG_DATA_HOME"], "themes", "Magenta", "gtk-3.0")
        os.makedirs(theme, exist_ok=True)
        with open(os.path.join(theme, "gtk.css"), "w") as css:
            css.write("* { background-color: #ff00ff; color: #ff00ff; background-image: none; }\n")
        secret = subprocess.Popen(["zenity", "--info", "--width", "900", "--height", "500", "--text", "private"],
                                  env=dict(os.environ, GTK_THEME="Magenta"))
        self.addCleanup(lambda: (secret.terminate(), secret.wait(10)))
        roadkit.wait_for(lambda: roadkit.run(["xdotool", "search", "--onlyvisible", "--pid", str(secret.pid)],
                                             check=False).strip(), "the private window shows")
        app = self.launch()
        # Before: the window is in the recording.
        app.click(app.find("push button", "Record"))
        recording.record_take(app, seconds=2)
        recording.wait_for_editor(app)
        before = app.projects()[-1]
        self.assertGreater(magenta_pixels(before), 500, "the private window is recorded while it is not hidden")

        # Hide its application on the settings page; no restart.
        app.click(app.find("push button", BACK_TO_LIBRARY, timeout=10))
        app.click(app.find("push button", "Settings", timeout=10))
        hide = app.find(name=re.compile(r"^Hide Zenity from recordings$"), timeout=30)
        app.click(hide)
        app.wait_for(lambda: "Zenity" in stored_policy(app), "the settings keep the application hidden")
        app.screenshot("hidden")

        app.click(app.find("push button", "My recordings", timeout=10))
        app.click(app.find("push button", "Record", timeout=20))
        recording.record_take(app, seconds=2)
        recording.wait_for_editor(app)
        after = [p for p in app.projects() if p != before][-1]
        self.assertEqual(magenta_pixels(after), 0, "the hidden application's window is left out of the next take")


if __name__ == "__main__":
    roadkit.main()
