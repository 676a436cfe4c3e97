"""Bringing the real application to each of its screens in turn, for tests that look at them all.

    for screen in screens.walk(self.launch, "russian"):
        for control in screen.app.find_all(within=screen.root): ...

walk() first shows the permissions onboarding (a start of its own, on a desktop the application
cannot record), then makes a recording (with brivel-tool, as a take leaves it on disk), starts the application
over it with the launch function it is given (RoadTest.launch, so the test cleans up), and moves
through the visible controls, pressing them on the accessibility bus as a screen reader does,
until each screen shows; it yields a Screen for each, in the order of SCREENS. The names it
presses are the application's own texts (text() reads the tables it ships), so the walk is the
same in every language. A screen that cannot be reached fails the walk with what was showing.
"""

import collections
import glob
import json
import os
import tempfile

import roadkit

Screen = collections.namedtuple("Screen", "name app root")

TOOLS = ("cut", "layout", "zoom", "style", "cursor", "audio", "privacy")
SCREENS = (("onboarding", "library", "record", "settings", "accounts", "about", "editor")
           + tuple("editor." + tool for tool in TOOLS)
           + ("transcript", "voiceover", "export", "cloud"))

_TRANSLATIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "translations")
_LOCALES = {"english": "en", "russian": "ru"}
_tables = {}


def text(key, language="english"):
    """The application's text for `key` in `language` ("english" or "russian")."""
    locale = _LOCALES[language]
    if locale not in _tables:
        table = {}
        for path in sorted(glob.glob(os.path.join(_TRANSLATIONS, f"*.{locale}.json"))):
            with open(path, encoding="utf-8") as file:
                table.update(json.load(file))
        _tables[locale] = table
    if key not in _tables[locale]:
        raise KeyError(f"no text {key!r} in the {language} tables")
    return _tables[locale][key]


def tool_key(tool):
    return "privacy.title" if tool == "privacy" else "editor.tool." + tool


def add_recording(folder, seconds=3):
    """Records a take of `seconds` (screen and microphone) into `folder`; returns its package."""
    os.makedirs(folder, exist_ok=True)
    before = set(glob.glob(os.path.join(folder, "*.brivelproj")))
    roadkit.run([roadkit.brivel_tool(), "record", "--out", folder, "--seconds", str(seconds), "--mic"],
                timeout=120)
    made = sorted(set(glob.glob(os.path.join(folder, "*.brivelproj"))) - before)
    if not made:
        raise AssertionError(f"brivel-tool made no package in {folder}")
    return made[-1]


