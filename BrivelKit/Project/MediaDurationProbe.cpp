/*
 * Opens one media file through PackageMedia and reads from libavformat's context whether it holds
 * a sized picture stream, a sound stream with a rate and channels, and a finite, non-negative
 * duration. All three public entry points go through probed(). It keeps what opening read from the
 * header when that gave a duration and a test supplied by the caller accepts it. Otherwise it
 * probes the streams with avformat_find_stream_info and reads the contents again. duration()
 * accepts the header once it shows the stream the role needs; contents() accepts it only when
 * headerSaysAll finds every picture and sound stream described.
 */
#include "MediaDurationProbe.h"

#include "PackageMedia.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace brivel {

namespace {

// Attached pictures such as cover art are excluded, so a sound file carrying artwork does not
// count as holding a picture.
bool isPicture(const AVStream& stream) {
    const AVCodecParameters& parameters = *stream.codecpar;
    return parameters.codec_id != AV_CODEC_ID_NONE && parameters.codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) && parameters.width > 0 && parameters.height > 0;
}

bool isSound(const AVStream& stream) {
    const AVCodecParameters& parameters = *stream.codecpar;
    return parameters.codec_id != AV_CODEC_ID_NONE && parameters.codec_type == AVMEDIA_TYPE_AUDIO &&
           parameters.sample_rate > 0 && parameters.ch_layout.nb_channels > 0;
}

MediaDurationProbe::Contents contentsOf(const AVFormatContext& context) {
    MediaDurationProbe::Contents contents;
    // The flags are OR-ed across streams, so one qualifying stream among many is enough.
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        contents.picture = contents.picture || isPicture(*context.streams[i]);
        contents.sound = contents.sound || isSound(*context.streams[i]);
    }
    if (context.duration != AV_NOPTS_VALUE) {
        // The container duration is in AV_TIME_BASE units (microseconds): a value of 2500000 gives
        // 2.5 seconds.
        const double seconds = static_cast<double>(context.duration) / AV_TIME_BASE;
        // A negative or non-finite result leaves the duration empty rather than clamping it.
        if (std::isfinite(seconds) && seconds >= 0) contents.duration = seconds;
    }
    return contents;
}

// Whether the header told everything about every picture and sound stream: MP4/MOV and M4A
// carry their duration and stream headers in the movie header, which opening reads; other
// containers need their streams probed (decoding a few packets), which costs tens of
// milliseconds on a full-HD chunk.
bool headerSaysAll(const AVFormatContext& context) {
    // Attached-picture streams are skipped. Any other video stream, or any audio stream, that is
    // not yet fully described forces a probe. Streams of other types never do.
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVMediaType type = stream.codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) && !isPicture(stream))
            return false;
        if (type == AVMEDIA_TYPE_AUDIO && !isSound(stream)) return false;
    }
    return true;
}

bool holds(const MediaDurationProbe::Contents& contents, MediaTrackRole role) {
    // Screen and camera need a picture; every other role needs sound.
    return role == MediaTrackRole::screen || role == MediaTrackRole::camera ? contents.picture : contents.sound;
}

// The file's contents, its streams probed only when `known` says the header was not enough.
template <typename Known>
std::optional<MediaDurationProbe::Contents> probed(const std::filesystem::path& file,
                                                   PackageMedia::Containers containers, Known known) {
    const MediaInputPtr context = PackageMedia::open(file, containers);
    if (!context) return std::nullopt;
    MediaDurationProbe::Contents contents = contentsOf(*context);
    // Without a duration the header is never enough, whatever the test says, so the streams are
    // probed.
    if (contents.duration && known(*context, contents)) return contents;
    // A failed probe gives no value at all, and the contents read from the header are dropped.
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return std::nullopt;
    return contentsOf(*context);
}

std::optional<double> probe(const std::filesystem::path& file, std::optional<MediaTrackRole> role) {
    // Without a role, any header duration is accepted. With a role, the header must already show
    // that role's stream, or the file is probed in case probing fills it in.
    const auto known = [role](const AVFormatContext&, const MediaDurationProbe::Contents& c) {
        return !role || holds(c, *role);
    };
    // With no role the sound set is used, which includes every movie container as well.
    const PackageMedia::Containers containers = role ? PackageMedia::forRole(*role) : PackageMedia::Containers::sound;
    const std::optional<MediaDurationProbe::Contents> contents = probed(file, containers, known);
    // The role's stream must be present even after probing; a file without it gives no value.
    if (!contents || (role && !holds(*contents, *role))) return std::nullopt;
    return contents->duration;
}

}  // namespace

std::optional<double> MediaDurationProbe::duration(const std::filesystem::path& file) { return probe(file, std::nullopt); }

std::optional<double> MediaDurationProbe::duration(const std::filesystem::path& file, MediaTrackRole role) {
    return probe(file, role);
}

MediaDurationProbe::Contents MediaDurationProbe::contents(const std::filesystem::path& file,
                                                          PackageMedia::Containers containers) {
    // Only the header matters here, not the contents read from it, since this path must report
    // both kinds of stream.
    const auto known = [](const AVFormatContext& context, const Contents&) { return headerSaysAll(context); };
    // An unreadable file yields a Contents with both flags false and no duration.
    return probed(file, containers, known).value_or(Contents{});
}

}  // namespace brivel
