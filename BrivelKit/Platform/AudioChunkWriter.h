#pragma once
// An audio chunk file: FFmpeg's AAC encoder into M4A (or the container of the
// file's extension), kept on the capture clock.

#include "FFmpegChunkWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace brivel {

class AudioChunkWriter final : public FFmpegChunkWriter {
public:
    AudioChunkWriter(const std::filesystem::path& file, const AudioChunkFormat& settings);

    bool append(const MediaSample& sample) override;

private:
    // Appends `count` frames of the block from frame `from` (silence without a block).
    void push(const AudioBlock* block, std::int64_t from, std::int64_t count);
    bool encodeWholeFrames();
    bool encodePending(int count);
    void flushEncoder() override;

    CodecContextPtr ownedEncoder;
    int channels = 1;
    int frameSize = 1024;
    std::int64_t tolerance = 960;
    std::vector<std::vector<float>> pending;  // planar samples not yet encoded
    std::int64_t queuedTotal = 0;             // frames placed in the file so far, silence included
    std::int64_t encodedTotal = 0;
};

}  // namespace brivel
