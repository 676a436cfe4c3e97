"""The editor by the keyboard and the menu bar, on the real application: a split undone and redone
with Ctrl+Z and Ctrl+Shift+Z, and again with Edit ▸ Undo and Redo chosen with the pointer; Space on
a focused segment, zoom badge or privacy bar selects it without playing; Delete with words chosen in
the transcript cuts those words, not the segment chosen on the timeline; in a text field Ctrl+Z,
Space and Delete edit the text, not the take; an arrow on the ruler after a scrub made while playing
leaves playback stopped. Then the library's search field, by a click and by Ctrl+F. Tab goes round
each screen and sheet in order, each stop ringed and in sight, and Shift+Tab goes back; in the
library's grid of ten takes the arrows move the current card into sight and Space ticks it in the
selection mode. Each step is seen on screen, on the accessibility bus or in the edit saved on disk."""

import json
import os
import re
import shutil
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


# A zoom and a privacy region of the take, in source seconds, clear of the words cut below.
ZOOM = {"id": "zoom-1", "startTime": 2.2, "endTime": 2.9, "zoom": 2, "x": 50, "y": 50, "easeIn": 0.3, "easeOut": 0.3}
PRIVACY = {"id": "privacy-1", "x": 0.1, "y": 0.1, "width": 0.3, "height": 0.2, "mode": "blur", "strength": 20,
           "start": 3.0, "end": 3.9}


def add_regions(package):
    state = edit_state(package)
    state["zoomRegions"] = [ZOOM]
    state["privacyRegions"] = [PRIVACY]
    with open(os.path.join(package, "edit.json"), "w", encoding="utf-8") as file:
        json.dump(state, file)


