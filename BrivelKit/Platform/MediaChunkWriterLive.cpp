#include "MediaChunkWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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

// An open H.264 encoder with its colour converter and its picture.
struct OpenVideoEncoder {
    VideoChunkFormat format;
    bool globalHeader = false;
    std::unique_ptr<AVCodecContext, CodecContextFree> context;
    std::unique_ptr<SwsContext, SwsFree> scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    VideoFramePtr picture;
    std::int64_t nextTime = 0;  // encoder ticks just after the last frame it was sent
    // x264 describes itself (version and settings) in SEI units before the first
    // frame it encodes; later files it serves begin with them too, as the files
    // of a new encoder do.
    std::optional<std::vector<std::uint8_t>> description;
};

// The SEI units of an Annex B packet, start codes included.
std::vector<std::uint8_t> seiUnits(const std::uint8_t* data, int size) {
    std::vector<std::size_t> starts;  // offsets of the start codes
    for (int i = 0; i + 3 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0) continue;
        if (data[i + 2] == 1) {
            starts.push_back(std::size_t(i));
            i += 2;
        } else if (i + 4 <= size && data[i + 2] == 0 && data[i + 3] == 1) {
            starts.push_back(std::size_t(i));
            i += 3;
        }
    }
    std::vector<std::uint8_t> units;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t begin = starts[k];
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : std::size_t(size);
        const std::size_t header = begin + (data[begin + 2] == 1 ? 3 : 4);
        if (header < end && (data[header] & 0x1f) == 6) units.insert(units.end(), data + begin, data + end);
    }
    return units;
}

}  // namespace

// The encoder of the last video file that ended with nothing left inside it,
// kept for the factory's next file of the same format: a new encoder costs its
// start and the first touch of all of its memory, tens of frames' worth of work
// at every chunk. One is kept at a time; it ends with the factory and its writers.
class VideoEncoderShelf {
public:
    std::unique_ptr<OpenVideoEncoder> take(const VideoChunkFormat& format, bool globalHeader) {
        std::lock_guard guard(lock);
        if (!idle || !(idle->format == format) || idle->globalHeader != globalHeader) return nullptr;
        return std::move(idle);
    }

    void put(std::unique_ptr<OpenVideoEncoder> encoder) {
        {
            std::lock_guard guard(lock);
            std::swap(idle, encoder);
        }
        // `encoder` now holds the one it replaced, if any, which ends here, unlocked.
    }

private:
    std::mutex lock;
    std::unique_ptr<OpenVideoEncoder> idle;
};

namespace {

// The muxer and one encoder of one file. Subclasses own the encoder and feed it.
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

