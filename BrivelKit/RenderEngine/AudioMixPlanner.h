#pragma once
// Where each piece of recorded sound goes in the exported sound track.
//
// One insertion per kept segment and source track (system audio first, then the
// microphone): the piece of the track's file the segment covers, placed at the
// segment's output position and played in its output length (its file length
// divided by the segment's speed). A piece shorter than its segment (the track
// began after the segment's start) is aligned to the segment's end.

#include "EditModel/EditSegment.h"
#include "RenderEngine/RenderPlan.h"

#include <optional>
#include <vector>

namespace brivel {

enum class AudioTrackKind { screenAudio, mic };

struct AudioInsertion {
    AudioTrackKind track = AudioTrackKind::screenAudio;
    double fileStart = 0;       // seconds of the source track's file time
    double duration = 0;        // seconds of file time
    double at = 0;              // output seconds where the piece begins
    double outputDuration = 0;  // output seconds it lasts
    bool muted = false;

    AudioInsertion() = default;
    AudioInsertion(AudioTrackKind track, double fileStart, double duration, double at,
                   std::optional<double> outputDuration, bool muted)
        : track(track), fileStart(fileStart), duration(duration), at(at),
          outputDuration(outputDuration ? *outputDuration : duration), muted(muted) {}

    bool operator==(const AudioInsertion&) const = default;
};

struct AudioMixPlanner {
    // Speeds are clamped to 0.25 ... 4 (not finite: 1); without an entry for a
    // segment its speed is 1 and it is not muted.
    static std::vector<AudioInsertion> insertions(const RenderPlan& plan,
                                                  const std::optional<std::vector<EditSegment>>& segments);
};

}  // namespace brivel
