#pragma once
// Reads back what the chunk writers wrote, for tests: every decoded audio
// sample and video frame with its presentation time.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "Platform/SyntheticCameraDevice.h"

#include <cmath>
#include <filesystem>
#include <optional>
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

inline DecodedMedia decodeMedia(const std::filesystem::path& file) {
    DecodedMedia out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return out;
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        avformat_close_input(&format);
        return out;
    }
    AVStream* stream = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    out.opened = true;
    out.codec = codec->name;
    const char* profile = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile);
    out.profile = profile ? profile : "";
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.sampleRate = stream->codecpar->sample_rate;
    out.channels = stream->codecpar->ch_layout.nb_channels;
    out.bitRate = stream->codecpar->bit_rate;
    out.duration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const double t = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? 0
                                 : double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            if (!out.firstTime) out.firstTime = t;
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                const int ch = frame->ch_layout.nb_channels;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    float sum = 0;
                    for (int c = 0; c < ch; ++c) sum += reinterpret_cast<const float*>(frame->data[c])[i];
                    out.mono.push_back(sum / float(ch));
                }
            } else {
                out.frames.push_back({t, frame->key_frame != 0,
                                      SyntheticCameraDevice::readFrameNumber(*frame)});
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0 && avcodec_send_packet(decoder, packet) == 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
}

}  // namespace brivel::testing
