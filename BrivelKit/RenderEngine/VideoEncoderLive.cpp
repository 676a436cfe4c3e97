/*
 * Sets up a libx264 encoder and an MP4 muxer in open, then takes frames one at a time through
 * either encode overload and closes the file in finish. All calls share one State: the codec and
 * output contexts, a reusable packet and conversion frame, and a converter for QImage input. Each
 * encode sends one picture and then drains every packet the encoder has ready into the file,
 * rescaled from the 1/600 codec clock to the stream's clock. After finish sets the finished flag,
 * further encode calls throw.
 */
#include "RenderEngine/VideoEncoder.h"

#include "Foundation/VideoFrame.h"
#include "RenderEngine/EncoderPicture.h"
#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/RenderError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivel {

VideoEncoderSettings VideoEncoderSettings::forPlan(const RenderPlan& plan) {
    VideoEncoderSettings settings;
    settings.width = plan.width;
    settings.height = plan.height;
    // A plan without a positive frame rate gets 30 fps; the preset, key frame interval and threads
    // keep their defaults.
    settings.fps = plan.fps > 0 ? plan.fps : 30;
    settings.bitrate = plan.videoBitrate;
    return settings;
}

struct VideoEncoderLive::State {
    FormatOutputPtr output;
    CodecContextPtr codec;
    PacketPtr packet;
    VideoFramePtr frame;
    // The colour converter of BGRA frames (EncoderPicture::converter).
    SwsContextPtr converter;
    AVStream* stream = nullptr;
    std::int64_t frameTicks = 0;  // one frame at the configured rate, in codec ticks
    bool finished = false;

    // Pulls packets until the encoder wants input (EAGAIN) or is fully flushed (EOF), writing each
    // to the file; any other encoder error and any write failure throw.
    void drain() {
        while (true) {
            const int received = avcodec_receive_packet(codec.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0)
                throw RenderError::ffmpeg(received, FailureKind::encoderFailed, "encoding failed: " + Ffmpeg::errorText(received));
            // Every picture lasts one frame, the last one included, so that the video
            // stream ends where the edit does rather than at its last picture's start.
            if (packet->duration <= 0) packet->duration = frameTicks;
            // Packets carry codec ticks, and the muxer may pick its own stream time base when
            // writing the header, so they are converted to it here.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(output.get(), packet.get());
            if (written < 0)
                throw RenderError::ffmpeg(written, FailureKind::writeFailed, "writing failed: " + Ffmpeg::errorText(written));
        }
    }
};

VideoEncoderLive::VideoEncoderLive(std::unique_ptr<State> s) : state(std::move(s)) {}
VideoEncoderLive::~VideoEncoderLive() = default;

std::unique_ptr<VideoEncoderLive> VideoEncoderLive::open(const std::filesystem::path& file,
                                                         const VideoEncoderSettings& settings) {
    // yuv420p halves both chroma dimensions, so odd sizes are refused along with empty ones.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
        throw RenderError::writerFailed("cannot add video input");
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    const std::string path = file.string();
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0 || !raw)
        throw RenderError::writerFailed("cannot create the video file " + path);
    state->output.reset(raw);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw RenderError::failed(FailureKind::encoderFailed, "cannot add video input: no libx264 encoder");
    state->codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = state->codec.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Codec and stream share a 1/600 clock, on which 24, 25, 30 and 60 fps frames are whole ticks.
    c->time_base = {1, outputTimeScale};
    c->framerate = {settings.fps, 1};
    // Whole ticks per frame, at least one: 30 fps gives 600 / 30 = 20, 24 fps gives 25, and 7 fps
    // rounds 85.7 to 86; a non-positive rate leaves 0, so drain leaves packet durations unset.
    state->frameTicks = settings.fps > 0 ? std::max<std::int64_t>(1, std::llround(double(outputTimeScale) / settings.fps)) : 0;
    c->bit_rate = settings.bitrate;
    // Key frame spacing in frames: 2 seconds at 30 fps is 60; keyint_min is one second's frames
    // but never above the gop, here 30.
    c->gop_size = std::max(1, static_cast<int>(std::lround(settings.keyFrameIntervalSeconds * settings.fps)));
    c->keyint_min = std::min(c->gop_size, std::max(1, settings.fps));
    c->thread_count = settings.threads;
    c->sample_aspect_ratio = {1, 1};
    // MP4 keeps the codec's parameter sets in the file header rather than in the stream, so the
    // encoder must put them in extradata.
    if (state->output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0)
        throw RenderError::ffmpeg(opened, FailureKind::encoderFailed, "cannot add video input: " + Ffmpeg::errorText(opened));

    state->stream = avformat_new_stream(state->output.get(), nullptr);
    // The stream copies the codec's parameters after avcodec_open2, so it gets the extradata the
    // encoder produced.
    if (!state->stream || avcodec_parameters_from_context(state->stream->codecpar, c) < 0)
        throw RenderError::writerFailed("cannot add video input");
    state->stream->time_base = {1, outputTimeScale};
    state->stream->avg_frame_rate = {settings.fps, 1};

    const int io = avio_open(&state->output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (io < 0)
        throw RenderError::ffmpeg(io, FailureKind::writeFailed,
                                  "cannot create the video file " + path + ": " + Ffmpeg::errorText(io));
    AVDictionary* options = nullptr;
    // faststart rewrites the file at the trailer so its index comes first; the track timescale
    // matches the 600-tick clock.
    av_dict_set(&options, "movflags", "+faststart", 0);
    av_dict_set(&options, "video_track_timescale", "600", 0);
    const int header = avformat_write_header(state->output.get(), &options);
    av_dict_free(&options);
    if (header < 0)
        throw RenderError::ffmpeg(header, FailureKind::writeFailed, "startWriting failed: " + Ffmpeg::errorText(header));

    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame) throw RenderError::failed(FailureKind::tooLarge, "could not allocate pixel buffer");
    state->frame->format = AV_PIX_FMT_YUV420P;
    state->frame->width = settings.width;
    state->frame->height = settings.height;
    // Built once for the configured size and reused by every QImage encode.
    state->converter = EncoderPicture::converter(settings.width, settings.height);
    if (!state->converter) throw RenderError::failed(FailureKind::tooLarge, "could not allocate pixel buffer");
    return std::unique_ptr<VideoEncoderLive>(new VideoEncoderLive(std::move(state)));
}

