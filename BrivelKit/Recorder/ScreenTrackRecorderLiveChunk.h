#pragma once
// One chunk file of the screen recorder's two tracks, as its output queue keeps
// it: the writer and where the file sits on the take's timeline.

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
};

// The seconds of a time on the take's timeline that may not be known yet.
inline std::optional<double> secondsOf(const std::optional<Nanoseconds>& t) {
    if (!t) return std::nullopt;
    return secondsOf(*t);
}

}  // namespace brivel
