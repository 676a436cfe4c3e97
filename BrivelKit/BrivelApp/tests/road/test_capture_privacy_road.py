"""Privacy as a user meets it, on the real application: an application hidden on the settings page is
left out of the very next take, without a restart, and out of the take under way within a second; its
window is absent from the recorded frames."""

import os
import re
import subprocess
import time

import recording
import roadkit

BACK_TO_LIBRARY = "Back to Library"


def magenta_in(frame):
    """Strongly magenta pixels of one decoded frame (rgb bytes)."""
    return sum(1 for i in range(0, len(frame) - 2, 3)
               if frame[i] > 170 and frame[i + 2] > 170 and frame[i + 1] < 90)


def magenta_pixels(package):
    """Strongly magenta pixels over the take's screen frames (a fifth of them, scaled down)."""
    chunks = recording.screen_chunks(package)
    assert chunks, f"no screen chunks in {package}"
    return sum(magenta_in(frame) for _, _, frame in roadkit.decode_frames(chunks[0], every=5, size=(192, 108)))


def stored_policy(app):
    """The capture privacy policy as the settings file holds it (text)."""
    with open(os.path.join(app.config_dir, "Brivel.conf"), encoding="utf-8") as file:
        return file.read().split("capturePrivacyPolicy", 1)[-1].split("\n", 1)[0]


class CapturePrivacyRoad(roadkit.RoadTest):

    def show_private_window(self):
        """Another application's window, all magenta (a GTK dialog under a theme of that colour)."""
        theme = os.path.join(os.environ["XDG_DATA_HOME"], "themes", "Magenta", "gtk-3.0")
        os.makedirs(theme, exist_ok=True)
        with open(os.path.join(theme, "gtk.css"), "w") as css:
            css.write("* { background-color: #ff00ff; color: #ff00ff; background-image: none; }\n")
        secret = subprocess.Popen(["zenity", "--info", "--width", "900", "--height", "500", "--text", "private"],
                                  env=dict(os.environ, GTK_THEME="Magenta"))
        self.addCleanup(lambda: (secret.terminate(), secret.wait(10)))
        roadkit.wait_for(lambda: roadkit.run(["xdotool", "search", "--onlyvisible", "--pid", str(secret.pid)],
                                             check=False).strip(), "the private window shows")

    def hide_zenity(self, app):
        """Hides the private window's application on the settings page; returns when the click was
        made (CLOCK_MONOTONIC seconds), once the settings keep it."""
        hide = app.find(name=re.compile(r"^Hide Zenity from recordings$"), timeout=30)
        clicked = time.clock_gettime(time.CLOCK_MONOTONIC)
        app.click(hide)
        app.wait_for(lambda: "Zenity" in stored_policy(app), "the settings keep the application hidden")
        return clicked

    def test_an_application_hidden_in_settings_is_absent_from_the_next_take(self):
        self.show_private_window()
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
        self.hide_zenity(app)
        app.screenshot("hidden")

        app.click(app.find("push button", "My recordings", timeout=10))
        app.click(app.find("push button", "Record", timeout=20))
        recording.record_take(app, seconds=2)
        recording.wait_for_editor(app)
        after = [p for p in app.projects() if p != before][-1]
        self.assertEqual(magenta_pixels(after), 0, "the hidden application's window is left out of the next take")

    def test_an_application_hidden_during_a_take_leaves_it_within_a_second(self):
        self.show_private_window()
        # Something that moves all along (a pulsing progress bar), so that pictures keep coming.
        busy = subprocess.Popen(["zenity", "--progress", "--pulsate", "--no-cancel", "--text", "busy"],
                                env=dict(os.environ, GTK_THEME="Adwaita"), stdin=subprocess.PIPE)
        self.addCleanup(lambda: (busy.terminate(), busy.wait(10)))
        roadkit.start_tray_host()
        app = self.launch()
        app.click(app.find("push button", "Record"))
        recording.start_take(app)
        time.sleep(1.5)  # the take's length before the change
        # The tray's Settings, during the take: the settings page shows over the recorded screen
        # (this application's own window is never recorded).
        icon = app.wait_for(lambda: roadkit.tray_icon(app), "the tray icon shows", timeout=10)
        roadkit.open_tray_menu(app, icon)
        roadkit.run(["xdotool", "key", "--delay", "150", "Down", "Down", "Return"])  # its second item
        changed = self.hide_zenity(app)
        app.screenshot("hidden-during-take")
        time.sleep(3)  # the take's length after the change: seconds of frames to look for the window in
        recording.stop_take(app)
        recording.wait_for_editor(app)
        package = app.projects()[-1]

        frames = recording.screen_frames(package)
        before = [magenta_in(frame) for at, frame in frames if at < changed]
        self.assertTrue(before and max(before) > 500, "the private window is recorded until it is hidden")
        late = [(round(at - changed, 3), magenta_in(frame)) for at, frame in frames if at >= changed + 1.0]
        self.assertGreater(len(late), 10, "pictures keep coming for seconds after the change")
        shown = [(after, pixels) for after, pixels in late if pixels]
        self.assertEqual(shown, [], "the hidden application's window is in no frame from a second after the change on "
                                    "(seconds after the change, magenta pixels)")


if __name__ == "__main__":
    roadkit.main()
