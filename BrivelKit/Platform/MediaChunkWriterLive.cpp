#include "MediaChunkWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <deque>
#include <system_error>

namespace brivel {

namespace {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

constexpr int videoTicksPerSecond = 90000;

// The muxer and one encoder of one file. Subclasses feed the encoder.
class FFmpegChunkWriter : public MediaChunkWriter {
public:
    ~FFmpegChunkWriter() override { close(); }

    bool isReadyForMoreMediaData() const override { return !failed && !ended; }
    std::optional<std::string> error() const override { return lastError; }

    bool finish() override {
        if (ended) return !failed;
        ended = true;
        if (!failed) flushEncoder();
        if (!failed) {
            const int rc = av_write_trailer(format);
            if (rc < 0) setError("cannot write the file's index: " + ffmpegError(rc));
        }
        close();
        return !failed;
    }

    void cancel() override {
        ended = true;
        close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

protected:
    // Opens the container file; the encoder is added by the subclass.
    void openContainer(const std::filesystem::path& file) {
        path = file;
        int rc = avformat_alloc_output_context2(&format, nullptr, nullptr, file.c_str());
        if (rc < 0 || !format) {
            throw MediaChunkWriterError(MediaChunkWriterError::Stage::creation,
                                        "cannot create a media file for " + file.filename().string() + ": " +
                                            ffmpegError(rc));
        }
        rc = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            throw MediaChunkWriterError(MediaChunkWriterError::Stage::creation,
                                        "cannot open " + file.string() + ": " + ffmpegError(rc));
        }
        packet.reset(av_packet_alloc());
    }

    void addStream(const AVCodec* codec) {
        if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (codec->id == AV_CODEC_ID_H264) {
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "profile", "high", 0);
            av_dict_set(&options, "x264-params", "log=-1", 0);
        }
        int rc = avcodec_open2(encoder.get(), codec, &options);
        av_dict_free(&options);
        if (rc < 0) {
            throw MediaChunkWriterError(MediaChunkWriterError::Stage::input,
                                        std::string("cannot open the ") + codec->name + " encoder: " + ffmpegError(rc));
        }
        stream = avformat_new_stream(format, nullptr);
        if (!stream) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "cannot add a stream");
        rc = avcodec_parameters_from_context(stream->codecpar, encoder.get());
        if (rc < 0) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, ffmpegError(rc));
        stream->time_base = encoder->time_base;
    }

    void writeHeader() {
        const int rc = avformat_write_header(format, nullptr);
        if (rc < 0) throw MediaChunkWriterError(MediaChunkWriterError::Stage::startWriting, ffmpegError(rc));
        headerWritten = true;
    }

    // Sends one frame (or the end, for null) and writes every packet that comes out.
    bool encode(AVFrame* frame) {
        int rc = avcodec_send_frame(encoder.get(), frame);
        if (rc < 0 && rc != AVERROR_EOF) return setError("encoder refused a frame: " + ffmpegError(rc));
        while (true) {
            rc = avcodec_receive_packet(encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return setError("encoding failed: " + ffmpegError(rc));
            if (packet->duration == 0 && !pendingDurations.empty()) packet->duration = pendingDurations.front();
            if (!pendingDurations.empty()) pendingDurations.pop_front();
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            rc = av_interleaved_write_frame(format, packet.get());
            if (rc < 0) return setError("cannot write to the file: " + ffmpegError(rc));
        }
    }

    virtual void flushEncoder() { encode(nullptr); }

    bool setError(std::string message) {
        failed = true;
        lastError = std::move(message);
        return false;
    }

    std::unique_ptr<AVCodecContext, CodecContextFree> encoder;
    std::deque<std::int64_t> pendingDurations;  // durations of frames sent, in encoder ticks
    bool failed = false;

private:
    void close() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    std::filesystem::path path;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    std::unique_ptr<AVPacket, PacketFree> packet;
    bool headerWritten = false;
    bool ended = false;
    std::optional<std::string> lastError;
};

class VideoChunkWriter final : public FFmpegChunkWriter {
public:
    VideoChunkWriter(const std::filesystem::path& file, const VideoChunkFormat& settings) {
        openContainer(file);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "no H.264 encoder");
        encoder.reset(avcodec_alloc_context3(codec));
        // 4:2:0 pictures need even sides.
        encoder->width = std::max(2, settings.width & ~1);
        encoder->height = std::max(2, settings.height & ~1);
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, videoTicksPerSecond};
        encoder->framerate = AVRational{std::max(1, settings.expectedFrameRate), 1};
        encoder->bit_rate = settings.bitRate;
        encoder->rc_max_rate = settings.bitRate * 3 / 2;
        encoder->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(settings.bitRate * 2, INT32_MAX));
        encoder->gop_size = std::max(1, settings.maxKeyFrameInterval);
        encoder->max_b_frames = 0;
        addStream(codec);
        writeHeader();
        defaultDuration = videoTicksPerSecond / std::max(1, settings.expectedFrameRate);
    }

    bool append(const MediaSample& sample) override {
        if (failed) return false;
        if (!sample.video || !sample.presentationTime) return setError("not a timed video frame");
        const AVFrame& source = *sample.video;
        const std::int64_t pts = av_rescale(*sample.presentationTime, videoTicksPerSecond, nanosecondsPerSecond);
        if (lastPts && pts <= *lastPts) return setError("video time did not advance");

        if (!scaler || source.width != scalerWidth || source.height != scalerHeight || source.format != scalerFormat) {
            scaler.reset(sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format),
                                        encoder->width, encoder->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr));
            scalerWidth = source.width;
            scalerHeight = source.height;
            scalerFormat = source.format;
            if (!scaler) return setError("cannot convert the frame's pixel format");
        }
        VideoFramePtr picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = encoder->width;
        picture->height = encoder->height;
        if (av_frame_get_buffer(picture.get(), 0) < 0) return setError("out of memory for a frame");
        sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, picture->data, picture->linesize);
        picture->pts = pts;
        const std::int64_t duration =
            sample.duration && *sample.duration > 0
                ? std::max<std::int64_t>(1, av_rescale(*sample.duration, videoTicksPerSecond, nanosecondsPerSecond))
                : defaultDuration;
        pendingDurations.push_back(duration);
        lastPts = pts;
        return encode(picture.get());
    }

