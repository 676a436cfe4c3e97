#pragma once
// What a track recorder reports to the health monitor. Every event names the
// track it concerns; a reporter accepts events from any thread.

#include "CaptureHealth.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivel {

struct CaptureHealthEvent {
    enum class Kind {
        heartbeat,   // the source is alive: it delivered a frame or callback, written or not
        sample,      // one sample of `amount` bytes
        dropped,     // `amount` samples were lost
        failed,      // the track failed; `message` is shown as its failure
        connected,   // the device was connected (`isConnected` true) or disconnected
        audioLevel,  // the current peak level, absent when none could be measured
    };

    Kind kind = Kind::heartbeat;
    CaptureTrack track = CaptureTrack::screen;
    std::int64_t amount = 0;
    std::string message;
    bool isConnected = false;
    std::optional<double> level;

    static CaptureHealthEvent heartbeat(CaptureTrack track) { return {Kind::heartbeat, track, 0, {}, false, {}}; }
    static CaptureHealthEvent sample(CaptureTrack track, std::int64_t bytes) { return {Kind::sample, track, bytes, {}, false, {}}; }
    static CaptureHealthEvent dropped(CaptureTrack track, std::int64_t count) { return {Kind::dropped, track, count, {}, false, {}}; }
    static CaptureHealthEvent failed(CaptureTrack track, std::string message) {
        return {Kind::failed, track, 0, std::move(message), false, {}};
    }
    static CaptureHealthEvent connected(CaptureTrack track, bool isConnected) {
        return {Kind::connected, track, 0, {}, isConnected, {}};
    }
    static CaptureHealthEvent audioLevel(CaptureTrack track, std::optional<double> level) {
        return {Kind::audioLevel, track, 0, {}, false, level};
    }

    bool operator==(const CaptureHealthEvent&) const = default;
};

using HealthReporter = std::function<void(const CaptureHealthEvent&)>;

}  // namespace brivel
