#include "SelfPreviewController.h"

#include "BrivelApp/AppCore/GuiThread.h"
#include "BrivelApp/AppCore/Wired.h"

#include "MediaEffects/FrameAdapter.h"
#include "RenderEngine/CameraEffectCompositor.h"

#include <QPointer>

namespace brivel {
namespace {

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

SelfPreviewController::~SelfPreviewController() = default;

void SelfPreviewController::log(std::string_view line) const { logLine(line); }

// The controller is the context: what is still queued for it when it goes is dropped (a late
// lease included, which is let go of then).
void SelfPreviewController::postToGui(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void SelfPreviewController::keepWithoutClaim() {
    if (!claim) return;
    claim->setFrameHandler(nullptr);
    parked = std::move(claim);
}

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
    keepWithoutClaim();  // the camera of an earlier start stays on until this one is answered
    log("SelfPreviewController.start: requesting hub session for deviceID=" + requested.value_or("default"));

    const int generation = life.generation;
    session.async([this, generation, requested] {
        std::shared_ptr<CameraLease> lease = hub.acquire(requested);
        const CameraHubAuthorization hubAuthorization = hub.authorization();
        postToGui([this, generation, lease = std::move(lease), hubAuthorization]() mutable {
            if (generation != life.generation) {
                // Superseded: a stop in between lets the camera go; a release or a newer
                // start keeps it on for the take or for that start.
                if (!life.shouldStopSupersededStart) parked = std::move(lease);
                return;
            }
            parked.reset();
            if (hubAuthorization == CameraHubAuthorization::authorized) auth = SelfPreviewAuthorization::authorized;
            if (hubAuthorization == CameraHubAuthorization::denied) auth = SelfPreviewAuthorization::denied;
            running = lease && hubAuthorization == CameraHubAuthorization::authorized;
            if (running) {
                claim = std::move(lease);
                // The camera's thread may outlive the controller: the frame goes to the GUI
                // thread, where a controller gone by then is not reached.
                claim->setFrameHandler([self = QPointer<SelfPreviewController>(this)](const SharedVideoFrame& videoFrame) {
                    GuiThread::post([self, videoFrame] {
                        if (self) self->process(videoFrame);
                    });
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
        keepWithoutClaim();  // the camera keeps running for the take
    else
        log("SelfPreviewController.releaseForRecording: no preview claim; preserving recording frame handler");
}

void SelfPreviewController::stop() {
    log(std::string("SelfPreviewController.stop: called (isRunning=") + (running ? "true" : "false") + ")");
    const bool owned = life.ownsHubClaim;
    ++life.generation;
    life.shouldStopSupersededStart = true;
    life.ownsHubClaim = false;
    running = false;
    deviceID.reset();
    clearFrame();
    emit changed();
    if (!owned) log("SelfPreviewController.stop: no preview claim; preserving recording session");
    // The camera stops unless a take holds it too.
    claim.reset();
    parked.reset();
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
    compositor.async([this, videoFrame, refreshMask, generation, effect = effect, mask = lastMask,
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
        postToGui([this, output = std::move(output), usedMask, refreshMask, generation] {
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
