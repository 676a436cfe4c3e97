"""Every screen of the real application, read and operated as a screen reader does, in English and
in Russian: each control a user can act on has a role and a name in the interface language, and a
table of controls is pressed through the accessibility bus, each checked for its effect (the screen
shown, a state read on the bus, the settings or the edit written to disk). A control that does
nothing fails the walk."""

import glob
import json
import os
import re
import tempfile

import pyatspi

import roadkit
import screens

# The roles of controls a user acts on; each needs a name.
ACTING_ROLES = {"push button", "toggle button", "check box", "radio button", "slider", "text", "entry",
                "password text", "combo box", "menu item", "check menu item", "radio menu item",
                "list item", "spin button", "page tab", "link"}
# Actions that make an object something to act on (every focusable object has SetFocus too).
ACTING_ACTIONS = {"Press", "Toggle", "Increase", "Decrease", "press", "click", "toggle", "activate"}
# Roles that carry actions without naming a control of their own.
PLAIN_ROLES = {"scroll bar", "label"}


def all_texts():
    """Every key's text in each language."""
    screens.text("library.myRecordings", "english")
    screens.text("library.myRecordings", "russian")
    return screens._tables["en"], screens._tables["ru"]


def foreign_texts(language):
    """The texts of the other language that differ from this language's text of the same key."""
    english, russian = all_texts()
    mine, other = (english, russian) if language == "english" else (russian, english)
    return {text for key, text in other.items() if mine.get(key) != text and len(text) > 1}


