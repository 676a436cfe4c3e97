#include "BgraFramePool.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace brivel {

namespace {

// Rows start on 64-byte boundaries, as FFmpeg's own frames do, and the
// readers' vector loads may run a little past the last pixel.
constexpr int rowAlignment = 64;
constexpr int padding = 64;

}  // namespace

VideoFramePtr BgraFramePool::frame(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    if (!pool || width != poolWidth || height != poolHeight) {
        stride = (width * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
        // Frames of the old size still out return their memory to the old
        // pool, which is freed with its last one.
        pool.reset(av_buffer_pool_init(static_cast<std::size_t>(stride) * height + padding, av_buffer_allocz));
        poolWidth = width;
        poolHeight = height;
        if (!pool) return nullptr;
    }
    VideoFramePtr made(av_frame_alloc());
    if (!made) return nullptr;
    made->buf[0] = av_buffer_pool_get(pool.get());
    if (!made->buf[0]) return nullptr;
    made->data[0] = made->buf[0]->data;
    made->linesize[0] = stride;
    made->format = AV_PIX_FMT_BGRA;
    made->width = width;
    made->height = height;
    return made;
}

}  // namespace brivel
