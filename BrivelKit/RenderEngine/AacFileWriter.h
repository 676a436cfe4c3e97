#pragma once
// AAC in an M4A file (48 kHz stereo at the audio mix's bit rate), fed
// interleaved stereo samples in any amounts. Throws RenderError::writerFailed;
// a file that was not finished is removed.

#include "RenderEngine/FfmpegSupport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace brivel {

class AacFileWriter {
public:
    explicit AacFileWriter(const std::filesystem::path& file);
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    void append(const float* samples, std::int64_t frames);
    void finish();

private:
    void encodeBlock(const float* samples, int frames);
    void send(const AVFrame* input);

    std::filesystem::path path;
    FormatOutputPtr output;  // its file is closed with it, also when the constructor fails
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    std::vector<float> pending;
    std::int64_t written = 0;
    bool opened = false;
    bool finished = false;
};

}  // namespace brivel
