"""The library over a recordings folder as a user's disk leaves it: a package whose project file was
cut short and someone else's folder named like a package show as damaged and say why, in English
and Russian; the launcher's recent menu and --open-latest refuse them with the same sentence and
delete nothing; "Show in file manager" asks the desktop's file manager to select the package; a
take that never finished shows its first picture; a take whose chunk file is gone is marked damaged,
says which part is missing, and opens with the editor saying so too."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import roadkit
import screens

# The desktop's file manager as seen on the session bus: records every ShowItems call, one JSON
# line each, in the file named by its first argument.
FAKE_FILE_MANAGER = r"""
import json, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
calls = sys.argv[1]

class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(calls, "a") as out:
            out.write(json.dumps([str(u) for u in uris]) + "\n")

bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
FileManager(bus, "/org/freedesktop/FileManager1")
print("ready", flush=True)
GLib.MainLoop().run()
"""

DAMAGED = "20240301-100000-bbbbbbbb.brivelproj"  # the newest: --open-latest takes it
INTERRUPTED = "20240102-100000-aaaaaaaa.brivelproj"
MISSING = "20240201-100000-cccccccc.brivelproj"  # its screen chunk is gone
FOREIGN = "Holiday photos.brivelproj"  # no time stamp in its name: sorts by its (old) date
MAGENTA = (255, 0, 255)


def make_folder():
    """A recordings folder with the three packages, from one take recorded by brivel-tool."""
    folder = tempfile.mkdtemp(prefix="brivel-library-road-")
    take = screens.add_recording(os.path.join(folder, ".take"), seconds=1)

    damaged = os.path.join(folder, DAMAGED)
    shutil.copytree(take, damaged)
    with open(os.path.join(damaged, "project.json"), "rb") as file:
        whole = file.read()
    with open(os.path.join(damaged, "project.json"), "wb") as file:
        file.write(whole[:len(whole) // 2])

    # A take that never finished: its journal still records, no chunk sealed (so the start-up
    # recovery leaves it), no manifest yet; its first screen chunk is readable, and magenta.
    interrupted = os.path.join(folder, INTERRUPTED)
    shutil.copytree(take, interrupted)
    os.remove(os.path.join(interrupted, "project.json"))
    journal_path = os.path.join(interrupted, "recording.json")
    with open(journal_path, encoding="utf-8") as file:
        journal = json.load(file)
    journal["lifecycle"] = "recording"
    for chunk in journal["chunks"]:
        chunk["lifecycle"] = "recording"
    with open(journal_path, "w", encoding="utf-8") as file:
        json.dump(journal, file)
    roadkit.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=0xff00ff:size=640x360:rate=30:duration=1",
                 "-c:v", "libx264", "-pix_fmt", "yuv420p", os.path.join(interrupted, "screen.mp4")])
    if os.path.exists(os.path.join(interrupted, "thumbnail.jpg")):
        os.remove(os.path.join(interrupted, "thumbnail.jpg"))

    missing = os.path.join(folder, MISSING)
    shutil.copytree(take, missing)
    with open(os.path.join(missing, "project.json"), encoding="utf-8") as file:
        tracks = json.load(file)["mediaTracks"]
    screen = next(track for track in tracks if track["role"] == "screen")
    os.remove(os.path.join(missing, screen["chunks"][0]["relativePath"]))

    foreign = os.path.join(folder, FOREIGN)
    os.makedirs(foreign)
    with open(os.path.join(foreign, "notes.txt"), "w") as file:
        file.write("not a recording\n")
    old = time.mktime((2023, 6, 1, 12, 0, 0, 0, 0, -1))
    os.utime(foreign, (old, old))
    shutil.rmtree(os.path.join(folder, ".take"))
    return folder


def snapshot(folder):
    """Every file of the folder with its size: what a refusal must leave as it was."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = os.path.getsize(path)
    return found


