#pragma once
// A microphone file as a coarse loudness envelope for the waveform lane and the
// silence detection: one value per 30 ms (100/3 per second of audio), each the
// loudest absolute sample of its bucket, decoded as mono float at the file's own
// rate (a long file in parts side by side).
//
// Blocks for the decode; call it off the GUI thread.

#include <filesystem>
#include <stop_token>
#include <vector>

namespace brivel {

struct MicSampleReader {
    static constexpr double samplesPerSecond = 100.0 / 3;
    // Files at least twice this long are decoded in parts side by side.
    static constexpr double minimumPartSeconds = 60;
    using Envelope = std::vector<float>;

    // The envelope of a file, decoded now on the calling thread. Throws std::runtime_error
    // when the file cannot be opened or decoded at all. A stop ends the decode early.
    static Envelope readSamples(const std::filesystem::path& file, std::stop_token stop = {});
};

}  // namespace brivel
