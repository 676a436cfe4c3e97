/*
 * Decodes the audio of one file into mono float samples at sampleRate, either collected into a
 * vector or handed block by block to a sink that can stop the decoding early. The file must be a
 * regular file, opened through PackageMedia limited to sound containers. The best audio stream is
 * then chosen, its decoder opened, and a resampler built from its layout, format and rate. The
 * read loop feeds packets of that stream to the decoder and pulls frames through the resampler
 * into the sink. At end of file the decoder is flushed and the resampler's buffered tail is
 * emitted. Every failure throws SpeechRecognitionFailure naming the file.
 */
#include "AudioFileDecoder.h"

#include "TranscriptionEngine.h"

#include "EditModel/ProjectLimits.h"
#include "Foundation/FfmpegHandles.h"
#include "Project/PackageMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <sys/stat.h>

namespace brivel {
namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void failDecoding(const std::filesystem::path& file, const std::string& why) {
    throw SpeechRecognitionFailure("cannot read audio from " + file.string() + ": " + why);
}

}  // namespace

std::vector<float> AudioFileDecoder::decodeMono16k(const std::filesystem::path& file) {
    std::vector<float> samples;
    // This sink always returns true, so the whole file is decoded.
    decodeMono16k(file, [&samples](const float* block, std::size_t count) {
        samples.insert(samples.end(), block, block + count);
        return true;
    });
    return samples;
}

std::size_t AudioFileDecoder::decodeMono16k(const std::filesystem::path& file, const Sink& sink) {
    // Through the package's one way of opening media: a chunk that is a FIFO
    // never blocks, and one that is a playlist never makes FFmpeg read the files it names.
    struct stat info {};
    // stat follows symlinks, and S_ISREG rejects FIFOs, devices and directories before anything
    // tries to open them.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) failDecoding(file, "not a regular file");
    int opened = 0;
    const MediaInputPtr format = PackageMedia::open(file, PackageMedia::Containers::sound, &opened);
    if (!format) failDecoding(file, avError(opened));
    if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0) failDecoding(file, avError(rc));

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec) failDecoding(file, "no audio stream");
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar);
    // The rate comes from the stream parameters and is checked before avcodec_open2, so an
    // out-of-range file is refused with a readable reason.
    if (decoder->sample_rate < lowestRate || decoder->sample_rate > highestRate)
        failDecoding(file, "its rate of " + std::to_string(decoder->sample_rate) + " Hz is not between " +
                               std::to_string(lowestRate) + " and " + std::to_string(highestRate) + " Hz");
    if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) failDecoding(file, avError(rc));
    if (decoder->ch_layout.nb_channels < 1) failDecoding(file, "unknown audio layout");

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawSwr = nullptr;
    if (int rc = swr_alloc_set_opts2(&rawSwr, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &decoder->ch_layout,
                                     decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        rc < 0)
        failDecoding(file, avError(rc));
    SwrContextPtr swr(rawSwr);
    if (int rc = swr_init(swr.get()); rc < 0) failDecoding(file, avError(rc));

    std::vector<float> block;
    std::size_t handed = 0;
    bool wanted = true;
    // Caps the number of output samples at ProjectLimits::maximumDurationSeconds times sampleRate,
    // computed at compile time.
    constexpr auto maximumSamples = static_cast<std::size_t>(ProjectLimits::maximumDurationSeconds * sampleRate);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());

    auto convert = [&](const AVFrame* in) {
        // swr_get_out_samples returns an upper bound on the output for this many input samples
        // plus whatever the resampler still buffers. A null input asks only for the buffered tail.
        const int capacity = swr_get_out_samples(swr.get(), in ? in->nb_samples : 0);
        if (capacity <= 0) return;
        // A file that decodes to more sound than any take holds is refused.
        if (handed + static_cast<std::size_t>(capacity) > maximumSamples)
            failDecoding(file, "longer than " + std::to_string(static_cast<int>(ProjectLimits::maximumDurationSeconds / 3600)) +
                                   " hours");
        block.resize(static_cast<std::size_t>(capacity));
        auto* out = reinterpret_cast<uint8_t*>(block.data());
        // With a null input, swr_convert flushes what the resampler holds.
        const int written = swr_convert(swr.get(), &out, capacity, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                        in ? in->nb_samples : 0);
        if (written <= 0) return;
        handed += static_cast<std::size_t>(written);
        // A false answer from the sink stops both the drain and the read loop.
        wanted = sink(block.data(), static_cast<std::size_t>(written));
    };
    auto drain = [&]() {
        while (wanted) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            // EAGAIN means the decoder needs another packet, and EOF means it has been fully
            // flushed.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) failDecoding(file, avError(rc));
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };

    while (wanted) {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) failDecoding(file, avError(rc));
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still counts.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) failDecoding(file, avError(sent));
            // Frames are pulled after every packet, before the next packet is read.
            drain();
        } else {
            av_packet_unref(packet.get());
        }
    }
    // Once the sink has declined more, the function returns without flushing the decoder or the
    // resampler.
    if (!wanted) return handed;
    // A null packet puts the decoder into draining mode, so frames it held back come out;
    // convert(nullptr) then empties the resampler.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    if (wanted) convert(nullptr);
    return handed;
}

}  // namespace brivel
