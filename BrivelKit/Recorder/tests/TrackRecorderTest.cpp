/*
 * Checks the defaults a TrackRecorder gets when a subclass implements only start, stop and
 * startedAtHostTime, and checks how RecordingError values compare and print.
 */
#include "Recorder/RecordingError.h"
#include "Recorder/TrackRecorder.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Implements only what the interface has no default for.
class MinimalRecorder final : public TrackRecorder {
public:
    void start(const std::filesystem::path&) override { live = true; }
    void stop(std::stop_token) override { live = false; }
    // Reports a start time only while live, so the flag alone drives it.
    std::optional<double> startedAtHostTime() const override { return live ? std::optional(1.0) : std::nullopt; }
    bool live = false;
};

TEST(TrackRecorder, DefaultsRecordOnThroughAPauseAndReportNothing) {
    MinimalRecorder recorder;
    int chunks = 0, events = 0;
    recorder.setChunkReporter([&](const TrackChunk&) { ++chunks; });
    recorder.setHealthReporter([&](const CaptureHealthEvent&) { ++events; });
    // The path need not exist: this start only sets the flag.
    recorder.start("/tmp/x/screen.mp4");
    recorder.pause();
    EXPECT_TRUE(recorder.live);
    recorder.resume();
    // A default-constructed stop_token can never be asked to stop.
    recorder.stop({});
    EXPECT_EQ(recorder.recordingWarning(), std::nullopt);
    EXPECT_TRUE(recorder.screenContinuations().empty());
    // Both reporters were installed, so zero proves the defaults never call them.
    EXPECT_EQ(chunks + events, 0);
}

TEST(RecordingError, EqualityByCaseAndPayload) {
    EXPECT_EQ(RecordingError::deviceUnavailable("microphone: device not found"),
              RecordingError::deviceUnavailable("microphone: device not found"));
    // Same payload but a different case compares unequal.
    EXPECT_FALSE(RecordingError::deviceUnavailable("x") == RecordingError::writerFailed("x"));
    // Same case but a different payload compares unequal.
    EXPECT_FALSE(RecordingError::permissionDenied("screen") == RecordingError::permissionDenied("mic"));
    EXPECT_EQ(RecordingError::captureTarget(CaptureTargetError::targetNotFound(CaptureTargetKind::window)),
              RecordingError::captureTarget(CaptureTargetError::targetNotFound(CaptureTargetKind::window)));
    CaptureDiskEstimate estimate;
    estimate.status = CaptureDiskStatus::critical;
    estimate.freeBytes = 100;
    EXPECT_EQ(RecordingError::diskSpace(estimate).diskEstimate(), estimate);
    // what() gives the case name with its payload in parentheses.
    EXPECT_STREQ(RecordingError::writerFailed("not started").what(), "writerFailed(not started)");
}

}  // namespace
}  // namespace brivel
