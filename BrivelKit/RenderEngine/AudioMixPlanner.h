#pragma once
// Where each piece of recorded sound goes in the exported sound track.
//
// One insertion per kept segment and source track (system audio first, then the
// microphone): the piece of the track's file the segment covers, placed at the
// segment's output position and played in its output length (its file length
// divided by the segment's speed). A piece shorter than its segment (the track
// began after the segment's start) is aligned to the segment's end.
//
// Voice-overs recorded against the edit as it plays (TrackMediaEdit::atEditedSpeed)
// are a third source, the narration track, laid on edited time: there they play
// at their own pace, one second per edited second, in place of the microphone,
// whatever the speed of the segments under them.

#include "EditModel/EditSegment.h"
#include "EditModel/TrackMediaEdit.h"
#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/RenderPlan.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace brivel {

enum class AudioTrackKind { screenAudio, mic, narration };

struct AudioInsertion {
    AudioTrackKind track = AudioTrackKind::screenAudio;
    double fileStart = 0;       // seconds of the source track's file time (narration: edited time)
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
    // Where `narration` (from narration() over the same segments) has a span, the
    // microphone gives way to it.
    static std::vector<AudioInsertion> insertions(const RenderPlan& plan,
                                                  const std::optional<std::vector<EditSegment>>& segments,
                                                  const CompositionTrack& narration = {});

    // The narration track: each microphone voice-over at edited speed as one span per
    // kept piece of its range, at the piece's edited time, its file running on from
    // piece to piece. A later microphone edit over the same time wins, as it does on
    // the microphone track (a silenced range, an older voice-over).
    static CompositionTrack narration(const std::vector<TrackMediaEdit>& edits,
                                      const std::vector<EditSegment>& segments,
                                      const std::filesystem::path& projectDirectory);

    // The microphone as one file on source time (file time = source time + `leadIn`,
    // `seconds` long), the time waveforms, silence detection and transcription map
    // through the segments: the microphone track, and in its place the narration, each
    // piece of it slowed or sped to the source time its segment spans, so that played
    // at the segment's speed it sounds where and as the edit plays it.
    static std::vector<AudioInsertion> sourceTimeMicrophone(double seconds, double leadIn,
                                                            const CompositionTrack& narration,
                                                            const std::vector<EditSegment>& segments);
};

}  // namespace brivel
