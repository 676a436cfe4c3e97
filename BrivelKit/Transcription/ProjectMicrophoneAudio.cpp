#include "ProjectMicrophoneAudio.h"

#include "AudioFileDecoder.h"
#include "MicTimebase.h"
#include "TranscriptionEngine.h"

#include "EditModel/PackagePath.h"
#include "EditModel/ProjectLimits.h"
#include "EditModel/TrackTimeResolver.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "Foundation/PrintableText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>

namespace brivel {
namespace {

// A 32-bit float, mono WAV file of a length known in advance, written as it goes:
// no more than one block of the track is held at a time.
class WavWriter {
public:
    WavWriter(const std::filesystem::path& file, int rate, std::size_t samples)
        : path(file), out(file, std::ios::binary | std::ios::trunc), total(samples) {
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const auto dataBytes = static_cast<std::uint32_t>(samples * sizeof(float));
        out.write("RIFF", 4);
        u32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(3);  // IEEE float
        u16(1);
        u32(static_cast<std::uint32_t>(rate));
        u32(static_cast<std::uint32_t>(rate) * 4);
        u16(4);
        u16(32);
        out.write("data", 4);
        u32(dataBytes);
    }

    std::size_t position() const { return written; }

    // Silence up to sample `index` (no further than the end).
    void silenceUntil(std::size_t index) {
        static const std::vector<float> zeros(16384, 0.0f);
        index = std::min(index, total);
        while (written < index) {
            const std::size_t n = std::min(zeros.size(), index - written);
            put(zeros.data(), n);
        }
    }

    // As many of `samples` as fit before the end.
    void write(const float* samples, std::size_t count) { put(samples, std::min(count, total - written)); }

    void finish() {
        silenceUntil(total);
        if (!out.flush()) throw SpeechRecognitionFailure("cannot write " + path.string());
    }

private:
    void put(const float* samples, std::size_t count) {
        out.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(count * sizeof(float)));
        written += count;
    }

    std::filesystem::path path;
    std::ofstream out;
    std::size_t total;
    std::size_t written = 0;
};

// Silence between chunks beyond the sound they hold that is still laid out: a
// microphone that failed for a while in a short take.
constexpr double longestUnexplainedSilence = 60;

std::size_t sampleIndex(double seconds) {
    const double index = std::floor(seconds * AudioFileDecoder::sampleRate + 0.5);
    return index > 0 ? static_cast<std::size_t>(index) : 0;
}

}  // namespace

