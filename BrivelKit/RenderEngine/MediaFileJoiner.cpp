#include "RenderEngine/MediaFileJoiner.h"

#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/RenderError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace brivel {

namespace {

// An MPEG-4 output with its index moved to the front when it is finished.
class Mp4Output {
public:
    Mp4Output(const std::filesystem::path& file, const char* failure) : path(file), failureText(failure) {
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mp4", file.c_str()) < 0 || !raw) fail();
        context.reset(raw);
    }
    ~Mp4Output() {
        if (!finished) {
            context.reset();
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }

    AVStream* addStream(const AVStream& source) {
        AVStream* stream = avformat_new_stream(context.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, source.codecpar) < 0) fail();
        stream->codecpar->codec_tag = 0;
        stream->time_base = source.time_base;
        return stream;
    }
    void begin() {
        if (const int rc = avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) fail(rc);
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(context.get(), &settings);
        av_dict_free(&settings);
        if (rc < 0) fail(rc);
    }
    void write(AVPacket* packet) {
        if (const int rc = av_interleaved_write_frame(context.get(), packet); rc < 0) fail(rc);
    }
    void finish() {
        if (const int rc = av_write_trailer(context.get()); rc < 0) fail(rc);
        avio_closep(&context->pb);
        finished = true;
    }
    // FFmpeg's error code, when one is known, tells a full disk or a refused folder apart.
    [[noreturn]] void fail(int code = 0) const { throw RenderError::ffmpeg(code, FailureKind::writeFailed, failureText); }

private:
    std::filesystem::path path;
    const char* failureText;
    FormatOutputPtr context;
    bool finished = false;
};

int videoStreamOf(AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

bool sameStream(const AVCodecParameters& a, const AVCodecParameters& b) {
    return a.codec_id == b.codec_id && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.extradata_size == b.extradata_size &&
           (a.extradata_size == 0 || std::memcmp(a.extradata, b.extradata, static_cast<std::size_t>(a.extradata_size)) == 0);
}

// Gives the last packet in decoding order the duration that makes the last picture
// shown (the one with the latest presentation time) last until `end`. The MPEG-4
// reader hands out packets with a duration of one tick when pictures are reordered,
// so a copied duration would cut the stream's end short.
void lastPictureLastsUntil(AVPacket& last, std::int64_t latestPts, std::int64_t end) {
    if (end > latestPts) last.duration = end - latestPts;
}

// Gives a packet followed by `next` the time up to the next one's decoding time, as the
// index stores it, never reaching past `end`. The MPEG-4 writer ends the stream at the
// latest picture's start plus its packet's duration; with the reader's one-tick durations
// the stream would end a frame early whenever the picture shown last is not the last one
// decoded, as when the encoder reorders a run of identical frames at the end.
void lastsUntilNext(AVPacket& packet, const AVPacket& next, std::int64_t end) {
    if (packet.dts == AV_NOPTS_VALUE || next.dts == AV_NOPTS_VALUE || next.dts <= packet.dts) return;
    packet.duration = next.dts - packet.dts;
    if (packet.pts != AV_NOPTS_VALUE && end > packet.pts) packet.duration = std::min(packet.duration, end - packet.pts);
}

}  // namespace

double MediaFileJoiner::videoDuration(const std::filesystem::path& file) {
    FormatInputPtr input = Ffmpeg::openInput(file);
    if (!input) return 0;
    const int index = videoStreamOf(input.get());
    if (index < 0) return 0;
    const AVStream* stream = input->streams[index];
    if (stream->duration != AV_NOPTS_VALUE) return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    return input->duration != AV_NOPTS_VALUE ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
}

void MediaFileJoiner::copyVideo(const CompositionTrack& track, const std::filesystem::path& output, double end) {
    const char* missing = "screen video track is missing";
    if (track.isEmpty()) throw RenderError::writerFailed(missing);
    Mp4Output out(output, missing);
    AVStream* target = nullptr;
    PacketPtr packet(av_packet_alloc());
    // The last picture copied is held back until the next one is known: the last of
    // all is then shown up to `end`.
    PacketPtr held(av_packet_alloc());
    bool holding = false;
    std::int64_t latestPts = std::numeric_limits<std::int64_t>::min();  // of every picture written or held
    std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> first(nullptr, [](AVCodecParameters* p) {
        avcodec_parameters_free(&p);
    });
    double expectedAt = 0;
    const std::vector<CompositionSpan>& spans = track.spans();
    for (std::size_t spanIndex = 0; spanIndex < spans.size(); ++spanIndex) {
        const CompositionSpan& span = spans[spanIndex];
        const CompositionSpan* next = spanIndex + 1 < spans.size() ? &spans[spanIndex + 1] : nullptr;
        // Only whole files laid end to end copy as they stand. The one exception is the
        // take's first chunk, which usually began a few milliseconds before every track
        // was live: when no more than its first picture reaches back before the timeline,
        // that picture is shown from 0 (as the render would show it). A chunk that lost
        // more than one picture goes through the render instead.
        const bool leadingCut = spanIndex == 0 && span.at == 0 && span.fileStart > 1e-3;
        if (span.isStretched() || (span.fileStart > 1e-3 && !leadingCut) || std::abs(span.at - expectedAt) > 1e-3)
            throw RenderError::writerFailed(missing);
        FormatInputPtr input = Ffmpeg::openInput(span.file);
        if (!input) throw RenderError::writerFailed(missing);
        const int index = videoStreamOf(input.get());
        if (index < 0) throw RenderError::writerFailed(missing);
        const AVStream* source = input->streams[index];
        if (!target) {
            target = out.addStream(*source);
            first.reset(avcodec_parameters_alloc());
            avcodec_parameters_copy(first.get(), source->codecpar);
            out.begin();
        } else if (!sameStream(*first, *source->codecpar)) {
            throw RenderError::writerFailed(missing);
        }
        const double fileEnd = span.fileStart + span.fileDuration;
        const std::int64_t shift =
            static_cast<std::int64_t>(std::llround((span.at - span.fileStart) / av_q2d(target->time_base)));
        // A chunk's closing picture sits at its end, where the next chunk's first picture
        // already shows: nothing of a span may reach the next span's start.
        const std::int64_t endTicks = std::isfinite(end)
                                          ? static_cast<std::int64_t>(std::llround(end / av_q2d(target->time_base)))
                                          : std::numeric_limits<std::int64_t>::max();
        const std::int64_t nextStart =
            next ? static_cast<std::int64_t>(std::llround(next->at / av_q2d(target->time_base))) : endTicks;
        bool firstPacket = true;
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == index) {
                av_packet_rescale_ts(packet.get(), source->time_base, target->time_base);
                const double time = static_cast<double>(packet->pts) * av_q2d(target->time_base);
                if (leadingCut) {
                    // Only the first picture may start before the cut, and only a picture
                    // that is shown as it is decoded can be moved to 0 on its own.
                    const bool beforeCut = time < span.fileStart - 1e-6;
                    if (beforeCut && (!firstPacket || packet->dts != packet->pts))
                        throw RenderError::writerFailed(missing);
                    if (beforeCut) packet->pts = packet->dts = -shift;
                }
                firstPacket = false;
                const bool inSpan = (!std::isfinite(fileEnd) || time < fileEnd - 1e-6) && packet->pts + shift < nextStart;
                if (inSpan) {
                    packet->pts += shift;
                    packet->dts += shift;
                    packet->stream_index = target->index;
                    packet->pos = -1;
                    if (holding) {
                        lastsUntilNext(*held, *packet, endTicks);
                        out.write(held.get());
                    }
                    latestPts = std::max(latestPts, packet->pts);
                    av_packet_move_ref(held.get(), packet.get());
                    holding = true;
                }
            }
            av_packet_unref(packet.get());
        }
        expectedAt = span.end();
    }
    if (!holding) throw RenderError::writerFailed(missing);
    if (std::isfinite(end)) lastPictureLastsUntil(*held, latestPts, std::llround(end / av_q2d(target->time_base)));
    out.write(held.get());
    out.finish();
}

