#pragma once
// The peak level of a buffer of linear PCM audio, for the audio-level health events.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace brivel {

// A captured audio buffer as the health meter sees it: its stream format, when
// known, and its bytes, when readable.
struct AudioBufferView {
    struct Format {
        bool isLinearPCM = true;  // false for any compressed or unknown encoding
        bool isFloat = false;
        int bitsPerChannel = 16;
    };
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
};

struct CaptureHealthAudioLevel {
    // Peak of at most the first 4096 bytes, 0...1. Empty data gives 0; no format,
    // a format that is not linear PCM, or no data give nothing.
    static std::optional<double> peak(const AudioBufferView& buffer);

    // Samples in machine byte order, channels not told apart: 16-bit integers over
    // 32767, 32-bit integers over 2147483647, 32-bit floats as they are (non-finite
    // values skipped); capped at 1. Any other sample width gives nothing.
    static std::optional<double> peak(std::span<const std::uint8_t> bytes, int bitsPerSample, bool isFloat);
};

}  // namespace brivel
