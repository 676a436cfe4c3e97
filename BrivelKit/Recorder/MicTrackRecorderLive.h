#pragma once
// The microphone track of a take: records one input device into AAC chunk
// files of about five seconds ("mic.m4a", "mic-chunk-0001.m4a", ...) through a
// RollingChunkWriter, and reports every block it takes to the health monitor.
//
// Each block is stamped with its capture time on the host clock by the audio
// capture, so the track keeps its place against the screen and the camera for
// the whole take; a device that disappears is reported (health `failed` and
// `connected` false, and the recording warning) instead of being replaced by
// another one or recorded as silence.
//
// Threads: the capture delivers on its own thread and hands every block to the
// writer queue "recorder.microphone.rollingWriter", where all chunk work runs;
// the capture is set up and taken down on "recorder.microphone.session".
//
// The take ends for the microphone where its stop began (stopComing), though
// its stop comes after the other tracks': blocks captured from then on are not
// written, and the capture ends as soon as one shows that the blocks before it
// have all arrived.

#include "CaptureEnd.h"
#include "RollingTrackRecorder.h"
#include "Foundation/SerialQueue.h"

#include "Platform/AudioCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

class MicTrackRecorderLive final : public RollingTrackRecorder {
public:
    struct Dependencies {
        std::shared_ptr<AudioCapture> capture;            // AudioCaptureLive when empty
        std::shared_ptr<MediaChunkWriterFactory> writers;  // MediaChunkWriterFactoryLive when empty
        HostClockSource clock = HostClock::now;
        double firstSampleSeconds = 5.0;
    };

    // `deviceID` is the input's identifier; none records the system's default input.
    explicit MicTrackRecorderLive(std::optional<std::string> deviceID);
    MicTrackRecorderLive(std::optional<std::string> deviceID, Dependencies dependencies);
    ~MicTrackRecorderLive() override;

    void start(const std::filesystem::path& outputPath) override;
    void stop(std::stop_token cancel) override;
    void stopComing() override;

    // Called on the writer queue with every valid block, paused or not. Set before start().
    std::function<void(const MediaSample&)> meterSampleHandler;

private:
    void take(MediaSample sample);     // capture thread
    void consume(MediaSample sample);  // writer queue
    void stopSession();
    void deviceLost(const std::string& reason);  // capture thread

    const std::optional<std::string> deviceID;
    const std::shared_ptr<AudioCapture> capture;
    const double firstSampleSeconds;
    const HostClockSource clock;
    std::atomic<bool> lossReported{false};
    CaptureEnd captureEnd;                    // where the take's stop began
    std::atomic<bool> captureEnding{false};  // the capture's end is queued
    SerialQueue sessionQueue{"recorder.microphone.session"};
    SerialQueue outputQueue{"recorder.microphone.rollingWriter"};  // stopped before `writer` goes
};

}  // namespace brivel
