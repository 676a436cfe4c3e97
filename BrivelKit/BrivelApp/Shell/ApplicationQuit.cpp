/*
 * Each path ends in finish(), the only place that calls the quit function. request() starts the
 * patience timer and calls proceed(). proceed() then finishes at once, stops a recording take and
 * waits for its callback, or waits on phaseChanged while a take is starting. finish() clears
 * `waiting` first, so whichever of the callback, the phase change or the timeout comes second
 * returns early.
 */
#include "ApplicationQuit.h"

#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include "Foundation/FileLog.h"

#include <QPointer>

namespace brivel {

ApplicationQuit::ApplicationQuit(RecorderViewModel& recorderModel, std::function<void()> quitApplication,
                                 int patienceMs, QObject* parent)
    : QObject(parent), recorder(recorderModel), quit(std::move(quitApplication)) {
    patience.setSingleShot(true);
    patience.setInterval(patienceMs);
    // A timeout goes straight to finish(), so a stop callback that arrives later finds `waiting`
    // false and does nothing.
    connect(&patience, &QTimer::timeout, this, [this] {
        FileLog::log("ApplicationQuit: the take did not stop in time; quitting anyway");
        finish();
    });
}

void ApplicationQuit::request() {
    // A second request while one waits returns here, leaving the running stop and the timer
    // untouched.
    if (waiting) return;
    waiting = true;
    patience.start();
    proceed();
}

void ApplicationQuit::proceed() {
    if (!waiting) return;
    if (recorder.hasSession()) {
        if (stopping) return;
        stopping = true;
        FileLog::log("ApplicationQuit: a take is recording; stopping and keeping it before quitting");
        // The stop's callback may run after this object is destroyed; the QPointer turns it into a
        // no-op then.
        QPointer<ApplicationQuit> self(this);
        recorder.stopRecording([self](std::optional<std::filesystem::path> take) {
            if (!self) return;
            FileLog::log(take ? "ApplicationQuit: the take was kept at " + take->string()
                              : std::string("ApplicationQuit: the take's stop failed; its chunks stay for recovery"));
            self->finish();
        });
        return;
    }
    if (recorder.isPreparing()) {
        // A take still starting has recorded nothing yet: its start is let settle (a stop asked for
        // now abandons it), and the quit goes on from the phase it ends in.
        if (!watch) {
            // Connected once; the watch calls proceed() again only when the phase leaves
            // preparing, so that call then stops a session or finishes.
            watch = connect(&recorder, &RecorderViewModel::phaseChanged, this, [this] {
                if (!recorder.isPreparing()) {
                    disconnect(watch);
                    proceed();
                }
            });
            recorder.stopRecording();
        }
        return;
    }
    finish();
}

void ApplicationQuit::finish() {
    if (!waiting) return;
    waiting = false;
    patience.stop();
    disconnect(watch);
    quit();
}

}  // namespace brivel
