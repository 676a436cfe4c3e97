#pragma once
// The seam between the application side of recording (the recorder view
// model, the developer tool) and the capture engine, for exactly one take:
// made for the take, started once, maybe paused and resumed, then stopped or
// cancelled once.
//
// Threads. Every member is called on the thread that owns the handle (the
// main thread), and every completion runs on that thread too. The engine's
// blocking work happens elsewhere; a completion may come before the call
// returns (fakes) or later (the live handle), never on another thread.
// Failures arrive as the thrown error of the step that failed: a
// RecordingError, a CaptureTargetError, or another std::exception.

#include "Recorder/CameraSessionHub.h"
#include "Recorder/CaptureHealth.h"
#include "Recorder/RecordingOutcomeAggregator.h"
#include "Project/Dimensions.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "EditModel/CameraBackgroundEffect.h"
#include "EditModel/PrivacyRegion.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class SessionHandle {
public:
    using Failure = std::exception_ptr;  // empty on success
    using StartDone = std::function<void(Failure)>;
    using StopDone = std::function<void(std::optional<std::filesystem::path> project, Failure)>;
    using Done = std::function<void()>;
    using HealthSnapshotHandler = std::function<void(const CaptureHealthSnapshot&)>;

    virtual ~SessionHandle() = default;

    // Builds and starts the capture of one take into a new package at `projectURL`.
    virtual void start(const std::filesystem::path& projectURL, Dimensions dimensions, StartDone done) = 0;
    // Stops the take and hands back its package.
    virtual void stop(StopDone done) = 0;
    // Stops the take without finishing it and discards it; never fails.
    virtual void cancel(Done done) = 0;

    // Recorded seconds without paused time; stands still while paused; 0 when nothing records.
    virtual double elapsed() const = 0;
    virtual void feedCursorMove(double t, double x, double y) = 0;
    virtual void feedCursorClick(double t, double x, double y, bool down) = 0;
    // The running camera of the take, else none.
    virtual std::shared_ptr<CameraCaptureSession> cameraPreviewSession() const = 0;

    virtual void pause(Done done) = 0;
    virtual void resume(Done done) = 0;
    virtual bool isPaused() const = 0;

    virtual void updateCameraBackground(const std::optional<CameraBackgroundEffect>&) {}
    virtual void updatePrivacyRegions(std::vector<PrivacyRegion>, Done done) {
        if (done) done();
    }
    // What the running take's screen capture keeps out from now on (the next picture leaves it out).
    virtual void updateCapturePrivacyPolicy(CapturePrivacyPolicy, Done done) {
        if (done) done();
    }
    virtual void setElementPrivacyProvider(std::shared_ptr<ScreenElementPrivacyProviding>, Done done) {
        if (done) done();
    }
    virtual void setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding>, Done done) {
        if (done) done();
    }
    // The verdict of a take whose stop succeeded in part (some tracks lost), read after a
    // successful stop; none when every track stopped cleanly.
    virtual std::optional<RecordingStopVerdict> lastStopVerdict() const { return std::nullopt; }
    // Every health snapshot of the running take, once per health tick (0.5 s).
    virtual void setHealthSnapshotHandler(HealthSnapshotHandler) {}
};

}  // namespace brivel
