/*
 * Encodes interleaved stereo float samples to AAC and writes them into an "ipod" (M4A) container
 * through FFmpeg. The constructor builds the whole chain and writes the header. append buffers
 * input in pending and passes each full encoder frame to encodeBlock, which de-interleaves it into
 * planar floats and sets pts from the running sample count. send pushes frames into the encoder
 * and writes every packet it returns. finish must come last: it encodes the short tail, drains the
 * encoder and writes the trailer, and only then does the destructor keep the file.
 */
#include "RenderEngine/AacFileWriter.h"

#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/RenderError.h"

namespace brivel {

namespace {

constexpr int rate = AudioMixBuilderLive::sampleRate;
constexpr int channelCount = AudioMixBuilderLive::channels;

AVChannelLayout stereoLayout() {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channelCount);
    return layout;
}

}  // namespace

AacFileWriter::AacFileWriter(const std::filesystem::path& file) : path(file) {
    const auto fail = [] { throw RenderError::writerFailed("could not create audio export session"); };
    AVFormatContext* raw = nullptr;
    // Each fail() throws, so a later step runs only if every earlier one succeeded.
    if (avformat_alloc_output_context2(&raw, nullptr, "ipod", file.c_str()) < 0 || !raw) fail();
    output.reset(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) fail();
    encoder.reset(avcodec_alloc_context3(codec));
    encoder->sample_rate = rate;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = AudioMixBuilderLive::bitrate;
    // One tick per sample, so a frame's pts is the index of its first sample; for example, the
    // third 1024-sample block has pts 2048.
    encoder->time_base = AVRational{1, rate};
    const AVChannelLayout stereo = stereoLayout();
    av_channel_layout_copy(&encoder->ch_layout, &stereo);
    // This must be set before avcodec_open2, so that the encoder puts its setup into extradata for
    // containers that store it once.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) fail();
    stream = avformat_new_stream(output.get(), nullptr);
    // Copied from the opened encoder, so frame_size and extradata are already known here.
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) fail();
    stream->time_base = encoder->time_base;
    if (const int rc = avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE); rc < 0)
        throw RenderError::ffmpeg(rc, FailureKind::writeFailed, "could not create the audio file");
    // Set only once the file is open, so the destructor closes pb exactly when it is still open.
    opened = true;
    if (avformat_write_header(output.get(), nullptr) < 0) fail();
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
}

AacFileWriter::~AacFileWriter() {
    if (opened) avio_closep(&output->pb);
    // An unfinished file, including one whose finish threw, is removed after its handle is closed;
    // removal errors are ignored.
    if (!finished) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void AacFileWriter::append(const float* samples, std::int64_t frames) {
    pending.insert(pending.end(), samples, samples + frames * channelCount);
    const int size = encoder->frame_size;
    std::size_t used = 0;
    // Only whole encoder frames are consumed. With frame_size 1024 and 2500 frames pending, two
    // blocks are encoded and 452 frames wait for the next call or for finish.
    while (pending.size() - used >= static_cast<std::size_t>(size) * channelCount) {
        encodeBlock(pending.data() + used, size);
        used += static_cast<std::size_t>(size) * channelCount;
    }
    // Erasing once after the loop keeps the pointers handed to encodeBlock valid while it runs.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
}

void AacFileWriter::finish() {
    if (!pending.empty()) encodeBlock(pending.data(), static_cast<int>(pending.size() / channelCount));
    pending.clear();
    // A null frame drains the encoder, so its buffered packets are written before the trailer.
    send(nullptr);
    if (const int rc = av_write_trailer(output.get()); rc < 0)
        throw RenderError::ffmpeg(rc, FailureKind::writeFailed, "could not write the audio file");
    avio_closep(&output->pb);
    opened = false;
    finished = true;
}

void AacFileWriter::encodeBlock(const float* samples, int frames) {
    // Dropping the previous buffer lets av_frame_get_buffer allocate planes sized for this block.
    av_frame_unref(frame.get());
    frame->nb_samples = frames;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw RenderError::failed(FailureKind::tooLarge, "out of memory for audio");
    for (int c = 0; c < channelCount; ++c) {
        auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
        for (int i = 0; i < frames; ++i) plane[i] = samples[i * channelCount + c];
    }
    frame->pts = written;
    written += frames;
    send(frame.get());
}

void AacFileWriter::send(const AVFrame* input) {
    if (avcodec_send_frame(encoder.get(), input) < 0) throw RenderError::failed(FailureKind::encoderFailed, "audio encoding failed");
    // Stops as soon as the encoder has no packet ready, either because it needs more input or
    // because draining has ended.
    while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
        // The muxer may change stream->time_base while writing the header, so timestamps are
        // converted from the encoder's base.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (const int rc = av_interleaved_write_frame(output.get(), packet.get()); rc < 0)
            throw RenderError::ffmpeg(rc, FailureKind::writeFailed, "could not write the audio file");
    }
}

}  // namespace brivel
