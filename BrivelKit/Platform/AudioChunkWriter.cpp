#include "AudioChunkWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Foundation/VideoFrame.h"

#include <algorithm>

namespace brivel {

AudioChunkWriter::AudioChunkWriter(const std::filesystem::path& file, const AudioChunkFormat& settings, Layout layout) {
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
    addStream(*encoder);
    if (layout == Layout::fragments) {
        AVDictionary* options = nullptr;
        // Self-contained fragments that we cut ourselves. The movie header goes out with the
        // first fragment, once the encoder's first packet is known: its edit list then skips the
        // AAC priming, so the sound starts at the file's time 0 and not a frame late.
        av_dict_set(&options, "movflags", "delay_moov+default_base_moof+frag_custom", 0);
        try {
            writeHeader(&options);
        } catch (...) {
            av_dict_free(&options);
            throw;
        }
        av_dict_free(&options);
    } else {
        writeHeader();
    }
    channels = encoder->ch_layout.nb_channels;
    frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    pending.assign(channels, {});
    tolerance = settings.sampleRate / 50;
}

bool AudioChunkWriter::append(const MediaSample& sample) {
    if (failed) return false;
    if (!sample.audio || !sample.presentationTime) return setError("not a timed audio block");
    const AudioBlock& block = *sample.audio;
    if (block.sampleRate != encoder->sample_rate) return setError("unexpected sample rate");
    if (block.channels < 1) return setError("audio block without channels");
    const std::int64_t frames = block.frameCount();

    // Keep the file on the capture clock: a block that starts later than the
    // samples so far reach (samples lost on the way) is preceded by silence,
    // one that starts earlier loses its overlap.
    const std::int64_t target = av_rescale(sample.presentationTime->count(), encoder->sample_rate, nanosecondsPerSecond.count());
    std::int64_t skip = 0;
    if (target - queuedTotal > tolerance) {
        push(nullptr, channels, 0, target - queuedTotal);
    } else if (queuedTotal - target > tolerance) {
        skip = std::min(frames, queuedTotal - target);
    }
    push(block.samples.data(), block.channels, skip, frames - skip);
    return encodeWholeFrames();
}

bool AudioChunkWriter::appendSamples(const float* samples, int sourceChannels, std::int64_t frames) {
    if (failed) return false;
    if (sourceChannels < 1 || frames < 0 || (frames > 0 && !samples)) return setError("not a block of samples");
    push(samples, sourceChannels, 0, frames);
    return encodeWholeFrames();
}

void AudioChunkWriter::push(const float* samples, int sourceChannels, std::int64_t from, std::int64_t count) {
    if (count <= 0) return;
    for (int c = 0; c < channels; ++c) {
        std::vector<float>& out = pending[c];
        const std::size_t base = out.size();
        out.resize(base + static_cast<std::size_t>(count), 0.0f);
        if (!samples) continue;
        for (std::int64_t i = 0; i < count; ++i) {
            const float* frame = samples + (from + i) * sourceChannels;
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

bool AudioChunkWriter::encodeWholeFrames() {
    // The encoded samples leave the front of the queue once, after the loop: a long block
    // appended at once (a whole mix) is not moved up again for every frame encoded.
    std::size_t from = 0;
    bool encoded = true;
    while (pending[0].size() - from >= static_cast<std::size_t>(frameSize)) {
        if (!encodePending(from, frameSize)) {
            encoded = false;
            break;
        }
        from += static_cast<std::size_t>(frameSize);
    }
    for (std::vector<float>& plane : pending) plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(from));
    return encoded;
}

bool AudioChunkWriter::encodePending(std::size_t from, int count) {
    VideoFramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    frame->nb_samples = count;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return setError("out of memory for audio");
    for (int c = 0; c < channels; ++c) {
        const auto first = pending[c].begin() + static_cast<std::ptrdiff_t>(from);
        std::copy(first, first + count, reinterpret_cast<float*>(frame->data[c]));
    }
    frame->pts = encodedTotal;
    encodedTotal += count;
    return encode(frame.get());
}

void AudioChunkWriter::flushEncoder() {
    const int rest = static_cast<int>(pending[0].size());
    if (rest > 0) {
        const bool smallLastFrame = encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        if (!smallLastFrame) push(nullptr, channels, 0, frameSize - rest);
        const bool encoded = encodePending(0, smallLastFrame ? rest : frameSize);
        for (std::vector<float>& plane : pending) plane.clear();
        if (!encoded) return;
    }
    encode(nullptr);
}

}  // namespace brivel
