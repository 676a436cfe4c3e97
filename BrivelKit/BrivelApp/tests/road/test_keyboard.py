"""The editor by the keyboard and the menu bar, on the real application: a split undone and redone
with Ctrl+Z and Ctrl+Shift+Z, and again with Edit ▸ Undo and Redo chosen with the pointer; Space on
a focused segment selects it without playing; Delete with words chosen in the transcript cuts those
words, not the segment chosen on the timeline. Each step is seen on screen or in the edit saved on
disk."""

import json
import os
import tempfile

import pyatspi

import roadkit
import screens


def edit_state(package):
    with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
        return json.load(file)


def segments(package):
    return edit_state(package)["segments"]


def kept_seconds(segments):
    return sum(s["end"] - s["start"] for s in segments)


# The controls Tab must reach.
TAB_ROLES = {"push button", "check box", "toggle button", "radio button", "slider", "text", "password text",
             "combo box", "list", "link"}

# Words of the microphone, in session time, written as a finished transcription leaves them.
WORDS = (("hello", 0.2, 0.7), ("brave", 0.9, 1.4), ("new", 1.5, 1.9), ("world", 3.0, 3.6))


def write_transcript(package):
    words = [{"start": start, "end": end, "text": text} for text, start, end in WORDS]
    transcript = {"createdAt": "2026-01-01T00:00:00Z", "locale": "en", "timebase": "session",
                  "segments": [{"start": WORDS[0][1], "end": WORDS[-1][2],
                                "text": " ".join(w[0] for w in WORDS), "words": words}]}
    with open(os.path.join(package, "transcript.json"), "w", encoding="utf-8") as file:
        json.dump(transcript, file)


class KeyboardRoad(roadkit.RoadTest):

    def open_editor(self, seconds=4):
        folder = tempfile.mkdtemp(prefix="brivel-keys-")
        package = screens.add_recording(folder, seconds)
        write_transcript(package)
        app = self.launch(recordings=folder)
        app.find("list item", within=app.find("list", screens.text("library.myRecordings")),
                 timeout=30).press()
        app.find("push button", screens.text("editor.backToLibrary"), timeout=30)
        app.activate()
        return app, package

    def saved(self, app, package, predicate, what):
        """Waits until the edit on disk (saved every 2 s) satisfies predicate."""
        return app.wait_for(lambda: predicate(segments(package)), what, timeout=15)

    def test_the_editor_by_keys_and_the_edit_menu(self):
        app, package = self.open_editor()
        self.undo_and_redo_of_a_split_by_keys_and_by_the_edit_menu(app, package)
        self.space_on_a_focused_segment_selects_it(app)
        self.delete_cuts_the_words_chosen_in_the_transcript(app, package)

        app.press(screens.text("editor.backToLibrary"), role="push button")
        for key in ("library.myRecordings", "settings.title"):
            app.press(screens.text(key), role="push button")
            roadkit.time.sleep(0.5)
            self.tab_reaches_every_control_in_order_with_a_focus_ring(app, key)

    def undo_and_redo_of_a_split_by_keys_and_by_the_edit_menu(self, app, package):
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

    def tab_reaches_every_control_in_order_with_a_focus_ring(self, app, screen):
        """Tab goes once round the screen: each stop a control showing on screen, every control a
        stop, the page's stops from top to bottom, and each stop drawn with a focus ring (its
        surroundings change when the focus leaves it)."""
        stops, grabs = [], []
        for _ in range(60):
            app.key("Tab")
            # A list holds the focus with its current item.
            focused = [c for c in app.walk(showing=False) if c.focused and c.role not in ("frame", "list item")]
            self.assertEqual(len(focused), 1, f"{screen}: Tab rests on one control, not {focused}")
            control = focused[0]
            self.assertTrue(control.showing, f"{screen}: Tab rests on {control}, which is not shown")
            key = (control.role, control.name, control.extents())
            if stops and key == stops[0]:
                break
            stops.append(key)
            grabs.append(app.grab())
        else:
            self.fail(f"{screen}: Tab never comes round to its first stop: {stops}")
        grabs.append(app.grab())
        app.screenshot("tab-" + screen)

        # Every control the user can use now is a stop (a list's items are reached with the arrows).
        names = {(role, name) for role, name, _ in stops}
        for control in app.find_all(predicate=lambda c: c.role in TAB_ROLES
                                    and pyatspi.STATE_ENABLED in c.states()):
            if control.role != "list item" and (control.role, control.name) not in names:
                self.fail(f"{screen}: Tab never reaches {control}")
        # From the top of the page down (the sidebar first, then the page).
        x, _, width, _ = app.find("push button", screens.text("library.myRecordings")).extents()
        page = [box for _, _, box in stops if box[0] > x + width]
        for before, after in zip(page, page[1:]):
            self.assertGreaterEqual(after[1] + after[3] / 2, before[1] - 2,
                                    f"{screen}: Tab goes back up the page: {stops}")
        for i, (role, name, (x, y, w, h)) in enumerate(stops):
            ring = grabs[i].changed_pixels(grabs[i + 1], (x - 5, y - 5, w + 10, h + 10))
            self.assertGreaterEqual(ring, w + h, f"{screen}: no focus ring shows on {role} {name!r}")

    def space_on_a_focused_segment_selects_it(self, app):
        name = screens.text("timeline.segment").replace("%@", "2").replace("%1$@", "2")
        position = app.find("label", lambda text: "/" in text).name
        app.find("push button", name).accessible.queryAction().doAction(
            app.find("push button", name).actions().index("SetFocus"))
        app.wait_for(lambda: app.find("push button", name).focused, "the segment has the focus")
        app.key("space")
        app.wait_for(lambda: pyatspi.STATE_SELECTED in app.find("push button", name).states(),
                     "Space selects the focused segment")
        roadkit.time.sleep(1)
        self.assertTrue(app.exists("push button", screens.text("editor.play")), "Space did not start playback")
        self.assertEqual(app.find("label", lambda text: "/" in text).name, position)
        app.screenshot("space-selected-segment")

    def delete_cuts_the_words_chosen_in_the_transcript(self, app, package):
        before = segments(package)
        # The first segment chosen on the timeline, then two words of the transcript.
        first = screens.text("timeline.segment").replace("%@", "1").replace("%1$@", "1")
        app.click(app.find("push button", first))
        if not app.exists(None, screens.text("editor.script")):
            app.press(screens.text("editor.showScript"), role="push button")
        app.click(app.find("push button", "brave", timeout=15))
        roadkit.run(["xdotool", "keydown", "shift"])
        try:
            app.click(app.find("push button", "new"))
        finally:
            roadkit.run(["xdotool", "keyup", "shift"])
        app.wait_for(lambda: pyatspi.STATE_SELECTED in app.find("push button", "new").states(),
                     "the two words are chosen")
        app.key("Delete")
        cut = WORDS[2][2] - WORDS[1][1]
        self.saved(app, package, lambda s: abs(kept_seconds(before) - kept_seconds(s) - cut) < 0.35,
                   "Delete cuts the chosen words (about %.1f s) out of the edit" % cut)
        after = segments(package)
        self.assertGreaterEqual(len(after), len(before), "the segment chosen on the timeline is kept")
        app.screenshot("words-cut")


if __name__ == "__main__":
    roadkit.main()
