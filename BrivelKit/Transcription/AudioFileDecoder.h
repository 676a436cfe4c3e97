#pragma once
// Decodes any audio file FFmpeg reads into the speech engine's input: 16 kHz mono float.
//
// The file's rate is checked before anything is decoded: sound recorded at fewer
// than 8000 samples a second (or more than 768000) is no microphone's, and a few
// bytes of it would decode to hours.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brivel {

struct AudioFileDecoder {
    static constexpr int sampleRate = 16000;
    static constexpr int lowestRate = 8000;
    static constexpr int highestRate = 768000;

    // The first audio stream, downmixed and resampled. Throws SpeechRecognitionFailure
    // when the file cannot be opened or holds no decodable audio stream.
    static std::vector<float> decodeMono16k(const std::filesystem::path& file);

    // The same, handed to `sink` block by block as it is decoded, nothing held; `sink`
    // returns false to stop there. Stops past the longest take as decodeMono16k does.
    // Returns the samples handed over.
    using Sink = std::function<bool(const float* samples, std::size_t count)>;
    static std::size_t decodeMono16k(const std::filesystem::path& file, const Sink& sink);
};

}  // namespace brivel
