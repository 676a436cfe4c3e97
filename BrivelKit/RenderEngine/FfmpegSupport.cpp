/*
 * Opens a package's movie or sound files through FFmpeg with their stream headers read, and gives
 * FFmpeg's text for an error code; both open functions share one probing step and differ only in
 * the containers PackageMedia accepts.
 */
#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace brivel {

namespace {

FormatInputPtr openProbed(const std::filesystem::path& file, PackageMedia::Containers containers) {
    FormatInputPtr context = PackageMedia::open(file, containers);
    if (!context) return nullptr;
    // A file whose streams cannot be probed counts as one that cannot be opened, and the caller
    // gets null.
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return nullptr;
    return context;
}

}  // namespace

FormatInputPtr Ffmpeg::openInput(const std::filesystem::path& file) {
    return openProbed(file, PackageMedia::Containers::movies);
}

FormatInputPtr Ffmpeg::openSoundInput(const std::filesystem::path& file) {
    return openProbed(file, PackageMedia::Containers::sound);
}

std::string Ffmpeg::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace brivel
