"""Where the keyboard goes after the pointer, on the real application: a click on the timeline takes
the keyboard from the button that had it, so that Space plays and the arrows move the playhead
(not "Back to Library" pressed by Space); Tab then Return presses a sidebar item, a dialog button
and a chip as Space would; a rename begun by a double-click on a card's title or by the card's
menu takes what is typed, and Return keeps the new name instead of opening the editor; a menu of
the menu bar closed with Escape opens again on the next click on its title. Each step is seen on
the accessibility bus or on disk."""

import json
import os
import re
import tempfile

import roadkit
import screens


def t(key):
    return screens.text(key)


def display_name(package):
    with open(os.path.join(package, "project.json"), encoding="utf-8") as file:
        return json.load(file).get("displayName")


class FocusRoad(roadkit.RoadTest):

    def library(self, seconds=3):
        folder = tempfile.mkdtemp(prefix="brivel-focus-")
        package = screens.add_recording(folder, seconds)
        app = self.launch(recordings=folder)
        card = app.find("list item", within=app.find("list", t("library.myRecordings"), timeout=30), timeout=30)
        app.activate()
        return app, package, card

    def open_editor(self, app, card):
        card.press()
        back = app.find("push button", t("editor.backToLibrary"), timeout=30)
        app.find("slider", t("timeline.ruler"), timeout=30)
        app.activate()
        return back

    def tab_to(self, app, find, what, limit=60):
        """Presses Tab until the control find() returns has the keyboard; returns it."""
        for _ in range(limit):
            control = find()
            if control is not None and control.focused:
                return control
            app.key("Tab")
        self.fail(f"Tab never reaches {what}")

    def playing(self, app):
        return app.exists("push button", t("editor.pause"))

    def test_a_click_on_the_timeline_takes_the_keyboard_from_the_button_that_had_it(self):
        app, _, card = self.library()
        back = self.open_editor(app, card)
        app.key("Tab")
        app.wait_for(lambda: back.focused, "Tab puts the keyboard on Back to Library")

        ruler = app.find("slider", t("timeline.ruler"))
        x, y, w, h = ruler.extents()
        app.click((x + w // 3, y + h // 2))
        app.wait_for(lambda: ruler.focused, "the click on the ruler takes the keyboard")
        app.key("space")
        app.wait_for(lambda: self.playing(app), "Space plays")
        self.assertTrue(app.exists("push button", t("editor.backToLibrary")), "Space left the editor open")
        self.assertFalse(app.exists("list", t("library.myRecordings")), "Space did not go back to the library")
        app.key("space")
        app.wait_for(lambda: not self.playing(app), "Space pauses")

        before = ruler.value()
        # (Playback may have reached the end: back, then.)
        app.key("Left")
        app.wait_for(lambda: ruler.value() < before, "the arrow moves the playhead")
        app.screenshot("ruler-clicked")

        # A click on a segment too: the keyboard leaves the button, Space plays (from the start).
        app.press(t("transport.toStart"), role="push button")
        back.focus()
        app.wait_for(lambda: back.focused, "Back to Library has the keyboard again")
        segment = app.find("push button", t("timeline.segment").replace("%@", "1").replace("%1$@", "1"))
        app.click(segment)
        app.wait_for(lambda: not back.focused, "the click on the segment takes the keyboard")
        app.key("space")
        app.wait_for(lambda: self.playing(app), "Space plays after a click on a segment")
        self.assertTrue(app.exists("push button", t("editor.backToLibrary")), "Space left the editor open")
        app.key("space")
        app.wait_for(lambda: not self.playing(app), "Space pauses")

    def test_tab_and_return_press_a_sidebar_item_a_dialog_button_and_a_chip(self):
        app, package, card = self.library()
        library = t("library.myRecordings")

        # A sidebar item: Settings.
        self.tab_to(app, lambda: app.find("push button", t("settings.title")), "Settings in the sidebar")
        app.key("Return")
        app.wait_for(lambda: not app.exists("list", library), "Return on Settings shows the settings")
        app.screenshot("return-sidebar")
        app.press(library, role="push button")
        card = app.find("list item", within=app.find("list", library, timeout=15), timeout=15)

        # A dialog's button: Cancel in the question before a deletion (Delete on the card asks it).
        self.tab_to(app, lambda: app.find("list", library), "the recordings")
        app.key("Delete")
        cancel = app.find("push button", t("library.cancel"), timeout=10)
        self.tab_to(app, lambda: app.find("push button", t("library.cancel")), "Cancel in the dialog")
        app.key("Return")
        app.wait_for(lambda: not app.exists("push button", t("library.cancel")), "Return on Cancel closes the dialog")
        self.assertTrue(os.path.isdir(package), "Cancel kept the recording")
        self.assertIsNotNone(cancel)

        # A chip: the playback speed, from the transport bar's menu, with the keypad's Enter.
        self.open_editor(app, card)
        self.tab_to(app, lambda: app.find("push button", t("transport.speed")), "the playback speed button")
        app.key("Return")
        double = re.compile(r"^2(\.0)?\s*[x×]$")
        app.find("push button", double, timeout=10)
        self.tab_to(app, lambda: app.find("push button", double), "the 2x chip")
        self.assertFalse(app.find("push button", double).checked, "2x is not the speed yet")
        app.key("KP_Enter")
        app.wait_for(lambda: not app.exists("push button", double), "Enter on the chip chooses it and closes the speeds")
        app.press(t("transport.speed"), role="push button")
        app.wait_for(lambda: app.find("push button", double).checked, "the chosen speed is 2x")
        app.screenshot("enter-chip")

    def rename_takes_the_keyboard(self, app, package, card, begin, name):
        begin(card)
        field = app.find("text", t("library.name"), timeout=10)
        app.wait_for(lambda: field.focused, "the rename field takes the keyboard")
        app.key("ctrl+a")
        app.type(name)
        app.key("Return")
        app.wait_for(lambda: display_name(package) == name, f"the name {name!r} is kept")
        self.assertFalse(app.exists("push button", t("editor.backToLibrary")), "Return did not open the editor")
        return app.find("list item", name, within=app.find("list", t("library.myRecordings")), timeout=15)

    def test_a_rename_begun_with_the_pointer_takes_what_is_typed(self):
        app, package, card = self.library()

        def double_click_title(card):
            x, y, w, h = card.extents()
            # The title lies under the thumbnail (width : height = 1.6), above the date.
            title_y = y + int(w / 1.6) + 14
            app.click((x + w // 3, title_y), repeat=2)

        def menu_rename(card):
            app.click(card, button=3)
            app.click(app.find("menu item", t("library.rename"), timeout=10))

        card = self.rename_takes_the_keyboard(app, package, card, double_click_title, "Typed after a double click")
        app.screenshot("renamed-by-double-click")
        self.rename_takes_the_keyboard(app, package, card, menu_rename, "Typed after the menu")
        app.screenshot("renamed-by-menu")

    def test_a_menu_closed_with_escape_opens_again_on_the_next_click(self):
        app, _, _ = self.library()
        for title, item in (("menu.edit", "menu.undo"), ("menu.window", "menu.minimize")):
            bar = app.find("menu bar", t(title))
            for attempt in range(3):
                app.click(bar)
                app.find("menu item", t(item), timeout=10)
                app.key("Escape")
                app.wait_for(lambda: not app.exists("menu item", t(item)), f"Escape closes the {title} menu")
            # The pointer left the bar and came back.
            x, y, w, h = bar.extents()
            roadkit.move_pointer(x + w // 2, y + 200)
            app.click(bar)
            app.find("menu item", t(item), timeout=10)
            app.screenshot("menu-after-escape")
            app.key("Escape")
            app.wait_for(lambda: not app.exists("menu item", t(item)), f"Escape closes the {title} menu")


if __name__ == "__main__":
    roadkit.main()
