#pragma once
// FFmpeg frames as the capture and export paths pass them around: one owned
// reference to an AVFrame (its pixel buffers are reference-counted by FFmpeg).
//
// Frames in the 32-bit BGRA layout (AV_PIX_FMT_BGRA) carry premultiplied alpha,
// as QImage::Format_ARGB32_Premultiplied does; screen frames are opaque, where
// the two readings agree.

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>

namespace brivel {

struct VideoFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using VideoFramePtr = std::unique_ptr<AVFrame, VideoFrameFree>;

}  // namespace brivel
