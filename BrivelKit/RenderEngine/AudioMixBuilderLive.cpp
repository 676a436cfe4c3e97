/*
 * Builds the exported audio mix. Source files are decoded whole to 48 kHz interleaved stereo, cut
 * into track pieces by placeTrackSound, retimed through a loaded tempo module when needed, scaled
 * by volume, summed and written as AAC through AudioChunkWriter. DecodedFileCache keeps the three
 * most recently used decodes, so consecutive insertions reuse them. readTrack makes a fresh cache
 * on every call, while TrackReader keeps one across calls. write walks the insertions in order and
 * sums them into a pending window, flushing each frame that no later insertion can reach.
 * Cancellation is checked before each insertion and again before finishing.
 */
#include "RenderEngine/AudioMixBuilderLive.h"

#include "Foundation/FileLog.h"
#include "Platform/AudioChunkWriter.h"
#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/ModuleLoader.h"
#include "RenderEngine/TrackSoundPlacement.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace brivel {

namespace {

constexpr int rate = AudioMixBuilderLive::sampleRate;
constexpr int channelCount = AudioMixBuilderLive::channels;

std::int64_t framesFor(double seconds) { return soundFramesFor(seconds, rate); }

AVChannelLayout stereoLayout() {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channelCount);
    return layout;
}

// A file's first audio stream decoded to interleaved stereo at 48 kHz, placed on its file time.
struct DecodedAudio {
    // File time t maps to frame round((t - start) * rate) in samples.
    double start = 0;  // file time of the first sample
    std::vector<float> samples;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channelCount; }
};

// Any failure to open or set up returns an empty result, and a resampler that cannot be built
// discards everything decoded so far. A packet the decoder refuses is skipped.
DecodedAudio decodeFile(const std::filesystem::path& file) {
    DecodedAudio result;
    FormatInputPtr input = Ffmpeg::openSoundInput(file);
    if (!input) return result;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return result;
    AVStream* stream = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return result;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return result;
    // Lets the decoder express best_effort_timestamp in stream units, which start is computed
    // from.
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return result;

    SwrContextPtr resampler;
    bool started = false;
    AVChannelLayout stereo = stereoLayout();
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    const auto convert = [&](const AVFrame* decoded) {
        // The resampler is built from the first decoded frame's layout, format and rate, then
        // reused for every later frame.
        if (!resampler) {
            SwrContext* raw = nullptr;
            AVChannelLayout from = decoded->ch_layout;
            // A mono microphone sounds on both sides at its own level (not 3 dB down).
            static const double monoToStereo[] = {1.0, 1.0};
            const int made = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, rate, &from,
                                                 static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate,
                                                 0, nullptr);
            SwrContextPtr opened(raw);
            // A mono source gets an explicit one-in, two-out matrix; other layouts use
            // swresample's own mapping to stereo.
            if (made < 0 || (from.nb_channels == 1 && swr_set_matrix(opened.get(), monoToStereo, 1) < 0) ||
                swr_init(opened.get()) < 0) {
                return false;
            }
            resampler = std::move(opened);
        }
        // A null frame passes zero input frames, which flushes the samples the resampler still
        // holds.
        const int inFrames = decoded ? decoded->nb_samples : 0;
        // The vector grows by this bound plus slack, then shrinks to what swr_convert produced, so
        // a negative result appends nothing.
        const int capacity = swr_get_out_samples(resampler.get(), inFrames) + 32;
        const std::size_t offset = result.samples.size();
        result.samples.resize(offset + static_cast<std::size_t>(capacity) * channelCount);
        auto* out = reinterpret_cast<uint8_t*>(result.samples.data() + offset);
        const int produced = swr_convert(resampler.get(), &out, capacity,
                                         decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                         inFrames);
        result.samples.resize(offset + static_cast<std::size_t>(std::max(produced, 0)) * channelCount);
        return true;
    };
    const auto drain = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // Only the first frame sets start, taking best_effort_timestamp, then pts, then 0. For
            // example, pts 1024 in a 1/48000 base gives about 0.0213 s.
            if (!started) {
                std::int64_t pts = frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = frame->pts;
                result.start = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(stream->time_base);
                started = true;
            }
            if (!convert(frame.get())) return false;
            av_frame_unref(frame.get());
        }
        return true;
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            // A damaged packet is skipped; the rest of the file still plays.
            if (avcodec_send_packet(decoder.get(), packet.get()) >= 0 && !drain()) {
                av_packet_unref(packet.get());
                return {};
            }
        }
        av_packet_unref(packet.get());
    }
    // A null packet drains the decoder's last frames; convert(nullptr) then empties the resampler.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    if (resampler) convert(nullptr);
    return result;
}

