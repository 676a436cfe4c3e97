#pragma once
// How stopping one track ended.

#include <string>

namespace brivel {

// The outcome of stopping one track.
struct TrackOutcome {
    enum class Kind {
        partial,  // stopped, with a warning: part of the media may be missing
        failed,   // the stop threw or outlived the stage limit
        success,  // stopped cleanly with no warning
    };
    Kind kind = Kind::success;
    std::string reason;  // partial and failed only

    static TrackOutcome partialOutcome(std::string reason) { return {Kind::partial, std::move(reason)}; }
    static TrackOutcome failedOutcome(std::string reason) { return {Kind::failed, std::move(reason)}; }
    static TrackOutcome successOutcome() { return {Kind::success, {}}; }

    bool isUsable() const { return kind != Kind::failed; }
    bool operator==(const TrackOutcome&) const = default;
};

struct TrackStopResult {
    std::string name;  // the track's base file name: "screen.mp4", "camera.mp4" or "mic.m4a"
    TrackOutcome outcome;

    bool operator==(const TrackStopResult&) const = default;
};

}  // namespace brivel
