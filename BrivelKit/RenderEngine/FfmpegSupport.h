#pragma once
// Owning handles and small helpers over the FFmpeg C API, for this module's
// readers and writers.

#include "Foundation/FfmpegHandles.h"
#include "Project/PackageMedia.h"

#include <filesystem>
#include <memory>
#include <string>

namespace brivel {

struct Ffmpeg {
    // Opens a movie file of a package (PackageMedia) for reading, with its stream
    // headers read. Null when the file cannot be opened as media.
    static FormatInputPtr openInput(const std::filesystem::path& file);

    // openInput for a file read for its sound: the movie containers and the audio
    // files a microphone track may hold (among them the silence the editor writes as CAF).
    static FormatInputPtr openSoundInput(const std::filesystem::path& file);

    // FFmpeg's text for an error code.
    static std::string errorText(int code);
};

}  // namespace brivel
