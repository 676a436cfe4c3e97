#include "PlayerController.h"

#include "GuiThread.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"

#include "EditModel/ProjectLimits.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/RenderPlan.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

namespace brivel {

namespace {

// Lets go of `thing` on the application's worker pool: the last hold on a full picture's memory,
// or a worker whose destruction joins its thread, costs the GUI thread no wait.
template <class Thing>
void letGoOffGuiThread(Thing thing) {
    auto held = std::make_shared<Thing>(std::move(thing));
    BackgroundJobs::run([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace

PlayerController::PlayerController(EditorViewModel& model, std::shared_ptr<Playback> engine, PlaybackSources sources,
                                   AudioOutputFactory outputs, PlaybackClock::Now monotonicClock, int outputWidth,
                                   int outputHeight, QObject* parent)
    : QObject(parent), viewModel(model), playback(std::move(engine)), media(std::move(sources)),
      audioOutputs(std::move(outputs)),
      monotonic(std::move(monotonicClock)) {
    // The recording's size, even and within what any take can have.
    const auto side = [](std::int64_t recorded) {
        return static_cast<int>(std::clamp<std::int64_t>(recorded / 2 * 2, 2, ProjectLimits::maximumFrameSide));
    };
    width = outputWidth > 0 ? outputWidth : side(viewModel.manifest().width);
    height = outputHeight > 0 ? outputHeight : side(viewModel.manifest().height);
    tick.setInterval(static_cast<int>(std::lround(tickInterval * 1000)));
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, &PlayerController::handleTick);
    diagnostics.setInterval(1000);
    connect(&diagnostics, &QTimer::timeout, this, &PlayerController::logPeriodicDiagnostics);
    connect(&viewModel, &EditorViewModel::stateWillChange, this, &PlayerController::stateWillChange);
    connect(&viewModel, &EditorViewModel::privacyDraftChanged, this, &PlayerController::refreshPrivacyRegions);
    // Two seconds for the first picture to be made, and two more, once it is, to be shown.
    shownAtMost.setSingleShot(true);
    shownAtMost.setInterval(2000);
    connect(&shownAtMost, &QTimer::timeout, this, &PlayerController::markFirstPictureShown);
    connect(this, &PlayerController::frameChanged, this, [this] { if (!shown) shownAtMost.start(); },
            Qt::SingleShotConnection);
    shownAtMost.start();
    makeFrameRenderer();
    pictures->show(viewModel.playheadEdited());
}

void PlayerController::markFirstPictureShown() {
    shownAtMost.stop();
    if (std::exchange(shown, true)) return;
    if (pictures) pictures->firstPictureOnScreen();
    emit firstPictureShownChanged();
}

PlayerController::~PlayerController() { shutdown(); }

void PlayerController::makeFrameRenderer() {
    PlaybackPictures::Media pictureMedia;
    pictureMedia.projectURL = viewModel.projectURL();
    pictureMedia.screen = media.screen.asset.video;
    if (media.camera) pictureMedia.camera = media.camera->video;
    pictureMedia.screenLeadIn = media.screen.leadIn;
    pictureMedia.cameraLeadIn = media.cameraLeadIn;
    pictureMedia.fps = viewModel.manifest().fps > 0 ? viewModel.manifest().fps : 30;
    pictureMedia.primaryVideoFillsFrame = viewModel.manifest().isCameraOnly();
    pictureMedia.cursorTimeline = viewModel.cursorTimeline();
    QPointer<PlayerController> self(this);
    retirePictures();
    std::unique_ptr<PlaybackPictures> renderer = playback->pictures(
        std::move(pictureMedia), drawnState(), width, height, [self](PlaybackPictures::Frame made) {
            GuiThread::post(
                [self, made = std::move(made)]() mutable {
                    if (!self) return;
                    // The picture shown before may be the last hold on a full frame's memory:
                    // it is let go off the GUI thread.
                    letGoOffGuiThread(std::exchange(self->frame, std::move(made)));
                    emit self->frameChanged();
                });
        },
        [now = monotonic] { return std::chrono::duration<double>(now().time_since_epoch()).count(); });
    renderer->setDisplaySize(displaySize);
    renderer->setPhaseObserver(phaseObserver);
    if (shown) renderer->firstPictureOnScreen();  // a rebuild's pictures go to a preview on screen
    pictures = std::move(renderer);
    picturesBehind = false;
    cameraDragged = false;
}

std::optional<EditState> PlayerController::newPictureState() {
    if (!std::exchange(picturesBehind, false)) return std::nullopt;
    if (std::exchange(cameraDragged, false) && pictures) pictures->placeCameraAtOnce();
    return drawnState();
}

void PlayerController::setDisplaySize(QSize size) {
    displaySize = size.isValid() ? size : QSize();
    if (pictures) pictures->setDisplaySize(displaySize);
}

EditState PlayerController::drawnState() const {
    EditState drawn = viewModel.state();
    const std::vector<PrivacyRegion> regions = viewModel.previewPrivacyRegions();
    drawn.privacyRegions = regions.empty() ? std::nullopt : std::optional<std::vector<PrivacyRegion>>(regions);
    return drawn;
}

double PlayerController::clockEdited() const {
    if (!playing || !clock) return viewModel.playheadEdited();
    return clock->edited();
}

void PlayerController::setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver> observer) {
    phaseObserver = std::move(observer);
    if (pictures) pictures->setPhaseObserver(phaseObserver);
}

PlaybackPictures::Statistics PlayerController::frameStatistics() const {
    return pictures ? pictures->statistics() : PlaybackPictures::Statistics{};
}

void PlayerController::setPlaybackRate(float newRate) {
    rate = std::isfinite(newRate) && newRate > 0 ? newRate : 1;
    emit playbackRateChanged();
    restartIfPlaying();
}

void PlayerController::play() {
    if (!pictures) return;
    if (phaseObserver) phaseObserver->reached(PlaybackPhaseObserver::Phase::playCalled);
    if (playing) pause();  // a second play starts over from where the first one got to
    const double start = viewModel.playheadEdited();
    ++playGeneration;
    output = audioOutputs ? std::shared_ptr<AudioOutput>(audioOutputs()) : nullptr;
    if (!output) {
        FileLog::log("PlayerController.play: no sound output");
        return;
    }
    playing = true;
    emit isPlayingChanged();
    // The clock runs from now: the pictures move at once, and the sound joins where the
    // clock stands when the device first asks for it and the sound from there is made.
    clock = std::make_shared<PlaybackClock>(start, rate, monotonic);
    sound = playback->sound(viewModel.state(), viewModel.manifest(), media, viewModel.projectURL(), start, rate,
                            viewModel.effectiveAudioMix());
    const std::shared_ptr<PlaybackClock> playClock = clock;
    pictures->play([playClock] { return playClock->edited(); }, newPictureState(), rate);
    std::shared_ptr<PlaybackSound> renderer = sound;
    std::weak_ptr<AudioOutput> heard = output;
    output->start([renderer, playClock, heard, observer = phaseObserver](float* samples,
                                                                        std::size_t frames) -> std::size_t {
        if (!playClock->hasJoined()) {
            const std::optional<double> from = renderer->startAt(playClock->edited());
            if (!from) return 0;  // not made yet: silence, and the clock runs on meanwhile
            if (observer) observer->reached(PlaybackPhaseObserver::Phase::soundJoined);
            playClock->join(*from, [heard] {
                const std::shared_ptr<AudioOutput> out = heard.lock();
                return out ? out->playedSeconds() : NAN;
            });
        }
        return renderer->pull(samples, frames);
    });
    tick.start();
    diagnostics.start();
    if (phaseObserver) phaseObserver->reached(PlaybackPhaseObserver::Phase::playReturned);
}

void PlayerController::pause() {
    ++playGeneration;
    const double reached = clockEdited();
    if (pictures) pictures->pause();
    if (output) output->stop();  // the device is stopped where it was started
    // The sound worker may be inside a read: it is joined off the GUI thread, before the output
    // it fed.
    if (sound || output) {
        BackgroundJobs::run([sound = std::exchange(sound, nullptr), output = std::exchange(output, nullptr)]() mutable {
            sound.reset();
            output.reset();
        });
    }
    clock.reset();
    tick.stop();
    diagnostics.stop();
    if (playing) {
        playing = false;
        viewModel.setPlayheadEdited(std::min(reached, viewModel.editedDuration()));
        // The picture where the play stopped: a play that fell behind (a busy machine, a slow
        // chunk) would otherwise leave its last picture standing under the playhead.
        if (pictures) pictures->show(viewModel.playheadEdited());
        emit isPlayingChanged();
    }
}

void PlayerController::shutdown() {
    pause();
    shownAtMost.stop();
    retirePictures();
}

void PlayerController::retirePictures() {
    if (!pictures) return;
    // The pictures stop at once; their worker may be composing or opening media, so it is
    // joined off the GUI thread.
    pictures->retire();
    letGoOffGuiThread(std::shared_ptr<PlaybackPictures>(std::move(pictures)));
}

void PlayerController::seek(double edited, bool) {
    const double target = std::isfinite(edited) ? std::max(0.0, edited) : 0.0;
    const bool wasPlaying = playing;
    if (wasPlaying) pause();
    viewModel.setPlayheadEdited(target);
    if (pictures) pictures->show(target, newPictureState());
    if (wasPlaying) play();
}

void PlayerController::handleTick() {
    if (!playing) return;
    const double edited = clockEdited();
    if (!std::isfinite(edited)) return;
    viewModel.setPlayheadEdited(edited);
    if (edited >= viewModel.editedDuration() - endMargin) pause();
}

void PlayerController::logPeriodicDiagnostics() {
    const double edited = clockEdited();
    const std::optional<EditSegment> segment = Timeline::segment(edited, viewModel.state().segments);
    const double speed = (segment ? EditSegment::clampedSpeed(segment->speed) : 1) * rate;
    const std::string screenRate = NumberFormat::shortest(playing ? speed : 0);
    std::string line = "PlayerController.diagnostics: screenRate=" + screenRate + " cameraRate=";
    if (media.camera) {
        const double cameraTime = Timeline::sourceTime(edited, viewModel.state().segments) + media.cameraLeadIn;
        line += screenRate + " cameraCurrentTime=" + NumberFormat::shortest(std::max(0.0, cameraTime));
    } else {
        line += "nil cameraCurrentTime=nil";
    }
    const PlaybackPictures::Statistics pictureCounts = frameStatistics();
    line += " shown=" + std::to_string(pictureCounts.shown) + " dropped=" + std::to_string(pictureCounts.dropped);
    FileLog::log(line);
}

void PlayerController::restartIfPlaying() {
    if (!playing) return;
    pause();
    play();
}

void PlayerController::stateWillChange(const EditState& next) {
    const EditState& now = viewModel.state();
    if (cameraFollowsPointer) cameraDragged = true;
    if (pictures && !picturesBehind) {
        picturesBehind = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::optional<EditState> drawn = newPictureState(); drawn && pictures) pictures->setState(std::move(*drawn));
            },
            Qt::QueuedConnection);
    }
    if (sound) sound->setMix(AudioMixState::effective(next.audioMix));
    const bool mediaChanged = next.screenFreezeRanges != now.screenFreezeRanges || next.trackMediaEdits != now.trackMediaEdits;
    if (next.segments != now.segments && playing) {
        // The sound follows the new cut list from where the clock stands.
        QMetaObject::invokeMethod(this, [this] { restartIfPlaying(); }, Qt::QueuedConnection);
    }
    if (mediaChanged) QMetaObject::invokeMethod(this, [this] { rebuildScreenForFreezes(); }, Qt::QueuedConnection);
}

