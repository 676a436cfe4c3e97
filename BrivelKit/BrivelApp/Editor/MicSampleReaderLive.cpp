#include "MicSampleReaderLive.h"

#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <stdexcept>
#include <thread>

namespace brivel {

namespace {

struct SwrFree {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

}  // namespace

void MicSampleReaderLive::samples(const std::filesystem::path& micURL, Done done) {
    if (auto it = cache.find(micURL); it != cache.end()) {
        if (done) done(it->second);
        return;
    }
    auto [waiting, first] = inFlight.try_emplace(micURL);
    waiting->second.push_back(std::move(done));
    if (!first) return;  // one decode serves every caller
    ++started;
    QPointer<MicSampleReaderLive> self(this);
    std::thread([self, micURL] {
        Envelope envelope;
        try {
            envelope = readSamples(micURL);
        } catch (const std::exception&) {
            envelope.clear();
        }
        QObject* target = self.data();
        if (!target) return;
        QMetaObject::invokeMethod(
            target,
            [self, micURL, envelope = std::move(envelope)] {
                if (!self) return;
                self->cache[micURL] = envelope;
                std::vector<Done> callers = std::move(self->inFlight[micURL]);
                self->inFlight.erase(micURL);
                for (Done& caller : callers)
                    if (caller) caller(envelope);
            },
            Qt::QueuedConnection);
    }).detach();
}

MicSampleReaderLive::Envelope MicSampleReaderLive::readSamples(const std::filesystem::path& file) {
    FormatInputPtr input = Ffmpeg::openInput(file);
    if (!input) throw std::runtime_error("cannot open " + file.string());
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return {};
    AVStream* stream = input->streams[index];
    double seconds = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
    if (!(seconds > 0) && stream->duration > 0) seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (!std::isfinite(seconds) || !(seconds > 0)) return {};

    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot decode " + file.string());
    const int rate = decoder->sample_rate > 0 ? decoder->sample_rate : 44100;

    const auto buckets = std::max<std::int64_t>(1, std::llround(seconds * samplesPerSecond));
    const auto total = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(rate * seconds)));
    Envelope envelope(static_cast<std::size_t>(buckets), 0.0f);

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, rate, &decoder->ch_layout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr) < 0 || swr_init(raw) < 0) {
        swr_free(&raw);
        throw std::runtime_error("cannot convert " + file.string());
    }
    std::unique_ptr<SwrContext, SwrFree> convert(raw);
    PacketPtr packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::vector<float> converted;
    std::int64_t n = 0;
    const auto take = [&](int count) {
        for (int i = 0; i < count; ++i, ++n) {
            const std::int64_t bucket = std::min<std::int64_t>(n * buckets / total, buckets - 1);
            float& value = envelope[static_cast<std::size_t>(bucket)];
            value = std::max(value, std::abs(converted[static_cast<std::size_t>(i)]));
        }
    };
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int capacity = swr_get_out_samples(convert.get(), frame->nb_samples);
            converted.resize(static_cast<std::size_t>(std::max(capacity, 0)));
            auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
            const int made = swr_convert(convert.get(), &out, capacity,
                                         const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (made > 0) take(made);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return envelope;  // a read that stopped early leaves zeros after what it found
}

}  // namespace brivel
