#pragma once
// Packet copies between MPEG-4 files, nothing decoded or encoded: the screen's
// chunk files joined into one video, and a video joined with its sound track.
// Every output is written with its index at the front.

#include "RenderEngine/MediaComposition.h"

#include <filesystem>
#include <limits>

namespace brivel {

struct MediaFileJoiner {
    // The video spans of `track` copied into `output` at their composition times.
    // Throws RenderError("screen video track is missing") when a span cannot be copied
    // as it stands: no video, a stretched or partial span, or files whose streams differ.
    // The first span alone may begin inside its file's first picture (a take's first
    // chunk starts a little before the session): that picture is then shown from 0.
    // Nothing after `end` is copied, and the last picture is shown up to `end` (an idle
    // screen may have written its last picture long before).
    static void copyVideo(const CompositionTrack& track, const std::filesystem::path& output,
                          double end = std::numeric_limits<double>::infinity());

    // The video of `video` and the audio of `audio` in one file; audio after the
    // video's end is dropped. Throws RenderError("rendered video has no video track"),
    // RenderError("could not create mux export session").
    static void join(const std::filesystem::path& video, const std::filesystem::path& audio,
                     const std::filesystem::path& output);

    // Seconds of the first video stream of a file (0 when it has none).
    static double videoDuration(const std::filesystem::path& file);
};

}  // namespace brivel
