#pragma once
// A video chunk file: libx264 into MP4 (or the container of the file's
// extension). Its encoder comes from the shelf when one of the same format
// waits there, and goes back to it when the file ends with nothing left inside.

#include "FFmpegChunkWriter.h"
#include "VideoEncoderShelf.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

class VideoChunkWriter final : public FFmpegChunkWriter {
public:
    VideoChunkWriter(const std::filesystem::path& file, const VideoChunkFormat& settings,
                     std::shared_ptr<VideoEncoderShelf> shelf);

    bool append(const MediaSample& sample) override;
    bool finish() override;

private:
    bool preparePacket(AVPacket& packet) override;

    // The encoder keeps no frame back (no lookahead, no reordering): when every
    // frame sent has come out, the file ends without ending the encoder, which
    // can then serve the next file. Otherwise it is drained and ends here.
    void flushEncoder() override;

    std::unique_ptr<OpenVideoEncoder> openVideoEncoder(const VideoChunkFormat& settings);

    std::shared_ptr<VideoEncoderShelf> shelf;
    std::unique_ptr<OpenVideoEncoder> video;
    std::optional<std::int64_t> lastPts;
    std::int64_t defaultDuration = 3000;
    std::int64_t framesSent = 0;
    bool reusable = false;
};

}  // namespace brivel
