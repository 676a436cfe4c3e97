#pragma once
// A video chunk file: the muxer of one MP4 file (or the container of the
// file's extension) fed by its track's encoder, which runs on across the
// track's files (VideoTrackEncoder). The file's first frame is a key frame and
// its header carries the encoder's headers, so it decodes on its own.

#include "FFmpegChunkWriter.h"
#include "VideoTrackEncoder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

class VideoChunkWriter final : public FFmpegChunkWriter, private VideoTrackEncoder::Outlet {
public:
    VideoChunkWriter(const std::filesystem::path& file, std::shared_ptr<VideoTrackEncoder> encoder);
    ~VideoChunkWriter() override;

    bool append(const MediaSample& sample) override;
    void cancel() override;

private:
    bool preparePacket(AVPacket& packet) override;
    bool writeEncoded(AVPacket& packet, std::int64_t duration) override;
    // Waits for the file's last frames to leave the encoder; the encoder goes on.
    void flushEncoder() override;

    std::shared_ptr<VideoTrackEncoder> track;
    std::optional<std::int64_t> lastPts;
    std::int64_t defaultDuration = 3000;
};

}  // namespace brivel
