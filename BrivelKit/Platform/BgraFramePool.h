#pragma once
// Camera pictures made again and again at one size: BGRA frames whose pixel
// memory is used again once every holder of an earlier frame has let it go.
// A camera makes a new picture every frame, passed on to the encoder, the
// bubble and the preview while the next one is made; a new allocation of a few
// megabytes each time costs the first touch of every page of it, as much as
// filling the picture does.
//
// Threads: frame() comes from one thread (the camera's capture thread); the
// frames it makes may be held and let go on any thread, also after the pool
// has gone.

#include "Foundation/VideoFrame.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <cstddef>
#include <memory>

namespace brivel {

class BgraFramePool {
public:
    // A BGRA frame of this size, its pixels as an earlier frame left them (or
    // zero); null when out of memory. A new size starts a new pool.
    VideoFramePtr frame(int width, int height);

private:
    struct PoolFree {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    std::unique_ptr<AVBufferPool, PoolFree> pool;
    int poolWidth = 0;
    int poolHeight = 0;
    int stride = 0;
};

}  // namespace brivel