private:
    std::unique_ptr<SwsContext, SwsFree> scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    std::optional<std::int64_t> lastPts;
    std::int64_t defaultDuration = 3000;
};

class AudioChunkWriter final : public FFmpegChunkWriter {
public:
    AudioChunkWriter(const std::filesystem::path& file, const AudioChunkFormat& settings) {
        openContainer(file);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "no AAC encoder");
        encoder.reset(avcodec_alloc_context3(codec));
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = settings.sampleRate;
        av_channel_layout_default(&encoder->ch_layout, std::max(1, settings.channels));
        encoder->bit_rate = settings.bitRate;
        encoder->time_base = AVRational{1, settings.sampleRate};
        addStream(codec);
        writeHeader();
        channels = encoder->ch_layout.nb_channels;
        frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        pending.assign(channels, {});
        tolerance = settings.sampleRate / 50;
    }

    bool append(const MediaSample& sample) override {
        if (failed) return false;
        if (!sample.audio || !sample.presentationTime) return setError("not a timed audio block");
        const AudioBlock& block = *sample.audio;
        if (block.sampleRate != encoder->sample_rate) return setError("unexpected sample rate");
        if (block.channels < 1) return setError("audio block without channels");
        const std::int64_t frames = block.frameCount();

        // Keep the file on the capture clock: a block that starts later than the
        // samples so far reach (samples lost on the way) is preceded by silence,
        // one that starts earlier loses its overlap.
        const std::int64_t target = av_rescale(*sample.presentationTime, encoder->sample_rate, nanosecondsPerSecond);
        std::int64_t skip = 0;
        if (target - queuedTotal > tolerance) {
            push(nullptr, 0, target - queuedTotal);
        } else if (queuedTotal - target > tolerance) {
            skip = std::min(frames, queuedTotal - target);
        }
        push(&block, skip, frames - skip);
        return encodeWholeFrames();
    }

private:
    // Appends `count` frames of the block from frame `from` (silence without a block).
    void push(const AudioBlock* block, std::int64_t from, std::int64_t count) {
        if (count <= 0) return;
        for (int c = 0; c < channels; ++c) {
            std::vector<float>& out = pending[c];
            const std::size_t base = out.size();
            out.resize(base + static_cast<std::size_t>(count), 0.0f);
            if (!block) continue;
            const int sourceChannels = block->channels;
            for (std::int64_t i = 0; i < count; ++i) {
                const float* frame = block->samples.data() + (from + i) * sourceChannels;
                float value;
                if (channels == 1 && sourceChannels > 1) {
                    value = 0.5f * (frame[0] + frame[1]);
                } else {
                    value = frame[std::min(c, sourceChannels - 1)];
                }
                out[base + static_cast<std::size_t>(i)] = value;
            }
        }
        queuedTotal += count;
    }

    bool encodeWholeFrames() {
        while (static_cast<int>(pending[0].size()) >= frameSize) {
            if (!encodePending(frameSize)) return false;
        }
        return true;
    }

    bool encodePending(int count) {
        VideoFramePtr frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        frame->nb_samples = count;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return setError("out of memory for audio");
        for (int c = 0; c < channels; ++c) {
            std::copy(pending[c].begin(), pending[c].begin() + count, reinterpret_cast<float*>(frame->data[c]));
            pending[c].erase(pending[c].begin(), pending[c].begin() + count);
        }
        frame->pts = encodedTotal;
        encodedTotal += count;
        return encode(frame.get());
    }

    void flushEncoder() override {
        const int rest = static_cast<int>(pending[0].size());
        if (rest > 0) {
            const bool smallLastFrame = encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            if (!smallLastFrame) push(nullptr, 0, frameSize - rest);
            if (!encodePending(smallLastFrame ? rest : frameSize)) return;
        }
        encode(nullptr);
    }

    int channels = 1;
    int frameSize = 1024;
    std::int64_t tolerance = 960;
    std::vector<std::vector<float>> pending;  // planar samples not yet encoded
    std::int64_t queuedTotal = 0;             // frames placed in the file so far, silence included
    std::int64_t encodedTotal = 0;
};

}  // namespace

std::unique_ptr<MediaChunkWriter> MediaChunkWriterFactoryLive::create(const std::filesystem::path& file,
                                                                      const MediaChunkFormat& format) {
    if (const auto* audio = std::get_if<AudioChunkFormat>(&format)) {
        return std::make_unique<AudioChunkWriter>(file, *audio);
    }
    return std::make_unique<VideoChunkWriter>(file, std::get<VideoChunkFormat>(format));
}

}  // namespace brivel
