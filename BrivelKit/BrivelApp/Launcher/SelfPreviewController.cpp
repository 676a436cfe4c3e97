#include "SelfPreviewController.h"

#include "BrivelApp/AppCore/Wired.h"

#include "MediaEffects/FrameAdapter.h"
#include "SessionControl/TakeTeardowns.h"
#include "RenderEngine/CameraEffectCompositor.h"

#include <QCoreApplication>

namespace brivel {
namespace {

// Runs `work` on the GUI thread while the controller that `alive` belongs to still exists.
void postToGui(std::weak_ptr<bool> alive, std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::move(alive), work = std::move(work)] {
            if (alive.lock()) work();
        },
        Qt::QueuedConnection);
}

const char* phaseName(const RecorderPhase& phase) {
    return phase.kind == RecorderPhase::Kind::preparing ? "preparing" : "recording";
}

}  // namespace

std::vector<const char*> SelfPreviewController::Dependencies::unset() const {
    return unsetFields({{"hub", hub != nullptr}, {"makeSegmentation", bool(makeSegmentation)}, {"log", bool(log)}});
}

// The hub is asked for before anything else is made of the controller.
static CameraSessionHub& wiredHub(const SelfPreviewController::Dependencies& dependencies) {
    requireWired("SelfPreviewController", dependencies.unset());
    return *dependencies.hub;
}

SelfPreviewController::SelfPreviewController(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      hub(wiredHub(dependencies)),
      makeSegmentation(std::move(dependencies.makeSegmentation)),
      logLine(std::move(dependencies.log)) {}

SelfPreviewController::~SelfPreviewController() {
    alive.reset();
    if (life.ownsHubClaim) hub.setFrameHandler(nullptr);
}

void SelfPreviewController::log(std::string_view line) const { logLine(line); }

QString SelfPreviewController::authorizationText() const {
    switch (auth) {
    case SelfPreviewAuthorization::authorized: return QStringLiteral("authorized");
    case SelfPreviewAuthorization::denied: return QStringLiteral("denied");
    case SelfPreviewAuthorization::unknown: break;
    }
    return QStringLiteral("unknown");
}

void SelfPreviewController::start(const std::optional<std::string>& requested, const RecorderPhase& phase) {
    if (phase.kind == RecorderPhase::Kind::preparing || phase.kind == RecorderPhase::Kind::recording) {
        log(std::string("SelfPreviewController.start: skipped (phase=") + phaseName(phase) + ")");
        return;
    }
    if (running && requested == deviceID) return;
    ++life.generation;
    life.shouldStopSupersededStart = false;
    life.ownsHubClaim = true;
    deviceID = requested;
    log("SelfPreviewController.start: requesting hub session for deviceID=" + requested.value_or("default"));

    const int generation = life.generation;
    std::weak_ptr<bool> guard = alive;
    session.async([this, guard, generation, requested] {
        // A take being cancelled (the probe recording's) lets go of the camera first: its end
        // empties the camera's frame slots and stops it.
        TakeTeardowns::waitForOthers(nullptr, TakeTeardowns::waitLimit);
        const bool gotSession = hub.ensureRunning(requested) != nullptr;
        const CameraHubAuthorization hubAuthorization = hub.authorization();
        postToGui(guard, [this, generation, gotSession, hubAuthorization] {
            if (generation != life.generation) {
                // Superseded: only a stop in between asks for the camera to go again.
                if (life.shouldStopSupersededStart) session.async([this] { hub.stop(); });
                return;
            }
            if (hubAuthorization == CameraHubAuthorization::authorized) auth = SelfPreviewAuthorization::authorized;
            if (hubAuthorization == CameraHubAuthorization::denied) auth = SelfPreviewAuthorization::denied;
            running = gotSession && hubAuthorization == CameraHubAuthorization::authorized;
            if (running) {
                std::weak_ptr<bool> frames = alive;
                hub.setFrameHandler([this, frames](const SharedVideoFrame& videoFrame) {
                    postToGui(frames, [this, videoFrame] { process(videoFrame); });
                });
                log("SelfPreviewController.start: hub session running=true");
            }
            emit changed();
        });
    });
}

void SelfPreviewController::releaseForRecording() {
    log(std::string("SelfPreviewController.releaseForRecording: called (isRunning=") + (running ? "true" : "false") + ")");
    const bool owned = life.ownsHubClaim;
    ++life.generation;
    life.shouldStopSupersededStart = false;
    life.ownsHubClaim = false;
    running = false;
    deviceID.reset();
    clearFrame();
    emit changed();
    if (owned)
        hub.setFrameHandler(nullptr);  // the camera keeps running for the take
    else
        log("SelfPreviewController.releaseForRecording: no preview claim; preserving recording frame handler");
}

void SelfPreviewController::stop(std::function<void()> done) {
    log(std::string("SelfPreviewController.stop: called (isRunning=") + (running ? "true" : "false") + ")");
    const bool owned = life.ownsHubClaim;
    ++life.generation;
    life.shouldStopSupersededStart = true;
    life.ownsHubClaim = false;
    running = false;
    deviceID.reset();
    clearFrame();
    emit changed();
    if (!owned) {
        log("SelfPreviewController.stop: no preview claim; preserving recording session");
        if (done) done();
        return;
    }
    hub.setFrameHandler(nullptr);
    std::weak_ptr<bool> guard = alive;
    session.async([this, guard, done = std::move(done)] {
        hub.stop();
        if (done) postToGui(guard, done);
    });
}

void SelfPreviewController::setEffect(const std::optional<CameraBackgroundEffect>& next) {
    if (next == effect) return;
    effect = next;
    lastMask.reset();
    frameIndex = 0;
    if (!effect) clearFrame();
}

void SelfPreviewController::clearFrame() {
    if (frame.isNull()) return;
    frame = QImage();
    emit frameChanged();
}

void SelfPreviewController::process(SharedVideoFrame videoFrame) {
    if (isProcessingFrame || !running || !videoFrame) return;
    isProcessingFrame = true;
    ++frameIndex;
    // With an effect the person is found on every second frame, and at once after a change.
    const bool refreshMask = effect && (!lastMask || frameIndex % 2 == 0);
    const int generation = life.generation;
    std::weak_ptr<bool> guard = alive;
    compositor.async([this, guard, videoFrame, refreshMask, generation, effect = effect, mask = lastMask,
                      segmenter = segmentation, make = makeSegmentation] {
        std::optional<QImage> picture = FrameAdapter::image(*videoFrame);
        QImage output;
        std::shared_ptr<const QImage> usedMask = mask;
        if (picture) {
            output = picture->copy();  // the frame's buffer goes back to the camera
            if (effect) {
                if (refreshMask) {
                    if (!*segmenter) *segmenter = make();
                    usedMask.reset();
                    if (*segmenter) {
                        if (std::optional<QImage> found = (*segmenter)->mask(output))
                            usedMask = std::make_shared<const QImage>(std::move(*found));
                    }
                }
                output = CameraEffectCompositor::apply(*effect, output, usedMask.get());
            }
        }
        postToGui(guard, [this, output = std::move(output), usedMask, refreshMask, generation] {
            isProcessingFrame = false;
            if (generation != life.generation || !running) return;  // released or stopped meanwhile
            if (refreshMask && usedMask) lastMask = usedMask;
            if (output.isNull()) return;  // a failed render keeps the previous picture
            frame = output;
            emit frameChanged();
        });
    });
}

}  // namespace brivel
