#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace brivel {

FormatInputPtr Ffmpeg::openInput(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + std::filesystem::absolute(file).string();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;  // the context is freed on failure
    FormatInputPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return nullptr;
    return context;
}

std::string Ffmpeg::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace brivel
