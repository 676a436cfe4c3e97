#pragma once
// Turns the health reports of one take's tracks into a CaptureHealthSnapshot
// whenever it is ticked: a status per track, the issues found, the issues that
// started or ended since the previous tick, the disk estimate and one status
// for the whole capture.
//
// Not thread-safe: one caller at a time (LiveCaptureHealth puts a lock around
// every call). Calls for tracks that are not watched do nothing. A time
// argument left absent means "now" on the injected clock.

#include "CaptureHealth.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brivel {

class CaptureHealthMonitor {
public:
    using NowProvider = std::function<double()>;

    // Reads the clock once, for the reference time of tracks without any sample.
    CaptureHealthMonitor(const std::vector<CaptureTrack>& tracks, CaptureHealthPolicy policy, NowProvider now);

    // Clears the stop and opens a recovering window on every watched track;
    // counters, window, last sample and audio level are kept.
    void start(std::optional<double> at = std::nullopt);
    void stop(std::optional<double> at = std::nullopt);

    void recordSample(CaptureTrack track, std::int64_t count, std::int64_t bytesWritten,
                      std::optional<double> at = std::nullopt);
    void recordHeartbeat(CaptureTrack track, std::optional<double> at = std::nullopt);
    void recordDroppedSamples(CaptureTrack track, std::int64_t count, std::optional<double> at = std::nullopt);
    void recordBytesWritten(std::int64_t bytes, CaptureTrack track);
    // Microphone and system audio only; clamped to 0...1; applies also when stopped.
    void setAudioLevel(std::optional<double> level, CaptureTrack track);
    // Applies also when stopped. A reconnection clears a failure and, after a
    // disconnection, opens a recovering window.
    void setConnected(bool connected, CaptureTrack track, std::optional<double> at = std::nullopt);
    // Applies also when stopped; the track counts as connected, so its status is failed.
    void fail(CaptureTrack track, const std::string& message, std::optional<double> at = std::nullopt);
    void recover(CaptureTrack track, std::optional<double> at = std::nullopt);
    void updateFreeBytes(std::optional<std::int64_t> freeBytes);

    CaptureHealthSnapshot tick();
    // Changes nothing but the set of issues remembered for the next tick's transitions.
    CaptureHealthSnapshot tick(double now);

    bool isStopped() const { return stopped; }
    double now() const { return nowProvider(); }

private:
    struct SampleBucket {
        double timestamp = 0;
        std::int64_t samples = 0;
        std::int64_t drops = 0;
    };
    struct State {
        bool connected = true;
        std::optional<std::string> failureMessage;
        std::optional<double> lastSampleAt;
        std::int64_t sampleCount = 0;
        std::int64_t droppedSampleCount = 0;
        std::int64_t bytesWritten = 0;
        std::deque<SampleBucket> buckets;  // oldest first
        std::optional<double> audioLevel;
        std::optional<double> recoveringUntil;
    };

    State* watched(CaptureTrack track);
    double timeOr(std::optional<double> at) const { return at ? *at : nowProvider(); }
    void addToWindow(State& state, double at, std::int64_t samples, std::int64_t drops) const;
    CaptureDiskEstimate diskEstimate() const;

    const CaptureHealthPolicy policy;
    const std::set<CaptureTrack> tracks;
    std::map<CaptureTrack, State> states;
    std::optional<std::int64_t> freeBytes;
    std::set<std::string> activeIssueIDs;
    const NowProvider nowProvider;
    const double startedAt;
    bool stopped = false;
};

}  // namespace brivel
