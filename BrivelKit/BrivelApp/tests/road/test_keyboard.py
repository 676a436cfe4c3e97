"""The editor by the keyboard and the menu bar, on the real application: a split undone and redone
with Ctrl+Z and Ctrl+Shift+Z, and again with Edit ▸ Undo and Redo chosen with the pointer, each
step seen in the edit saved on disk."""

import json
import os
import tempfile

import roadkit
import screens


def edit_state(package):
    with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
        return json.load(file)


def segments(package):
    return edit_state(package)["segments"]


class KeyboardRoad(roadkit.RoadTest):

    def open_editor(self, seconds=4):
        folder = tempfile.mkdtemp(prefix="brivel-keys-")
        package = screens.add_recording(folder, seconds)
        app = self.launch(recordings=folder)
        app.find("list item", within=app.find("list", screens.text("library.myRecordings")),
                 timeout=30).press()
        app.find("push button", screens.text("editor.backToLibrary"), timeout=30)
        app.activate()
        return app, package

    def saved(self, app, package, predicate, what):
        """Waits until the edit on disk (saved every 2 s) satisfies predicate."""
        return app.wait_for(lambda: predicate(segments(package)), what, timeout=15)

    def test_undo_and_redo_of_a_split_by_keys_and_by_the_edit_menu(self):
        app, package = self.open_editor()
        # The playhead to the middle of the take (a click on the ruler), where S splits.
        app.click(app.find("slider", screens.text("timeline.ruler")))
        app.key("s")
        self.saved(app, package, lambda s: len(s) == 2, "S splits the take in two")
        app.key("ctrl+z")
        self.saved(app, package, lambda s: len(s) == 1, "Ctrl+Z undoes the split")
        app.key("ctrl+shift+z")
        self.saved(app, package, lambda s: len(s) == 2, "Ctrl+Shift+Z redoes it")

        for item, count in (("Undo", 1), ("Redo", 2)):
            app.click(app.find("menu bar", "Edit"))
            app.click(app.find("menu item", item))
            self.saved(app, package, lambda s: len(s) == count, f"Edit ▸ {item} with the pointer")
        app.screenshot("after-redo")


if __name__ == "__main__":
    roadkit.main()
