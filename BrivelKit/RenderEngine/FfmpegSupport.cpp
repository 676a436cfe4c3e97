#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace brivel {

FormatInputPtr Ffmpeg::openInput(const std::filesystem::path& file) {
    FormatInputPtr context = PackageMedia::open(file, PackageMedia::Containers::movies);
    if (!context) return nullptr;
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return nullptr;
    return context;
}

std::string Ffmpeg::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace brivel
