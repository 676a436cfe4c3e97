/*
 * Moves the project's transcript through idle, running, done and failed. Start and restart send
 * disk work to a worker, which either loads the saved transcript (shifting it onto session time
 * when needed) or hands control back to the GUI thread to transcribe. Each operation is a shared
 * Operation held in `pending`: `begin` asks the previous one to stop and replaces it, and `post`
 * drops any result whose operation is no longer pending or was stopped. A transcription waits
 * while the microphone file is being made and resumes through `setMicrophone`; the engine then
 * runs on a worker, its result is shifted, saved under `writeOrder`, and published. Deletes and
 * saves share `writeOrder`, so a cancelled run's last stop check and its save come before a
 * restart's delete.
 */
#include "TranscriptionViewModel.h"

#include "BackgroundJobs.h"
#include "GuiThread.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"
#include "Foundation/FileLog.h"
#include "Platform/ThreadPriority.h"
#include "Transcription/MicTimebase.h"
#include "Transcription/ProjectMicrophoneAudio.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QVariantMap>


namespace brivel {

// An operation is identified by its pointer: `post` compares it with `pending`, and the worker
// watches its stop flag through a token taken from it.
struct TranscriptionViewModel::Operation {
    std::stop_source stop;
};

TranscriptionViewModel::TranscriptionViewModel(std::filesystem::path project, ProjectManifest projectManifest,
                                               ProjectStore projectStore, std::shared_ptr<TranscriptionEngine> speech,
                                               std::string language, std::optional<std::filesystem::path> microphone,
                                               Worker runner, QObject* parent)
    : QObject(parent),
      projectURL(std::move(project)),
      manifest(std::move(projectManifest)),
      store(projectStore),
      engine(std::move(speech)),
      locale(std::move(language)),
      microphoneURL(std::move(microphone)),
      worker(std::move(runner)) {
    // The work watches its operation's stop, which this model asks for when it goes; the
    // application waits for what is left as it ends.
    if (!worker) worker = [](std::function<void()> work) { BackgroundJobs::run(std::move(work)); };
}

// Requests a stop on any pending operation, so a running engine is asked to stop; posted results
// are already dropped because the QPointer goes null.
TranscriptionViewModel::~TranscriptionViewModel() { stopRunning(); }

bool TranscriptionViewModel::hasMicTrack() const {
    return manifest.micFile.has_value() || manifest.hasChunkTimeline(MediaTrackRole::microphone);
}

QString TranscriptionViewModel::phaseName() const {
    switch (current) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::running: return QStringLiteral("running");
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

double TranscriptionViewModel::leadIn(const ProjectManifest& manifest) { return MicTimebase::transcriptLeadIn(manifest); }

Transcript TranscriptionViewModel::loadedOrMigrated(Transcript transcript, const ProjectManifest& manifest,
                                                    bool& migrated) {
    // A transcript that is not yet shifted is moved by the project's lead-in, and the caller is
    // told to write it back.
    migrated = !MicTimebase::alreadyShifted(transcript);
    if (!migrated) return transcript;
    return MicTimebase::shiftedToSessionTime(transcript, leadIn(manifest));
}

// The two-argument form clears any earlier failure.
void TranscriptionViewModel::setPhase(Phase phase, double value) { setPhase(phase, value, Failure{}); }

void TranscriptionViewModel::setPhase(Phase phase, double value, Failure reason) {
    // `phaseChanged` is emitted even when nothing changed, and one signal covers the phase, the
    // progress and the failure message.
    current = phase;
    fraction = value;
    failure = std::move(reason);
    emit phaseChanged();
}

TranscriptionViewModel::Failure TranscriptionViewModel::Failure::of(const std::exception& error) {
    const FailureKind kind = FailureMessage::kindOf(error);
    // Only a SpeechEngineError of a known case gets a detail key; every other error keeps an empty
    // key and is described by its FailureKind alone.
    if (const auto* engineError = dynamic_cast<const SpeechEngineError*>(&error)) {
        switch (engineError->errorCase()) {
        case SpeechEngineError::Case::modelUnavailableBundled:
            return {false, QStringLiteral("transcription.modelUnavailableBundled"), kind};
        case SpeechEngineError::Case::modelUnavailableDownload:
            return {false, QStringLiteral("transcription.modelUnavailableDownload"), kind};
        case SpeechEngineError::Case::emptyResult: return {false, QStringLiteral("transcription.emptyResult"), kind};
        }
    }
    return {false, {}, kind};
}

QString TranscriptionViewModel::Failure::text() const {
    // The missing-microphone text takes precedence over both the kind and the detail key.
    if (noMicrophone) return BrivelL10n::tr(QStringLiteral("transcription.noMicrophone"));
    const QString reason = detailKey.isEmpty() ? FailureMessage::reason(kind)
                                               : BrivelL10n::format(detailKey, {FailureMessage::reason(kind)});
    return BrivelL10n::format(QStringLiteral("transcription.failed"), {reason});
}

void TranscriptionViewModel::publishDone(Transcript transcript) {
    // The result is stored before the signals fire, so listeners read the new transcript.
    result = std::move(transcript);
    setPhase(Phase::done);
    emit transcriptChanged();
}

std::shared_ptr<TranscriptionViewModel::Operation> TranscriptionViewModel::begin() {
    // Stops any earlier operation first, so at most one operation's results are wanted at a time.
    stopRunning();
    pending = std::make_shared<Operation>();
    return pending;
}

void TranscriptionViewModel::stopRunning() {
    // The stop request reaches a worker that is already running, and resetting `pending` makes
    // `post` drop that worker's results.
    if (pending) pending->stop.request_stop();
    pending.reset();
    awaitingMicrophone = false;
}

void TranscriptionViewModel::start() {
    // Does nothing while busy or outside idle; without a microphone track the phase stays idle.
    if (current != Phase::idle || pending) return;
    if (!hasMicTrack()) return;
    launchStart(false);
}

void TranscriptionViewModel::cancel() {
    if (!pending) return;
    stopRunning();
    // A pending read of the saved transcript leaves the phase at idle, so only a running
    // transcription needs the phase changed back.
    if (current == Phase::running) setPhase(Phase::idle);
}

void TranscriptionViewModel::restartWithFreshTranscript() {
    stopRunning();
    result.reset();
    setPhase(Phase::idle);
    if (!hasMicTrack()) {
        // Nothing will be transcribed; the saved transcript still goes.
        worker([store = store, package = projectURL, order = writeOrder] {
            std::lock_guard guard(*order);
            try {
                store.deleteTranscript(package);
            } catch (const std::exception& error) {
                FileLog::log(std::string("TranscriptionViewModel.restartWithFreshTranscript: ") + error.what());
            }
        });
        return;
    }
    launchStart(true);
}

void TranscriptionViewModel::post(QPointer<TranscriptionViewModel> self, std::shared_ptr<Operation> operation,
                                  std::function<void(TranscriptionViewModel&)> apply) {
    GuiThread::post([self, operation, apply = std::move(apply)] {
        // Runs on the GUI thread: the result is dropped if the model is gone, if another operation
        // has replaced this one, or if this one was stopped.
        if (!self || self->pending != operation || operation->stop.stop_requested()) return;
        apply(*self);
    });
}

void TranscriptionViewModel::setMicrophone(std::optional<std::filesystem::path> url, MicrophoneFileState state) {
    microphoneURL = std::move(url);
    microphoneState = state;
    // A failed state also resumes the run, and `launchTranscription` then turns that into a
    // failure.
    if (awaitingMicrophone && state != MicrophoneFileState::making) launchTranscription();
}

void TranscriptionViewModel::launchStart(bool deleteFirst) {
    const std::shared_ptr<Operation> operation = begin();
    QPointer<TranscriptionViewModel> self(this);
    worker([self, operation, deleteFirst, store = store, package = projectURL, manifest = manifest,
            order = writeOrder] {
        // The delete happens under `writeOrder`, so a cancelled run that has just checked its stop
        // flag finishes its save before the file is removed.
        if (deleteFirst) {
            std::lock_guard guard(*order);
            try {
                store.deleteTranscript(package);
            } catch (const std::exception& error) {
                FileLog::log(std::string("TranscriptionViewModel.restartWithFreshTranscript: ") + error.what());
            }
        } else if (store.hasTranscript(package)) {
            try {
                bool migrated = false;
                Transcript saved = loadedOrMigrated(store.loadTranscript(package), manifest, migrated);
                // A failed write-back is only logged; the shifted transcript is published either
                // way.
                if (migrated) {
                    try {
                        store.saveTranscript(saved, package);
                    } catch (const std::exception& error) {
                        FileLog::log(std::string("TranscriptionViewModel.start: migrated transcript not saved: ") +
                                     error.what());
                    }
                }
                post(self, operation, [saved = std::move(saved)](TranscriptionViewModel& model) {
                    // `pending` is cleared before publishing, so `isBusy` is already false when
                    // listeners react.
                    model.pending.reset();
                    model.publishDone(saved);
                });
                return;
            } catch (const std::exception& error) {
                // An unreadable transcript is replaced by a new run.
                FileLog::log(std::string("TranscriptionViewModel.start: saved transcript unreadable: ") + error.what());
            }
        }
        // Goes back to the GUI thread because the microphone state and the waiting flag belong to
        // it.
        post(self, operation, [](TranscriptionViewModel& model) { model.transcribeWhenMicrophoneIsMade(); });
    });
}

void TranscriptionViewModel::transcribeWhenMicrophoneIsMade() {
    // The model shows running at 0 while it waits for the microphone file.
    setPhase(Phase::running, 0);
    if (microphoneState != MicrophoneFileState::making) {
        launchTranscription();
        return;
    }
    FileLog::log("TranscriptionViewModel.start: waiting for the microphone file of the edit");
    awaitingMicrophone = true;
}

void TranscriptionViewModel::launchTranscription() {
    awaitingMicrophone = false;
    if (microphoneState == MicrophoneFileState::failed) {
        // The recording without its voice-overs and silenced ranges is not what the edit plays.
        pending.reset();
        setPhase(Phase::failed, 0, Failure{true, {}, {}});
        return;
    }
    // `pending` is non-null here: both callers reach this point only while the operation set up by
    // `launchStart` is still pending.
    const std::shared_ptr<Operation> operation = pending;
    const std::stop_token stop = operation->stop.get_token();
    QPointer<TranscriptionViewModel> self(this);
    worker([self, operation, stop, store = store, package = projectURL, manifest = manifest, engine = engine,
            locale = locale, microphone = microphoneURL, order = writeOrder] {
        // Stops here if the run was cancelled between posting and this job starting.
        if (stop.stop_requested()) return;
        // The speech engine takes every core it is given for as long as it runs: it gives way
        // to the picture, the sound and the interface (its threads start from this one, and
        // the thread is this job's alone).
        giveWayOnCurrentThread();
        // The audio: the window's microphone file, the manifest's single file, or the chunks assembled.
        std::optional<std::filesystem::path> audio = microphone;
        // A single file uses the manifest's lead-in; assembled chunks replace it with the lead-in
        // that `prepare` reports.
        double shift = leadIn(manifest);
        std::unique_ptr<QTemporaryDir> scratch;
        if (!audio && manifest.micFile) audio = store.mediaURL(package, *manifest.micFile);
        if (!audio && manifest.hasChunkTimeline(MediaTrackRole::microphone)) {
            // `scratch` lives until the job ends, so the assembled file stays on disk while the
            // engine reads it.
            scratch = std::make_unique<QTemporaryDir>();
            try {
                // A failure is only logged and leaves `audio` empty, which ends in the
                // no-microphone failure below.
                if (!scratch->isValid()) throw SpeechRecognitionFailure("no scratch folder");
                const MicrophoneAudio prepared =
                    ProjectMicrophoneAudio::prepare(package, manifest, scratch->path().toStdString());
                audio = prepared.file;
                shift = prepared.leadIn;
            } catch (const std::exception& error) {
                FileLog::log(std::string("TranscriptionViewModel.start: ") + error.what());
            }
        }
        if (!audio) {
            post(self, operation, [](TranscriptionViewModel& model) {
                model.pending.reset();
                model.setPhase(Phase::failed, 0, Failure{true, {}, {}});
            });
            return;
        }

        try {
            if (!engine) throw SpeechRecognitionFailure("no speech engine");
            const Transcript raw = engine->transcribe(
                *audio, locale,
                [&](double value) {
                    // Each progress value is posted and applied only while the phase is still
                    // running.
                    post(self, operation, [value](TranscriptionViewModel& model) {
                        if (model.current == Phase::running) model.setPhase(Phase::running, value);
                    });
                },
                stop);
            const Transcript shifted = MicTimebase::shiftedToSessionTime(raw, shift);
            bool saved = false;
            {
                std::lock_guard guard(*order);
                try {
                    saved = store.updateTranscript(package, [&](std::optional<Transcript>) -> std::optional<Transcript> {
                        // The stop check happens inside the store's update and under `writeOrder`,
                        // so a run cancelled at this point writes nothing.
                        if (stop.stop_requested()) return std::nullopt;  // cancelled: nothing is written
                        return shifted;
                    });
                } catch (const std::exception& error) {
                    FileLog::log(std::string("TranscriptionViewModel.start: transcript not saved: ") + error.what());
                }
            }
            // A save that failed for another reason still publishes the transcript in memory.
            if (!saved && stop.stop_requested()) return;
            post(self, operation, [shifted](TranscriptionViewModel& model) {
                model.pending.reset();
                model.publishDone(shifted);
            });
        } catch (const TranscriptionCancelled&) {
            // Silent: whoever cancelled has set the phase.
        } catch (const std::exception& error) {
            // The failure is built on the worker from the caught error, and only that value goes
            // to the GUI thread.
            post(self, operation, [reason = Failure::of(error)](TranscriptionViewModel& model) {
                model.pending.reset();
                model.setPhase(Phase::failed, 0, reason);
            });
        }
    });
}

void TranscriptionViewModel::reloadSavedTranscript() {
    // Reads on a worker; a readable file replaces whatever runs now.
    QPointer<TranscriptionViewModel> self(this);
    // Uses no Operation: a missing or unreadable file ends the job silently, and nothing here can
    // cancel it.
    worker([self, store = store, package = projectURL, manifest = manifest] {
        if (!store.hasTranscript(package)) return;
        std::optional<Transcript> saved;
        try {
            bool migrated = false;
            saved = loadedOrMigrated(store.loadTranscript(package), manifest, migrated);
            if (migrated) {
                try {
                    store.saveTranscript(*saved, package);
                } catch (const std::exception&) {
                }
            }
        } catch (const std::exception&) {
            return;
        }
        GuiThread::post(
            [self, saved = std::move(*saved)] {
                if (!self) return;
                // A readable file stops whatever operation is pending and is published in its
                // place, even over a transcription that is running.
                self->stopRunning();
                self->publishDone(saved);
            });
    });
}

}  // namespace brivel
