"""One language at a time: every screen a user reaches shows only the interface language, in
English and in Russian (a Russian desktop for both, so the desktop's locale cannot leak in).
The screens: the library, the record page, settings, accounts with the Brivel Cloud sheet,
about, the menu bar and its Edit menu. Screenshots of each are kept."""

import roadkit
from language_purity import impure_texts

# Sidebar buttons and the heading each screen shows, by language.
SCREENS = {
    "english": [("Record", None), ("Accounts", None), ("Settings", None), ("About", None),
                ("My recordings", "My recordings")],
    "russian": [("Запись", None), ("Аккаунты", None), ("Настройки", None), ("О программе", None),
                ("Мои записи", "Мои записи")],
}
MENUS = {"english": ("Edit", "Undo"), "russian": ("Правка", "Отменить")}


class LanguagePurityRoad(roadkit.RoadTest):

    def check_screen(self, app, language, label):
        # The application object's description is the binary's path: not a text of the interface.
        texts = [t for t in app.names() if not t.startswith("/")]
        self.assertTrue(texts, f"{label}: nothing on the accessibility bus")
        leaks = impure_texts(texts, language)
        app.screenshot(label)
        self.assertEqual(leaks, [], f"{label} in {language} shows another language:\n{app.dump()}")

    def test_every_screen_speaks_the_interface_language(self):
        for language in ("english", "russian"):
            with self.subTest(language=language):
                # A Russian desktop under both: an English interface must not take its numbers.
                app = self.launch(language=language,
                                  env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
                app.find("heading", SCREENS[language][-1][1], timeout=20)
                self.check_screen(app, language, "library")
                for button, _ in SCREENS[language]:
                    app.click(app.find("push button", button))
                    app.wait_for(lambda: app.names(), f"{button} shows")
                    roadkit.time.sleep(1.0)
                    self.check_screen(app, language, button)

                # The menu bar's titles are on every screen above; the Edit menu's items open here.
                edit, undo = MENUS[language]
                app.click(app.find(name=edit, predicate=lambda c: c.role in ("menu item", "menu", "menu bar")))
                app.find(name=undo, timeout=10)
                self.check_screen(app, language, f"menu-{edit}")
                app.key("Escape")
                app.stop()


if __name__ == "__main__":
    roadkit.main()