MicrophoneAudio ProjectMicrophoneAudio::prepare(const std::filesystem::path& package, const ProjectManifest& manifest,
                                                const std::filesystem::path& scratchFolder) {
    if (!manifest.hasChunkTimeline(MediaTrackRole::microphone)) {
        if (!manifest.micFile) throw SpeechRecognitionFailure("the project has no microphone track");
        const auto file = PackagePath::resolve(package, *manifest.micFile);
        if (!file) throw SpeechRecognitionFailure("the microphone file lies outside the project: " + *manifest.micFile);
        return MicrophoneAudio{*file, MicTimebase::transcriptLeadIn(manifest), false, {}};
    }

    const TrackTimeResolver claimed(manifest, MediaTrackRole::microphone);
    if (claimed.sealedChunks().empty()) throw SpeechRecognitionFailure("the microphone track has no sealed chunk");

    // Each chunk lasts no longer than the sound it decodes to, whatever its descriptor
    // says, so the track below is sized from real sound. A chunk is measured by decoding
    // it without keeping its sound, no further than its descriptors could play it.
    MicrophoneAudio result;
    std::map<std::string, double> claimedSeconds;
    for (const MediaChunkDescriptor& chunk : claimed.sealedChunks())
        claimedSeconds[chunk.relativePath] = std::max(claimedSeconds[chunk.relativePath], chunk.mediaDuration);
    std::map<std::string, std::optional<double>> soundSeconds;  // none: unreadable
    std::vector<MediaChunkDescriptor> measured;
    for (const MediaChunkDescriptor& chunk : claimed.sealedChunks()) {
        auto it = soundSeconds.find(chunk.relativePath);
        if (it == soundSeconds.end()) {
            std::optional<double> seconds;
            try {
                const auto file = PackagePath::resolve(package, chunk.relativePath);
                if (!file) throw SpeechRecognitionFailure("the chunk lies outside the project");
                const double playable =
                    std::min(claimedSeconds[chunk.relativePath], ProjectLimits::maximumDurationSeconds);
                const std::size_t wanted = sampleIndex(playable) + 1;
                std::size_t counted = 0;
                AudioFileDecoder::decodeMono16k(*file, [&](const float*, std::size_t count) {
                    counted += count;
                    return counted < wanted;
                });
                if (counted == 0) throw SpeechRecognitionFailure("the chunk holds no sound");
                seconds = static_cast<double>(counted) / AudioFileDecoder::sampleRate;
            } catch (const std::exception& error) {
                seconds.reset();
                result.skipped.push_back(chunk.relativePath + ": " + error.what());
                FileLog::log("ProjectMicrophoneAudio: microphone chunk left out, " + printableText(result.skipped.back()));
            }
            it = soundSeconds.emplace(chunk.relativePath, seconds).first;
        }
        if (!it->second) continue;
        MediaChunkDescriptor real = chunk;
        real.mediaDuration = std::min(chunk.mediaDuration, *it->second);
        measured.push_back(std::move(real));
    }

    const TrackTimeResolver resolver(measured);
    if (resolver.sealedChunks().empty()) {
        std::string why = "no microphone chunk holds readable sound";
        for (const std::string& reason : result.skipped) why += "; " + reason;
        throw SpeechRecognitionFailure(why);
    }
    const double origin = std::min(0.0, resolver.sealedChunks().front().sessionStart);
    const double end = resolver.playableSessionEnd();
    const std::vector<MediaChunkReadRange> pieces = resolver.mediaRanges(TimeRange{origin, end});
    // Gaps between chunks are laid out as silence: a track spanning more than any take,
    // or one whose chunks claim far more silence between them than the sound they
    // hold, is refused before anything is written.
    if (!(end - origin <= ProjectLimits::maximumDurationSeconds))
        throw SpeechRecognitionFailure("the microphone chunks span more than " +
                                       std::to_string(static_cast<int>(ProjectLimits::maximumDurationSeconds / 3600)) +
                                       " hours");
    double sound = 0;
    for (const MediaChunkReadRange& piece : pieces) sound += std::max(piece.localEnd - piece.localStart, 0.0);
    const double silence = end - origin - sound;
    if (silence > sound + longestUnexplainedSilence)
        throw SpeechRecognitionFailure("the microphone chunks leave " + NumberFormat::fixed(silence, 0) +
                                       " s of silence between them, far more than the " + NumberFormat::fixed(sound, 0) +
                                       " s of sound they hold");

    std::filesystem::create_directories(scratchFolder);
    std::random_device device;
    result.file = scratchFolder / ("brivel-microphone-" + std::to_string(device()) + std::to_string(device()) + ".wav");
    try {
        WavWriter wav(result.file, AudioFileDecoder::sampleRate, sampleIndex(end - origin));
        for (const MediaChunkReadRange& piece : pieces) {
            const std::size_t at = sampleIndex(piece.sessionStart - origin);
            wav.silenceUntil(at);
            // Where rounding let this piece start before the samples written so far, it starts later.
            const std::size_t from = sampleIndex(piece.localStart) + (wav.position() - std::min(at, wav.position()));
            const std::size_t to = sampleIndex(piece.localEnd);
            if (from >= to) continue;
            // The chunk's sound streams into the file: no more than a block is held.
            std::size_t index = 0;
            AudioFileDecoder::decodeMono16k(*PackagePath::resolve(package, piece.chunk.relativePath),
                                            [&](const float* samples, std::size_t count) {
                                                const std::size_t first = std::max(index, from);
                                                const std::size_t last = std::min(index + count, to);
                                                if (first < last) wav.write(samples + (first - index), last - first);
                                                index += count;
                                                return index < to;
                                            });
        }
        wav.finish();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(result.file, ignored);
        throw;
    }
    result.leadIn = MicTimebase::transcriptLeadIn(manifest, origin);
    result.assembled = true;
    return result;
}

}  // namespace brivel
