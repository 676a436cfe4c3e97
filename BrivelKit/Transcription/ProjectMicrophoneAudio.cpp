#include "ProjectMicrophoneAudio.h"

#include "AudioFileDecoder.h"
#include "MicTimebase.h"
#include "TranscriptionEngine.h"

#include "EditModel/PackagePath.h"
#include "EditModel/ProjectLimits.h"
#include "EditModel/TrackTimeResolver.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

namespace brivel {
namespace {

// A 32-bit float, mono WAV file.
void writeWav(const std::filesystem::path& file, const std::vector<float>& samples, int rate) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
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
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    if (!out.flush()) throw SpeechRecognitionFailure("cannot write " + file.string());
}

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
        return MicrophoneAudio{*file, MicTimebase::transcriptLeadIn(manifest), false};
    }

    const TrackTimeResolver resolver(manifest, MediaTrackRole::microphone);
    if (resolver.sealedChunks().empty()) throw SpeechRecognitionFailure("the microphone track has no sealed chunk");
    const double origin = std::min(0.0, resolver.sealedChunks().front().sessionStart);
    const double end = resolver.playableSessionEnd();
    // The track is laid out in memory from the chunks' times: times no real take
    // reaches are refused before anything is allocated from them.
    if (!(end - origin <= ProjectLimits::maximumDurationSeconds))
        throw SpeechRecognitionFailure("the microphone chunks span more than " +
                                       std::to_string(static_cast<int>(ProjectLimits::maximumDurationSeconds / 3600)) +
                                       " hours");
    std::vector<float> track(sampleIndex(end - origin), 0.0f);

    std::map<std::string, std::vector<float>> decoded;  // each chunk file is decoded once
    for (const MediaChunkReadRange& piece : resolver.mediaRanges(TimeRange{origin, end})) {
        auto it = decoded.find(piece.chunk.relativePath);
        if (it == decoded.end()) {
            const auto file = PackagePath::resolve(package, piece.chunk.relativePath);
            if (!file) throw SpeechRecognitionFailure("a chunk lies outside the project: " + piece.chunk.relativePath);
            it = decoded.emplace(piece.chunk.relativePath, AudioFileDecoder::decodeMono16k(*file)).first;
        }
        const std::vector<float>& source = it->second;
        std::size_t from = sampleIndex(piece.localStart);
        const std::size_t to = std::min(sampleIndex(piece.localEnd), source.size());
        std::size_t at = sampleIndex(piece.sessionStart - origin);
        for (; from < to && at < track.size(); ++from, ++at) track[at] = source[from];
    }

    std::filesystem::create_directories(scratchFolder);
    std::random_device device;
    const std::filesystem::path file =
        scratchFolder / ("brivel-microphone-" + std::to_string(device()) + std::to_string(device()) + ".wav");
    writeWav(file, track, AudioFileDecoder::sampleRate);
    return MicrophoneAudio{file, MicTimebase::transcriptLeadIn(manifest, origin), true};
}

}  // namespace brivel
