#include "EditorScreenModel.h"

#include "GuiThread.h"
#include "BrivelL10n.h"
#include "MicrophoneTimelineMaterializer.h"
#include "ScreenPlaybackAssetBuilder.h"

#include "BrivelApp/Inspectors/BackgroundPhotoStore.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/FileLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

namespace brivel {

namespace {

// The niceness of work nobody waits for (the one-file microphone).
constexpr int backgroundNice = 10;

// Background photos stay in the package while the editor is open (undo may bring a reference
// back); once it closes, those the saved edit does not name are removed, off the GUI thread.
void removeUnreferencedBackgroundPhotos(const std::filesystem::path& package) {
    const std::filesystem::file_time_type closedAt = std::filesystem::file_time_type::clock::now();
    std::thread([package, closedAt] {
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
    }).detach();
}

}  // namespace

EditorScreenModel::EditorScreenModel(std::filesystem::path project, AudioOutputFactory outputs, QObject* parent)
    : QObject(parent), projectURL(std::move(project)), audioOutputs(std::move(outputs)) {}

EditorScreenModel::~EditorScreenModel() {
    cancelled->store(true);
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
    QPointer<EditorScreenModel> self(this);
    QThread* gui = thread();
    std::thread([self, gui, project = projectURL, cancelled = cancelled] {
        std::unique_ptr<EditorViewModel> loaded;
        std::optional<PlaybackSources> sources;
        std::string failure;
        try {
            loaded = EditorViewModel::load(project);
            IdGeneratorLive ids;
            sources = ScreenPlaybackAssetBuilder::sources(project, loaded->manifest(), loaded->state(), ids);
            loaded->moveToThread(gui);
        } catch (const std::exception& error) {
            failure = error.what();
            loaded.reset();
        }
        if (cancelled->load()) return;  // the page went away: nothing is shown or installed
        GuiThread::post(
            [self, holder = std::make_shared<std::unique_ptr<EditorViewModel>>(std::move(loaded)),
             sources = std::move(sources), failure]() mutable {
                std::unique_ptr<EditorViewModel>& loaded = *holder;
                if (!self || self->cancelled->load()) return;
                if (!loaded) {
                    FileLog::log("EditorScreenModel.load: " + failure);
                    self->setPhase(Phase::failed, BrivelL10n::format("editor.openFailed", {QString::fromStdString(failure)}));
                    return;
                }
                self->model = std::move(loaded);
                self->controller = std::make_unique<PlayerController>(*self->model, std::move(*sources), self->audioOutputs);
                self->setPhase(Phase::ready);
                self->deriveMicrophone();
            });
    }).detach();
}

void EditorScreenModel::deriveMicrophone() {
    // The player reads the microphone's chunks itself; the one-file microphone (waveforms,
    // silences, transcription) follows in the background, so opening never waits for its encode.
    const ProjectManifest manifest = model->manifest();
    const std::vector<TrackMediaEdit> edits = model->state().trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});
    const bool derived = manifest.hasChunkTimeline(MediaTrackRole::microphone) ||
                         std::any_of(edits.begin(), edits.end(),
                                     [](const TrackMediaEdit& e) { return e.role == MediaTrackRole::microphone; });
    if (derived) model->setMicrophonePlaybackURL(std::nullopt);  // until the file exists
    QPointer<EditorScreenModel> self(this);
    std::thread([self, project = projectURL, manifest, edits, cancelled = cancelled] {
        // An hour of sound takes a while to encode: it gives way to playback and the interface.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice);
        std::optional<std::filesystem::path> microphone;
        try {
            IdGeneratorLive ids;
            microphone = MicrophoneTimelineMaterializer::url(project, manifest, edits, ids);
        } catch (const std::exception& error) {
            FileLog::log(std::string("EditorScreenModel.deriveMicrophone: ") + error.what());
            return;
        }
        if (cancelled->load()) return;
        GuiThread::post(
            [self, microphone] {
                if (self && self->model && !self->cancelled->load()) self->model->setMicrophonePlaybackURL(microphone);
            });
    }).detach();
}

bool EditorScreenModel::leave() {
    if (model) {
        try {
            model->saveIfNeeded();
        } catch (const std::exception& error) {
            setPhase(Phase::leaveSaveFailed, BrivelL10n::format("editor.leaveSaveFailed", {QString::fromUtf8(error.what())}));
            return false;
        }
    }
    if (controller) controller->shutdown();
    removeUnreferencedBackgroundPhotos(projectURL);
    setPhase(Phase::left);
    emit left();
    return true;
}

void EditorScreenModel::leaveWithoutSaving() {
    FileLog::log("EditorScreenModel.leaveWithoutSaving: the unsaved edit of " + projectURL.string() + " was dropped");
    if (controller) controller->shutdown();
    removeUnreferencedBackgroundPhotos(projectURL);
    setPhase(Phase::left);
    emit left();
}

}  // namespace brivel