void PlayerController::refreshPrivacyRegions() {
    picturesBehind = false;
    if (std::exchange(cameraDragged, false) && pictures) pictures->placeCameraAtOnce();
    if (pictures) pictures->setState(drawnState());
}

void PlayerController::rebuildScreenForFreezes() {
    const std::uint64_t generation = ++rebuildGeneration;
    pause();
    QPointer<PlayerController> self(this);
    // On the application's worker pool, which the application waits for as it ends, so a
    // rebuild never runs on while the process exits.
    BackgroundJobs::run([self, generation, engine = playback, project = viewModel.projectURL(),
                         manifest = viewModel.manifest(), state = viewModel.state()] {
        std::optional<PlaybackSources> built;
        std::string failure;
        FailureKind kind = FailureKind::unexpected;
        try {
            built = engine->sources(project, manifest, state);
        } catch (const std::exception& error) {
            failure = error.what();
            kind = FailureMessage::kindOf(error);
        }
        GuiThread::post(
            [self, generation, built = std::move(built), failure, kind] {
                if (!self || generation != self->rebuildGeneration) return;  // a later rebuild wins
                if (!built) {
                    FileLog::log("PlayerController.rebuildScreenForFreezes: " + failure);
                    self->viewModel.rejectWithMessage(
                        BrivelL10n::format(QStringLiteral("editor.previewRebuildFailed"), {FailureMessage::reason(kind)}));
                    return;
                }
                self->media = *built;
                self->makeFrameRenderer();
                self->pictures->show(self->viewModel.playheadEdited());
                emit self->mediaRebuilt();
            });
    });
}

}  // namespace brivel