void MediaFileJoiner::join(const std::filesystem::path& video, const std::filesystem::path& audio,
                           const std::filesystem::path& output) {
    FormatInputPtr videoInput = Ffmpeg::openInput(video);
    const int videoIndex = videoInput ? videoStreamOf(videoInput.get()) : -1;
    if (videoIndex < 0) throw RenderError::writerFailed("rendered video has no video track");
    const double videoEnd = videoDuration(video);
    FormatInputPtr audioInput = Ffmpeg::openInput(audio);
    const int audioIndex =
        audioInput ? av_find_best_stream(audioInput.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;

    Mp4Output out(output, "could not create mux export session");
    const AVStream* videoSource = videoInput->streams[videoIndex];
    AVStream* videoTarget = out.addStream(*videoSource);
    const AVStream* audioSource = audioIndex >= 0 ? audioInput->streams[audioIndex] : nullptr;
    AVStream* audioTarget = audioSource ? out.addStream(*audioSource) : nullptr;
    out.begin();

    // Both inputs are read in time order side by side; the muxer interleaves them.
    PacketPtr videoPacket(av_packet_alloc());
    PacketPtr audioPacket(av_packet_alloc());
    const auto nextOf = [](AVFormatContext* input, int index, AVPacket* packet) {
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index) return true;
            av_packet_unref(packet);
        }
        return false;
    };
    // Every video packet is held until the next is read, so the last one can be
    // given the duration that ends the stream where the video file ends.
    PacketPtr heldVideo(av_packet_alloc());
    bool holdingVideo = false;
    std::int64_t latestVideoPts = std::numeric_limits<std::int64_t>::min();
    const std::int64_t videoEndTicks = std::llround(videoEnd / av_q2d(videoTarget->time_base));
    bool haveVideo = nextOf(videoInput.get(), videoIndex, videoPacket.get());
    bool haveAudio = audioSource && nextOf(audioInput.get(), audioIndex, audioPacket.get());
    while (haveVideo || haveAudio) {
        const double videoTime = haveVideo ? static_cast<double>(videoPacket->dts) * av_q2d(videoSource->time_base) : INFINITY;
        const double audioTime = haveAudio ? static_cast<double>(audioPacket->dts) * av_q2d(audioSource->time_base) : INFINITY;
        if (haveVideo && videoTime <= audioTime) {
            av_packet_rescale_ts(videoPacket.get(), videoSource->time_base, videoTarget->time_base);
            videoPacket->stream_index = videoTarget->index;
            videoPacket->pos = -1;
            if (holdingVideo) {
                lastsUntilNext(*heldVideo, *videoPacket,
                               videoEnd > 0 ? videoEndTicks : std::numeric_limits<std::int64_t>::max());
                out.write(heldVideo.get());
            }
            if (videoPacket->pts != AV_NOPTS_VALUE) latestVideoPts = std::max(latestVideoPts, videoPacket->pts);
            av_packet_move_ref(heldVideo.get(), videoPacket.get());
            holdingVideo = true;
            haveVideo = nextOf(videoInput.get(), videoIndex, videoPacket.get());
            if (!haveVideo) {
                if (videoEnd > 0) lastPictureLastsUntil(*heldVideo, latestVideoPts, videoEndTicks);
                out.write(heldVideo.get());
                holdingVideo = false;
            }
        } else {
            const double start = static_cast<double>(audioPacket->pts) * av_q2d(audioSource->time_base);
            if (start < videoEnd - 1e-6) {
                av_packet_rescale_ts(audioPacket.get(), audioSource->time_base, audioTarget->time_base);
                audioPacket->stream_index = audioTarget->index;
                audioPacket->pos = -1;
                out.write(audioPacket.get());
                haveAudio = nextOf(audioInput.get(), audioIndex, audioPacket.get());
            } else {
                av_packet_unref(audioPacket.get());
                haveAudio = false;
            }
        }
    }
    out.finish();
}

}  // namespace brivel
