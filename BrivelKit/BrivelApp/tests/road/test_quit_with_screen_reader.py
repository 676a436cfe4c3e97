"""Quitting while a screen reader listens: once a client of the accessibility bus has listened for
focus changes, the application still ends cleanly (exit code 0) by each of its ways to quit: the
Quit key, the same after moving the keyboard focus with Tab, and the application menu's Quit."""

import time

import roadkit


class QuitWithScreenReaderRoad(roadkit.RoadTest):

    def launch_with_listener(self, language="english"):
        app = self.launch(language=language)
        app.find("heading", "My recordings" if language == "english" else "Мои записи", timeout=30)
        # A screen reader's listener, heard by the application before anything else happens.
        follower = roadkit.FocusFollower()
        self.addCleanup(follower.close)
        follower.next(timeout=1.0)
        return app, follower

    def assert_ends_cleanly(self, app):
        code = app.wait_exit(30)
        self.assertEqual(code, 0, "brivel ended with %s\n%s" % (code, app.log()[-2000:]))

    def test_the_quit_key_with_a_listener(self):
        app, _ = self.launch_with_listener()
        app.key("ctrl+q")
        self.assert_ends_cleanly(app)

    def test_the_quit_key_after_tab_presses(self):
        app, follower = self.launch_with_listener()
        for _ in range(4):
            app.key("Tab")
            follower.next()
        app.key("ctrl+q")
        self.assert_ends_cleanly(app)

    def test_the_application_menus_quit_in_russian(self):
        app, _ = self.launch_with_listener(language="russian")
        app.click(app.find("menu bar", "Brivel", timeout=10))
        quit_item = app.find("menu item", "Выйти из Brivel", timeout=10)
        app.screenshot("menu")
        app.click(quit_item)
        self.assert_ends_cleanly(app)


if __name__ == "__main__":
    roadkit.main()
