#pragma once
// Reads back what the chunk writers wrote, for tests: every decoded audio
// sample and video frame with its presentation time.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Platform/SyntheticCameraDevice.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace brivel::testing {

struct DecodedVideoFrame {
    double time = 0;  // seconds
    bool keyFrame = false;
    std::optional<int> number;  // the synthetic camera's frame number
};

struct DecodedMedia {
    bool opened = false;
    std::string codec;
    std::string profile;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t bitRate = 0;     // the stream's, as the container says
    double duration = 0;          // the container's duration, seconds
    std::optional<double> firstTime;  // first decoded sample or frame, seconds
    std::vector<float> mono;      // audio: every decoded sample, channels averaged
    std::vector<DecodedVideoFrame> frames;

    // Root mean square of the audio samples in [from, to) seconds after the first.
    double rms(double from, double to) const {
        const auto a = static_cast<std::size_t>(std::max(0.0, from) * sampleRate);
        const auto b = std::min(mono.size(), static_cast<std::size_t>(std::max(0.0, to) * sampleRate));
        if (b <= a) return 0;
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) sum += double(mono[i]) * mono[i];
        return std::sqrt(sum / double(b - a));
    }
};

// The first stream of a media file (or its first stream of `kind`), opened with its decoder.
class FirstStreamDecoder {
public:
    explicit FirstStreamDecoder(const std::filesystem::path& file, AVMediaType kind = AVMEDIA_TYPE_UNKNOWN) {
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return;
        if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) return;
        for (unsigned i = 0; i < format->nb_streams && !stream; ++i)
            if (kind == AVMEDIA_TYPE_UNKNOWN || format->streams[i]->codecpar->codec_type == kind) stream = format->streams[i];
        if (!stream) return;
        codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return;
        decoder = avcodec_alloc_context3(codec);
        if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
            return;
        opened = true;
    }
    ~FirstStreamDecoder() {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    FirstStreamDecoder(const FirstStreamDecoder&) = delete;
    FirstStreamDecoder& operator=(const FirstStreamDecoder&) = delete;

    // Hands every decoded frame to `each` with its presentation time in seconds (0 when it has none).
    void forEachFrame(const std::function<void(const AVFrame&, double)>& each) {
        if (!opened) return;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                const double t = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                     ? 0
                                     : double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
                each(*frame, t);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream->index && avcodec_send_packet(decoder, packet) == 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool opened = false;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    const AVCodec* codec = nullptr;
    AVCodecContext* decoder = nullptr;
};

inline DecodedMedia decodeMedia(const std::filesystem::path& file) {
    DecodedMedia out;
    FirstStreamDecoder media(file);
    if (!media.opened) return out;
    const AVCodecParameters& parameters = *media.stream->codecpar;
    out.opened = true;
    out.codec = media.codec->name;
    const char* profile = avcodec_profile_name(parameters.codec_id, parameters.profile);
    out.profile = profile ? profile : "";
    out.width = parameters.width;
    out.height = parameters.height;
    out.sampleRate = parameters.sample_rate;
    out.channels = parameters.ch_layout.nb_channels;
    out.bitRate = parameters.bit_rate;
    out.duration = media.format->duration > 0 ? double(media.format->duration) / AV_TIME_BASE : 0;
    media.forEachFrame([&](const AVFrame& frame, double t) {
        if (!out.firstTime) out.firstTime = t;
        if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
            const int ch = frame.ch_layout.nb_channels;
            for (int i = 0; i < frame.nb_samples; ++i) {
                float sum = 0;
                for (int c = 0; c < ch; ++c) sum += reinterpret_cast<const float*>(frame.data[c])[i];
                out.mono.push_back(sum / float(ch));
            }
        } else {
            out.frames.push_back({t, frame.key_frame != 0, SyntheticCameraDevice::readFrameNumber(frame)});
        }
    });
    return out;
}

// A decoded video frame as RGB.
struct Picture {
    int width = 0;
    int height = 0;
    double time = 0;  // seconds
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
};

// Hands every decoded frame of a video file to `check` as RGB; the number of
// frames, or -1 when the file cannot be opened.
inline int forEachPicture(const std::filesystem::path& file, const std::function<void(const Picture&)>& check) {
    FirstStreamDecoder media(file);
    if (!media.opened) return -1;
    SwsContext* scaler = nullptr;
    int count = 0;
    media.forEachFrame([&](const AVFrame& frame, double t) {
        Picture p;
        p.width = frame.width;
        p.height = frame.height;
        p.time = t;
        p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
        scaler = sws_getCachedContext(scaler, p.width, p.height, static_cast<AVPixelFormat>(frame.format), p.width,
                                      p.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* planes[] = {p.rgb.data()};
        int lines[] = {p.width * 3};
        sws_scale(scaler, frame.data, frame.linesize, 0, p.height, planes, lines);
        check(p);
        ++count;
    });
    sws_freeContext(scaler);
    return count;
}

}  // namespace brivel::testing