def add_takes(package, count):
    """Copies of the take beside it, named "Take 1" onwards: a library whose grid scrolls."""
    for number in range(1, count + 1):
        copy = package.replace(".brivelproj", f"-{number}.brivelproj")
        shutil.copytree(package, copy)
        with open(os.path.join(copy, "project.json"), encoding="utf-8") as file:
            manifest = json.load(file)
        manifest["displayName"] = f"Take {number}"
        with open(os.path.join(copy, "project.json"), "w", encoding="utf-8") as file:
            json.dump(manifest, file)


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
        add_regions(package)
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
        self.keys_in_a_text_field_edit_its_text_not_the_take(app, package)
        self.space_on_a_focused_zoom_badge_or_privacy_bar_selects_it(app)
        self.an_arrow_on_the_ruler_after_a_scrub_while_playing_does_not_play(app)
        self.tab_goes_round_the_editor_in_order(app)
        self.tab_stays_in_the_voiceover_sheet(app)
        self.tab_goes_round_the_export_and_cloud_sheets(app)

        add_takes(package, 9)
        app.press(screens.text("editor.backToLibrary"), role="push button")
        app.wait_for(lambda: len(app.find_all("list item", within=app.find(
            "list", screens.text("library.myRecordings")))) > 4, "the library lists the ten takes")
        self.the_search_field_by_a_click_and_by_ctrl_f(app)
        for key in ("library.myRecordings", "settings.title", "sidebar.accounts", "sidebar.about"):
            app.press(screens.text(key), role="push button")
            roadkit.time.sleep(0.5)  # the page's change of pages runs its course before Tab goes round it
            stops = self.tab_reaches_every_control_in_order_with_a_focus_ring(app, key)
            if key == "library.myRecordings":
                self.the_cards_by_keys(app, stops)
        app.press(screens.text("library.myRecordings"), role="push button")
        app.press(screens.text("launcher.record"), role="push button")
        app.find("heading", screens.text("launcher.newRecording"), timeout=20)
        self.tab_goes_round_the_record_page_in_order(app)

    def test_the_permissions_onboarding_by_tab(self):
        """The onboarding (a desktop session that cannot be recorded, first started) on the record page."""
        app = self.launch(onboarded=False, env={"XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": "xcb"})
        app.press(screens.text("launcher.record"), role="push button")
        app.find("heading", screens.text("permissions.title"), timeout=20)
        app.activate()
        self.tab_reaches_every_control_in_order_with_a_focus_ring(app, "onboarding")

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
        """Tab goes once round the screen, the bus announcing each stop: a control showing on screen,
        drawn with a focus ring (its place changes when the focus leaves it). The word lane is one
        stop, ringed round its current word inside the lane. Returns the stops, (role, name, box)."""
        width, height = (int(v) for v in roadkit.run(["xdotool", "getdisplaygeometry"]).split())

        def around(box):
            x, y, w, h = box
            x0, y0 = max(0, x - 5), max(0, y - 5)
            return x0, y0, min(width, x + w + 5) - x0, min(height, y + h + 5) - y0

        def grab(box):
            x, y, w, h = around(box)
            self.assertTrue(w > 0 and h > 0, f"{screen}: a stop lies off the screen: {box}")
            return roadkit.Picture(*roadkit.grab_region(x, y, w, h))

        words = (screens.text("timeline.word").split("%")[0], screens.text("timeline.words"))

        def ring_size(name, box):
            """The pixels a ring changes round a stop, at the least."""
            return 4 * box[3] if name.startswith(words) else box[2] + box[3]

        def drawn(name, box, before):
            """The stop's surroundings once its ring is drawn: grabbed until they differ from their
            look before the Tab as much as a ring makes them, for at most a second (a busy machine
            may draw late)."""
            x, y, w, h = around(box)
            earlier = roadkit.Picture(w, h, b"".join(before.raw[(row * width + x) * 3:(row * width + x + w) * 3]
                                                     for row in range(y, y + h)))
            deadline = roadkit.time.monotonic() + 1.0
            while True:
                roadkit.time.sleep(0.05)
                picture = grab(box)
                if earlier.changed_pixels(picture, (0, 0, w, h)) >= ring_size(name, box) \
                        or roadkit.time.monotonic() > deadline:
                    return picture

        window = app.window_id()  # looked up once: a round presses many keys
        follower = roadkit.FocusFollower()
        stops, focused, rings = [], [], []
        try:
            for _ in range(80):
                before = roadkit.Picture(*roadkit.grab_region(0, 0, width, height))
                app.key("Tab", window=window)
                control = follower.next() or self.focused_by_walk(app, screen)
                if control.role == "list item":  # a list holds the focus with its current item
                    control = roadkit.Control(control.accessible.parent)
                self.assertTrue(control.showing, f"{screen}: Tab rests on {control}, which is not shown")
                key = (control.role, control.name, control.extents())
                if stops:
                    role, name, box = stops[-1]
                    rings.append(focused[-1].changed_pixels(grab(box), (0, 0) + around(box)[2:]))
                if stops and (key[0], key[2]) == (stops[0][0], stops[0][2]):
                    break
                stops.append(key)
                focused.append(drawn(key[1], key[2], before))
            else:
                self.fail(f"{screen}: Tab never comes round to its first stop: {stops}")
        finally:
            follower.close()
        app.screenshot("tab-" + screen)
        unringed = [(role, name, ring) for (role, name, box), ring in zip(stops, rings)
                    if ring < ring_size(name, box)]
        self.assertEqual(unringed, [], f"{screen}: no focus ring shows on these stops (pixels changed)")
        return stops

    def focused_by_walk(self, app, screen):
        """The focused control, read by walking the tree (when no announcement came)."""
        focused = [c for c in app.walk(showing=False) if c.focused and c.role not in ("frame", "list item")]
        self.assertEqual(len(focused), 1, f"{screen}: Tab rests on one control, not {focused}")
        return focused[0]

    def every_control_is_a_stop(self, app, screen, stops):
        """Every control the user can use now (the bus reads it as enabled) is a stop (a list's items
        are reached with the arrows)."""
        reached = {(role, name) for role, name, _ in stops} | {(role, box) for role, _, box in stops}
        within_lists = {(c.role, c.name) for stop in app.find_all("list")
                        for c in app.find_all(within=stop) if c.accessible != stop.accessible}
        for control in app.find_all(predicate=lambda c: c.role in TAB_ROLES
                                    and pyatspi.STATE_ENABLED in c.states()):
            key = (control.role, control.name)
            if key in reached or (control.role, control.extents()) in reached or key in within_lists:
                continue
            self.fail(f"{screen}: Tab never reaches {control}")

    def window_box(self, window):
        geometry = roadkit.run(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def shift_tab_goes_back(self, app, screen, stops):
        """From the round's first stop, Shift+Tab goes back through the same stops in the reverse
        order, each showing inside the window (a scrolled page follows the focus back up too)."""
        window = app.window_id()
        wx, wy, ww, wh = self.window_box(window)
        follower = roadkit.FocusFollower()
        back = []
        try:
            for _ in stops:
                app.key("shift+Tab", window=window)
                control = follower.next() or self.focused_by_walk(app, screen)
                if control.role == "list item":
                    control = roadkit.Control(control.accessible.parent)
                x, y, w, h = control.extents()
                self.assertTrue(control.showing and wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh,
                                f"{screen}: Shift+Tab rests on {control} at {(x, y, w, h)}, outside the window "
                                f"{(wx, wy, ww, wh)}")
                back.append((control.role, control.name))
        finally:
            follower.close()
        self.assertEqual(back, [(role, name) for role, name, _ in reversed(stops)],
                         f"{screen}: Shift+Tab goes back through the stops of Tab")

    def tab_reaches_every_control_in_order_with_a_focus_ring(self, app, screen):
        """A page beside the sidebar: the sidebar first, then the page's stops from top to bottom
        and, along a row, from left to right; Shift+Tab goes back the same way. Returns the stops
        from the sidebar's first on."""
        stops = self.tab_round(app, screen)
        self.every_control_is_a_stop(app, screen, stops)
        self.shift_tab_goes_back(app, screen, stops)
        x, _, width, _ = app.find("push button", screens.text("library.myRecordings")).extents()
        # The round begins where the focus was: it is read from the sidebar's first stop on.
        beside = [box[0] > x + width for _, _, box in stops]
        first = next(i for i in range(len(stops)) if not beside[i] and beside[i - 1])
        stops = stops[first:] + stops[:first]
        self.in_reading_order(screen, [box for _, _, box in stops if box[0] > x + width], stops)
        return stops

    def in_reading_order(self, screen, boxes, stops):
        """The boxes go from top to bottom and, along a row, from left to right."""
        for before, after in zip(boxes, boxes[1:]):
            self.assertGreaterEqual(after[1] + after[3] / 2, before[1] - 2,
                                    f"{screen}: Tab goes back up the page: {stops}")
            if abs((after[1] + after[3] / 2) - (before[1] + before[3] / 2)) < min(before[3], after[3]) / 2:
                self.assertGreater(after[0], before[0], f"{screen}: Tab goes leftwards along a row: {stops}")

    def the_cards_by_keys(self, app, stops):
        """In the library's grid the arrows move the keyboard's card, the grid scrolling to keep it
        in sight; in the selection mode Space ticks the card and Tab leaves the grid at once (the
        cards' checks are no stops, hidden ones least of all)."""
        grid = app.find("list", screens.text("library.myRecordings"))

        def current():
            return next((c for c in app.find_all("list item", within=grid, showing=False) if c.focused), None)

        for _ in stops:
            if current() is not None:
                break
            app.key("Tab")
        first = app.wait_for(current, "Tab reaches the grid's current card")
        app.key("Down", "Down", "Right")

        def moved():
            card = current()
            return card if card is not None and card.name != first.name else None
        card = app.wait_for(moved, "the arrows move the current card")

        def in_sight(what):
            def shows():
                _, gy, _, gh = grid.extents()
                _, y, _, h = card.extents()
                return gy <= y and y + h <= gy + gh
            app.wait_for(shows, f"{what}: the current card {card} shows whole in the grid {grid.extents()}")
        in_sight("the grid scrolls to it")
        app.screenshot("library-current-card")

        # The selection bar takes room from the grid, which keeps the card in sight.
        app.press(screens.text("library.select"), role="push button")
        app.find("push button", screens.text("library.done"))
        in_sight("in the selection mode")
        app.key("space")
        app.wait_for(lambda: pyatspi.STATE_SELECTED in card.states(), "Space ticks the current card")
        app.screenshot("library-card-ticked")
        follower = roadkit.FocusFollower()
        try:
            app.key("Tab")
            after = follower.next() or self.focused_by_walk(app, "library")
        finally:
            follower.close()
        self.assertEqual((after.role, after.name), stops[0][:2], "Tab leaves the grid in the selection mode")
        app.press(screens.text("library.done"), role="push button")

    def tab_goes_round_the_editor_in_order(self, app):
        """The editor: the top bar from left to right, the tool rail from top to bottom, the preview's
        controls, the timeline, then the transcript beside them."""
        stops = self.tab_round(app, "editor")
        self.every_control_is_a_stop(app, "editor", stops)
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
        # The round begins where the focus was: it is read from the top bar's first stop on.
        places = [region(box) for _, _, box in stops]
        first = next(i for i, place in enumerate(places) if place[0] == 0 and places[i - 1][0] != 0)
        stops, places = stops[first:] + stops[:first], places[first:] + places[:first]
        self.assertEqual(sorted({r for r, _ in places}), [0, 1, 2, 3, 4], f"editor: Tab reaches every part: {stops}")
        for (before, after), (a, b) in zip(zip(places, places[1:]), zip(stops, stops[1:])):
            self.assertLessEqual(before[0], after[0], f"editor: Tab goes back from {a} to {b}")
            if before[0] == after[0] and before[0] in (0, 1):
                self.assertLess(before[1], after[1], f"editor: Tab goes backwards from {a} to {b}")

    def tab_goes_round_the_record_page_in_order(self, app):
        """The record page: the sidebar, the header's buttons from left to right, the preview's,
        then the settings panel beside it from top to bottom (scrolled to each), Record last."""
        panel_left = app.find("radio button", "720p").extents()[0] - 20
        header_bottom = app.find("heading", screens.text("launcher.newRecording")).extents()
        header_bottom = header_bottom[1] + header_bottom[3] + 20
        stops = self.tab_round(app, "record")
        self.every_control_is_a_stop(app, "record", stops)
        sidebar = app.find("push button", screens.text("library.myRecordings")).extents()

        def region(box):
            x, y = box[0] + box[2] / 2, box[1] + box[3] / 2
            if x < sidebar[0] + sidebar[2]:
                return 0, y
            if y < header_bottom:
                return 1, x
            return (2, y) if x < panel_left else (3, y)
        places = [region(box) for _, _, box in stops]
        first = next(i for i, place in enumerate(places) if place[0] == 0 and places[i - 1][0] != 0)
        stops, places = stops[first:] + stops[:first], places[first:] + places[:first]
        self.assertEqual(sorted({r for r, _ in places}), [0, 1, 2, 3], f"record: Tab reaches every part: {stops}")
        for (before, after), (a, b) in zip(zip(places, places[1:]), zip(stops, stops[1:])):
            self.assertLessEqual(before[0], after[0], f"record: Tab goes back from {a} to {b}")
            if before[0] == after[0]:
                self.assertLessEqual(before[1], after[1] + 2, f"record: Tab goes backwards from {a} to {b}")
        self.assertEqual(stops[-1][:2], ("push button", screens.text("launcher.record")), "record: Record comes last")

    def tab_goes_round_the_sheet(self, app, screen, heading):
        """A sheet over the editor (the dialog holding `heading`): Tab goes round its own controls,
        every one of them, from top to bottom and left to right, each ringed, never behind the
        sheet; Shift+Tab goes back. Returns the sheet and the stops."""
        sheet = roadkit.Control(heading.accessible.parent)
        self.assertEqual(sheet.role, "dialog", f"{screen}: {heading} lies in a dialog")
        sx, sy, sw, sh = sheet.extents()
        stops = self.tab_round(app, screen)
        outside = [stop for stop in stops if not (sx <= stop[2][0] and stop[2][0] + stop[2][2] <= sx + sw
                                                  and sy <= stop[2][1] and stop[2][1] + stop[2][3] <= sy + sh)]
        self.assertEqual(outside, [], f"{screen}: Tab leaves the sheet {(sx, sy, sw, sh)} for what lies behind it")
        reached = {(role, name) for role, name, _ in stops}
        missed = [c for c in app.find_all(within=sheet, predicate=lambda c: c.role in TAB_ROLES
                                          and pyatspi.STATE_ENABLED in c.states())
                  if (c.role, c.name) not in reached]
        self.assertEqual(missed, [], f"{screen}: Tab never reaches these controls of the sheet")
        # The round begins where the focus was: it is read from the topmost stop on.
        first = min(range(len(stops)), key=lambda i: (stops[i][2][1], stops[i][2][0]))
        self.in_reading_order(screen, [box for _, _, box in stops[first:] + stops[:first]], stops)
        self.shift_tab_goes_back(app, screen, stops)
        return sheet, stops

    def tab_stays_in_the_voiceover_sheet(self, app):
        """The voice-over sheet over the editor: Tab goes round its own controls and never behind it."""
        first = screens.text("timeline.segment").replace("%@", "1").replace("%1$@", "1")
        app.press(first, role="push button")
        app.find_all("push button", screens.text("transport.fragmentActions"))[-1].press()
        app.press(screens.text("transport.recordVoice"), role="push button")
        _, stops = self.tab_goes_round_the_sheet(
            app, "voiceover", app.find("heading", screens.text("voiceover.title"), timeout=15))
        self.assertEqual(sorted(name for _, name, _ in stops),
                         sorted([screens.text("voiceover.cancel"), screens.text("voiceover.start")]))
        app.press(screens.text("voiceover.cancel"), role="push button")
        app.wait_for(lambda: not app.exists("heading", screens.text("voiceover.title")), "Cancel closes the sheet")

    def tab_goes_round_the_export_and_cloud_sheets(self, app):
        """The sheet of a finished export, then the Brivel Cloud sheet opened from it (signed out:
        the sign-in form), each gone round by Tab and Shift+Tab."""
        walker = screens.Walker(None, "english")
        walker.app = app
        walker.export()
        exported, stops = self.tab_goes_round_the_sheet(
            app, "export", app.find("heading", screens.text("export.done"), timeout=60))
        self.assertIn(screens.text("export.showInFinder"), [name for _, name, _ in stops])
        app.press(screens.text("cloud.upload"), role="push button", within=exported)
        cloud, stops = self.tab_goes_round_the_sheet(app, "cloud", app.find("heading", "Brivel Cloud", timeout=15))
        self.assertIn(("text", screens.text("cloud.email")), [stop[:2] for stop in stops])
        app.press(screens.text("export.close"), role="push button", within=cloud)
        app.wait_for(lambda: not app.exists("heading", "Brivel Cloud"), "Close closes the cloud sheet")
        app.press(screens.text("export.close"), role="push button", within=exported)
        app.wait_for(lambda: not app.exists("heading", screens.text("export.done")), "Close closes the export sheet")

    def space_on_a_focused_segment_selects_it(self, app):
        name = screens.text("timeline.segment").replace("%@", "2").replace("%1$@", "2")
        position = app.find("label", lambda text: "/" in text).name
        app.find("push button", name).accessible.queryAction().doAction(
            app.find("push button", name).actions().index("SetFocus"))
        app.wait_for(lambda: app.find("push button", name).focused, "the segment has the focus")
        app.key("space")
        app.wait_for(lambda: pyatspi.STATE_SELECTED in app.find("push button", name).states(),
                     "Space selects the focused segment")
        roadkit.time.sleep(1)  # room for a playback that must not start: nothing to wait for
        self.assertTrue(app.exists("push button", screens.text("editor.play")), "Space did not start playback")
        self.assertEqual(app.find("label", lambda text: "/" in text).name, position)
        app.screenshot("space-selected-segment")

    def assert_not_playing(self, app, what):
        roadkit.time.sleep(0.4)  # room for a playback that must not start: nothing to wait for
        self.assertTrue(app.exists("push button", screens.text("editor.play")), f"{what} started playback")

    def tool(self, app, key):
        """Presses a tool of the editor's tool rail."""
        rail = app.find("tool bar", screens.text("editor.toolRail"))
        app.press(screens.text(key), role="push button", within=rail)

    def keys_in_a_text_field_edit_its_text_not_the_take(self, app, package):
        """In the inspector's colour field: Ctrl+Z undoes the typing, not the edit; Space types a space
        and does not play; Delete deletes a character, not the segment chosen on the timeline."""
        segment = re.compile("^" + re.escape(screens.text("timeline.segment").split("%")[0]))
        first = screens.text("timeline.segment").replace("%@", "1").replace("%1$@", "1")
        app.press(first, role="push button")
        app.wait_for(lambda: pyatspi.STATE_SELECTED in app.find("push button", first).states(),
                     "the first segment is chosen")
        cells = sorted(c.name for c in app.find_all("push button", segment))
        saved = segments(package)

        self.tool(app, "editor.tool.layout")
        field = app.find("text", screens.text("effects.customColor"))
        app.click(field)
        app.wait_for(lambda: field.focused, "a click puts the focus in the colour field")
        start = field.text()
        app.key("End")
        app.type("ab")
        app.wait_for(lambda: field.text() == start + "ab", "the typed text is in the field")
        app.key("ctrl+z")
        app.wait_for(lambda: field.text() in (start, start + "a"), "Ctrl+Z undoes the typing in the field")
        typed = field.text()
        app.key("space")
        app.wait_for(lambda: field.text() == typed + " ", "Space types a space in the field")
        self.assert_not_playing(app, "Space in a text field")
        app.key("Home", "Delete")
        app.wait_for(lambda: field.text() == (typed + " ")[1:], "Delete deletes the character after the cursor")
        app.screenshot("text-field-keys")
        self.assertEqual(sorted(c.name for c in app.find_all("push button", segment)), cells,
                         "the keys typed in the field left the take's segments alone")
        self.assertIn(pyatspi.STATE_SELECTED, app.find("push button", first).states())
        self.assertEqual(segments(package), saved)
        self.tool(app, "editor.tool.layout")

    def space_on_a_focused_zoom_badge_or_privacy_bar_selects_it(self, app):
        """Space on a focused zoom badge selects it (the zoom inspector shows its controls), and on a
        focused privacy bar (the privacy inspector opens on it), neither starting playback."""
        self.tool(app, "editor.tool.zoom")
        start = screens.text("effects.start")
        self.assertFalse(app.exists("slider", start), "no zoom region is selected yet")
        badge = app.find("push button", re.compile("^" + re.escape(screens.text("timeline.zoomRegion").split("%")[0])))
        badge.focus()
        app.wait_for(lambda: badge.focused, "the zoom badge has the focus")
        app.key("space")
        app.wait_for(lambda: app.exists("slider", start), "Space on the focused zoom badge selects it")
        self.assert_not_playing(app, "Space on a zoom badge")
        app.screenshot("space-zoom-badge")

        remove = screens.text("privacy.remove")
        self.assertFalse(app.exists("push button", remove), "no privacy region is selected yet")
        bar = app.find("push button", screens.text("timeline.privacyRegion").replace("%@", "1"))
        bar.focus()
        app.wait_for(lambda: bar.focused, "the privacy bar has the focus")
        app.key("space")
        app.wait_for(lambda: app.exists("push button", remove), "Space on the focused privacy bar selects it")
        self.assert_not_playing(app, "Space on a privacy bar")
        app.screenshot("space-privacy-bar")
        self.tool(app, "privacy.title")

    def an_arrow_on_the_ruler_after_a_scrub_while_playing_does_not_play(self, app):
        ruler = app.find("slider", screens.text("timeline.ruler"))
        play = app.find("push button", screens.text("editor.play"))
        app.press(screens.text("transport.toStart"), role="push button")
        play.press()
        # At once (the take lasts 3 s), a click on the ruler scrubs: playback waits during the
        # scrub and goes on after it.
        app.click(ruler)
        for pause in app.find_all("push button", screens.text("editor.pause")):
            pause.press()
        app.find("push button", screens.text("editor.play"))
        ruler.focus()
        app.wait_for(lambda: ruler.focused, "the ruler has the focus")
        app.key("Right")
        self.assert_not_playing(app, "An arrow on the ruler after a scrub made while playing")

    def the_search_field_by_a_click_and_by_ctrl_f(self, app):
        """The library's search field takes the focus by a click and by Ctrl+F; what is typed shows
        in it and filters the recordings."""
        library = app.find("list", screens.text("library.myRecordings"))
        title = app.find("list item", within=library, timeout=20).name
        field = app.find("text", screens.text("library.search"))
        app.click(field)
        app.wait_for(lambda: field.focused, "a click puts the focus in the search field")
        app.type("zq")
        app.wait_for(lambda: field.text() == "zq", "the typed text is in the search field")
        app.wait_for(lambda: not app.exists("list", screens.text("library.myRecordings")),
                     "the search filters the recordings: none is left")
        # The letters show: typing more changes the field's pixels (not only its caret).
        x, y, w, h = field.extents()
        shown = roadkit.Picture(*roadkit.grab_region(x, y, w, h))
        app.type("WWW")
        app.wait_for(lambda: field.text() == "zqWWW", "more typed text is in the search field")
        app.wait_for(lambda: shown.changed_pixels(roadkit.Picture(*roadkit.grab_region(x, y, w, h)), (0, 0, w, h)) >= 60,
                     "the typed letters show in the field")
        app.screenshot("search-typed")
        app.key("Escape")
        app.wait_for(lambda: field.text() == "" and field.focused, "Escape empties the field and keeps the focus")

        app.key("Tab")
        app.wait_for(lambda: not field.focused, "Tab moves the focus on")
        app.key("ctrl+f")
        app.wait_for(lambda: field.focused, "Ctrl+F puts the focus in the search field")
        app.type(title[:3])
        app.wait_for(lambda: field.text() == title[:3], "the typed text is in the search field")
        app.find("list item", title, within=app.find("list", screens.text("library.myRecordings")))
        app.screenshot("search-ctrl-f")
        app.key("Escape")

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
