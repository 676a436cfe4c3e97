"""Recording as a user meets it, on the real application: a take recorded from the library's Record
button opens in the editor; the editor's "Add Clip" and "Re-record this part" record a take into the
same project, which the editor then shows, with the new clip's speech merged into the transcript; a
clip that cannot join its project is kept as a recording of its own, and a warning says so."""

import json
import os
import time

import recording
import roadkit

CLOSE_WARNING = {"english": "Close the warning", "russian": "Закрыть предупреждение"}
ADD_CLIP = {"english": "Add Clip", "russian": "Добавить клип"}
REPLACE = {"english": "Re-record this part", "russian": "Перезаписать этот участок"}
SEGMENT = {"english": "Segment 1", "russian": "Фрагмент 1"}
KEPT_APART = {"english": "The clip could not be added to the project. It was saved as a recording of its own.",
              "russian": "Клип не удалось добавить в проект. Он сохранён как отдельная запись."}


class RecordRoad(roadkit.RoadTest):

    @classmethod
    def setUpClass(cls):
        recording.install_speech_model()

    def first_take(self, app):
        """From the library's Record button: a take, and the editor on its project."""
        app.click(app.find("push button", recording.RECORD[app.language]))
        recording.record_take(app)
        recording.wait_for_editor(app)
        projects = app.projects()
        self.assertEqual(len(projects), 1, projects)
        return projects[0]

    def add_clip(self, app):
        app.click(app.find("push button", recording.ACTIONS[app.language]))
        app.click(app.find(name=ADD_CLIP[app.language], timeout=10))
        app.wait_for(lambda: "RecorderViewModel.prepareToAppendClip: target=" in app.log(), "the recorder is prepared")

    def test_a_take_from_the_librarys_record_button_opens_in_the_editor(self):
        app = self.launch()
        # By pointer: the library's Record button leads to the record page.
        app.click(app.find("push button", "Record"))
        main = app.window_id()
        # The camera as a circle (the bubble is one during every take): the project starts with one.
        # The chip lies below the fold of the settings column: pressed through the bus.
        recording.record_button(app)
        app.press("Shape: Circle")
        recording.start_take(app)
        # While the take records the main window steps aside.
        app.wait_for(lambda: main not in app.window_ids(), "the main window steps aside")
        time.sleep(3)  # the take's length
        recording.stop_take(app)
        recording.wait_for_editor(app)
        app.screenshot("editor")
        projects = app.projects()
        self.assertEqual(len(projects), 1, projects)
        self.assertGreater(recording.duration(projects[0]), 2.0)
        chunks = recording.screen_chunks(projects[0])
        self.assertTrue(chunks, os.listdir(projects[0]))
        self.assertGreater(len(roadkit.decode_frames(chunks[0], size=(64, 36))), 30, "the take's screen decodes")
        with open(os.path.join(projects[0], "edit.json"), encoding="utf-8") as file:
            self.assertEqual(json.load(file)["cameraLayer"]["shape"], "circle")
        self.assertIn("RecorderViewModel.startRecording", app.log())

    def test_add_clip_merges_the_take_and_its_transcript_into_the_project(self):
        app = self.launch()
        project = self.first_take(app)
        # The editor transcribes the first take with the generated model.
        app.wait_for(lambda: recording.transcript(project), "the first take is transcribed", timeout=120)
        first_duration = recording.duration(project)

        self.add_clip(app)
        recording.record_take(app)
        recording.wait_for_editor(app)
        # One project on disk: the clip's package went into it.
        self.assertEqual(app.projects(), [project])
        takes = os.listdir(os.path.join(project, "takes"))
        self.assertEqual(len(takes), 1, takes)
        self.assertGreater(recording.duration(project), first_duration + 1.0)
        chunks = recording.screen_chunks(project)
        self.assertTrue(any(os.sep + "takes" + os.sep in c for c in chunks), chunks)
        self.assertTrue(all(os.path.exists(c) for c in chunks), chunks)
        # The clip's speech joins the transcript after the first take's.
        starts = app.wait_for(
            lambda: (lambda s: s if s and max(s) >= first_duration else None)(
                recording.segment_starts(recording.transcript(project) or {})),
            "the clip's speech is merged into the transcript", timeout=180)
        self.assertLess(min(starts), first_duration, "the first take's words stay")
        # The clip's transcript is merged in the background; the editor may have shown it first.
        app.wait_for(lambda: "RecorderViewModel.appendTranscript: merged=true" in app.log(),
                     "the clip's transcript is merged", timeout=60)

    def test_replace_take_records_the_range_again_into_the_project(self):
        app = self.launch()
        project = self.first_take(app)
        # Select the take's segment on the timeline, then ask to record it again. The timeline's own
        # Actions menu (below the top bar's) is usable once a segment is chosen; a click that came
        # while the editor was still being laid out on a busy machine is given again.
        def timeline_actions():
            return max(app.find_all("push button", recording.ACTIONS[app.language]), key=lambda c: c.extents()[1])

        def segment_chosen():
            return roadkit.pyatspi.STATE_ENABLED in timeline_actions().states()
        for attempt in range(2):
            app.click(app.find(name=SEGMENT[app.language], timeout=30))
            try:
                app.wait_for(segment_chosen, "the segment is chosen", timeout=10)
                break
            except AssertionError:
                if attempt == 1:
                    raise
        app.click(timeline_actions())
        app.click(app.find(name=REPLACE[app.language], timeout=10))
        app.wait_for(lambda: "RecorderViewModel.prepareToReplaceTake: target=" in app.log(), "the recorder is prepared")
        recording.start_take(app)
        # The take stops by itself once it is as long as the range, and the editor opens again.
        recording.wait_for_editor(app, timeout=120)
        app.wait_for(lambda: "replacement succeeded" in app.log(), "the take replaces the range", timeout=30)
        self.assertEqual(app.projects(), [project])
        takes = os.listdir(os.path.join(project, "takes"))
        self.assertEqual(len(takes), 1, takes)

    def test_a_clip_that_cannot_join_its_project_is_kept_apart_with_a_warning(self):
        for language in ("english", "russian"):
            with self.subTest(language=language):
                app = self.launch(language=language)
                project = self.first_take(app)
                self.add_clip(app)
                # A clip of another size cannot join the project.
                app.click(app.find("radio button", "720p", timeout=10))
                recording.record_take(app)
                recording.wait_for_editor(app)
                banner = app.find("alert", timeout=30)
                self.assertEqual(banner.name, KEPT_APART[language])
                app.screenshot("warning")
                self.assertEqual(len(app.projects()), 2, "the clip is a recording of its own")
                self.assertIn(project, app.projects())
                # Closing the warning takes it away.
                app.click(app.find("push button", CLOSE_WARNING[language], timeout=5))
                app.wait_for(lambda: not app.exists("alert"), "the warning goes")
                app.stop()


if __name__ == "__main__":
    roadkit.main()
