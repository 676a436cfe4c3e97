#pragma once
// Scales a piece of a decoded picture into a rectangle of a BGRA image, or of a
// picture in the encoder's format (EncoderPicture), in one pass (format
// conversion, crop and scale together), writing straight into the target's
// pixels. Keeps its scaling context between calls of the same geometry.
// Single-threaded: the render loop composes several frames side by side instead.
//
// One thread at a time.

#include "EditModel/Geometry.h"
#include "RenderEngine/FfmpegSupport.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace brivel {

class PictureScaler {
public:
    // Draws `source` (the part `sourceRect`, in source pixels) over `target` (ARGB32 /
    // ARGB32_Premultiplied / RGB32) at `targetRect`, replacing those pixels. The source
    // rectangle is widened outwards to whole pixels, alike in every format. False when
    // nothing could be drawn.
    bool draw(const AVFrame& source, const Rect& sourceRect, QImage& target, const QRect& targetRect);
    // The same into a picture in the encoder's format. Chroma is written from the 2x2
    // block holding the rectangle's top-left pixel.
    bool draw(const AVFrame& source, const Rect& sourceRect, AVFrame& target, const QRect& targetRect);

private:
    struct Key {
        int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, targetWidth = 0, targetHeight = 0;
        int targetFormat = -1;
        bool operator==(const Key&) const = default;
    };
    SwsContext* context(const Key& key);
    // The part of `source` to read and its scaling context for a target of `targetSize`.
    struct Read {
        const uint8_t* planes[4] = {};
        int strides[4] = {};
        int rows = 0;
        SwsContext* context = nullptr;
    };
    std::optional<Read> prepare(const AVFrame& source, const Rect& sourceRect, QSize targetSize, int targetFormat);

    Key currentKey;
    SwsContextPtr current;
};

}  // namespace brivel
