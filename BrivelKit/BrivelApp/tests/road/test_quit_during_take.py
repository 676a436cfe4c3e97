"""Quitting from the tray while a take records, with a screen reader listening to the accessibility
bus: the application ends cleanly, the take is stopped and kept, not deleted, and opens in the
editor at the next start."""

import glob
import json
import os

import roadkit


class QuitDuringTakeRoad(roadkit.RoadTest):

    def test_quit_from_the_tray_during_a_take_keeps_the_take_and_it_opens(self):
        roadkit.start_tray_host()
        app = self.launch()
        app.find("heading", "My recordings", timeout=20)
        # A screen reader's listener, heard by the application before the take.
        follower = roadkit.FocusFollower()
        self.addCleanup(follower.close)
        follower.next(timeout=1.0)
        app.click(app.find("push button", "Record your first video"))
        app.wait_for(lambda: not app.exists("heading", "My recordings"), "the record page opens")
        record = app.find("push button", "Record", timeout=20)
        app.click(record)
        # The checks and the probe recording, then the take: the main window steps aside.
        app.wait_for(lambda: "SessionHandleLive.start: session started OK" in app.log(), "the take records",
                     timeout=40)
        app.wait_for(lambda: app.window_id() is None or not app.exists("push button", "Preparing…"),
                     "the launcher makes way for the take", timeout=20)
        roadkit.time.sleep(3)  # the take's length

        icon = app.wait_for(lambda: roadkit.tray_icon(app), "the tray icon shows", timeout=10)
        roadkit.open_tray_menu(app, icon)
        app.screenshot("tray-menu")
        # The tray's menu holds the keyboard: its last item is Quit.
        roadkit.run(["xdotool", "key", "--delay", "150", "Up", "Return"])
        self.assertEqual(app.wait_exit(60), 0)

        log = app.log()
        self.assertNotIn("cancelling the take", log)
        projects = app.projects()
        self.assertEqual(len(projects), 1, projects)
        package = projects[0]
        with open(os.path.join(package, "recording.json"), encoding="utf-8") as file:
            self.assertEqual(json.load(file)["lifecycle"], "finalized")
        check = roadkit.run([roadkit.brivel_tool(), "check", package], check=False)
        screen = next(line for line in check.splitlines() if line.startswith("screen: coverage"))
        self.assertTrue(screen.endswith("OK"), check)
        chunks = sorted(glob.glob(os.path.join(package, "**", "screen*.mp4"), recursive=True)) or sorted(
            glob.glob(os.path.join(package, "**", "*.mp4"), recursive=True))
        self.assertTrue(chunks, os.listdir(package))
        for chunk in chunks:  # every chunk of the kept take decodes into pictures
            self.assertTrue(roadkit.decode_frames(chunk, size=(64, 36)), chunk)

        # The kept take opens in the editor at the next start.
        opened = self.launch(home=app.home, recordings=app.recordings, args=["--open-latest"])
        opened.find("push button", "Back to Library", timeout=30)
        opened.wait_for(lambda: not opened.exists(name=lambda n: "couldn" in (n or "")),
                        "the take opens without a failure", timeout=5)
        opened.screenshot("kept-take-opened")


if __name__ == "__main__":
    roadkit.main()
