"""An export started in the editor runs on when the user leaves the editor (the tray's "My
recordings"): its progress shows under the library, and its end too; the file is a complete
movie."""

import glob
import os

import roadkit


class ExportSurvivesNavigationRoad(roadkit.RoadTest):

    def test_an_export_runs_on_to_a_complete_file_while_the_user_goes_to_the_library(self):
        roadkit.start_tray_host()
        app = roadkit.Brivel(language="english")
        seconds = 20  # an export of some seconds even on a fast machine: it outlasts the walk to the library
        roadkit.run([roadkit.brivel_tool(), "record", "--out", app.recordings, "--seconds", str(seconds),
                     "--fps", "30", "--quality", "p1080"], timeout=120)
        self.assertEqual(len(app.projects()), 1)
        app = self.launch(home=app.home, recordings=app.recordings, args=["--open-latest"])
        app.find("push button", "Back to Library", timeout=30)

        main = app.window_id()
        app.click(app.find(name="Actions", timeout=15))
        app.click(app.find(name="Export…", timeout=10))
        # The save dialog proposes Brivel-<date>.mp4 in the videos folder: accepted as it is.
        icon = app.wait_for(lambda: roadkit.tray_icon(app), "the tray icon shows", timeout=10)

        def dialog_window():
            return next((w for w in app.window_ids() if w != main and not roadkit.tray_icon_window(app, w)), None)
        dialog = app.wait_for(dialog_window, "the save dialog opens", timeout=15)
        roadkit.accept_save_dialog(app, dialog)
        app.find("progress bar", "Rendering video", timeout=20)

        # The tray's "My recordings" while the export's sheet is up: the export goes on, shown under
        # the library.
        roadkit.open_tray_menu(app, icon)
        roadkit.run(["xdotool", "key", "--delay", "150", "Down", "Return"])  # its first item
        app.find("heading", "My recordings", timeout=10)
        # Found showing under the library is the check: a short export may end the next moment.
        app.find("progress bar", lambda name: name.startswith("Exporting Brivel-"), timeout=10)
        app.screenshot("export-in-library")

        end = app.find("alert", lambda name: name.startswith("Your video is ready: "), timeout=180)
        app.screenshot("export-ended-in-library")
        output = end.name[len("Your video is ready: "):]
        self.assertTrue(os.path.isfile(output), output)
        info = roadkit.probe(output)
        video = next(s for s in info["streams"] if s.get("codec_type") == "video")
        self.assertAlmostEqual(float(info["format"]["duration"]), seconds, delta=1.0)
        self.assertGreater(int(video["nb_read_frames"]), (seconds - 1) * 25)
        self.assertEqual(glob.glob(os.path.join(os.path.dirname(output), "*.partial*")), [])

        app.click(app.find("push button", "Close"))
        app.wait_for(lambda: not app.exists("alert", end.name), "the export's end is closed")


if __name__ == "__main__":
    roadkit.main()
