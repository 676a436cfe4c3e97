#include "EditorScreenModel.h"

#include "GuiThread.h"
#include "BrivelL10n.h"
#include "FileErrorMessage.h"
#include "ProjectErrorMessage.h"
#include "Playback/MicrophoneTimelineMaterializer.h"

#include "BrivelApp/AppCore/TimingMark.h"
#include "BrivelApp/Inspectors/BackgroundPhotoStore.h"
#include "BrivelApp/Library/RecordingsLibrary.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/FileLog.h"
#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <set>

namespace brivel {

namespace {

// Background photos stay in the package while the editor is open (undo may bring a reference
// back); once it closes, those the saved edit does not name are removed, off the GUI thread.
void removeUnreferencedBackgroundPhotos(const std::filesystem::path& package) {
    const std::filesystem::file_time_type closedAt = std::filesystem::file_time_type::clock::now();
    BackgroundJobs::run([package, closedAt] {
        try {
            const EditState saved = ProjectStore().loadEditState(package);
            std::set<std::string> references;
            if (saved.background.imageUrl) references.insert(*saved.background.imageUrl);
            const int removed = BackgroundPhotoStore::removeUnreferencedPhotos(package, references, closedAt);
            if (removed > 0)
                FileLog::log("EditorScreenModel.leave: removed " + std::to_string(removed) +
                             " unused background photo(s) from " + package.string());
        } catch (const std::exception& error) {
            // Without the saved edit nothing can be known to be unused: everything stays.
            FileLog::log("EditorScreenModel.leave: background photos of " + package.string() + " kept: " + error.what());
        }
    });
}

// What the microphone's file is made from: its name changes exactly when its content would.
std::string microphoneFileName(const EditState& state) {
    return MicrophoneTimelineMaterializer::fileName(state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{}),
                                                    state.segments);
}

bool editsMicrophone(const EditState& state) {
    const std::vector<TrackMediaEdit> edits = state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});
    return std::any_of(edits.begin(), edits.end(),
                       [](const TrackMediaEdit& edit) { return edit.role == MediaTrackRole::microphone; });
}

std::optional<std::filesystem::path> deriveInPackage(const std::filesystem::path& project,
                                                     const ProjectManifest& manifest,
                                                     const std::vector<TrackMediaEdit>& edits,
                                                     const std::vector<EditSegment>& segments,
                                                     const std::function<bool()>& isCancelled) {
    IdGeneratorLive ids;
    return MicrophoneTimelineMaterializer::url(project, manifest, edits, segments, ids, isCancelled);
}

}  // namespace

EditorScreenModel::EditorScreenModel(std::filesystem::path project, std::shared_ptr<Playback> engine,
                                     AudioOutputFactory outputs, MicrophoneDeriving derive, QObject* parent)
    : QObject(parent),
      projectURL(std::move(project)),
      playback(std::move(engine)),
      audioOutputs(std::move(outputs)),
      microphoneDeriving(derive ? std::move(derive) : MicrophoneDeriving(deriveInPackage)) {}

EditorScreenModel::~EditorScreenModel() {
    loading.cancel();
    deriving.cancel();
    if (controller) controller->shutdown();
}

void EditorScreenModel::setPhase(Phase phase, QString message) {
    current = phase;
    text = std::move(message);
    emit phaseChanged();
}

void EditorScreenModel::load() {
    if (started) return;
    started = true;
    TimingMark::log("EditorScreenModel: the project's loading begins");
    QPointer<EditorScreenModel> self(this);
    QThread* gui = thread();
    loading = BackgroundJobs::start([self, gui, project = projectURL, engine = playback](std::stop_token stop) {
        std::unique_ptr<EditorViewModel> loaded;
        std::optional<PlaybackSources> sources;
        std::string failure;
        RecordingDamage damage = RecordingDamage::none;
        QString reason;
        try {
            loaded = EditorViewModel::load(project);
            sources = engine->sources(project, loaded->manifest(), loaded->state());
            loaded->moveToThread(gui);
        } catch (const std::exception& error) {
            failure = error.what();
            reason = ProjectErrorMessage::reason(error);
            loaded.reset();
            // A package the library shows as damaged is refused with the library's sentence,
            // whichever road opened it (the recent menu, --open-latest).
            damage = RecordingsLibrary::damage(QString::fromStdString(project.string()));
        }
        if (stop.stop_requested()) return;  // the page went away: nothing is shown or installed
        GuiThread::post(
            [self, holder = std::make_shared<std::unique_ptr<EditorViewModel>>(std::move(loaded)),
             sources = std::move(sources), failure, damage, reason]() mutable {
                std::unique_ptr<EditorViewModel>& loaded = *holder;
                if (!self) return;
                if (!loaded) {
                    FileLog::log("EditorScreenModel.load: " + failure);
                    const std::optional<QString> damaged = recordingDamageText(damage);
                    self->setPhase(Phase::failed, damaged ? *damaged : BrivelL10n::format("editor.openFailed", {reason}));
                    return;
                }
                TimingMark::log("EditorScreenModel: the project is loaded");
                self->model = std::move(loaded);
                self->controller = std::make_unique<PlayerController>(*self->model, self->playback, std::move(*sources),
                                                                     self->audioOutputs,
                                                                     &std::chrono::steady_clock::now);
                connect(self->controller.get(), &PlayerController::frameChanged, self,
                        [] { TimingMark::log("EditorScreenModel: the first picture is ready"); },
                        Qt::SingleShotConnection);
                // Started before the page is shown, so that whatever the page makes on ready
                // (the transcription among them) sees the microphone file as being made.
                self->deriveMicrophone();
                connect(self->model.get(), &EditorViewModel::stateChanged, self, &EditorScreenModel::editChanged);
                self->setPhase(Phase::ready);
            });
    });
}

