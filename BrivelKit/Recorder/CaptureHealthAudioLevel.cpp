/*
 * Measures the peak level of PCM audio. The buffer overload checks the format and the data and
 * trims the data to 4096 bytes. The byte overload then scans every whole sample.
 */
#include "CaptureHealthAudioLevel.h"

#include <cmath>
#include <cstring>

namespace brivel {

std::optional<double> CaptureHealthAudioLevel::peak(const AudioBufferView& buffer) {
    if (!buffer.format || !buffer.format->isLinearPCM) return std::nullopt;
    if (!buffer.data) return std::nullopt;
    const auto data = *buffer.data;
    if (data.empty()) return 0.0;
    const std::size_t length = data.size() < 4096 ? data.size() : 4096;
    return peak(data.first(length), buffer.format->bitsPerChannel, buffer.format->isFloat);
}

std::optional<double> CaptureHealthAudioLevel::peak(std::span<const std::uint8_t> bytes, int bitsPerSample,
                                                    bool isFloat) {
    // 24-bit audio has width 3 and gives nothing.
    if (bitsPerSample < 8) return std::nullopt;
    const int width = bitsPerSample / 8;
    if (width != 2 && width != 4) return std::nullopt;
    double peakValue = 0;
    // Steps one sample width at a time, so a trailing partial sample is never read.
    for (std::size_t offset = 0; offset + static_cast<std::size_t>(width) <= bytes.size(); offset += width) {
        double value = 0;
        // With the float flag set and a 16-bit width, the samples go to the integer branch.
        if (isFloat && width == 4) {
            float f;
            std::memcpy(&f, bytes.data() + offset, sizeof f);
            value = std::fabs(static_cast<double>(f));
        } else if (width == 2) {
            std::int16_t s;
            std::memcpy(&s, bytes.data() + offset, sizeof s);
            // Example: -16384 gives 16384 / 32767, about 0.5. -32768 comes out slightly above 1
            // and is capped at the end.
            value = std::fabs(static_cast<double>(s)) / 32767.0;
        } else {
            std::int32_t s;
            std::memcpy(&s, bytes.data() + offset, sizeof s);
            value = std::fabs(static_cast<double>(s)) / 2147483647.0;
        }
        if (std::isfinite(value) && value >= peakValue) peakValue = value;
    }
    return peakValue < 1 ? peakValue : 1.0;
}

}  // namespace brivel
