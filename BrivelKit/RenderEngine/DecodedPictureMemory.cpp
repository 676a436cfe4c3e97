#include "RenderEngine/DecodedPictureMemory.h"

#include "Foundation/PictureMemory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>

namespace brivel::DecodedPictureMemory {

namespace {

// Each plane starts on this boundary (as wide as any vector unit reads), and has this much
// room past its end, as FFmpeg's own buffers do for decoders that read a little beyond.
constexpr std::size_t planeAlignment = 64;
constexpr std::size_t planeSlack = 16 + planeAlignment - 1;

std::size_t roundedUp(std::size_t bytes) { return (bytes + planeAlignment - 1) / planeAlignment * planeAlignment; }

void giveBack(void*, std::uint8_t* block) { PictureMemory::release(block); }

bool ours(const AVCodecContext& codec, const AVFrame& frame) {
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    return codec.codec && (codec.codec->capabilities & AV_CODEC_CAP_DR1) && format &&
           !(format->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) &&
           frame.width > 0 && frame.height > 0 &&
           av_image_check_size2(frame.width, frame.height, INT64_MAX, static_cast<AVPixelFormat>(frame.format), 0,
                                nullptr) >= 0;
}

// One block holds every plane of a picture, laid out as FFmpeg lays out its own planes.
int pictureBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    if (!ours(*codec, *frame)) return avcodec_default_get_buffer2(codec, frame, flags);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    int width = frame->width;
    int height = frame->height;
    int lineAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(codec, &width, &height, lineAlignment);
    // Widened until every plane's lines meet their alignment (not each line on its own: some
    // decoders rely on the planes' lines keeping their proportions).
    int lines[4] = {};
    for (bool aligned = false; !aligned;) {
        if (av_image_fill_linesizes(lines, format, width) < 0) return avcodec_default_get_buffer2(codec, frame, flags);
        width += width & ~(width - 1);
        aligned = true;
        for (int i = 0; i < 4; ++i)
            if (lineAlignment[i] > 0 && lines[i] % lineAlignment[i] != 0) aligned = false;
    }
    std::ptrdiff_t planeLines[4] = {lines[0], lines[1], lines[2], lines[3]};
    std::size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, format, height, planeLines) < 0)
        return avcodec_default_get_buffer2(codec, frame, flags);
    std::size_t offsets[4] = {};
    std::size_t total = 0;
    for (int i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        offsets[i] = total;
        total = roundedUp(total + planeBytes[i] + planeSlack);
    }
    auto* block = static_cast<std::uint8_t*>(PictureMemory::allocate(total));
    if (!block) return AVERROR(ENOMEM);
    frame->buf[0] = av_buffer_create(block, total, giveBack, nullptr, 0);
    if (!frame->buf[0]) {
        PictureMemory::release(block);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool plane = i < 4 && planeBytes[i] > 0;
        frame->data[i] = plane ? block + offsets[i] : nullptr;
        frame->linesize[i] = plane ? lines[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace

void use(AVCodecContext& codec) {
    codec.get_buffer2 = pictureBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // pictureBuffer may be called from any of the decoder's frame threads at once (PictureMemory
    // takes any thread). Said so, FFmpeg no longer warns for every decoder opened.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec.thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

}  // namespace brivel::DecodedPictureMemory
