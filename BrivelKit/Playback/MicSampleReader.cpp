#include "MicSampleReader.h"

#include "Foundation/Processors.h"
#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace brivel {

namespace {

// One decoder over a file's first audio stream, converting to mono float at its own rate.
struct MonoDecoder {
    FormatInputPtr input;
    CodecContextPtr decoder;
    SwrContextPtr convert;
    AVStream* stream = nullptr;
    int index = -1;
    int rate = 0;

    // None when the file has no audio stream; throws when it cannot be read at all.
    static std::optional<MonoDecoder> open(const std::filesystem::path& file) {
        MonoDecoder d;
        d.input = Ffmpeg::openSoundInput(file);
        if (!d.input) throw std::runtime_error("cannot open " + file.string());
        const AVCodec* codec = nullptr;
        d.index = av_find_best_stream(d.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (d.index < 0 || !codec) return std::nullopt;
        d.stream = d.input->streams[d.index];
        for (unsigned i = 0; i < d.input->nb_streams; ++i)
            if (static_cast<int>(i) != d.index) d.input->streams[i]->discard = AVDISCARD_ALL;
        d.decoder.reset(avcodec_alloc_context3(codec));
        if (!d.decoder || avcodec_parameters_to_context(d.decoder.get(), d.stream->codecpar) < 0 ||
            avcodec_open2(d.decoder.get(), codec, nullptr) < 0)
            throw std::runtime_error("cannot decode " + file.string());
        d.rate = d.decoder->sample_rate > 0 ? d.decoder->sample_rate : 44100;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, d.rate, &d.decoder->ch_layout, d.decoder->sample_fmt,
                                d.decoder->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            throw std::runtime_error("cannot convert " + file.string());
        }
        d.convert.reset(raw);
        return d;
    }

    // Decodes on to the end (or until `goOn` says no), handing over each frame's mono samples
    // with the file time of its first sample (NaN when the frame carries none).
    template <class Take>
    void decodeAll(Take&& take, const std::function<bool(double)>& goOn = {}) {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        std::vector<float> converted;
        bool more = true;
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                std::int64_t pts = frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = frame->pts;
                const double time = pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(pts) * av_q2d(stream->time_base);
                const int capacity = swr_get_out_samples(convert.get(), frame->nb_samples);
                converted.resize(static_cast<std::size_t>(std::max(capacity, 0)));
                auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
                const int made = swr_convert(convert.get(), &out, capacity,
                                             const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                if (made > 0) take(converted.data(), made, time);
                av_frame_unref(frame.get());
                if (goOn && std::isfinite(time) && !goOn(time)) more = false;
            }
        };
        while (more && av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) drain();
            av_packet_unref(packet.get());
        }
        if (more) {
            avcodec_send_packet(decoder.get(), nullptr);
            drain();
        }
    }
};

// Loudest absolute value per bucket; sample n (numbered from the file's first) goes to
// bucket n x buckets / total, capped at the last.
struct Peaks {
    std::int64_t buckets = 0;
    std::int64_t total = 0;
    MicSampleReader::Envelope values;

    Peaks(std::int64_t b, std::int64_t t) : buckets(b), total(t), values(static_cast<std::size_t>(b), 0.0f) {}

    // Samples n, n+1, ... that fall in [from, to).
    void take(const float* samples, std::int64_t count, std::int64_t n, std::int64_t from, std::int64_t to) {
        std::int64_t i = std::max<std::int64_t>(0, from - n);
        const std::int64_t end = std::min<std::int64_t>(count, to - n);
        while (i < end) {
            const std::int64_t bucket = std::min<std::int64_t>((n + i) * buckets / total, buckets - 1);
            // The first sample of the next bucket, so one division serves a whole bucket.
            const std::int64_t next = bucket == buckets - 1 ? end : std::min(end, ((bucket + 1) * total + buckets - 1) / buckets - n);
            float& value = values[static_cast<std::size_t>(bucket)];
            for (const std::int64_t stop = std::max(next, i + 1); i < stop; ++i) value = std::max(value, std::abs(samples[i]));
        }
    }
};

}  // namespace

