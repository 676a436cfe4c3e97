/*
 * Drives one voice-over take from the sheet and keeps the sheet's flags in step with it. start
 * checks the input and makes the folder, then hands the recorder two callbacks that reach back
 * through a guarded pointer. taskStarted and taskFinished turn the recorder's reports into the
 * recording, ready and failure state that QML reads on changed. The active flag is cleared once,
 * by dismissed, and decides whether a finished take is kept or deleted. save adds the file as one
 * edit only once a take is ready, and while a take runs a timer copies the recorder's currentTime
 * into seconds.
 */
#include "VoiceoverViewModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "EditModel/Timeline.h"
#include "Foundation/FileLog.h"

#include <QPointer>
#include <QUuid>

#include <system_error>

namespace brivel {

namespace {

// New ids are brace-less upper-case UUIDs; they name the take's file and, in save, the edit.
std::string upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

// length is worked out once, from the segments as the sheet opens, so later edits never change the
// longest take.
VoiceoverViewModel::VoiceoverViewModel(EditorViewModel& editor, VoiceoverRecorder& recorder, TimeRange range,
                                       IdSource ids, int tickMs, QObject* parent)
    : QObject(parent), editor(editor), recorder(recorder), range(range),
      length(Timeline::editedLength(range, editor.state().segments)), ids(ids ? std::move(ids) : IdSource(upperUuid)) {
    ticker.setInterval(tickMs);
    // The elapsed time is polled from the recorder on each tick rather than pushed by it; the
    // timer runs only between a successful start and the take's end.
    connect(&ticker, &QTimer::timeout, this, [this] {
        seconds = this->recorder.currentTime();
        emit changed();
    });
}

// Destruction counts as a dismissal, so a take still running is stopped and an unsaved file
// deleted; if dismissed already ran, this returns at once.
VoiceoverViewModel::~VoiceoverViewModel() { dismissed(); }

QString VoiceoverViewModel::readout() const {
    return BrivelL10n::format(QStringLiteral("voiceover.readout"), {seconds, duration()});
}

void VoiceoverViewModel::start() {
    // One take per sheet: nothing starts while one is starting or recording, once a take is ready,
    // or after the sheet went.
    if (starting || !active || recording || ready) return;
    starting = true;
    emit changed();
    if (!recorder.inputAvailable()) {
        failure = BrivelL10n::tr("voiceover.permission");
        starting = false;
        emit changed();
        return;
    }
    // With ids giving "A1B2", the take is "voiceovers/A1B2.m4a" under the project; the relative
    // form is what the saved edit stores.
    const std::string relative = "voiceovers/" + ids() + ".m4a";
    const std::filesystem::path file = editor.projectURL() / relative;
    std::error_code code;
    std::filesystem::create_directories(file.parent_path(), code);
    if (code) {
        FileLog::log("VoiceoverViewModel.start: " + code.message());
        failure = BrivelL10n::tr("voiceover.writeFailed");
        starting = false;
        emit changed();
        return;
    }
    takeFile = file;
    seconds = 0;
    // The callbacks may run after the sheet is destroyed; the QPointer is null by then, and only
    // the file clean-up is left to do.
    QPointer<VoiceoverViewModel> self(this);
    // A sheet gone before its take ended cannot have saved it: the file goes.
    const auto forget = [file] {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    };
    // maxSeconds is the span's played length, so the recorder ends the take itself at the span's
    // end.
    recorder.record(
        file, duration(),
        [self, file, relative, forget](std::optional<QString> failureText) {
            // With the sheet gone, a failed start deletes any file begun; a successful one leaves
            // the deletion to the finished callback.
            if (self)
                self->taskStarted(std::move(failureText), file, relative);
            else if (failureText)
                forget();
        },
        [self, forget](double recorded, std::optional<QString> failureText) {
            if (self)
                self->taskFinished(recorded, std::move(failureText));
            else
                forget();
        });
}

void VoiceoverViewModel::taskStarted(std::optional<QString> failureText, const std::filesystem::path& file,
                                     const std::string& relative) {
    starting = false;
    if (failureText) {
        failure = *failureText;
        removeTake();  // a file begun for a take that never ran
        emit changed();
        return;
    }
    takeFile = file;
    relativeFile = relative;
    recording = true;
    if (!active) {
        recorder.stop();  // the sheet went while the take was starting: its end deletes the file
        return;
    }
    ticker.start();
    emit changed();
}

void VoiceoverViewModel::taskFinished(double recorded, std::optional<QString> failureText) {
    ticker.stop();
    recording = false;
    // The last polled value may be past the final report, so the larger is kept; with a 4 s span,
    // 3.9995 s counts as the full 4 s.
    seconds = std::max(seconds, recorded);
    if (recorded >= duration() - 1e-3) seconds = duration();  // ran to the span's end
    // A take whose file was not written whole is never offered for saving.
    if (failureText) failure = *failureText;
    // Exactly 0.05 s is still too short: a take must be longer than minimumSeconds.
    ready = !failureText && seconds > minimumSeconds;
    // Too short to save, not written, or no longer wanted: nothing stays in the folder.
    if (!ready || (!active && !saved)) removeTake();
    emit changed();
}

void VoiceoverViewModel::stop() {
    // A stop while the take is still starting is not passed on; only a running take is stopped.
    if (recording) recorder.stop();
}

void VoiceoverViewModel::save() {
    // Saves once, and only a take whose start succeeded (so relativeFile is set) and whose end
    // made it ready.
    if (!relativeFile || !ready || saved) return;
    TrackMediaEdit edit;
    edit.id = upperUuid();
    edit.role = MediaTrackRole::microphone;
    edit.range = range;
    edit.sourceStart = 0;
    edit.relativeFile = *relativeFile;
    edit.atEditedSpeed = true;
    editor.addTrackMediaEdit(edit);
    saved = true;
    emit changed();
    // saved is set before closing, so the dismissal that follows keeps the file.
    emit closeRequested();
}

void VoiceoverViewModel::cancel() { emit closeRequested(); }

void VoiceoverViewModel::dismissed() {
    // Runs only once; the destructor calls it again.
    if (!active) return;
    active = false;
    ticker.stop();
    if (recording || starting) {
        recorder.stop();  // its end deletes the unsaved file
        return;
    }
    if (!saved) removeTake();
}

void VoiceoverViewModel::removeTake() {
    // Both paths are cleared, so a removed take can no longer be saved.
    if (takeFile) {
        std::error_code ignored;
        std::filesystem::remove(*takeFile, ignored);
    }
    takeFile.reset();
    relativeFile.reset();
}

}  // namespace brivel
