#pragma once
// One chunk file of the screen recorder's two tracks, as its output queue keeps
// it: the writer and where the file sits on the take's timeline.

#include "RollingChunkWriter.h"
#include "ScreenTrackRecorderLive.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

struct ScreenTrackRecorderLive::Chunk {
    std::filesystem::path outputURL;
    int sequence = 0;
    RecordingTrack track = RecordingTrack::screen;
    std::unique_ptr<MediaChunkWriter> writer;
    std::optional<Nanoseconds> normalizedStartPTS;
    std::optional<Nanoseconds> timelineStartPTS;
    std::optional<Nanoseconds> lastNormalizedPTS;
    std::optional<MediaSample> lastPicture;  // the file's last picture, at its file time
    // Normalized: where the next chunk begins. The take's first chunk is due a chunk length after
    // it began, every later one a chunk length after the one before was due, not after its own
    // first sample: that comes up to a sample period after the switch, and counting from it would
    // carry the track further off the take's other tracks at every switch.
    std::optional<Nanoseconds> due;

    bool isDue(Nanoseconds normalized) const {
        return normalizedStartPTS && normalized >= due.value_or(*normalizedStartPTS + chunkLength);
    }
    // The due time of the chunk a sample at `normalized` opens after this one.
    Nanoseconds nextDue(Nanoseconds normalized) const {
        const Nanoseconds passed = due.value_or(normalizedStartPTS.value_or(normalized) + chunkLength);
        return RollingChunkWriter::nextDue(passed, normalized, chunkLength);
    }
};

// The seconds of a time on the take's timeline that may not be known yet.
inline std::optional<double> secondsOf(const std::optional<Nanoseconds>& t) {
    if (!t) return std::nullopt;
    return secondsOf(*t);
}

}  // namespace brivel