class Walker:
    """One walk: the application and the texts of its language."""

    def __init__(self, launch, language):
        self.launch = launch
        self.language = language
        self.app = None
        # Called with the application as soon as the export has started, while it runs.
        self.while_exporting = None

    def t(self, key):
        return text(key, self.language)

    def press(self, key, role="push button", timeout=15):
        return self.app.press(self.t(key), role=role, timeout=timeout)

    def shows(self, key, role=None, timeout=20):
        """Waits until a control named by `key` shows."""
        name = self.t(key)
        try:
            return self.app.find(role, name, timeout=timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}\nshowing:\n{self.app.dump()}") from None

    def gone(self, key, role=None, timeout=15):
        name = self.t(key)
        self.app.wait_for(lambda: not self.app.exists(role, name), f"{name!r} goes away", timeout)

    def screen(self, name):
        return Screen(name, self.app, self.app.root())

    def walk(self, only):
        wanted = set(only or SCREENS)
        if "onboarding" in wanted:
            yield from self.onboarding()
        folder = tempfile.mkdtemp(prefix="brivel-walk-recordings-")
        add_recording(folder)
        self.app = self.launch(language=self.language, recordings=folder)

        library = self.t("library.myRecordings")
        self.app.find("list item", timeout=30, within=self.app.find("list", library, timeout=30))
        if "library" in wanted:
            yield self.screen("library")
        if "record" in wanted:
            self.press("launcher.record")
            self.shows("launcher.newRecording")
            yield self.screen("record")
            self.press("library.myRecordings")
        for name, key in (("settings", "settings.title"), ("accounts", "sidebar.accounts"),
                          ("about", "sidebar.about")):
            if name in wanted:
                self.press(key)
                self.app.wait_for(lambda: not self.app.exists("list", library), f"{name} shows")
                yield self.screen(name)
                self.press("library.myRecordings")
        if wanted & (set(SCREENS) - {"library", "record", "settings", "accounts", "about"}):
            yield from self.editor(wanted)

    def editor(self, wanted):
        library = self.t("library.myRecordings")
        card = self.app.find("list item", within=self.app.find("list", library, timeout=20), timeout=20)
        card.press()
        self.shows("editor.backToLibrary", "push button", timeout=30)
        rail = self.shows("editor.toolRail", "tool bar", timeout=30)
        if "editor" in wanted:
            yield self.screen("editor")
        for tool in TOOLS:
            # A tool the recording has nothing for (the camera, without a camera track) is left out.
            if "editor." + tool in wanted and self.app.exists("push button", self.t(tool_key(tool)), within=rail):
                self.app.press(self.t(tool_key(tool)), role="push button", within=rail)
                self.app.wait_for(lambda: self.app.find_all("push button", self.t(tool_key(tool)),
                                                            predicate=lambda c: c.checked),
                                  f"the {tool} tool is chosen")
                yield self.screen("editor." + tool)
                self.app.press(self.t(tool_key(tool)), role="push button", within=rail)
        if "transcript" in wanted:
            if not self.app.exists(None, self.t("editor.script")):
                self.press("editor.showScript")
            self.shows("editor.script")
            yield self.screen("transcript")
        if "voiceover" in wanted:
            segment = self.app.find("push button", self.app_format("timeline.segment", "1"))
            segment.press()
            # The transport bar's actions (the top bar has an "actions" menu of its own, first).
            self.app.find_all("push button", self.t("transport.fragmentActions"))[-1].press()
            self.press("transport.recordVoice")
            self.shows("voiceover.title")
            yield self.screen("voiceover")
            self.press("voiceover.cancel")
            self.gone("voiceover.title")
        if "export" in wanted:
            self.export()
            self.shows("export.done", "heading", timeout=60)
            yield self.screen("export")
            self.press("export.close")
            self.gone("export.done")
        if "cloud" in wanted:
            self.editor_action("cloud.uploadShare")
            self.app.find("heading", "Brivel Cloud", timeout=15)
            yield self.screen("cloud")
            # Cancel while the video is made ready or sent, Close once that has ended.
            for key in ("settings.cancel", "export.close"):
                if self.app.exists("push button", self.t(key)):
                    self.press(key)
                    break
            self.app.wait_for(lambda: not self.app.exists("heading", "Brivel Cloud"), "the cloud sheet closes")

    def onboarding(self):
        """The permissions onboarding, shown on the record page until screen recording was allowed
        once: a desktop session the application cannot record (a Wayland one), first started."""
        self.app = self.launch(language=self.language, onboarded=False,
                               env={"XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": "xcb"})
        self.press("launcher.record")
        self.shows("permissions.title")
        yield self.screen("onboarding")

    def editor_action(self, key):
        """Chooses an item of the editor's Actions menu (the top bar's)."""
        self.app.press(self.app.find_all("push button", self.t("editor.actions"))[0])
        self.app.press(self.t(key), timeout=10)

    def export(self):
        """Starts an export from the Actions menu and accepts the save dialog's proposed file."""
        main = self.app.window_id()
        self.editor_action("editor.export")
        dialog = self.app.wait_for(lambda: next((w for w in self.app.window_ids() if w != main), None),
                                   "the save dialog opens", timeout=15)
        roadkit.accept_save_dialog(self.app, dialog)
        if self.while_exporting is not None:
            self.while_exporting(self.app)

    def app_format(self, key, value):
        return self.t(key).replace("%@", value).replace("%1$@", value)


def walk(launch, language="english", only=None):
    """Yields a Screen (name, app, root: the application on the accessibility bus) for each name
    of SCREENS in turn (or of `only`), with the application showing it; an editor tool that the
    recording offers no button for is left out."""
    yield from Walker(launch, language).walk(only)
