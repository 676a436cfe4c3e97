#pragma once
// An open H.264 encoder of the chunk files, and the shelf where one waits for
// the next file of its format.

#include "FFmpegChunkWriter.h"

#include "Foundation/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brivel {

// An open H.264 encoder with its colour converter and its picture.
struct OpenVideoEncoder {
    VideoChunkFormat format;
    bool globalHeader = false;
    CodecContextPtr context;
    SwsContextPtr scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    VideoFramePtr picture;
    std::int64_t nextTime = 0;  // encoder ticks just after the last frame it was sent
    // x264 describes itself (version and settings) in SEI units before the first
    // frame it encodes; later files it serves begin with them too, as the files
    // of a new encoder do.
    std::optional<std::vector<std::uint8_t>> description;
};

// The encoder of the last video file that ended with nothing left inside it,
// kept for the factory's next file of the same format: a new encoder costs its
// start and the first touch of all of its memory, tens of frames' worth of work
// at every chunk. One is kept at a time; it ends with the factory and its writers.
class VideoEncoderShelf {
public:
    // The waiting encoder when it fits the format and the container; null otherwise.
    std::unique_ptr<OpenVideoEncoder> take(const VideoChunkFormat& format, bool globalHeader);

    void put(std::unique_ptr<OpenVideoEncoder> encoder);

private:
    std::mutex lock;
    std::unique_ptr<OpenVideoEncoder> idle;
};

}  // namespace brivel