void VideoEncoderLive::encode(const QImage& image, double outputTime) {
    AVCodecContext* c = state->codec.get();
    if (state->finished) throw RenderError::writerFailed("video writer stopped");
    if (image.width() != c->width || image.height() != c->height ||
        (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32 &&
         image.format() != QImage::Format_ARGB32))
        throw RenderError::writerFailed("append failed: frame of the wrong size or format");
    AVFrame* frame = state->frame.get();
    // The encoder may still hold the previous picture: give it a buffer of its own.
    if (av_frame_make_writable(frame) < 0 && av_frame_get_buffer(frame, 0) < 0)
        throw RenderError::failed(FailureKind::tooLarge, "could not allocate pixel buffer");
    // A frame that still has no pixel planes after that gets a buffer here.
    if (!frame->data[0] && av_frame_get_buffer(frame, 0) < 0)
        throw RenderError::failed(FailureKind::tooLarge, "could not allocate pixel buffer");
    if (!EncoderPicture::convert(image, *frame, *state->converter))
        throw RenderError::writerFailed("append failed: the picture could not be converted");
    // Time in 1/600 ticks: a frame at 1.5 s gets pts 900.
    frame->pts = std::llround(outputTime * outputTimeScale);
    const int sent = avcodec_send_frame(c, frame);
    if (sent < 0) throw RenderError::ffmpeg(sent, FailureKind::encoderFailed, "append failed: " + Ffmpeg::errorText(sent));
    state->drain();
}

void VideoEncoderLive::encode(const AVFrame& picture, double outputTime) {
    AVCodecContext* c = state->codec.get();
    if (state->finished) throw RenderError::writerFailed("video writer stopped");
    if (picture.width != c->width || picture.height != c->height || picture.format != EncoderPicture::format)
        throw RenderError::writerFailed("append failed: frame of the wrong size or format");
    // A new reference to the same pixels, carrying this frame's time.
    const FramePtr frame(av_frame_clone(&picture));
    if (!frame) throw RenderError::failed(FailureKind::tooLarge, "could not allocate pixel buffer");
    // Setting pts on the clone leaves the caller's frame untouched.
    frame->pts = std::llround(outputTime * outputTimeScale);
    const int sent = avcodec_send_frame(c, frame.get());
    if (sent < 0) throw RenderError::ffmpeg(sent, FailureKind::encoderFailed, "append failed: " + Ffmpeg::errorText(sent));
    state->drain();
}

void VideoEncoderLive::finish() {
    if (state->finished) return;
    // Set before flushing, so a finish that throws is not retried and later encode calls are
    // refused.
    state->finished = true;
    const int sent = avcodec_send_frame(state->codec.get(), nullptr);
    // EOF means the encoder was already flushed, which is not a failure here.
    if (sent < 0 && sent != AVERROR_EOF)
        throw RenderError::ffmpeg(sent, FailureKind::encoderFailed, "finishWriting failed: " + Ffmpeg::errorText(sent));
    // With no more input, drain runs until EOF and writes the pictures the encoder held back.
    state->drain();
    const int trailer = av_write_trailer(state->output.get());
    if (trailer < 0)
        throw RenderError::ffmpeg(trailer, FailureKind::writeFailed, "finishWriting failed: " + Ffmpeg::errorText(trailer));
    avio_closep(&state->output->pb);
}

}  // namespace brivel
