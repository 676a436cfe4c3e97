#pragma once
// The verdict on a stopped take, and the user warning of a partial one.

#include "TrackStopResult.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct RecordingStopVerdict {
    enum class Kind {
        partial,       // some tracks failed or warned, at least one is usable
        totalFailure,  // every track failed
        success,       // every track stopped cleanly (also: no tracks)
    };
    Kind kind = Kind::success;
    std::vector<std::string> failedTracks;     // partial: every result that is not a success, in result order
    std::vector<std::string> succeededTracks;  // partial: the successes, in result order
    std::string reason;                        // totalFailure: "screen.mp4: stop timeout; mic.m4a: ..."

    // "partial(failedTracks: [camera.mp4], succeededTracks: [screen.mp4, mic.m4a])", for logs.
    std::string description() const;
    bool operator==(const RecordingStopVerdict&) const = default;
};

// Base file name -> the measured duration in seconds, absent when it could not be measured.
using FileDurations = std::map<std::string, std::optional<double>>;

struct RecordingOutcomeAggregator {
    static RecordingStopVerdict verdict(const std::vector<TrackStopResult>& results);
    // A partial verdict in English, for the log and the developer tool (the application words
    // its warning from the verdict itself); absent otherwise. Built from the verdict alone; the
    // durations are accepted and not consulted.
    static std::optional<std::string> warningMessage(const RecordingStopVerdict& verdict,
                                                     const FileDurations& fileDurations);
};

}  // namespace brivel
