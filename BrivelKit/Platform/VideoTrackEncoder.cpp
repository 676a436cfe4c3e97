#include "VideoTrackEncoder.h"

#include "ScreenPictureConverter.h"

#include <algorithm>
#include <utility>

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

VideoTrackEncoder::VideoTrackEncoder(const VideoChunkFormat& settings, bool globalHeader)
    : format(settings), globalHeader(globalHeader) {
    const AVCodec* found = avcodec_find_encoder_by_name("libx264");
    if (!found) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "no H.264 encoder");
    codec.reset(avcodec_alloc_context3(found));
    packet.reset(av_packet_alloc());
    AVCodecContext* c = codec.get();
    if (!c || !packet) throw MediaChunkWriterError(MediaChunkWriterError::Stage::input, "out of memory for an encoder");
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
    openCodec(c, found, globalHeader, settings.speedStep);
}

VideoTrackEncoder::~VideoTrackEncoder() = default;

bool VideoTrackEncoder::serves(const VideoChunkFormat& wanted, bool wantedGlobalHeader) const {
    std::lock_guard guard(lock);
    return !ended && format == wanted && globalHeader == wantedGlobalHeader;
}

void VideoTrackEncoder::attach(Outlet& file) {
    std::lock_guard guard(lock);
    file.attached = true;
    file.timeOffset.reset();
    file.framesInside = 0;
    ++attachedFiles;
}

bool VideoTrackEncoder::encode(Outlet& file, const AVFrame& source, std::int64_t filePts, std::int64_t duration,
                               std::string& error) {
    std::lock_guard guard(lock);
    if (ended || !file.attached) {
        error = "the track's encoder has ended";
        return false;
    }
    AVCodecContext* c = codec.get();
    // One picture for the encoder's life: the encoder copies what it is sent,
    // so the buffer is normally free again here (a new one is made only if not).
    if (!picture) {
        picture.reset(av_frame_alloc());
        if (picture) {
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = c->width;
            picture->height = c->height;
            if (av_frame_get_buffer(picture.get(), 0) < 0) picture.reset();
        }
        if (!picture) {
            error = "out of memory for a frame";
            return false;
        }
    }
    if (av_frame_make_writable(picture.get()) < 0) {
        error = "out of memory for a frame";
        return false;
    }
    // A screen's picture of the encoder's size is converted in one pass; others
    // (another size, the camera's formats) are scaled and converted by libswscale.
    if (!ScreenPictureConverter::convert(source, *picture)) {
        if (!scaler || source.width != scalerWidth || source.height != scalerHeight || source.format != scalerFormat) {
            // Chroma is taken from every input column and then halved by the
            // bilinear filter, rather than from pairs of columns averaged first:
            // the same colours on flat areas (edges differ, by at most 15 levels on
            // a test picture of coloured blocks) at about half the cost (2.4 against
            // 4.5 ms a 1080p frame).
            scaler.reset(sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format), c->width,
                                        c->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                                        nullptr));
            scalerWidth = source.width;
            scalerHeight = source.height;
            scalerFormat = source.format;
            if (!scaler) {
                error = "cannot convert the frame's pixel format";
                return false;
            }
        }
        sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, picture->data, picture->linesize);
    }
    // The encoder's clock runs on across the files it serves; each file begins
    // with a key frame that nothing before it is needed for (IDR, forced-idr).
    const bool first = !file.timeOffset;
    if (first) file.timeOffset = nextTime;
    picture->pts = filePts + *file.timeOffset;
    picture->pict_type = first ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    inside.push_back({&file, duration});
    ++file.framesInside;
    nextTime = std::max(nextTime, picture->pts + duration);
    const int rc = avcodec_send_frame(c, picture.get());
    if (rc < 0) {
        inside.pop_back();
        --file.framesInside;
        error = "encoder refused a frame: " + ffmpegError(rc);
        return false;
    }
    return receivePackets(error);
}

bool VideoTrackEncoder::receivePackets(std::string& error) {
    bool ok = true;
    while (true) {
        const int rc = avcodec_receive_packet(codec.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            error = "encoding failed: " + ffmpegError(rc);
            ok = false;
            break;
        }
        if (!described) {
            describedAs = seiUnits(packet->data, packet->size);
            described = true;
        }
        if (inside.empty()) {  // a packet for no frame sent: never from x264
            av_packet_unref(packet.get());
            continue;
        }
        const Sent sent = inside.front();
        inside.pop_front();
        if (sent.file) {
            --sent.file->framesInside;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= *sent.file->timeOffset;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts -= *sent.file->timeOffset;
            if (!sent.file->writeEncoded(*packet, packet->duration > 0 ? packet->duration : sent.duration)) {
                error = "cannot write to the file";
                ok = false;
            }
        }
        av_packet_unref(packet.get());
    }
    framesOut.notify_all();
    return ok;
}

bool VideoTrackEncoder::release(Outlet& file, std::string& error) {
    std::unique_lock guard(lock);
    if (!file.attached) return true;
    bool ok = true;
    if (file.framesInside > 0 && attachedFiles == 1 && !ended) {
        // The track's last file: nothing follows that would push its frames out.
        ended = true;
        const int rc = avcodec_send_frame(codec.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF) {
            error = "encoder refused the end: " + ffmpegError(rc);
            ok = false;
        } else {
            ok = receivePackets(error);
        }
    }
    // Another file goes on: its frames push this one's out.
    framesOut.wait(guard, [&] { return file.framesInside == 0 || ended; });
    if (file.framesInside > 0) {
        error = "frames of the file were lost in the encoder";
        ok = false;
    }
    for (Sent& sent : inside)
        if (sent.file == &file) sent.file = nullptr;
    file.attached = false;
    --attachedFiles;
    return ok;
}

void VideoTrackEncoder::abandon(Outlet& file) {
    std::lock_guard guard(lock);
    if (!file.attached) return;
    for (Sent& sent : inside)
        if (sent.file == &file) sent.file = nullptr;
    file.framesInside = 0;
    file.attached = false;
    --attachedFiles;
    framesOut.notify_all();
}

}  // namespace brivel
