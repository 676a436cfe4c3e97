#include "VideoChunkWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace brivel {

namespace {

constexpr int videoTicksPerSecond = 90000;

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

VideoChunkWriter::VideoChunkWriter(const std::filesystem::path& file, const VideoChunkFormat& settings,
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

bool VideoChunkWriter::append(const MediaSample& sample) {
    if (failed) return false;
    if (!sample.video || !sample.presentationTime) return setError("not a timed video frame");
    const AVFrame& source = *sample.video;
    const std::int64_t pts = av_rescale(sample.presentationTime->count(), videoTicksPerSecond, nanosecondsPerSecond.count());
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
        sample.duration && *sample.duration > Nanoseconds(0)
            ? std::max<std::int64_t>(1, av_rescale(sample.duration->count(), videoTicksPerSecond, nanosecondsPerSecond.count()))
            : defaultDuration;
    pendingDurations.push_back(duration);
    lastPts = pts;
    v.nextTime = std::max(v.nextTime, picture->pts + duration);
    ++framesSent;
    return encode(picture);
}

bool VideoChunkWriter::finish() {
    const bool complete = FFmpegChunkWriter::finish();
    encoder = nullptr;
    if (complete && reusable && video && shelf) shelf->put(std::move(video));
    video.reset();
    return complete;
}

bool VideoChunkWriter::preparePacket(AVPacket& packet) {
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

void VideoChunkWriter::flushEncoder() {
    if (packetsWritten == framesSent) {
        reusable = true;
        return;
    }
    encode(nullptr);
}

std::unique_ptr<OpenVideoEncoder> VideoChunkWriter::openVideoEncoder(const VideoChunkFormat& settings) {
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
    if (settings.threads > 0) c->thread_count = settings.threads;
    openEncoder(c, codec, settings.speedStep);
    return opened;
}

}  // namespace brivel
