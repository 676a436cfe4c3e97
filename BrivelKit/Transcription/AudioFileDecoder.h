#pragma once
// Decodes any audio file FFmpeg reads into the speech engine's input: 16 kHz mono float.

#include <filesystem>
#include <string>
#include <vector>

namespace brivel {

struct AudioFileDecoder {
    static constexpr int sampleRate = 16000;

    // The first audio stream, downmixed and resampled. Throws SpeechRecognitionFailure
    // when the file cannot be opened or holds no decodable audio stream.
    static std::vector<float> decodeMono16k(const std::filesystem::path& file);
};

}  // namespace brivel
