#pragma once
// The encoder behind the video writer: composed frames in, one H.264 track in an
// MPEG-4 file out. Synchronous; called from the writer's encoding thread only.

#include "RenderEngine/RenderPlan.h"

#include <QImage>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace brivel {

struct VideoEncoderSettings {
    int width = 0;
    int height = 0;
    int fps = 30;
    std::int64_t bitrate = 0;              // average bits per second
    std::string preset = "veryfast";       // libx264 speed preset
    double keyFrameIntervalSeconds = 2;
    int threads = 0;                       // 0: the encoder chooses

    // The settings of a plan: its size, rate and bitrate, the default preset.
    static VideoEncoderSettings forPlan(const RenderPlan& plan);
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // Encodes one frame (ARGB32_Premultiplied or RGB32 of the configured size) shown at
    // `outputTime` seconds. Throws RenderError.
    virtual void encode(const QImage& frame, double outputTime) = 0;
    // Encodes one picture already in the encoder's format (EncoderPicture) of the
    // configured size, without converting it. Throws RenderError.
    virtual void encode(const AVFrame& picture, double outputTime) = 0;
    // Flushes the encoder and completes the file. Throws RenderError.
    virtual void finish() = 0;
};

// libx264 through libavcodec into an MPEG-4 file written with its index at the
// front: yuv420p, High profile, the average bitrate, time base 1/600, a key frame
// every keyFrameIntervalSeconds.
class VideoEncoderLive final : public VideoEncoder {
public:
    // The file is created (replacing one there). Throws RenderError.
    static std::unique_ptr<VideoEncoderLive> open(const std::filesystem::path& file, const VideoEncoderSettings& settings);
    ~VideoEncoderLive() override;

    void encode(const QImage& frame, double outputTime) override;
    void encode(const AVFrame& picture, double outputTime) override;
    void finish() override;

    static constexpr int outputTimeScale = 600;

private:
    struct State;
    explicit VideoEncoderLive(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace brivel