    // Whether the container wants the codec's headers once, out of band (MP4 does).
    bool wantsGlobalHeader() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }

    // Opens a configured encoder context for this container.
    void openEncoder(AVCodecContext* context, const AVCodec* codec) {
        if (wantsGlobalHeader()) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (codec->id == AV_CODEC_ID_H264) {
            // "veryfast" with zero latency: the preset that keeps up with 1080p30, and
            // 1080p60 on eight cores, beside the capture on this machine class: the
            // screen track's frame queue never filled in bench/screen_bench at either
            // rate, so no frame was dropped for want of time. Zero latency means no
            // lookahead and no B-frames (no frame reordering: every frame leaves the
            // encoder as its packet, so a chunk can end on any frame and its encoder
            // go on to the next chunk) and frames cut into slices across x264's own
            // threads, as many as it chooses for the cores.
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "profile", "high", 0);
            av_dict_set(&options, "forced-idr", "1", 0);  // a key frame asked for is an IDR frame
            av_dict_set(&options, "x264-params", "log=-1", 0);
        }
        const int rc = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        if (rc < 0) {
            throw MediaChunkWriterError(MediaChunkWriterError::Stage::input,
                                        std::string("cannot open the ") + codec->name + " encoder: " + ffmpegError(rc));
        }
    }

    // Adds the stream of the open encoder `encoder`.
    void addStream() {
        stream = avformat_new_stream(format, nullptr);
        if (!stream) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "cannot add a stream");
        const int rc = avcodec_parameters_from_context(stream->codecpar, encoder);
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
        int rc = avcodec_send_frame(encoder, frame);
        if (rc < 0 && rc != AVERROR_EOF) return setError("encoder refused a frame: " + ffmpegError(rc));
        while (true) {
            rc = avcodec_receive_packet(encoder, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return setError("encoding failed: " + ffmpegError(rc));
            ++packetsWritten;
            if (!preparePacket(*packet)) return false;
            if (packet->duration == 0 && !pendingDurations.empty()) packet->duration = pendingDurations.front();
            if (!pendingDurations.empty()) pendingDurations.pop_front();
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= encoderTimeOffset;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts -= encoderTimeOffset;
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            rc = av_interleaved_write_frame(format, packet.get());
            if (rc < 0) return setError("cannot write to the file: " + ffmpegError(rc));
        }
    }

    virtual void flushEncoder() { encode(nullptr); }

    // Sees every packet before it is written (packetsWritten counts it already).
    virtual bool preparePacket(AVPacket&) { return true; }

    bool setError(std::string message) {
        failed = true;
        lastError = std::move(message);
        return false;
    }

    AVCodecContext* encoder = nullptr;          // owned by the subclass
    std::int64_t encoderTimeOffset = 0;         // encoder ticks minus file ticks
    std::deque<std::int64_t> pendingDurations;  // durations of frames sent, in encoder ticks
    std::int64_t packetsWritten = 0;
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
    VideoChunkWriter(const std::filesystem::path& file, const VideoChunkFormat& settings,
                     std::shared_ptr<VideoEncoderShelf> shelf)
        : shelf(std::move(shelf)) {
        openContainer(file);
        if (this->shelf) video = this->shelf->take(settings, wantsGlobalHeader());
        if (!video) video = openVideoEncoder(settings);
        encoder = video->context.get();
        encoderTimeOffset = video->nextTime;
        addStream();
        writeHeader();
        defaultDuration = videoTicksPerSecond / std::max(1, settings.expectedFrameRate);
    }

    bool append(const MediaSample& sample) override {
        if (failed) return false;
        if (!sample.video || !sample.presentationTime) return setError("not a timed video frame");
        const AVFrame& source = *sample.video;
        const std::int64_t pts = av_rescale(*sample.presentationTime, videoTicksPerSecond, nanosecondsPerSecond);
        if (lastPts && pts <= *lastPts) return setError("video time did not advance");

        OpenVideoEncoder& v = *video;
        if (!v.scaler || source.width != v.scalerWidth || source.height != v.scalerHeight ||
            source.format != v.scalerFormat) {
            // Chroma is taken from every input column and then halved by the
            // bilinear filter, rather than from pairs of columns averaged first:
            // the same colours on flat areas (edges differ, by at most 15 levels on
            // a test picture of coloured blocks) at about half the cost (2.4 against
            // 4.5 ms a 1080p frame).
            v.scaler.reset(sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format),
                                          encoder->width, encoder->height, AV_PIX_FMT_YUV420P,
                                          SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
            v.scalerWidth = source.width;
            v.scalerHeight = source.height;
            v.scalerFormat = source.format;
            if (!v.scaler) return setError("cannot convert the frame's pixel format");
        }
        // One picture for the encoder's life: the encoder copies what it is sent,
        // so the buffer is normally free again here (a new one is made only if not).
        if (!v.picture) {
            v.picture.reset(av_frame_alloc());
            if (!v.picture) return setError("out of memory for a frame");
            v.picture->format = AV_PIX_FMT_YUV420P;
            v.picture->width = encoder->width;
            v.picture->height = encoder->height;
            if (av_frame_get_buffer(v.picture.get(), 0) < 0) {
                v.picture.reset();
                return setError("out of memory for a frame");
            }
        }
        AVFrame* picture = v.picture.get();
        if (av_frame_make_writable(picture) < 0) return setError("out of memory for a frame");
        sws_scale(v.scaler.get(), source.data, source.linesize, 0, source.height, picture->data, picture->linesize);
        // The encoder's clock runs on across the files it has served.
        picture->pts = pts + encoderTimeOffset;
        picture->pict_type = lastPts ? AV_PICTURE_TYPE_NONE : AV_PICTURE_TYPE_I;  // every file begins with a key frame
        const std::int64_t duration =
            sample.duration && *sample.duration > 0
                ? std::max<std::int64_t>(1, av_rescale(*sample.duration, videoTicksPerSecond, nanosecondsPerSecond))
                : defaultDuration;
        pendingDurations.push_back(duration);
        lastPts = pts;
        v.nextTime = std::max(v.nextTime, picture->pts + duration);
        ++framesSent;
        return encode(picture);
    }

    bool finish() override {
        const bool complete = FFmpegChunkWriter::finish();
        encoder = nullptr;
        if (complete && reusable && video && shelf) shelf->put(std::move(video));
        video.reset();
        return complete;
    }

