#pragma once
// Scales a piece of a decoded picture into a rectangle of a BGRA image in one
// pass (format conversion, crop and scale together), writing straight into the
// target's pixels. Keeps its scaling context between calls of the same geometry.
// Single-threaded: the render loop composes several frames side by side instead.
//
// One thread at a time.

#include "EditModel/Geometry.h"
#include "RenderEngine/FfmpegSupport.h"

#include <QImage>
#include <QRect>

namespace brivel {

class PictureScaler {
public:
    // Draws `source` (the part `sourceRect`, in source pixels) over `target` (ARGB32 /
    // ARGB32_Premultiplied / RGB32) at `targetRect`, replacing those pixels. The source
    // rectangle is widened outwards to whole pixels (and to the chroma grid of
    // subsampled formats). False when nothing could be drawn.
    bool draw(const AVFrame& source, const Rect& sourceRect, QImage& target, const QRect& targetRect);

private:
    struct Key {
        int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, targetWidth = 0, targetHeight = 0;
        bool operator==(const Key&) const = default;
    };
    SwsContext* context(const Key& key);

    Key currentKey;
    SwsContextPtr current;
};

}  // namespace brivel