MicSampleReader::Envelope MicSampleReader::readSamples(const std::filesystem::path& file, std::stop_token stop) {
    std::optional<MonoDecoder> first = MonoDecoder::open(file);
    if (!first) return {};
    const AVFormatContext& format = *first->input;
    double seconds = format.duration > 0 ? static_cast<double>(format.duration) / AV_TIME_BASE : 0;
    if (!(seconds > 0) && first->stream->duration > 0)
        seconds = static_cast<double>(first->stream->duration) * av_q2d(first->stream->time_base);
    if (!std::isfinite(seconds) || !(seconds > 0)) return {};
    const int rate = first->rate;
    const auto buckets = std::max<std::int64_t>(1, std::llround(seconds * samplesPerSecond));
    const auto total = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(rate * seconds)));
    constexpr std::int64_t unbounded = std::numeric_limits<std::int64_t>::max() / 4;

    // A long file is read in parts side by side: each part seeks a second before its first
    // sample and places samples by their time; the first part numbers them from the file's
    // first sample, as one reading in order does.
    const int parts = seconds < minimumPartSeconds * 2
                          ? 1
                          : static_cast<int>(std::clamp<double>(std::floor(seconds / minimumPartSeconds), 1,
                                                                std::clamp(usableProcessors(), 1, 4)));
    Peaks whole(buckets, total);
    std::optional<double> firstTime;  // file time of sample 0
    {
        std::int64_t n = 0;
        const std::int64_t partEnd = parts == 1 ? unbounded : total / parts;
        first->decodeAll(
            [&](const float* samples, int count, double time) {
                if (!firstTime && std::isfinite(time)) firstTime = time - static_cast<double>(n) / rate;
                whole.take(samples, count, n, 0, partEnd);
                n += count;
            },
            [&](double) { return n < partEnd && !stop.stop_requested(); });
        if (parts == 1) return whole.values;  // a read that stopped early leaves zeros after what it found
    }
    if (!firstTime) firstTime = 0;
    std::vector<Peaks> results(static_cast<std::size_t>(parts - 1), Peaks(buckets, total));
    std::vector<std::string> failures(static_cast<std::size_t>(parts - 1));
    {
        std::vector<std::jthread> readers;
        for (int part = 1; part < parts; ++part) {
            readers.emplace_back([&, part] {
                Peaks& peaks = results[static_cast<std::size_t>(part - 1)];
                const std::int64_t from = total * part / parts;
                const std::int64_t to = part == parts - 1 ? unbounded : total * (part + 1) / parts;
                try {
                    std::optional<MonoDecoder> reader = MonoDecoder::open(file);
                    if (!reader) throw std::runtime_error("no audio in " + file.string());
                    const double start = *firstTime + static_cast<double>(from) / rate - 1.0;
                    const auto target = static_cast<std::int64_t>(std::floor(start / av_q2d(reader->stream->time_base)));
                    if (av_seek_frame(reader->input.get(), reader->index, target, AVSEEK_FLAG_BACKWARD) < 0)
                        throw std::runtime_error("cannot seek in " + file.string());
                    avcodec_flush_buffers(reader->decoder.get());
                    std::int64_t reached = from;
                    reader->decodeAll(
                        [&](const float* samples, int count, double time) {
                            if (!std::isfinite(time)) return;
                            const std::int64_t n = std::llround((time - *firstTime) * rate);
                            // Read from a second early: the decoder is primed by the time `from` comes.
                            peaks.take(samples, count, n, from, to);
                            reached = n + count;
                        },
                        [&](double) { return reached < to && !stop.stop_requested(); });
                } catch (const std::exception& error) {
                    failures[static_cast<std::size_t>(part - 1)] = error.what();
                }
            });
        }
    }
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            // A part could not be read on its own: the whole file in order, as a last resort.
            std::optional<MonoDecoder> again = MonoDecoder::open(file);
            if (!again) return {};
            Peaks ordered(buckets, total);
            std::int64_t n = 0;
            again->decodeAll(
                [&](const float* samples, int count, double) {
                    ordered.take(samples, count, n, 0, unbounded);
                    n += count;
                },
                [&](double) { return !stop.stop_requested(); });
            return ordered.values;
        }
    for (const Peaks& peaks : results)
        for (std::size_t i = 0; i < whole.values.size(); ++i) whole.values[i] = std::max(whole.values[i], peaks.values[i]);
    return whole.values;
}

}  // namespace brivel
