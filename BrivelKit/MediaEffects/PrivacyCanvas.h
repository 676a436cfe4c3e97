#pragma once
// A picture with privacy regions burnt in at its own resolution, drawn in memory kept
// from frame to frame: the decoded picture is converted straight into it and the
// regions are drawn there, so a steady stream of frames allocates nothing and copies
// no more than each region. One thread at a time.

#include "EditModel/PrivacyRegion.h"
#include "Foundation/FfmpegHandles.h"
#include "Foundation/VideoFrame.h"
#include "MediaEffects/PrivacyRenderer.h"

#include <QImage>

#include <vector>

namespace brivel {

class PrivacyCanvas {
public:
    // `picture` as FrameAdapter::image gives it, with the regions active at `time` applied
    // as PrivacyRenderer::image applies them: a BGRA frame over this canvas's memory, valid
    // until the next call. Null when the picture cannot be read.
    const AVFrame* draw(const AVFrame& picture, const std::vector<PrivacyRegion>& regions, double time);

    // The same for a planar YUV 4:2:0 picture, kept in its own format: a copy of it in
    // which only the blocks of the active regions (widened to whole chroma samples)
    // are worked in BGRA, from the pixels the blur reads around them, and written back.
    // `picture` itself when no region is active; null when the picture is not YUV
    // 4:2:0 (draw() serves it) or cannot be read. Valid until the next call.
    const AVFrame* drawPlanar(const AVFrame& picture, const std::vector<PrivacyRegion>& regions, double time);

private:
    // Writes the picture's pixels into `canvas` (made anew only when the size changes).
    bool convert(const AVFrame& picture);

    QImage canvas;  // ARGB32_Premultiplied
    SwsContextPtr converter;
    PrivacyRenderer::Workspace workspace;
    AVFrame view{};  // the canvas as a frame; owns nothing
    VideoFramePtr planar;  // drawPlanar's copy of the picture
    SwsContextPtr toCanvas;  // drawPlanar's block conversions
    SwsContextPtr fromCanvas;
};

}  // namespace brivel
