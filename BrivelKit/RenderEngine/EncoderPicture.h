#pragma once
// Pictures in the video encoder's own format: planar YUV 4:2:0 with BT.601
// limited-range colours, as the encoder's converter makes them from BGRA. A frame
// composed straight into this format is handed to the encoder without another
// conversion, and its planes hold about half the bytes of a BGRA frame.

#include "Foundation/FfmpegHandles.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>

namespace brivel {

struct EncoderPicture {
    static constexpr AVPixelFormat format = AV_PIX_FMT_YUV420P;

    // The converter from BGRA (QImage::Format_ARGB32_Premultiplied / RGB32 / ARGB32) to
    // this format at one size, with its own threads for large pictures. Null when it
    // cannot be made.
    static SwsContextPtr converter(int width, int height);

    // Converts `image` (of `picture`'s size, a format converter() reads) into `picture`.
    // False when the converter refuses.
    static bool convert(const QImage& image, AVFrame& picture, SwsContext& converter);

    // A new picture of `image` (ARGB32_Premultiplied, RGB32 or ARGB32, even size), as
    // converter() converts it. None when it cannot be made.
    static VideoFramePtr fromImage(const QImage& image);

    // Composites the part `from` of `layer` (ARGB32_Premultiplied) over `picture` with
    // that part's top-left pixel at `at`, as drawing it over the BGRA frame and
    // converting the frame would: luma per pixel, chroma per 2x2 block from the
    // block's mean colour and coverage. Pixels outside the picture are left out.
    static void drawOver(AVFrame& picture, const QImage& layer, QPoint at, QRect from);
    static void drawOver(AVFrame& picture, const QImage& layer, QPoint at) { drawOver(picture, layer, at, layer.rect()); }
};

// Pictures of one size in the encoder's format whose memory is reused: a picture
// handed out returns its memory when its last reference goes, on any thread; the
// pool may go before the pictures it handed out.
class EncoderPicturePool {
public:
    EncoderPicturePool(int width, int height);
    ~EncoderPicturePool();
    EncoderPicturePool(const EncoderPicturePool&) = delete;
    EncoderPicturePool& operator=(const EncoderPicturePool&) = delete;

    // A picture with undefined pixels; none when the size is not positive or memory runs out.
    VideoFramePtr allocate();

    int width() const { return pictureWidth; }
    int height() const { return pictureHeight; }

private:
    int pictureWidth = 0;
    int pictureHeight = 0;
    int lumaStride = 0;
    int chromaStride = 0;
    AVBufferPool* pool = nullptr;  // thread-safe
};

}  // namespace brivel
