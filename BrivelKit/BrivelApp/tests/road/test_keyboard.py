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
        # Redo has nothing to redo after the cut.
        self.tab_goes_round_the_editor_in_order(app, disabled={screens.text("editor.redo")})

        app.press(screens.text("editor.backToLibrary"), role="push button")
        # Sign in waits for an address and a password.
        for key, disabled in (("library.myRecordings", ()), ("settings.title", ()),
                              ("sidebar.accounts", {screens.text("cloud.signIn")}), ("sidebar.about", ())):
            app.press(screens.text(key), role="push button")
            roadkit.time.sleep(0.5)
            self.tab_reaches_every_control_in_order_with_a_focus_ring(app, key, disabled)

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

    def tab_round(self, app, screen):
        """Tab goes once round the screen: each stop a control showing on screen, drawn with a focus
        ring (its surroundings change when the focus comes to it, or when it leaves). Returns the
        stops, (role, name, box)."""
        stops, grabs, unseen = [], [app.grab()], []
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
            x, y, w, h = key[2]
            around = (x - 5, y - 5, w + 10, h + 10)
            try:
                app.wait_for(lambda: grabs[-1].changed_pixels(app.grab(), around) >= w + h, "the ring shows",
                             timeout=2)
            except AssertionError:
                unseen.append(len(stops) - 1)
            grabs.append(app.grab())
        else:
            self.fail(f"{screen}: Tab never comes round to its first stop: {stops}")
        grabs.append(app.grab())
        app.screenshot("tab-" + screen)
        for i in unseen:
            role, name, (x, y, w, h) = stops[i]
            ring = grabs[i + 1].changed_pixels(grabs[i + 2], (x - 5, y - 5, w + 10, h + 10))
            self.assertGreaterEqual(ring, w + h, f"{screen}: no focus ring shows on {role} {name!r}")
        return stops

    def every_control_is_a_stop(self, app, screen, stops, disabled=()):
        """Every control the user can use now is a stop (a list's items are reached with the arrows).
        The bus reads a disabled control as enabled, so those of this moment are named."""
        names = {(role, name) for role, name, _ in stops}
        within_lists = {(c.role, c.name) for stop in app.find_all("list")
                        for c in app.find_all(within=stop) if c.accessible != stop.accessible}
        for control in app.find_all(predicate=lambda c: c.role in TAB_ROLES
                                    and pyatspi.STATE_ENABLED in c.states()):
            key = (control.role, control.name)
            if key not in names and key not in within_lists and control.name not in disabled:
                self.fail(f"{screen}: Tab never reaches {control}")

    def tab_reaches_every_control_in_order_with_a_focus_ring(self, app, screen, disabled=()):
        """A page beside the sidebar: the sidebar first, then the page's stops from top to bottom."""
        stops = self.tab_round(app, screen)
        self.every_control_is_a_stop(app, screen, stops, disabled)
        x, _, width, _ = app.find("push button", screens.text("library.myRecordings")).extents()
        page = [box for _, _, box in stops if box[0] > x + width]
        for before, after in zip(page, page[1:]):
            self.assertGreaterEqual(after[1] + after[3] / 2, before[1] - 2,
                                    f"{screen}: Tab goes back up the page: {stops}")

    def tab_goes_round_the_editor_in_order(self, app, disabled):
        """The editor: the top bar from left to right, the tool rail from top to bottom, the preview's
        controls, the timeline, then the transcript beside them."""
        stops = self.tab_round(app, "editor")
        self.every_control_is_a_stop(app, "editor", stops, disabled)
        rail = app.find("tool bar", screens.text("editor.toolRail")).extents()
        ruler = app.find("slider", screens.text("timeline.ruler")).extents()
        script = app.find("list", screens.text("editor.script")).extents()

        def region(box):
            x, y = box[0] + box[2] / 2, box[1] + box[3] / 2
            if y < rail[1]:
                return 0, x  # the top bar
            if x < rail[0] + rail[2]:
                return 1, y  # the tool rail
            if x >= script[0]:
                return 4, y  # the transcript
            return (2 if y < ruler[1] else 3), x  # the preview's controls, then the timeline
        # The round begins where the focus was: read it from the top bar's first stop.
        places = [region(box) for _, _, box in stops]
        first = next(i for i, place in enumerate(places) if place[0] == 0 and places[i - 1][0] != 0)
        stops, places = stops[first:] + stops[:first], places[first:] + places[:first]
        self.assertEqual(sorted({r for r, _ in places}), [0, 1, 2, 3, 4], f"editor: Tab reaches every part: {stops}")
        for (before, after), (a, b) in zip(zip(places, places[1:]), zip(stops, stops[1:])):
            self.assertLessEqual(before[0], after[0], f"editor: Tab goes back from {a} to {b}")
            if before[0] == after[0] and before[0] in (0, 1):
                self.assertLess(before[1], after[1], f"editor: Tab goes backwards from {a} to {b}")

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