class AccessibilityCrawl(roadkit.RoadTest):

    def test_english(self):
        self.crawl("english")

    def test_russian(self):
        self.crawl("russian")

    # -- The walk --------------------------------------------------------------------------

    def crawl(self, language):
        self.language = language
        self.problems = []
        self.foreign = foreign_texts(language)
        self.keys = set(all_texts()[0])
        # The cloud at a local port where nothing listens (it fails at once, and no milestone
        # leaves the machine); the desktop's opener stands in for the browser and the file manager,
        # writing down what it was asked to open.
        folder = tempfile.mkdtemp(prefix="brivel-crawl-opener-")
        self.opened = os.path.join(folder, "opened")
        with open(os.path.join(folder, "xdg-open"), "w", encoding="utf-8") as opener:
            opener.write(f'#!/bin/sh\necho "$@" >> "{self.opened}"\n')
        os.chmod(os.path.join(folder, "xdg-open"), 0o755)
        env = {"BRIVEL_CLOUD_ORIGIN": "http://127.0.0.1:9", "PATH": folder + os.pathsep + os.environ["PATH"]}

        def launch(**options):
            return self.launch(**dict(options, env=dict(options.get("env") or {}, **env)))
        walker = screens.Walker(launch, language)
        walker.while_exporting = self.read_export_progress
        self.walker = walker
        seen = []
        for screen in walker.walk(None):
            seen.append(screen.name)
            self.check_names(screen)
            press = getattr(self, "press_" + screen.name.replace(".", "_"), None)
            if press is not None:
                press(walker, screen.app)
        self.check_saved_edit(walker)
        self.assertIn("cloud", seen, "the walk reached its last screen")
        self.assertEqual(self.problems, [], "\n".join(self.problems))

    def check_names(self, screen):
        for control in screen.app.walk(screen.root):
            try:
                role, name, actions = control.role, control.name.strip(), set(control.actions())
            except Exception:  # gone from the bus while it was read
                continue
            where = f"{screen.name}: {role} {name!r}"
            acts = bool(actions & ACTING_ACTIONS)
            if acts and role not in ACTING_ROLES | PLAIN_ROLES:
                self.problems.append(f"{where} can be acted on but has no control's role")
            if role not in ACTING_ROLES:
                continue
            if not name and role == "password text":
                # A password field's own name stays empty on the bus (the toolkit keeps it from
                # being read out); a screen reader names it by the group it is in.
                group = control.accessible.parent
                name = group.name.strip() if group is not None and group.getRoleName() in ("panel", "grouping") else ""
            if not name:
                self.problems.append(f"{where} has no name")
            elif name in self.foreign:
                self.problems.append(f"{where} is named in the other language")
            elif name in self.keys:
                self.problems.append(f"{where} is named by a text key")

    def fail_unless(self, predicate, what, timeout=10):
        """Records `what` as a problem (a control that did nothing) unless predicate() comes true."""
        try:
            self.walker.app.wait_for(predicate, what, timeout=timeout)
            return True
        except AssertionError as error:
            self.problems.append(f"{what}: {error}")
            return False

    def t(self, key):
        return screens.text(key, self.language)

    def control(self, app, role, key, **options):
        return app.find(role, self.t(key), **options)

    # -- The table of presses, by screen ----------------------------------------------------

    def press_onboarding(self, walker, app):
        app.press(self.t("launcher.close"), role="push button")
        self.fail_unless(lambda: not app.exists(None, self.t("permissions.title"))
                         and app.exists("heading", self.t("library.myRecordings")),
                         "the onboarding's Close shows the library")

    def reads(self, app, role, name, enabled=True):
        """Whether every showing control of that role and name reads as usable (or not) on the bus."""
        found = app.find_all(role, name)
        return bool(found) and all((pyatspi.STATE_ENABLED in c.states()) == enabled
                                   and (pyatspi.STATE_SENSITIVE in c.states()) == enabled for c in found)

    def read_as(self, app, role, name, enabled=True):
        """Records a problem unless the control reads with that role, usable or not as given."""
        state = "usable" if enabled else "unavailable"
        if not self.fail_unless(lambda: self.reads(app, role, name, enabled), f"{name!r} reads as {role}, {state}"):
            self.problems.append(f"  read as: {[(c.role, c.name, c.states()) for c in app.find_all(None, name)]}")

    def opened_urls(self):
        try:
            with open(self.opened, encoding="utf-8") as file:
                return file.read().split()
        except FileNotFoundError:
            return []

    def press_opens(self, app, control, wanted, what):
        """Presses a control that opens a page or a folder on the desktop; wanted(url) finds it."""
        before = len(self.opened_urls())
        app.press(control)
        self.fail_unless(lambda: any(wanted(url) for url in self.opened_urls()[before:]), what)

    def press_library(self, walker, app):
        self.read_as(app, "link", self.t("measurement.privacy"))
        # The usage-measurement prompt: allowed in one language, declined in the other; the answer
        # is kept in the settings and the prompt goes.
        allow = self.language == "english"
        app.press(self.t("measurement.allow" if allow else "measurement.decline"), role="push button")
        conf = os.path.join(app.config_dir, "Brivel.conf")

        def answered():
            with open(conf, encoding="utf-8") as file:
                found = re.search(r'consent\\?":(true|false)', file.read())
            return found is not None and found.group(1) == ("true" if allow else "false") \
                and not app.exists("push button", self.t("measurement.allow"))
        self.fail_unless(answered, f"{'Allow' if allow else 'Don’t allow'} answers the prompt, which goes")
        app.press(self.t("library.select"), role="push button")
        self.fail_unless(lambda: app.exists("push button", self.t("library.done")),
                         "the library's Select starts choosing recordings")
        if app.exists("push button", self.t("library.done")):
            app.press(self.t("library.done"), role="push button")
            self.fail_unless(lambda: app.exists("push button", self.t("library.select")),
                             "the library's Done ends choosing")

    def press_record(self, walker, app):
        # The self view's shape chips: the chosen one reads as checked from the start.
        shape = self.t("launcher.shape") + ": "
        self.fail_unless(lambda: len(app.find_all("radio button", predicate=lambda c: c.name.startswith(shape)
                                                  and c.checked)) == 1,
                         "one of the self view's shapes reads as chosen")
        # The screen menu's kinds of source are radio buttons: the chosen one is checked, and a
        # press moves the check to it.
        app.press(re.compile("^" + re.escape(self.t("launcher.screen")) + ", "), role="push button")
        display, window = self.t("launcher.captureDisplay"), self.t("launcher.captureWindow")

        def chosen():
            return [c.name for c in app.find_all("radio button", predicate=lambda c: c.checked)
                    if c.name in (display, window)]
        if self.fail_unless(lambda: chosen() == [display], "the screen menu's Display is a checked radio button"):
            app.press(window, role="radio button")
            self.fail_unless(lambda: chosen() == [window], "Window pressed is the one checked")
            app.press(display, role="radio button")
            self.fail_unless(lambda: chosen() == [display], "Display pressed again is checked")
        app.key("Escape")

    def press_settings(self, walker, app):
        conf = os.path.join(app.config_dir, "Brivel.conf")

        def countdown():
            with open(conf, encoding="utf-8") as file:
                found = re.search(r"^settings\.countdownSeconds=(\S+)$", file.read(), re.M)
            return found.group(1).strip('"') if found else None
        # The countdown's choices are radio buttons: the chosen one reads as checked.
        three, off = re.compile(r"^3\D"), self.t("settings.off")
        app.find("radio button", three).press()
        self.fail_unless(lambda: countdown() == "3" and app.find("radio button", three).checked
                         and not app.find("radio button", off).checked,
                         "the 3-second countdown is written to the settings and reads as checked")
        app.press(off, role="radio button")
        self.fail_unless(lambda: countdown() == "0" and app.find("radio button", off).checked,
                         "the countdown Off is written to the settings and reads as checked")
        # So are the languages: the one in use reads as checked.
        language = {"english": "English", "russian": "Русский"}[self.language]
        self.fail_unless(lambda: app.exists("radio button", language)
                         and app.find("radio button", language).checked,
                         "the language in use reads as a checked radio button")

        reminder = self.control(app, "check box", "settings.focusReminder")
        before = reminder.checked
        reminder.press()
        self.fail_unless(lambda: self.control(app, "check box", "settings.focusReminder").checked != before,
                         "the focus reminder's box changes")
        self.control(app, "check box", "settings.focusReminder").press()

    def press_accounts(self, walker, app):
        # Without an email and a password there is nothing to sign in with.
        self.read_as(app, "push button", self.t("cloud.signIn"), enabled=False)
        self.read_as(app, "link", self.t("cloud.createAccount"))
        # With an address and a password, Sign in can be used, and says why it failed.
        app.click(self.control(app, "text", "cloud.email"))
        app.type("reader@example.com")
        app.click(app.find("password text"))
        app.type("secret")
        # The fields read as usable and editable; the address reads as typed, the password only
        # as the dots the field shows.
        email, password = self.control(app, "text", "cloud.email"), app.find("password text")
        self.fail_unless(lambda: all({pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE, pyatspi.STATE_EDITABLE}
                                     <= field.states() for field in (email, password))
                         and email.text() == "reader@example.com" and password.text() == "\u25cf" * 6,
                         "the email and password fields read as usable and editable, the password hidden")
        self.read_as(app, "push button", self.t("cloud.signIn"))
        app.press(self.t("cloud.signIn"), role="push button")
        self.fail_unless(lambda: self.t("cloud.status.unreachable") in app.names(),
                         "Sign in tells that the cloud cannot be reached")

    def press_about(self, walker, app):
        self.read_as(app, "link", "brivel.app")
        self.press_opens(app, app.find("link", "brivel.app"), lambda url: url.startswith("https://brivel.app"),
                         "the website's link opens it in the browser")

    def press_editor_cut(self, walker, app):
        # The playhead about a second into the take (the ruler's own increase action), where Split
        # cuts; Undo and Redo then take the cut back and make it again.
        ruler = self.control(app, "slider", "timeline.ruler")
        for _ in range(25):
            ruler.accessible.queryAction().doAction(ruler.actions().index("Increase"))
        # The ruler reads as the playhead's second, between the video's start and its end.
        place = ruler.accessible.queryValue()
        self.fail_unless(lambda: place.minimumValue == 0 < place.currentValue < place.maximumValue,
                         "the ruler reads the playhead's place in the video")
        # A value set on the bus moves the playhead there, as a screen reader's slider does.
        target = min(1.0, place.maximumValue / 2)
        place.currentValue = target
        self.fail_unless(lambda: abs(ruler.accessible.queryValue().currentValue - target) < 0.1,
                         "the ruler's value set through the bus moves the playhead")
        # Each press is checked where the user's work lands, the edit saved on disk, before the next.
        # Undo and Redo read as unavailable while there is nothing to undo or redo.
        self.read_as(app, "push button", self.t("editor.undo"), enabled=False)
        self.read_as(app, "push button", self.t("editor.redo"), enabled=False)
        second = walker.app_format("timeline.segment", "2")
        app.press(self.t("transport.split"), role="push button")
        if self.fail_unless(lambda: app.exists("push button", second) and self.saved_segments(walker) == 2,
                            "Split makes a second segment"):
            self.press_when_enabled(app, "editor.undo")
            self.fail_unless(lambda: self.saved_segments(walker) == 1, "Undo joins the segments", timeout=15)
            self.press_when_enabled(app, "editor.redo")
            self.fail_unless(lambda: app.exists("push button", second) and self.saved_segments(walker) == 2,
                             "Redo splits them again", timeout=15)
            self.read_as(app, "push button", self.t("editor.redo"), enabled=False)

        # Play, seen on the bus as the button turning to Pause or the position moving on (a short
        # take may have played to its end before the bus is read).
        def position():
            return app.find("label", lambda name: "/" in name).name
        app.press(self.t("transport.toStart"), role="push button")
        start = app.wait_for(lambda: position().startswith("00:00") and position(), "Go to start")
        app.press(self.t("editor.play"), role="push button")
        if self.fail_unless(lambda: app.exists("push button", self.t("editor.pause"))
                            or position() != start,
                            "Play starts playback"):
            for pause in app.find_all("push button", self.t("editor.pause")):
                pause.press()
            self.fail_unless(lambda: app.exists("push button", self.t("editor.play")), "playback stops")

        first = walker.app_format("timeline.segment", "1")
        app.press(first, role="push button")
        self.fail_unless(lambda: pyatspi.STATE_SELECTED in app.find("push button", first).states()
                         or app.find("push button", first).checked, "a segment pressed is selected")

        app.press(self.t("editor.closePanel"), role="push button")
        self.fail_unless(lambda: not app.exists("push button", self.t("editor.closePanel")),
                         "Close panel closes the inspector")
        # Open again, for the walk to close it with the tool's button.
        app.press(self.t("editor.tool.cut"), role="push button",
                  within=app.find("tool bar", self.t("editor.toolRail")))
        app.find("push button", self.t("editor.closePanel"))

    def press_when_enabled(self, app, key):
        button = self.control(app, "push button", key,
                              predicate=lambda c: pyatspi.STATE_ENABLED in c.states())
        button.press()

    def press_editor_layout(self, walker, app):
        app.press(self.t("color.named.coral"), role="push button")

    def press_editor_cursor(self, walker, app):
        self.toggle(app, self.t("effects.showCursor"))

    def press_editor_audio(self, walker, app):
        self.toggle(app, re.compile("^" + re.escape(self.t("effects.microphone")) + r"\b.*"
                                    + re.escape(self.t("effects.mute"))))
        # The microphone's volume (the take has no system audio) through the slider's value, as a
        # screen reader sets it: 0 to 200 %, set to half.
        volume = self.control(app, "slider", "effects.volume").accessible.queryValue()
        if (volume.minimumValue, volume.maximumValue) != (0, 2):
            self.problems.append(f"the volume slider reads {volume.minimumValue} to {volume.maximumValue}")
        volume.currentValue = 0.5

    def toggle(self, app, name):
        box = app.find("check box", name)
        before = box.checked
        box.press()
        self.fail_unless(lambda: app.find("check box", name).checked != before, f"{box.name!r} changes")

    def press_transcript(self, walker, app):
        app.press(self.t("editor.closeScript"), role="push button")
        self.fail_unless(lambda: not app.exists("push button", self.t("editor.closeScript")),
                         "the transcript's close button closes it")

    def press_voiceover(self, walker, app):
        app.press(self.t("voiceover.start"), role="push button")
        self.fail_unless(lambda: app.exists("push button", self.t("voiceover.stop"))
                         or app.exists("push button", self.t("voiceover.save")),
                         "Start recording records the voice-over (Stop, or Save once it ended)")

    def press_export(self, walker, app):
        self.press_opens(app, self.control(app, "push button", "export.showInFinder"),
                         lambda url: url.startswith("file://")
                         and glob.glob(os.path.join(url[len("file://"):], "*.mp4")),
                         "Show in Folder opens the exported video's folder")

    def press_cloud(self, walker, app):
        link = app.find("link", self.t("cloud.createAccount"), timeout=30)
        self.press_opens(app, link, lambda url: url.startswith("http"),
                         "the cloud sheet's Create an account opens its page in the browser")

    def read_export_progress(self, app):
        """The export's progress bar, read on the bus while the export runs: named in the interface
        language, in the window's tree, its value within its bounds and moving on."""
        name = self.t("export.renderingFrames")
        try:
            bar = app.find("progress bar", name, timeout=20)
            value = bar.accessible.queryValue()
            bounds = (value.minimumValue, value.maximumValue)
        except (AssertionError, NotImplementedError) as error:
            self.problems.append(f"the export's progress bar has no value on the bus: {error!r}")
            return
        parent = bar.accessible.parent
        if parent is None or bar.accessible.getIndexInParent() < 0:
            self.problems.append("the export's progress bar is not among its parent's children")
        seen = []
        deadline = roadkit.time.monotonic() + 60
        while roadkit.time.monotonic() < deadline and len(set(seen)) < 3:
            try:
                seen.append(value.currentValue)
                if not bar.showing:
                    break
            except Exception:  # gone from the bus with the exporting phase
                break
            roadkit.time.sleep(0.05)  # the pace of the progress samples
        if bounds != (0, 100) or any(not 0 <= v <= 100 for v in seen) or len(set(seen)) < 2:
            self.problems.append(f"the export's progress on the bus: values {seen} within {bounds}, "
                                 "not a percentage that moves on")

    def saved_segments(self, walker):
        """The number of segments in the take's saved edit (None before the first save)."""
        packages = sorted(glob.glob(os.path.join(walker.app.recordings, "*.brivelproj")))
        try:
            with open(os.path.join(packages[-1], "edit.json"), encoding="utf-8") as file:
                return len(json.load(file)["segments"])
        except (IndexError, OSError, ValueError, KeyError):
            return None

    def check_saved_edit(self, walker):
        """The presses in the editor reached the edit saved on disk."""
        package = sorted(glob.glob(os.path.join(walker.app.recordings, "*.brivelproj")))[-1]

        def saved():
            with open(os.path.join(package, "edit.json"), encoding="utf-8") as file:
                edit = json.load(file)
            return (len(edit["segments"]) == 2
                    and edit["background"].get("color", "").lower() not in ("", "#0f172a")
                    and edit.get("audioMix", {}).get("microphoneMuted") is True
                    and edit["audioMix"].get("microphoneGain") == 0.5
                    and edit.get("cursorLayer", {}).get("enabled") is False)
        self.fail_unless(saved, "the split, the red background, the muted microphone at half volume and "
                         "the hidden cursor are in the saved edit", timeout=15)


if __name__ == "__main__":
    roadkit.main()