def magenta_share(picture, box):
    """The share of a screen region's pixels that are close to magenta."""
    x, y, width, height = box
    raw = subprocess.run(["convert", picture, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=30, check=True).stdout
    pixels = len(raw) // 3
    near = sum(1 for i in range(0, pixels * 3, 3)
               if abs(raw[i] - 255) < 60 and raw[i + 1] < 80 and abs(raw[i + 2] - 255) < 60)
    return near / max(pixels, 1)


class LibraryRoad(roadkit.RoadTest):

    @classmethod
    def setUpClass(cls):
        cls.folder = make_folder()
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)

    def start_file_manager(self):
        calls = os.path.join(tempfile.mkdtemp(prefix="brivel-file-manager-"), "calls")
        open(calls, "w").close()
        manager = subprocess.Popen(["/usr/bin/python3", "-c", FAKE_FILE_MANAGER, calls],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (manager.terminate(), manager.wait(10)))
        self.assertEqual(manager.stdout.readline().strip(), "ready")
        return calls

    def cards(self, app, language):
        library = app.find("list", screens.text("library.myRecordings", language), timeout=30)
        app.wait_for(lambda: len(app.find_all("list item", within=library)) == 4, "the four recordings are listed",
                     timeout=30)
        return {card.description: card for card in app.find_all("list item", within=library)}

    def test_damaged_recordings_are_shown_and_refused_and_an_unfinished_take_has_its_picture(self):
        calls = self.start_file_manager()
        before = snapshot(self.folder)
        app = self.launch(language="english", recordings=self.folder)
        cards = self.cards(app, "english")
        damaged_text = screens.text("library.damagedProject")
        foreign_text = screens.text("library.errorNotARecording")
        self.assertIn(damaged_text, cards, f"the cut-short package says why: {list(cards)}")
        self.assertIn(foreign_text, cards, f"the foreign folder says why: {list(cards)}")
        foreign_title = cards[foreign_text].name  # read now: the cards go with the library page
        self.assertTrue(foreign_title)
        missing = next(text for text in cards if text.startswith("Part of this recording is missing: 0:00\u2013"))
        self.assertTrue(missing.endswith(". It still opens, but that part stays blank."), missing)
        unfinished = next(card for text, card in cards.items() if text not in (damaged_text, foreign_text, missing))

        # The unfinished take's card shows its first screen chunk (magenta) once the picture loads,
        # and nothing is written into its package.
        x, y, width, _ = unfinished.extents()
        box = (x, y, width, int(width / 1.6))
        app.wait_for(lambda: magenta_share(app.screenshot("library"), box) > 0.3,
                     "the unfinished take shows its first picture", timeout=20)
        self.assertFalse(os.path.exists(os.path.join(self.folder, INTERRUPTED, "thumbnail.jpg")))

        # Show in file manager, from the damaged card's menu: the package itself is selected.
        app.click(cards[damaged_text], button=3)
        app.click(app.find("menu item", screens.text("library.showInFinder"), timeout=10))
        package_uri = "file://" + os.path.join(self.folder, DAMAGED).replace(" ", "%20")

        def shown():
            with open(calls) as file:
                return [json.loads(line) for line in file]
        self.assertEqual(app.wait_for(shown, "the file manager is asked to show the package"), [[package_uri]])

        # The launcher's recent menu (under More settings) offers the foreign folder; choosing it is refused with the
        # library's sentence.
        app.press(screens.text("launcher.record"), role="push button")
        app.find("heading", screens.text("launcher.newRecording"), timeout=20)
        app.click(app.find("push button", screens.text("launcher.advancedSettings"), timeout=10))
        sidebar = app.find("push button", screens.text("library.myRecordings")).extents()
        app.click(app.find("push button", screens.text("library.myRecordings"), timeout=10,
                           predicate=lambda control: control.extents() != sidebar))
        app.click(app.find("menu item", lambda name: name.startswith(foreign_title), timeout=10))
        app.find(name=foreign_text, predicate=lambda c: c.role != "list item", timeout=20)
        app.screenshot("recent-menu-refused")

        # --open-latest, handed over by a second launch: the newest package is the cut-short one.
        self.assertEqual(app.launch_again(["--open-latest"]), 0)
        app.find(name=damaged_text, predicate=lambda c: c.role != "list item", timeout=20)
        app.screenshot("open-latest-refused")
        after = snapshot(self.folder)
        self.assertEqual({path: after.get(path) for path in before}, before,
                         "nothing of a refused package is changed or removed")

    def test_the_damage_reads_in_russian(self):
        app = self.launch(language="russian", recordings=self.folder)
        cards = self.cards(app, "russian")
        for key in ("library.damagedProject", "library.errorNotARecording"):
            self.assertIn(screens.text(key, "russian"), cards)
        missing = next(text for text in cards if text.startswith("Часть записи потеряна: 0:00\u2013"))
        app.screenshot("library")
        # The take with a part missing still opens; the editor says which part shows nothing.
        app.click(cards[missing])
        banner = app.find("alert", lambda name: name.startswith("Часть записи потеряна, поэтому на 0:00\u2013"),
                          timeout=60)
        self.assertTrue(banner.name.endswith(" видео пустое."), banner.name)
        app.screenshot("editor-missing-part")


if __name__ == "__main__":
    roadkit.main()