// The last few decoded files: consecutive insertions mostly read the same chunks.
class DecodedFileCache {
public:
    // A hit is moved to the front, so the front always holds the most recently used file.
    const DecodedAudio& get(const std::filesystem::path& file) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == file) {
                entries.splice(entries.begin(), entries, it);
                return entries.front().second;
            }
        }
        DecodedAudio decoded = decodeFile(file);
        // An empty decode is cached too, so an unreadable file is logged and decoded only once
        // while it stays among the last three.
        if (decoded.samples.empty()) FileLog::log("AudioMixBuilderLive.readTrack: no audio could be read from " + file.filename().string());
        entries.emplace_front(file, std::move(decoded));
        // Only three entries are kept, so a reference returned by get stays valid only until a
        // later get evicts its entry.
        if (entries.size() > 3) entries.pop_back();
        return entries.front().second;
    }

private:
    std::list<std::pair<std::filesystem::path, DecodedAudio>> entries;
};

std::vector<float> readTrackWith(DecodedFileCache& cache, const CompositionTrack& track, double fileStart,
                                 double duration) {
    return placeTrackSound(track, fileStart, duration, rate, channelCount, [&](const TrackSoundPiece& piece) {
        const DecodedAudio& audio = cache.get(piece.file);
        // First source frame of the piece; for example, fileTime 2.5 s with start 0.5 s gives
        // frame 96000.
        const std::int64_t fileFirst = static_cast<std::int64_t>(std::llround((piece.fileTime - audio.start) * rate));
        for (std::int64_t k = 0; k < piece.frames; ++k) {
            const std::int64_t source = fileFirst + k;
            // Frames before the decoded audio or past its end leave out as placeTrackSound
            // provided it.
            if (source < 0 || source >= audio.frames()) continue;
            for (int c = 0; c < channelCount; ++c)
                piece.out[k * channelCount + c] = audio.samples[static_cast<std::size_t>(source * channelCount + c)];
        }
    });
}

}  // namespace

// Each call builds a new cache, so every file is decoded again; TrackReader keeps its cache
// between reads.
std::vector<float> AudioMixBuilderLive::readTrack(const CompositionTrack& track, double fileStart, double duration) {
    DecodedFileCache cache;
    return readTrackWith(cache, track, fileStart, duration);
}

struct AudioMixBuilderLive::TrackReader::Cache {
    DecodedFileCache files;
};

AudioMixBuilderLive::TrackReader::TrackReader() : cache(std::make_unique<Cache>()) {}

AudioMixBuilderLive::TrackReader::~TrackReader() = default;

std::vector<float> AudioMixBuilderLive::TrackReader::read(const CompositionTrack& track, double fileStart,
                                                          double duration) {
    return readTrackWith(cache->files, track, fileStart, duration);
}

std::vector<float> AudioMixBuilderLive::changeTempo(const std::vector<float>& samples, double speed) {
    // A non-finite speed counts as unchanged; any other speed is held to 0.25–4.
    if (!std::isfinite(speed)) speed = 1;
    speed = std::clamp(speed, 0.25, 4.0);
    const std::int64_t inFrames = static_cast<std::int64_t>(samples.size()) / channelCount;
    // Output length follows the speed: 48000 frames at speed 2 give 24000, and at 0.25 they give
    // 192000. Every result is cut or zero-padded to this length.
    const std::int64_t wanted = static_cast<std::int64_t>(std::llround(static_cast<double>(inFrames) / speed));
    // Speed 1 or empty input skips the module; at speed 1 wanted equals inFrames, and empty input
    // yields an empty vector.
    if (std::abs(speed - 1) < 1e-9 || inFrames == 0) {
        std::vector<float> copy = samples;
        copy.resize(static_cast<std::size_t>(wanted) * channelCount, 0.0f);
        return copy;
    }

    // atempo takes 0.5 ... 100 per instance: 0.25 ... 0.5 runs as two halves.
    const std::vector<double> tempos = speed < 0.5 ? std::vector<double>{0.5, speed / 0.5} : std::vector<double>{speed};
    const TempoModule* module = ModuleLoader<TempoModule>::module();
    std::optional<std::vector<float>> out = module ? module->changeTempo(samples, rate, tempos) : std::nullopt;
    // A missing module or a failed run logs the loader's reason, if one was recorded, before
    // throwing.
    if (!out) {
        if (const auto why = ModuleLoader<TempoModule>::failure()) FileLog::log("AudioMixBuilderLive: " + *why);
        throw RenderError::writerFailed("could not change the tempo of the audio");
    }
    out->resize(static_cast<std::size_t>(wanted) * channelCount, 0.0f);
    return std::move(*out);
}

namespace {

// The mix's file, AAC in M4A by the one AAC writer; its failures as the export's, and a file not
// finished is removed.
class MixFile {
public:
    // Writer construction errors become a RenderError after the partly created file is removed.
    explicit MixFile(const std::filesystem::path& file) {
        try {
            writer = std::make_unique<AudioChunkWriter>(
                file, AudioChunkFormat{rate, channelCount, AudioMixBuilderLive::bitrate});
        } catch (const MediaChunkWriterError& error) {
            // A file begun but not started (its header refused) goes too.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            throw RenderError::ffmpeg(error.code, FailureKind::writeFailed, "could not create the audio file: " + error.message);
        }
    }
    // Reached unfinished when write throws or is cancelled, and the writer is then cancelled.
    ~MixFile() {
        if (!finished) writer->cancel();
    }
    MixFile(const MixFile&) = delete;
    MixFile& operator=(const MixFile&) = delete;