void EditorScreenModel::editChanged() {
    // Only a change of the microphone's own edits (or of the segments under a voice-over
    // at edited speed) changes its file.
    if (current == Phase::ready && microphoneFileName(model->state()) != microphoneDerivedFor) deriveMicrophone();
}

void EditorScreenModel::deriveMicrophone() {
    // The player reads the microphone's chunks itself; the one-file microphone (waveforms,
    // silences, transcription) follows in the background, so opening never waits for its encode.
    const ProjectManifest manifest = model->manifest();
    const std::vector<TrackMediaEdit> edits = model->state().trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});
    const std::vector<EditSegment> segments = model->state().segments;
    const bool first = !microphoneDerivedFor;
    microphoneDerivedFor = microphoneFileName(model->state());
    const bool derived = manifest.hasChunkTimeline(MediaTrackRole::microphone) || editsMicrophone(model->state());
    // Until the first file exists nothing is shown; later the previous file stays until its successor is ready.
    if (first && derived) model->setMicrophonePlaybackURL(std::nullopt);
    model->setMicrophonePlaybackState(MicrophoneFileState::making);
    const std::uint64_t generation = ++microphoneGeneration;
    disconnect(microphoneWaits);
    // Its encode begins once the first picture is on screen: even given way, a minute of sound
    // took a good share of a busy machine's time from that picture.
    if (controller && !controller->firstPictureShown()) {
        microphoneWaits = connect(
            controller.get(), &PlayerController::firstPictureShownChanged, this,
            [this, generation, manifest, edits, segments] { makeMicrophone(generation, manifest, edits, segments); },
            Qt::SingleShotConnection);
        return;
    }
    makeMicrophone(generation, manifest, edits, segments);
}

void EditorScreenModel::makeMicrophone(std::uint64_t generation, const ProjectManifest& manifest,
                                       const std::vector<TrackMediaEdit>& edits,
                                       const std::vector<EditSegment>& segments) {
    QPointer<EditorScreenModel> self(this);
    deriving = BackgroundJobs::start([self, generation, derive = microphoneDeriving, project = projectURL, manifest,
                                      edits, segments](std::stop_token stop) {
        // An hour of sound takes a while to encode: it gives way to playback and the interface.
        // The thread is this job's alone, so its niceness goes with it.
        giveWayOnCurrentThread();
        std::optional<std::filesystem::path> microphone;
        bool made = true;
        try {
            microphone = derive(project, manifest, edits, segments, [stop] { return stop.stop_requested(); });
        } catch (const std::exception& error) {
            if (stop.stop_requested()) return;
            FileLog::log(std::string("EditorScreenModel.deriveMicrophone: ") + error.what());
            made = false;
        }
        if (stop.stop_requested()) return;
        GuiThread::post([self, generation, microphone, made] {
            // A derivation started later has the say, whichever ends first.
            if (!self || !self->model || generation != self->microphoneGeneration) return;
            if (made) self->model->setMicrophonePlaybackURL(microphone);
            self->model->setMicrophonePlaybackState(made ? MicrophoneFileState::ready : MicrophoneFileState::failed);
        });
    });
}

bool EditorScreenModel::leave() {
    if (model) {
        try {
            model->saveIfNeeded();
        } catch (const std::exception& error) {
            setPhase(Phase::leaveSaveFailed, BrivelL10n::format("editor.leaveSaveFailed", {FileErrorMessage::reason(error)}));
            return false;
        }
    }
    disconnect(microphoneWaits);
    deriving.cancel();
    if (controller) controller->shutdown();
    removeUnreferencedBackgroundPhotos(projectURL);
    setPhase(Phase::left);
    emit left();
    return true;
}

void EditorScreenModel::stay() {
    if (current == Phase::leaveSaveFailed) setPhase(Phase::ready);
}

void EditorScreenModel::leaveWithoutSaving() {
    FileLog::log("EditorScreenModel.leaveWithoutSaving: the unsaved edit of " + projectURL.string() + " was dropped");
    disconnect(microphoneWaits);
    deriving.cancel();
    if (controller) controller->shutdown();
    removeUnreferencedBackgroundPhotos(projectURL);
    setPhase(Phase::left);
    emit left();
}

}  // namespace brivel
