#include "VoiceoverFileWriter.h"

#include "RenderEngine/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <vector>

namespace brivel {

namespace {

[[noreturn]] void fail(const std::string& what, int code) {
    throw VoiceoverWriteError(what + ": " + Ffmpeg::errorText(code));
}

}  // namespace

struct VoiceoverFileWriter::Context {
    FormatOutputPtr output;
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame;
    std::vector<float> pending;  // samples not yet a whole encoder frame
    std::int64_t nextPts = 0;
    bool headerWritten = false;
};

VoiceoverFileWriter::VoiceoverFileWriter(const std::filesystem::path& file) : context(std::make_unique<Context>()) {
    Context& c = *context;
    AVFormatContext* made = nullptr;
    int code = avformat_alloc_output_context2(&made, nullptr, "ipod", file.c_str());
    c.output.reset(made);
    if (code < 0 || !c.output) fail("the voice-over file cannot be made", code);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw VoiceoverWriteError("no AAC encoder");
    c.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext& e = *c.encoder;
    e.sample_rate = sampleRate;
    e.sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.bit_rate = bitRate;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&e.ch_layout, &mono);
    e.time_base = AVRational{1, sampleRate};
    if (c.output->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(&e, codec, nullptr)) < 0) fail("the AAC encoder cannot start", code);

    c.stream = avformat_new_stream(c.output.get(), nullptr);
    if (!c.stream) throw VoiceoverWriteError("the voice-over file cannot be made");
    avcodec_parameters_from_context(c.stream->codecpar, &e);
    c.stream->time_base = e.time_base;

    if ((code = avio_open(&c.output->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0)
        fail("the voice-over file cannot be written", code);
    AVDictionary* options = nullptr;
    // Self-contained fragments that we cut ourselves. The movie header goes out with the
    // first fragment, once the encoder's first packet is known: its edit list then skips the
    // AAC priming, so the voice starts at the file's time 0 and not 1024 samples late.
    av_dict_set(&options, "movflags", "delay_moov+default_base_moof+frag_custom", 0);
    code = avformat_write_header(c.output.get(), &options);
    av_dict_free(&options);
    if (code < 0) fail("the voice-over file cannot be written", code);
    c.headerWritten = true;
    avio_flush(c.output->pb);

    c.frame.reset(av_frame_alloc());
    c.frame->format = e.sample_fmt;
    c.frame->nb_samples = e.frame_size;
    c.frame->sample_rate = sampleRate;
    av_channel_layout_copy(&c.frame->ch_layout, &e.ch_layout);
    if ((code = av_frame_get_buffer(c.frame.get(), 0)) < 0) fail("no memory for the voice-over", code);
}

VoiceoverFileWriter::~VoiceoverFileWriter() {
    if (!finished && context && context->headerWritten) {
        try {
            finish();
        } catch (const VoiceoverWriteError&) {
        }
    }
}

void VoiceoverFileWriter::append(std::span<const float> samples) {
    Context& c = *context;
    c.pending.insert(c.pending.end(), samples.begin(), samples.end());
    written += static_cast<std::int64_t>(samples.size());
    encode(false);
    if (written - fragmentStart >= static_cast<std::int64_t>(fragmentSeconds * sampleRate)) cutFragment();
}

void VoiceoverFileWriter::encode(bool flush) {
    Context& c = *context;
    AVCodecContext& e = *c.encoder;
    const std::size_t frameSize = static_cast<std::size_t>(e.frame_size);
    std::size_t used = 0;
    auto drain = [&] {
        for (;;) {
            const int code = avcodec_receive_packet(&e, c.packet.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) fail("the voice-over cannot be encoded", code);
            av_packet_rescale_ts(c.packet.get(), e.time_base, c.stream->time_base);
            c.packet->stream_index = c.stream->index;
            const int written = av_interleaved_write_frame(c.output.get(), c.packet.get());
            if (written < 0) fail("the voice-over cannot be written", written);
        }
    };
    while (c.pending.size() - used >= frameSize || (flush && c.pending.size() > used)) {
        const std::size_t count = std::min(frameSize, c.pending.size() - used);
        int code = av_frame_make_writable(c.frame.get());
        if (code < 0) fail("no memory for the voice-over", code);
        float* data = reinterpret_cast<float*>(c.frame->data[0]);
        std::copy_n(c.pending.data() + used, count, data);
        std::fill(data + count, data + frameSize, 0.0f);
        c.frame->pts = c.nextPts;
        c.nextPts += static_cast<std::int64_t>(count);
        used += count;
        if ((code = avcodec_send_frame(&e, c.frame.get())) < 0) fail("the voice-over cannot be encoded", code);
        drain();
    }
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (flush) {
        avcodec_send_frame(&e, nullptr);
        drain();
    }
}

void VoiceoverFileWriter::cutFragment() {
    Context& c = *context;
    const int code = av_write_frame(c.output.get(), nullptr);  // closes the fragment under way
    if (code < 0) fail("the voice-over cannot be written", code);
    avio_flush(c.output->pb);
    fragmentStart = written;
}

void VoiceoverFileWriter::finish() {
    if (finished) return;
    finished = true;
    Context& c = *context;
    encode(true);
    const int code = av_write_trailer(c.output.get());
    avio_closep(&c.output->pb);
    if (code < 0) fail("the voice-over cannot be finished", code);
}

}  // namespace brivel
