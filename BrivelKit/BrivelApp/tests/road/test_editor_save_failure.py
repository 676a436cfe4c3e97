"""An edit that cannot be saved, as a user on a Russian desktop meets it, in either interface
language: the editor's banner and the dialog on leaving say why in the interface language and in
our own words (the C library's own text follows the desktop, not the interface), and once the file
can be written again, Try Again saves the edit and leaves."""

import json
import os
import shutil
import tempfile

import roadkit
import screens

DESKTOP = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}


class EditorSaveFailureRoad(roadkit.RoadTest):

    def test_a_folder_in_the_place_of_the_edit_is_told_in_the_interface_language(self):
        takes = tempfile.mkdtemp(prefix="brivel-road-takes-")
        self.addCleanup(shutil.rmtree, takes, True)
        take = screens.add_recording(takes, seconds=3)
        for language in ("english", "russian"):
            with self.subTest(language=language):
                self.fail_and_recover(take, language)

    def fail_and_recover(self, take, language):
        def t(key):
            return screens.text(key, language)
        app = roadkit.Brivel(language=language, env=DESKTOP)
        self.addCleanup(self._finish, app)
        package = os.path.join(app.recordings, os.path.basename(take))
        shutil.copytree(take, package)
        app.start(args=["--open-latest"])
        app.find("push button", t("editor.play"), timeout=30)

        # edit.json cannot be replaced: a folder stands in its place.
        edit = os.path.join(package, "edit.json")
        os.remove(edit)
        os.makedirs(os.path.join(edit, "blocker"))
        # An edit: Split about a second into the take (the ruler's own increase action).
        ruler = app.find("slider", t("timeline.ruler"))
        for _ in range(25):
            ruler.accessible.queryAction().doAction(ruler.actions().index("Increase"))
        app.press(t("transport.split"), role="push button")

        reason = t("file.error.folderInTheWay")
        app.find(name=t("editor.saveFailed").replace("%@", reason), timeout=10)  # the autosave's banner
        app.press(t("editor.backToLibrary"), role="push button")
        dialog = app.find("dialog", t("editor.leaveSaveFailedTitle"))
        app.find(name=t("editor.leaveSaveFailed").replace("%@", reason), within=dialog)
        app.screenshot(f"save-failed-{language}")

        shutil.rmtree(edit)
        # The dialog's own button ("Повторить" also names Redo in the top bar).
        app.press(t("editor.retrySave"), role="push button", within=dialog)
        app.find("heading", t("library.myRecordings"), timeout=15)
        with open(edit, encoding="utf-8") as file:
            self.assertEqual(len(json.load(file)["segments"]), 2, "the split is saved")
        app.stop()


if __name__ == "__main__":
    roadkit.main()
