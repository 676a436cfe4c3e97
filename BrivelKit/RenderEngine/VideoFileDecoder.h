#pragma once
// Decodes the first video stream of one media file, in presentation order.
//
// One thread at a time. Pictures come in the decoder's own format (usually
// YUV 4:2:0) and stay valid while a reference to them is held.

#include "RenderEngine/FfmpegSupport.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

using PicturePtr = std::shared_ptr<const AVFrame>;

struct DecodedPicture {
    PicturePtr frame;
    double time = 0;  // presentation time in file seconds
};

class VideoFileDecoder {
public:
    // None when the file cannot be read or has no decodable video stream. `threads`: decoding
    // threads (0: as many as the machine has, pictures decoded side by side, which pays off
    // when many pictures are read in a row; 1: one picture at a time, the quickest way to a
    // single picture after a seek, since side-by-side decoding holds pictures back).
    static std::unique_ptr<VideoFileDecoder> open(const std::filesystem::path& file, int threads = 0);

    const std::filesystem::path& file() const { return path; }
    // Degrees (0, 90, 180 or 270) by which pictures are turned clockwise to stand upright, from
    // the stream's display matrix (a phone's portrait video is stored sideways).
    int clockwiseRotation() const { return rotation; }

    // Moves to the key frame at or before `fileTime`; the next picture is that
    // key frame's or a later one. False when the file cannot seek.
    bool seek(double fileTime);

    // The next picture; none at the end of the stream or on an error.
    std::optional<DecodedPicture> next();
    bool atEnd() const { return ended; }

    ~VideoFileDecoder();

private:
    VideoFileDecoder() = default;
    bool receive(DecodedPicture& picture);

    std::filesystem::path path;
    FormatInputPtr input;
    CodecContextPtr codec;
    PacketPtr packet;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    bool draining = false;
    bool ended = false;
    int rotation = 0;
};

}  // namespace brivel
