/*
 * Builds a silent interleaved buffer for a stretch of composition time, then clips each
 * overlapping track span to it and hands the reader that span's slice of the buffer and its
 * starting file time.
 */
#include "RenderEngine/TrackSoundPlacement.h"

#include <algorithm>
#include <cmath>

namespace brivel {

std::int64_t soundFramesFor(double seconds, int rate) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

std::vector<float> placeTrackSound(const CompositionTrack& track, double fileStart, double duration, int rate,
                                   int channels, const std::function<void(const TrackSoundPiece&)>& read) {
    const std::int64_t total = soundFramesFor(duration, rate);
    std::vector<float> out(static_cast<std::size_t>(total) * channels, 0.0f);
    if (total == 0) return out;
    const double end = fileStart + duration;
    for (const CompositionSpan& span : track.spans(fileStart, end)) {
        const double from = std::max(fileStart, span.at);
        const double to = std::min(end, span.end());
        if (!(from < to)) continue;
        const std::int64_t outFirst = soundFramesFor(from - fileStart, rate);
        // Both ends round from fileStart separately, so spans meeting at one time share a boundary
        // frame; the cap keeps rounding inside the buffer.
        const std::int64_t outLast = std::min(total, soundFramesFor(to - fileStart, rate));
        // Frame k of the piece plays file time span.fileTime(from) + k / rate.
        read({span.file, span.fileTime(from), outLast - outFirst, out.data() + outFirst * channels});
    }
    return out;
}

}  // namespace brivel
