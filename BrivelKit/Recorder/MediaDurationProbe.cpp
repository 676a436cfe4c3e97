#include "MediaDurationProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace brivel {

namespace {

struct FormatContextClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextClose>;

struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// Only plain local files are read, and only by the demuxers of real media
// containers: a file name never selects a network protocol, and no playlist or
// concat demuxer follows references to other files.
constexpr const char* allowedProtocols = "file";
constexpr const char* allowedFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mp3,wav,aac,flac,ogg";

}  // namespace

namespace {

bool holdsStream(const AVFormatContext& context, MediaTrackRole role) {
    const bool picture = role == MediaTrackRole::screen || role == MediaTrackRole::camera;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        if (parameters.codec_id == AV_CODEC_ID_NONE) continue;
        if (picture && parameters.codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            parameters.width > 0 && parameters.height > 0)
            return true;
        if (!picture && parameters.codec_type == AVMEDIA_TYPE_AUDIO && parameters.sample_rate > 0 &&
            parameters.ch_layout.nb_channels > 0)
            return true;
    }
    return false;
}

std::optional<double> probe(const std::filesystem::path& file, std::optional<MediaTrackRole> role) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", allowedProtocols, 0);
    av_dict_set(&rawOptions, "format_whitelist", allowedFormats, 0);
    std::unique_ptr<AVDictionary, DictionaryFree> options(rawOptions);

    AVFormatContext* rawContext = avformat_alloc_context();
    if (!rawContext) return std::nullopt;
    // The "file:" prefix keeps a name such as "http:x" or "concat:a|b" a plain file.
    const std::string url = "file:" + std::filesystem::absolute(file).string();
    AVDictionary* openOptions = options.release();
    const int opened = avformat_open_input(&rawContext, url.c_str(), nullptr, &openOptions);
    options.reset(openOptions);
    if (opened < 0) return std::nullopt;  // avformat_open_input frees the context on failure
    FormatContextPtr context(rawContext);

    // MP4/MOV and M4A carry their duration and stream headers in the movie
    // header, which opening reads; other containers need their streams probed
    // (decoding a few packets), which costs tens of milliseconds on a full-HD chunk.
    const bool known = context->duration != AV_NOPTS_VALUE && (!role || holdsStream(*context, *role));
    if (!known && avformat_find_stream_info(context.get(), nullptr) < 0) return std::nullopt;
    if (context->duration == AV_NOPTS_VALUE) return std::nullopt;
    if (role && !holdsStream(*context, *role)) return std::nullopt;

    const double seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<double> MediaDurationProbe::duration(const std::filesystem::path& file) { return probe(file, std::nullopt); }

std::optional<double> MediaDurationProbe::duration(const std::filesystem::path& file, MediaTrackRole role) {
    return probe(file, role);
}

}  // namespace brivel
