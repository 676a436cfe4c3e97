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

private:
    // Writes the picture's pixels into `canvas` (made anew only when the size changes).
    bool convert(const AVFrame& picture);

    QImage canvas;  // ARGB32_Premultiplied
    SwsContextPtr converter;
    PrivacyRenderer::Workspace workspace;
    AVFrame view{};  // the canvas as a frame; owns nothing
};

}  // namespace brivel