    void append(const float* samples, std::int64_t frames) {
        if (!writer->appendSamples(samples, channelCount, frames)) fail();
    }
    void finish() {
        // Cleared again when finish fails, so the destructor still cancels the writer.
        finished = true;
        if (!writer->finish()) {
            finished = false;
            fail();
        }
    }

private:
    [[noreturn]] void fail() const {
        throw RenderError::ffmpeg(writer->errorCode(), FailureKind::writeFailed,
                                  "could not write the audio file: " + writer->error().value_or(std::string()));
    }

    std::unique_ptr<AudioChunkWriter> writer;
    bool finished = false;
};

}  // namespace

void AudioMixBuilderLive::write(const std::vector<AudioInsertion>& insertions, const Sources& sources,
                                const AudioMixState& settings, double duration, const std::filesystem::path& output,
                                const std::function<bool()>& isCancelled) {
    const AudioMixState mix = AudioMixState::effective(settings);
    const float systemVolume = mix.systemMuted ? 0.0f : static_cast<float>(mix.systemGain);
    const float micVolume = mix.microphoneMuted ? 0.0f : static_cast<float>(mix.microphoneGain);
    // Caps every flush and insertion, so the mix is exactly this many frames long.
    const std::int64_t totalFrames = framesFor(duration);

    MixFile writer(output);
    DecodedFileCache cache;

    // Output frames [base, base + pending/2) are still being summed; earlier ones are written.
    std::int64_t base = 0;
    std::vector<float> pending;
    // Clamps the summed samples to [-1, 1] and writes frames up to until, padding with silence
    // where nothing was summed. For example, base 0, until 4800 and 1000 pending frames write 3800
    // silent frames after the summed ones.
    const auto flushTo = [&](std::int64_t until) {
        until = std::min(until, totalFrames);
        if (until <= base) return;
        const std::int64_t count = until - base;
        pending.resize(std::max(pending.size(), static_cast<std::size_t>(count) * channelCount), 0.0f);
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) * channelCount; ++i)
            pending[i] = std::clamp(pending[i], -1.0f, 1.0f);
        writer.append(pending.data(), count);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count * channelCount));
        base = until;
    };

    // Everything before the earliest start of the insertions still to come is final.
    std::vector<double> earliestAfter(insertions.size() + 1, std::numeric_limits<double>::infinity());
    // Suffix minima of the start times; starts of 5, 2 and 8 give 2, 2, 8 and infinity.
    for (std::size_t i = insertions.size(); i-- > 0;) earliestAfter[i] = std::min(earliestAfter[i + 1], insertions[i].at);

    for (std::size_t i = 0; i < insertions.size(); ++i) {
        if (isCancelled && isCancelled()) throw RenderCancelled();
        // Frames before earliestAfter[i] can no longer receive samples, so they are written now.
        flushTo(framesFor(std::max(earliestAfter[i], 0.0)));
        const AudioInsertion& insertion = insertions[i];
        const bool isScreen = insertion.track == AudioTrackKind::screenAudio;
        const CompositionTrack* track = isScreen ? sources.screenAudio : sources.mic;
        // Narration is not screen audio, so it takes the microphone volume.
        if (insertion.track == AudioTrackKind::narration) track = sources.narration;
        const float volume = isScreen ? systemVolume : micVolume;
        if (!track || insertion.muted || volume == 0.0f) continue;
        // Zero, negative or NaN durations add nothing.
        if (!(insertion.duration > 0) || !(insertion.outputDuration > 0)) continue;

        std::vector<float> piece = readTrackWith(cache, *track, insertion.fileStart, insertion.duration);
        if (std::abs(insertion.outputDuration - insertion.duration) > 1e-6)
            piece = changeTempo(piece, insertion.duration / insertion.outputDuration);
        const std::int64_t at = framesFor(std::max(insertion.at, 0.0));
        const std::int64_t frames = std::min(static_cast<std::int64_t>(piece.size()) / channelCount,
                                             framesFor(insertion.outputDuration));
        const std::int64_t end = std::min(at + frames, totalFrames);
        // Skips a piece that starts at or after the end of the mix.
        if (end <= std::max(at, base)) continue;
        const std::size_t needed = static_cast<std::size_t>(end - base) * channelCount;
        if (pending.size() < needed) pending.resize(needed, 0.0f);
        // Adds the scaled piece into the window; sample k sits at offset k - base in pending and
        // at k - at in piece.
        for (std::int64_t k = std::max(at, base); k < end; ++k)
            for (int c = 0; c < channelCount; ++c)
                pending[static_cast<std::size_t>((k - base) * channelCount + c)] +=
                    volume * piece[static_cast<std::size_t>((k - at) * channelCount + c)];
    }
    // Writes the rest, padding with silence up to totalFrames.
    flushTo(totalFrames);
    if (isCancelled && isCancelled()) throw RenderCancelled();
    writer.finish();
}

}  // namespace brivel