private:
    bool preparePacket(AVPacket& packet) override {
        OpenVideoEncoder& v = *video;
        if (!v.description) {
            v.description = seiUnits(packet.data, packet.size);
            return true;
        }
        if (packetsWritten != 1 || v.description->empty()) return true;
        const int extra = static_cast<int>(v.description->size());
        const int size = packet.size;
        if (av_grow_packet(&packet, extra) < 0) return setError("out of memory for a packet");
        std::memmove(packet.data + extra, packet.data, std::size_t(size));
        std::memcpy(packet.data, v.description->data(), std::size_t(extra));
        return true;
    }

    // The encoder keeps no frame back (no lookahead, no reordering): when every
    // frame sent has come out, the file ends without ending the encoder, which
    // can then serve the next file. Otherwise it is drained and ends here.
    void flushEncoder() override {
        if (packetsWritten == framesSent) {
            reusable = true;
            return;
        }
        encode(nullptr);
    }

    std::unique_ptr<OpenVideoEncoder> openVideoEncoder(const VideoChunkFormat& settings) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "no H.264 encoder");
        auto opened = std::make_unique<OpenVideoEncoder>();
        opened->format = settings;
        opened->globalHeader = wantsGlobalHeader();
        opened->context.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = opened->context.get();
        if (!c) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "out of memory for an encoder");
        // 4:2:0 pictures need even sides.
        c->width = std::max(2, settings.width & ~1);
        c->height = std::max(2, settings.height & ~1);
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, videoTicksPerSecond};
        c->framerate = AVRational{std::max(1, settings.expectedFrameRate), 1};
        c->bit_rate = settings.bitRate;
        c->rc_max_rate = settings.bitRate * 3 / 2;
        c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(settings.bitRate * 2, INT32_MAX));
        c->gop_size = std::max(1, settings.maxKeyFrameInterval);
        c->max_b_frames = 0;
        openEncoder(c, codec);
        return opened;
    }

    std::shared_ptr<VideoEncoderShelf> shelf;
    std::unique_ptr<OpenVideoEncoder> video;
    std::optional<std::int64_t> lastPts;
    std::int64_t defaultDuration = 3000;
    std::int64_t framesSent = 0;
    bool reusable = false;
};

class AudioChunkWriter final : public FFmpegChunkWriter {
public:
    AudioChunkWriter(const std::filesystem::path& file, const AudioChunkFormat& settings) {
        openContainer(file);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "no AAC encoder");
        ownedEncoder.reset(avcodec_alloc_context3(codec));
        if (!ownedEncoder) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "out of memory for an encoder");
        encoder = ownedEncoder.get();
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = settings.sampleRate;
        av_channel_layout_default(&encoder->ch_layout, std::max(1, settings.channels));
        encoder->bit_rate = settings.bitRate;
        encoder->time_base = AVRational{1, settings.sampleRate};
        openEncoder(encoder, codec);
        addStream();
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

    std::unique_ptr<AVCodecContext, CodecContextFree> ownedEncoder;
    int channels = 1;
    int frameSize = 1024;
    std::int64_t tolerance = 960;
    std::vector<std::vector<float>> pending;  // planar samples not yet encoded
    std::int64_t queuedTotal = 0;             // frames placed in the file so far, silence included
    std::int64_t encodedTotal = 0;
};

}  // namespace

MediaChunkWriterFactoryLive::MediaChunkWriterFactoryLive() : shelf(std::make_shared<VideoEncoderShelf>()) {}

MediaChunkWriterFactoryLive::~MediaChunkWriterFactoryLive() = default;

std::unique_ptr<MediaChunkWriter> MediaChunkWriterFactoryLive::create(const std::filesystem::path& file,
                                                                      const MediaChunkFormat& format) {
    if (const auto* audio = std::get_if<AudioChunkFormat>(&format)) {
        return std::make_unique<AudioChunkWriter>(file, *audio);
    }
    return std::make_unique<VideoChunkWriter>(file, std::get<VideoChunkFormat>(format), shelf);
}

}  // namespace brivel
