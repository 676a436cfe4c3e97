#pragma once
// Where a track composition's sound lies in a stretch of composition time, as
// the export's mix and the editor's playback both read it: the stretch as whole
// frames at a sample rate, silent where the track has no span, and the part of
// each span at the output frame where it begins, read from its file from the
// file time shown there (a stretched span is read at its own pace and cut to
// its length).

#include "RenderEngine/MediaComposition.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace brivel {

// Whole frames in `seconds` at `rate`, rounded; none for a length that is not positive and finite.
std::int64_t soundFramesFor(double seconds, int rate);

struct TrackSoundPiece {
    const std::filesystem::path& file;  // the span's file
    double fileTime = 0;                // file time of the piece's first frame
    std::int64_t frames = 0;
    float* out = nullptr;               // where the piece's first frame goes, interleaved
};

// `duration` seconds of `track` from composition time `fileStart` as interleaved
// samples of `channels` channels at `rate`, zero where the track has no span;
// `read` fills each span's piece from its file, in order.
std::vector<float> placeTrackSound(const CompositionTrack& track, double fileStart, double duration, int rate,
                                   int channels, const std::function<void(const TrackSoundPiece&)>& read);

}  // namespace brivel
