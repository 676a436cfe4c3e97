"""One language at a time: every screen a user reaches shows only the interface language.

The walk of screens.py goes through every screen of the real application (the library, the record
page, settings, accounts with the Brivel Cloud sign-in, about, the editor, each of its tools, the
transcript panel with what it says when the speech cannot be transcribed, the voice-over), and
the menu bar's Edit and Window menus are opened on top. Both on a Russian desktop: the English
interface must not take the desktop's words or numbers, and the Russian one shows no English
word but the product's names. A screenshot of each screen is kept."""

import os

import roadkit
import screens
from language_purity import impure_texts

DESKTOP = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}
MENUS = (("menu.edit", "menu.undo"), ("menu.window", "menu.minimize"))
SYNTHETIC_CAMERA = "Test Pattern"


def user_texts(app):
    """Texts the user or the machine brought, not the interface's: the recording's title and the
    names of the devices the record page lists (the sound server's, and the synthetic camera the
    kit turns on)."""
    found = [os.path.splitext(os.path.basename(p))[0] for p in app.projects()] + [SYNTHETIC_CAMERA]
    try:
        sources = roadkit.run(["pactl", "list", "sources"], timeout=10)
    except Exception:  # no sound server: no device names to leave out
        sources = ""
    found += [line.split(":", 1)[1].strip() for line in sources.splitlines()
              if line.strip().startswith("Description:")]
    return found


def library_details(texts, language):
    """The network library's own words in the transcript's failure: without a network the speech
    model cannot be downloaded, and the sentence of ours ends with the library's detail, which
    stays as the library gives it."""
    ours = screens.text("transcription.failed", language).replace(
        "%@", screens.text("transcription.modelUnavailableDownload", language)).split("%@")[0]
    return [t[len(ours):] for t in texts if t.startswith(ours)]


class LanguagePurityRoad(roadkit.RoadTest):

    def on_a_russian_desktop(self, **options):
        options["env"] = {**DESKTOP, **options.get("env", {})}
        return self.launch(**options)

    def check(self, app, language, label):
        """Adds the screen's texts of another language to self.leaks (all screens are seen before
        the test fails)."""
        # The application object's description is the binary's path: not a text of the interface.
        texts = [t for t in app.names() if not t.startswith("/")]
        self.assertTrue(texts, f"{label}: nothing on the accessibility bus")
        app.screenshot(label)
        leaks = impure_texts(texts, language, user_texts(app) + library_details(texts, language))
        if leaks:
            self.leaks.append(f"{label} in {language} shows another language: {leaks}\n{app.dump()}")

    def test_every_screen_speaks_the_interface_language(self):
        self.leaks = []
        for language in ("english", "russian"):
            with self.subTest(language=language):
                app = None
                for screen in screens.walk(self.on_a_russian_desktop, language):
                    app = screen.app
                    self.check(app, language, screen.name)
                for title, item in MENUS:
                    # Opened and closed again with the pointer on its title.
                    app.click(app.find("menu bar", screens.text(title, language)))
                    app.find("menu item", screens.text(item, language), timeout=10)
                    self.check(app, language, "menu-" + title.split(".")[-1])
                    app.click(app.find("menu bar", screens.text(title, language)))
                    app.wait_for(lambda: not app.exists("menu item", screens.text(item, language)),
                                 f"the {title} menu closes")
                app.stop()
        self.assertEqual(self.leaks, [], "\n\n".join(self.leaks))


if __name__ == "__main__":
    roadkit.main()
