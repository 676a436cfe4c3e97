"""Start-up as a user meets it: the window shows the library, and the sidebar leads to each screen
by pointer, in English and in Russian."""

import os

import roadkit


class LaunchRoad(roadkit.RoadTest):

    def test_library_shows_and_sidebar_leads_to_settings_in_both_languages(self):
        for language, library, settings, first in (
                ("english", "My recordings", "Settings", "Record your first video"),
                ("russian", "Мои записи", "Настройки", "Записать первое видео")):
            with self.subTest(language=language):
                app = self.launch(language=language)
                app.find("heading", library, timeout=20)
                app.find("push button", first)
                app.screenshot("library")
                app.click(app.find("push button", settings))
                app.wait_for(lambda: not app.exists("heading", library),
                             "the library makes way for settings")
                app.click(app.find("push button", library))
                app.find("heading", library)
                app.stop()

    def test_first_launch_makes_the_recordings_folder(self):
        app = roadkit.Brivel()
        os.rmdir(app.recordings)
        app.start()
        app.find("heading", "My recordings", timeout=20)
        app.wait_for(lambda: "unfinished take(s)" in app.log(), "the start-up scan for unfinished takes ends")
        self.assertTrue(os.path.isdir(app.recordings))
        self.assertNotIn("writeFailed", app.log())
        app.stop()


if __name__ == "__main__":
    roadkit.main()
