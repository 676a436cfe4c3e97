#include "MediaDurationProbe.h"

#include "PackageMedia.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace brivel {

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
    const MediaInputPtr context = PackageMedia::open(file, PackageMedia::Containers::sound);
    if (!context) return std::nullopt;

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
